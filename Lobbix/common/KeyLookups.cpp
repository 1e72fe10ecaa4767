/*
 * Looks up rows for a long key list by sending one parameterised statement per run of keys and
 * passing each row to the caller's callback. Both entry points share one loop and differ only in
 * how a run is opened, plainly or with its rows locked. A run that fails ends the loop, but rows
 * of earlier runs have already reached the callback by then.
 */
#include "KeyLookups.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/RowLock.h>

#include <memory>

namespace lobbix {

namespace {

constexpr qsizetype kKeysPerStatement = 500;

// Each run of keys: the statement's text and its values.
template <class Run>
void ForRuns(const QString& sql, const QVariantList& before, const QStringList& keys, Run run)
{
    // 1200 keys give runs of 500, 500 and 200.
    for (qsizetype first = 0; first < keys.size(); first += kKeysPerStatement) {
        const QStringList part = keys.mid(first, kKeysPerStatement);
        QVariantList params = before;
        for (const QString& key : part)
            params << key;
        if (!run(sql.arg(QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(','))), params))
            return;
    }
}

} // namespace

void ForKeys(CADODatabase& db, const QString& sql, const QVariantList& before, const QStringList& keys,
             const std::function<void(CADORecordset&)>& read)
{
    ForRuns(sql, before, keys, [&](const QString& text, const QVariantList& params) {
        CADORecordset rs(&db);
        if (!rs.Open(text, params))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext())
            read(rs);
        return true;
    });
}

void ForKeysForUpdate(CADODatabase& db, const QString& sql, const QVariantList& before, const QStringList& keys,
                      const std::function<void(CADORecordset&)>& read)
{
    ForRuns(sql, before, keys, [&](const QString& text, const QVariantList& params) {
        // A null recordset counts as a failed run: no row is read and the remaining runs are
        // dropped.
        const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(db, text, params));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            read(*rs);
        return rs != nullptr;
    });
}

} // namespace lobbix
