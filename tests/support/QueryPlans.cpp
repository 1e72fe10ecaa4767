#include "QueryPlans.h"

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace testsupport {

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

QStringList SqlitePlan(CADODatabase& db, const RecordedStatement& statement)
{
    std::unique_ptr<CADORecordset> rows(db.Query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.params));
    QStringList details;
    for (; rows && !rows->IsEOF(); rows->MoveNext())
        details << rows->FieldString(QStringLiteral("detail"));
    return details;
}

// "SCAN x", "SCAN x USING [COVERING] INDEX i" (the whole index): x read whole.
QStringList SqliteWholeReads(const QStringList& plan, const QHash<QString, QString>& tables)
{
    static const QRegularExpression scan(QStringLiteral(R"(^SCAN (?:TABLE )?(\w+))"));
    QStringList read;
    for (const QString& step : plan) {
        const auto match = scan.match(step);
        if (match.hasMatch() && tables.contains(match.captured(1).toLower()))
            read << tables.value(match.captured(1).toLower());
    }
    return read;
}

void PostgresWholeReads(const QJsonObject& node, QStringList& read)
{
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    const QString relation = node.value(QStringLiteral("Relation Name")).toString().toLower();
    if (!relation.isEmpty() && GrowingTables().contains(relation)) {
        const bool sequential = type == QLatin1String("Seq Scan");
        // An index scan without a condition walks the whole index (for an order).
        const bool wholeIndex = (type == QLatin1String("Index Scan") || type == QLatin1String("Index Only Scan"))
            && !node.contains(QStringLiteral("Index Cond"));
        if (sequential || wholeIndex)
            read << relation;
    }
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
        PostgresWholeReads(child.toObject(), read);
}

QString PostgresPlan(CADODatabase& db, const RecordedStatement& statement, QStringList& read)
{
    std::unique_ptr<CADORecordset> rows(db.Query(QStringLiteral("EXPLAIN (FORMAT JSON) ") + statement.sql, statement.params));
    if (!rows || rows->IsEOF())
        return {};
    const QString text = rows->FieldString(0);
    const QJsonArray plans = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue plan : plans)
        PostgresWholeReads(plan.toObject().value(QStringLiteral("Plan")).toObject(), read);
    return text;
}

} // namespace

std::vector<RecordedStatement> StatementRecording::Distinct() const
{
    std::vector<RecordedStatement> distinct;
    QSet<QString> seen;
    for (const RecordedStatement& statement : Statements())
        if (!seen.contains(statement.sql)) {
            seen.insert(statement.sql);
            distinct.push_back(statement);
        }
    return distinct;
}

const QStringList& GrowingTables()
{
    static const QStringList tables = [] {
        QStringList names{"tbl_jz_kdjl", "tbl_jz_bkxfb", "tbl_jz_kdbhsyb", "tbl_jz_skjl", "tbl_jz_xfthlb",
                          "tbl_system_logm", "tbl_kc_bdb", "tbl_yd_ydb", "tbl_js_jssz", "tbl_dy_dydl",
                          "tbl_dy_ddkwb", "tbl_print_dyxh", "tbl_jz_posting", "tbl_guest_kaidan_record",
                          "tbl_guest_kaidan_bxlist", "tbl_guest_consumelist", "tbl_guest_tuidan",
                          "tbl_charge_userskjl", "tbl_member_manage", "tbl_member_consume_record", "tbl_member_xfb",
                          "tbl_membergrade_jflq", "tbl_member_xnczjl", "tbl_hy_csczjl", "tbl_hy_csxfjl",
                          "tbl_hy_ykczjl", "tbl_hy_ykxfjl", "tbl_member_posting"};
        return names;
    }();
    return tables;
}

std::vector<FullRead> FullReads(CADODatabase& db, const std::vector<RecordedStatement>& statements,
                                const QStringList& allowed)
{
    std::vector<FullRead> reads;
    const bool sqlite = db.ProviderKind() == tablor::Provider::SQLite;
    const auto set = [&db](const char* setting) {
        std::unique_ptr<CADORecordset> done(db.Query(QString::fromLatin1(setting)));
    };
    for (const RecordedStatement& statement : statements) {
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
                // On a small test history the planner rightly prefers reading
                // a table whole, so sequential reads are priced out, in two
                // ways, since each misleads on its own: disabled, a scan of a
                // small table the statement must read (the rooms) costs so much
                // that all plans compare equal and a whole index scan of a
                // growing table wins for its order; made dear, a bitmap read of
                // most of a table's pages costs as much as a scan. A statement
                // an index serves shows it under one of them.
                set("set enable_seqscan = off");
                plan = PostgresPlan(db, statement, read);
                set("reset enable_seqscan");
                if (!read.isEmpty()) {
                    QStringList dear;
                    set("set seq_page_cost = 1000");
                    const QString dearPlan = PostgresPlan(db, statement, dear);
                    set("reset seq_page_cost");
                    if (dear.isEmpty())
                        read.clear();
                    else
                        plan += QStringLiteral("\n") + dearPlan;
                }
            }
            read.removeDuplicates();
            for (const QString& table : read)
                reads.push_back({statement.sql, table, plan});
        } catch (const CAdoError& failure) {
            if (!sqlite) {
                set("reset enable_seqscan");
                set("reset seq_page_cost");
            }
            reads.push_back({statement.sql, QStringLiteral("<cannot explain>"), failure.Description()});
        }
    }
    return reads;
}

std::vector<FullRead> WholeReadsOf(CADODatabase& db, const std::function<void()>& screen, const QStringList& allowed)
{
    std::vector<RecordedStatement> statements;
    {
        platform::MessageBoxScript boxes;
        StatementRecording recording;
        screen();
        statements = recording.Distinct();
    }
    if (statements.empty())
        ADD_FAILURE() << "the screen ran no statement";
    return FullReads(db, statements, allowed);
}

std::string Describe(const std::vector<FullRead>& reads)
{
    std::string text;
    for (const FullRead& read : reads)
        text += "\n  reads " + read.table.toStdString() + " whole: " + read.sql.toStdString() + "\n    plan: "
            + read.plan.left(600).toStdString();
    return text;
}

} // namespace testsupport
