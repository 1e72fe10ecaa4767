/*
 * Turns stored codes into display names, using fixed texts where the code has one and a database
 * read for other rate modes and for operators given without a name.
 */
#include "NameLookups.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

namespace lobbix {

QString GuestTypeName(int venueKind, int code)
{
    if (venueKind == 0)
        return {};
    switch (code) {
    case 0: return QStringLiteral("散客");
    case 1: return QStringLiteral("团队");
    case 2: return QStringLiteral("协议");
    case 3: return QStringLiteral("常住");
    case 4: return QStringLiteral("签单");
    default: return QStringLiteral("自用");
    }
}

QString RoomTypeName(CADODatabase* database, int venueKind, int mode)
{
    if (venueKind == 0)
        return {};
    // The two special modes are answered before the database test, so they have names even without
    // a connection.
    if (mode == -2)
        return QStringLiteral("24小时房");
    if (mode == -1)
        return QStringLiteral("钟点房");
    if (!database)
        return {};
    // IsEOF() is asked only after Open() succeeded, because the || stops at a failure.
    CADORecordset rs(database);
    if (!rs.Open(QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? and nlxbh=?"), {venueKind, mode})
        || rs.IsEOF())
        return {};
    return rs.FieldString(QStringLiteral("strlxname"));
}

QString OperatorNameOf(CADODatabase& main, int account, const QString& given)
{
    return given.isEmpty() ? CGlobal::ReadOperatorName(main, account) : given;
}

} // namespace lobbix
