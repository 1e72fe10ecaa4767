#include "NumberRules.h"

#include <Tablor/ADORecordset.h>

namespace basedata {

QStringList NumbersInUse(CADODatabase& db, const QString& condition, const QVariantList& params)
{
    // Hold the candidate rows first: inside the caller's transaction a
    // check-in on another workstation then waits until the delete is
    // decided, and the read below sees what such a check-in committed.
    tablor::Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=nbhzt where ") + condition, params);
    QStringList names;
    CADORecordset rs(&db);
    QVariantList bound = params;
    bound << kOccupiedNumberState;
    if (rs.Open(QStringLiteral("select strbhname from tbl_base_bhsz where ") + condition
                    + QStringLiteral(" and (nbhzt=? or coalesce(strkdh,'')<>'') order by nbhIndex"),
                bound)) {
        for (; !rs.IsEOF(); rs.MoveNext())
            names << rs.FieldString(0);
    }
    return names;
}

QString BatchNumberName(const QString& prefix, int digits, int counter)
{
    const int width = digits == 2 ? 2 : digits == 3 ? 3 : 4;
    return prefix + QStringLiteral("%1").arg(counter, width, 10, QLatin1Char('0'));
}

} // namespace basedata
