#pragma once
// While it lives, follows every connection's transactions (through Tablor's
// connection statement observer) and finds each one that may have committed
// a write to a table of money, bill lines, stock or a member's holdings
// without writing a posting key's row in the same transaction: a decision
// in tbl_jz_Posting or a journal row of tbl_Member_Posting. A write to such
// a table outside any transaction is found too: it cannot carry a key. A
// bill's print count (ndycs alone), which numbers vouchers and receipts, is
// no money and needs none.

#include <Tablor/StatementObserver.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

class PostingKeyWatch {
public:
    // The tables a press posts to: money, bill lines, stock, members.
    static const QSet<QString>& PostingTables()
    {
        static const QSet<QString> tables{
            // main database
            QStringLiteral("tbl_jz_bkxfb"), QStringLiteral("tbl_jz_xfthlb"), QStringLiteral("tbl_jz_kdjl"),
            QStringLiteral("tbl_jz_skjl"), QStringLiteral("tbl_kc_bdb"), QStringLiteral("tbl_base_xfxm"),
            QStringLiteral("tbl_cz_yjgl"), QStringLiteral("tbl_jz_depositpoints"),
            // main database, a number's use on its bill (its timing, mode and persons decide its charge)
            QStringLiteral("tbl_jz_kdbhsyb"),
            // main database, the hand tags of the earlier model: takings, bills, lines, tags on bills
            QStringLiteral("tbl_charge_userskjl"), QStringLiteral("tbl_guest_kaidan_record"),
            QStringLiteral("tbl_guest_consumelist"), QStringLiteral("tbl_guest_kaidan_bxlist"),
            // member database
            QStringLiteral("tbl_member_manage"), QStringLiteral("tbl_member_consume_record"),
            QStringLiteral("tbl_member_xfb"), QStringLiteral("tbl_member_xnczjl"), QStringLiteral("tbl_hy_csczjl"),
            QStringLiteral("tbl_hy_csxfjl"), QStringLiteral("tbl_hy_ykczjl"), QStringLiteral("tbl_hy_ykxfjl"),
            QStringLiteral("tbl_membergrade_jflq")};
        return tables;
    }

    // `numberTables`: tables a press writes beside those (a number it
    // takes, lower case), followed as they are.
    explicit PostingKeyWatch(QSet<QString> numberTables = {})
        : m_numberTables(std::move(numberTables))
    {
        m_previous = tablor::SetConnectionStatementObserver(
            [this](const void* connection, const QString& sql, const QVariantList&) { Told(connection, sql); });
    }
    ~PostingKeyWatch() { tablor::SetConnectionStatementObserver(std::move(m_previous)); }
    PostingKeyWatch(const PostingKeyWatch&) = delete;
    PostingKeyWatch& operator=(const PostingKeyWatch&) = delete;

    // One line per transaction committed with a write to a posting table and
    // no key ("tbl_jz_bkxfb,tbl_kc_bdb without a key"), and per such write
    // outside any transaction.
    std::vector<QString> Unkeyed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_unkeyed;
    }
    // Transactions committed that wrote a posting table with their key.
    int Keyed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_keyed;
    }

private:
    struct Open {
        QStringList written; // posting tables
        bool keyed = false;
    };

    // The table a statement writes; empty for one that writes none.
    static QString WrittenTable(const QString& sql)
    {
        static const QRegularExpression printCount(
            QStringLiteral(R"re(^\s*update\s+tbl_jz_kdjl\s+set\s+ndycs\s*=\s*(?:coalesce\(\s*ndycs\s*,\s*0\s*\)|ndycs)\s*[-+]\s*\d+\s+where\s)re"),
            QRegularExpression::CaseInsensitiveOption);
        if (printCount.match(sql).hasMatch())
            return QString();
        static const QRegularExpression write(QStringLiteral(R"re(^\s*(?:insert\s+into|update|delete\s+from)\s+"?(\w+)"?)re"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = write.match(sql);
        return match.hasMatch() ? match.captured(1).toLower() : QString();
    }

    void Told(const void* connection, const QString& sql)
    {
        const std::lock_guard lock(m_mutex);
        if (sql == QLatin1String("BEGIN")) {
            m_open[connection] = Open{};
            return;
        }
        const auto open = m_open.find(connection);
        if (sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK")) {
            if (open == m_open.end())
                return;
            if (sql == QLatin1String("COMMIT") && !open->second.written.isEmpty()) {
                if (open->second.keyed)
                    ++m_keyed;
                else
                    m_unkeyed.push_back(open->second.written.join(QLatin1Char(',')) + QStringLiteral(" without a key"));
            }
            m_open.erase(open);
            return;
        }
        const QString table = WrittenTable(sql);
        if (table.isEmpty())
            return;
        if (open == m_open.end()) {
            if (Followed(table))
                m_unkeyed.push_back(table + QStringLiteral(" written outside a transaction"));
            return;
        }
        if (table == QLatin1String("tbl_jz_posting") || table == QLatin1String("tbl_member_posting"))
            open->second.keyed = true;
        else if (Followed(table) && !open->second.written.contains(table))
            open->second.written << table;
    }

    bool Followed(const QString& table) const
    {
        return PostingTables().contains(table) || m_numberTables.contains(table);
    }

    const QSet<QString> m_numberTables;
    mutable std::mutex m_mutex;
    std::map<const void*, Open> m_open;
    std::vector<QString> m_unkeyed;
    int m_keyed = 0;
    tablor::ConnectionStatementObserver m_previous;
};

} // namespace testsupport
