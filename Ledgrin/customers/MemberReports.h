#pragma once
// The member report queries, without widgets: card movements, spending per
// member and per salesperson (summary and detail), and balances. Every
// statement runs on the member database with bound values; the period
// includes both ends. Rows are ordered in code, so both engines list them
// alike: texts by character code, records of one group in the order they
// were written. Amounts are summed in double and shown with "%.02f".

#include <reports/ReportRows.h>

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

class CADODatabase;
class CADORecordset;

namespace customers {

// 会员消费: the card movements of the period of members still on file,
// of grade `grade` (0: all) and venue `venue` (none: all; an empty venue
// also selects movements without one), by venue, recorded member name and
// record; then "汇总" with the sum of the amounts.
reports::ReportRows CardTransactions(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int grade,
                                     const std::optional<QString>& venue);
// The venues the movements carry, for the 分店 filter, by text. Throws
// CAdoError when they cannot be read.
QStringList CardTransactionVenues(CADODatabase& db);

// Which field of tbl_member_xfb groups the spending.
enum class SpendingGroup { Member, Salesperson };

// 会员消费汇总 / 会员销售汇总: one row per member number (number, the name of
// its last record, sum) or per salesperson (salesperson, sum), then the
// total row. Records without a member number or salesperson form a group
// of their own, listed first.
reports::ReportRows SpendingSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                    SpendingGroup group);
// 会员消费明细 / 会员销售明细: every record of the period, each group followed
// by "单项汇总" with its sum, then "汇总".
reports::ReportRows SpendingDetail(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                   SpendingGroup group);

// 会员余额: the members of grade `grade` (0: all) by grade (none first) and
// name (none first), then key, with the grade's name; then "汇总" with the
// sum of the balances.
reports::ReportRows MemberBalances(CADODatabase& db, int grade);

// The same rows a page of `pageRows` members at a time, each page read on
// from the last member shown through the index of the members by grade,
// name and key; the 汇总 row sums the balances of the members given.
// Names are ordered as the database orders its texts.
class MemberBalancePages : public reports::ReportRowPages {
public:
    MemberBalancePages(CADODatabase& db, int grade, int pageRows = 200);
    reports::ReportRows Next() override;
    bool AtEnd() const override { return m_atEnd; }
    reports::ReportRows Closing() override;
    std::unique_ptr<reports::ReportRowPages> Clone() const override;
    void UseDatabase(CADODatabase& db) override { m_db = &db; }
    // Every member from where these pages are, each run through one
    // forward-only statement, then the 汇总 row.
    std::unique_ptr<reports::ReportRowStream> ReadThrough() const override;

protected:
    void SetPageRows(int rows) override { m_pageRows = rows; }

private:
    class MemberStream;
    // The members of one grade (none: those without a grade) whose name
    // is missing, or given: the runs the list walks through in order.
    struct Run {
        std::optional<int> grade;
        bool unnamed = true;
    };
    // Up to `limit` rows of the current run, after the last one read.
    reports::ReportRows ReadRun(int limit);
    // The statement of the current run's members after the last one read,
    // in list order; `limit` adds a bound value.
    QString RunStatement(QVariantList& params, bool limit) const;
    // The row of the member at `rs`, which becomes the last one read.
    reports::ReportRow ReadMember(CADORecordset& rs, const QString& gradeName);
    // The name of the current run's grade (none for a grade without a row).
    QString RunGradeName() const;
    // Moves to the next run; false when none is left.
    bool NextRun();

    CADODatabase* m_db;
    int m_grade;
    int m_pageRows;
    std::map<int, QString> m_gradeNames;
    Run m_run;
    bool m_inRun = false; // a row of the current run has been read
    bool m_atEnd = false;
    QString m_lastName;
    qint64 m_lastKey = 0;
    double m_total = 0.0; // of the members given
};

} // namespace customers
