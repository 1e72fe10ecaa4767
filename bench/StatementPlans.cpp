#include "StatementPlans.h"

#include "BareReplay.h"

#include <Schemore/SchemaDefinition.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace venuehistory {

namespace {

bool Reads(const QString& sql)
{
    static const QRegularExpression reading(QStringLiteral(R"(^\s*(select|update|delete|with)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression insertSelect(QStringLiteral(R"(^\s*insert\b.*\bselect\b)"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
    return reading.match(sql).hasMatch() || insertSelect.match(sql).hasMatch();
}

// The growing table each name of the statement stands for (its own name or
// an alias given to it), lower case.
QHash<QString, QString> TablesByName(const QString& sql)
{
    static const QRegularExpression named(QStringLiteral(R"(\b(tbl_\w+)(?:\s+(?:as\s+)?(\w+))?)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QSet<QString> keywords{"where", "on", "join", "left", "right", "inner", "outer", "cross",
                                        "order", "group", "set", "values", "select", "union", "limit", "having",
                                        "and", "or", "natural", "using", "full"};
    QHash<QString, QString> tables;
    for (auto it = named.globalMatch(sql); it.hasNext();) {
        const auto match = it.next();
        const QString table = match.captured(1).toLower();
        if (!GrowingTables().contains(table))
            continue;
        tables.insert(table, table);
        const QString alias = match.captured(2).toLower();
        if (!alias.isEmpty() && !keywords.contains(alias))
            tables.insert(alias, table);
    }
    return tables;
}

QStringList SqlitePlan(CADODatabase& db, const tablor::RecordedStatement& statement)
{
    std::unique_ptr<CADORecordset> rows(db.Query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.params));
    QStringList details;
    for (; rows && !rows->IsEOF(); rows->MoveNext())
        details << rows->FieldString(QStringLiteral("detail"));
    return details;
}

// "SCAN x", "SCAN x USING [COVERING] INDEX i" (the whole index, unless it
// holds open rows only): x read whole.
QStringList SqliteWholeReads(const QStringList& plan, const QHash<QString, QString>& tables)
{
    static const QRegularExpression scan(
        QStringLiteral(R"(^SCAN (?:TABLE )?(\w+)(?: USING (?:COVERING )?INDEX (\w+))?)"));
    QStringList read;
    for (const QString& step : plan) {
        const auto match = scan.match(step);
        if (match.hasMatch() && tables.contains(match.captured(1).toLower())
            && !OpenRowIndexes().contains(match.captured(2).toLower()))
            read << tables.value(match.captured(1).toLower());
    }
    return read;
}

// The tables of more than a few pages (as ANALYZE found them): one of a
// few pages, or an empty one, is read whole by any planner for any
// statement. (The benches' venues hold each growing table at its size.)
QSet<QString> FilledTables(CADODatabase& db)
{
    QSet<QString> filled;
    std::unique_ptr<CADORecordset> rows(db.Query(QStringLiteral(
        "select relname from pg_class where relkind='r' and reltuples>0 and relpages>=10 "
        "and relnamespace=to_regnamespace(current_schema())::oid")));
    for (; rows && !rows->IsEOF(); rows->MoveNext())
        filled.insert(rows->FieldString(0).toLower());
    return filled;
}

void PostgresWholeReads(const QJsonObject& node, const QSet<QString>& filled, QStringList& read)
{
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    const QString relation = node.value(QStringLiteral("Relation Name")).toString().toLower();
    if (!relation.isEmpty() && GrowingTables().contains(relation) && filled.contains(relation)) {
        const bool sequential = type == QLatin1String("Seq Scan");
        // An index scan without a condition walks the whole index (for an
        // order), which only an index of open rows keeps small.
        const bool wholeIndex = (type == QLatin1String("Index Scan") || type == QLatin1String("Index Only Scan"))
            && !node.contains(QStringLiteral("Index Cond"))
            && !OpenRowIndexes().contains(node.value(QStringLiteral("Index Name")).toString().toLower());
        if (sequential || wholeIndex)
            read << relation;
    }
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
        PostgresWholeReads(child.toObject(), filled, read);
}

// The plan PostgreSQL picks for the statement with its values, as the data
// layer runs it; its costs are the server's own.
QString PostgresPlan(CADODatabase& db, const tablor::RecordedStatement& statement, const QSet<QString>& filled,
                     QStringList& read)
{
    std::unique_ptr<CADORecordset> rows(db.Query(QStringLiteral("EXPLAIN (FORMAT JSON) ") + statement.sql, statement.params));
    if (!rows || rows->IsEOF())
        return {};
    QStringList steps;
    for (const QJsonValue plan : QJsonDocument::fromJson(rows->FieldString(0).toUtf8()).array()) {
        const QJsonObject root = plan.toObject().value(QStringLiteral("Plan")).toObject();
        PostgresWholeReads(root, filled, read);
        steps << PostgresPlanSteps(root);
    }
    return steps.join(QStringLiteral(" / "));
}

QStringList OpenRowIndexNames()
{
    QStringList names;
    for (const auto* indexes : {&schemore::MainIndexes(), &schemore::MemberIndexes()})
        for (const schemore::IndexDefinition& index : *indexes)
            if (!index.openRows.isEmpty())
                names << schemore::IndexName(index).toLower();
    return names;
}

} // namespace

QString PostgresPlanSteps(const QJsonObject& node)
{
    QString step = node.value(QStringLiteral("Node Type")).toString();
    for (const char* key : {"Relation Name", "Index Name"}) {
        const QString value = node.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            step += QLatin1Char(' ') + value;
    }
    QStringList children;
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
        children << PostgresPlanSteps(child.toObject());
    return children.isEmpty() ? step : step + QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')');
}

const QStringList& GrowingTables()
{
    static const QStringList tables{"tbl_jz_kdjl", "tbl_jz_bkxfb", "tbl_jz_kdbhsyb", "tbl_jz_skjl", "tbl_jz_xfthlb",
                                    "tbl_system_logm", "tbl_kc_bdb", "tbl_yd_ydb", "tbl_js_jssz", "tbl_dy_dydl",
                                    "tbl_dy_ddkwb", "tbl_print_dyxh", "tbl_jz_posting", "tbl_guest_kaidan_record",
                                    "tbl_guest_kaidan_bxlist", "tbl_guest_consumelist", "tbl_guest_tuidan",
                                    "tbl_charge_userskjl", "tbl_member_manage", "tbl_member_consume_record",
                                    "tbl_member_xfb", "tbl_membergrade_jflq", "tbl_member_xnczjl", "tbl_hy_csczjl",
                                    "tbl_hy_csxfjl", "tbl_hy_ykczjl", "tbl_hy_ykxfjl", "tbl_member_posting",
                                    "tbl_jz_depositpoints"};
    return tables;
}

const QStringList& OpenRowIndexes()
{
    static const QStringList names = OpenRowIndexNames();
    return names;
}

std::vector<FullRead> FullReads(CADODatabase& db, const std::vector<tablor::RecordedStatement>& statements,
                                const QStringList& allowed)
{
    std::vector<FullRead> reads;
    const bool sqlite = db.ProviderKind() == tablor::Provider::SQLite;
    const QSet<QString> filled = sqlite ? QSet<QString>() : FilledTables(db);
    for (const tablor::RecordedStatement& statement : statements) {
        if (!Reads(statement.sql) || allowed.contains(statement.sql))
            continue;
        const QHash<QString, QString> tables = TablesByName(statement.sql);
        if (tables.isEmpty())
            continue;
        try {
            QStringList read;
            QString plan;
            if (sqlite) {
                const QStringList steps = SqlitePlan(db, statement);
                read = SqliteWholeReads(steps, tables);
                plan = steps.join(QStringLiteral(" / "));
            } else {
                plan = PostgresPlan(db, statement, filled, read);
            }
            read.removeDuplicates();
            for (const QString& table : read)
                reads.push_back({statement.sql, table, plan});
        } catch (const CAdoError& failure) {
            reads.push_back({statement.sql, QStringLiteral("<cannot explain>"), failure.Description()});
        }
    }
    return reads;
}

std::vector<tablor::RecordedStatement> Distinct(const std::vector<tablor::RecordedStatement>& statements)
{
    std::vector<tablor::RecordedStatement> distinct;
    QSet<QString> seen;
    for (const tablor::RecordedStatement& statement : statements)
        if (!seen.contains(statement.sql)) {
            seen.insert(statement.sql);
            distinct.push_back(statement);
        }
    return distinct;
}

std::vector<StatementWork> MeasureWork(const QString& connection, const std::vector<tablor::RecordedStatement>& statements,
                                       const QStringList& allowed)
{
    std::vector<StatementWork> measured;
    BareReplay replay(connection);
    if (!replay.Ready())
        return measured;
    QHash<QString, qint64> tableRows;
    for (const tablor::RecordedStatement& statement : Distinct(statements)) {
        const QHash<QString, QString> tables = TablesByName(statement.sql);
        if (!Reads(statement.sql) || allowed.contains(statement.sql) || tables.isEmpty())
            continue;
        const BareReplay::Reading reading = replay.Measure(statement);
        if (reading.work < 0)
            continue;
        StatementWork work;
        work.sql = statement.sql;
        work.work = reading.work;
        work.plan = reading.plan;
        if (replay.OnPostgres()) {
            const BareReplay::Reading indexed = replay.Measure(statement, true);
            work.indexedWork = indexed.work;
            work.indexedPlan = indexed.plan;
        } else {
            work.indexedWork = work.work;
            work.indexedPlan = work.plan;
        }
        QSet<QString> named;
        for (const QString& table : tables)
            named.insert(table);
        for (const QString& table : named) {
            auto rows = tableRows.find(table);
            if (rows == tableRows.end())
                rows = tableRows.insert(table, replay.CountRows(table));
            work.history += std::max<qint64>(*rows, 0);
        }
        measured.push_back(work);
    }
    return measured;
}

namespace {

// Whether a statement that read `before` on a venue of `youngerHistory`
// rows and `after` on one of `olderHistory` reads a share of the history,
// whatever that share (every line of one item): it then reads as much per
// row of history at both ages, so its reads grow as the history does. Only
// growth the venue's age explains counts: at least kHistoryWalkLeastRows
// rows more (a bill or a day holds a few rows more or less at any age), and
// at least kHistoryWalkShareOfGrowth of the history's growth (a day somewhat
// fuller on the older venue grows by less). One that reads far more per row
// on the older venue (beyond the square root of the histories' ratio, half
// way on a log scale) took another plan there (a page, then a day) and is
// left to kGrowthPerHistoryRow.
bool WalksTheHistory(qint64 before, qint64 after, qint64 youngerHistory, qint64 olderHistory)
{
    if (after <= before || before <= 0 || youngerHistory <= 0 || olderHistory <= youngerHistory)
        return false;
    if (after - before < kHistoryWalkLeastRows)
        return false;
    const double historyGrowth = double(olderHistory) / double(youngerHistory);
    const double readGrowth = double(after) / double(before);
    if (readGrowth - 1.0 < kHistoryWalkShareOfGrowth * (historyGrowth - 1.0))
        return false;
    return readGrowth / historyGrowth <= std::sqrt(historyGrowth);
}

} // namespace

std::vector<GrowingRead> GrowingReads(const std::vector<StatementWork>& younger, const std::vector<StatementWork>& older)
{
    QHash<QString, const StatementWork*> before;
    for (const StatementWork& statement : younger)
        before.insert(statement.sql, &statement);
    std::vector<GrowingRead> growing;
    for (const StatementWork& statement : older) {
        const auto found = before.constFind(statement.sql);
        if (found == before.constEnd())
            continue;
        const StatementWork& young = **found;
        const auto least = [](const StatementWork& work) {
            return work.indexedWork >= 0 ? std::min(work.work, work.indexedWork) : work.work;
        };
        const qint64 before = least(young);
        const qint64 after = least(statement);
        const qint64 added = std::max<qint64>(statement.history - young.history, 0);
        if (double(after - before) > kGrowthPerHistoryRow * double(added)
            || WalksTheHistory(before, after, young.history, statement.history))
            growing.push_back({statement.sql, before, after,
                               after == statement.work ? statement.plan : statement.indexedPlan,
                               young.plan != statement.plan ? young.plan : QString()});
    }
    return growing;
}

std::string Describe(const std::vector<GrowingRead>& reads)
{
    std::string text;
    for (const GrowingRead& read : reads)
        text += "\n  reads more on the larger venue (" + std::to_string(read.younger) + " -> "
            + std::to_string(read.older) + "): " + read.sql.toStdString() + "\n    plan: "
            + read.plan.left(600).toStdString()
            + (read.youngerPlan.isEmpty() ? std::string()
                                          : "\n    on the smaller venue: " + read.youngerPlan.left(600).toStdString());
    return text;
}

std::string Describe(const std::vector<FullRead>& reads)
{
    std::string text;
    for (const FullRead& read : reads)
        text += "\n  reads " + read.table.toStdString() + " whole: " + read.sql.toStdString() + "\n    plan: "
            + read.plan.left(600).toStdString();
    return text;
}

} // namespace venuehistory
