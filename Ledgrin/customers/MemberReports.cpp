/*
 * Builds the rows of the card movement, spending and member balance reports. The first two read a
 * whole period into memory, sort it in code and total it while writing the rows. Balances are
 * walked in runs, a run being the members of one grade either without or with a name.
 * MemberBalancePages holds the position and the running total of that walk, which serves both
 * single pages and one continuous stream, so its closing row is right only after the last member
 * has been read.
 */
#include <customers/MemberReports.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/OpeningRead.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace customers {

using reports::Amount;
using reports::Moment;
using reports::ReportRow;
using reports::ReportRows;

namespace {

struct SpendingRecord {
    qint64 key = 0;
    QString number;
    QString name;
    QString venue;
    QString salesperson;
    QDateTime time;
    double amount = 0.0;

    // Returns a reference into the record, so the vector must not change while a group loop holds
    // its key.
    const QString& GroupKey(SpendingGroup group) const
    {
        return group == SpendingGroup::Member ? number : salesperson;
    }
};

// The period's records, grouped (stable: each group keeps the order of
// writing).
std::vector<SpendingRecord> SpendingRecords(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                            SpendingGroup group)
{
    std::vector<SpendingRecord> records;
    CADORecordset rs(&db);
    // Both ends belong to the period: a record timed exactly at `end` is included.
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_member_xfb where Datexf>=? and Datexf<=? order by nxfjlsy"),
                {begin, end}))
        for (; !rs.IsEOF(); rs.MoveNext())
            records.push_back({rs.FieldInt(QStringLiteral("nxfjlsy")), rs.FieldString(QStringLiteral("strMemberNumber")),
                               rs.FieldString(QStringLiteral("strMemberName")), rs.FieldString(QStringLiteral("strdm")),
                               rs.FieldString(QStringLiteral("strxsry")), rs.FieldODT(QStringLiteral("Datexf")),
                               rs.FieldFloat(QStringLiteral("fxfje"))});
    // The group loops need equal keys side by side, and sorting here uses the same string
    // comparison as they do, whatever the database's collation. Records B(1), A(2), B(3) become
    // A(2), B(1), B(3).
    std::stable_sort(records.begin(), records.end(), [group](const SpendingRecord& a, const SpendingRecord& b) {
        return a.GroupKey(group) < b.GroupKey(group);
    });
    return records;
}

// Rounds a sum to cents, as amounts are totalled.
double Cents(double value)
{
    // Applied after each addition, so binary errors do not build up over a long report: 0.1 + 0.2
    // gives 0.30000000000000004, which becomes 30 cents and then 0.3.
    return std::round(value * 100.0) / 100.0;
}

} // namespace

// The join is there for the grade, which only the member row holds. It also means that a movement
// whose member row is gone is not listed.
ReportRows CardTransactions(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int grade,
                            const std::optional<QString>& venue)
{
    QString sql = QStringLiteral(
        "select r.nMCR_RecordID, r.strMemberName, r.strMemberNumber, r.strcz, r.fChangeMoney, r.fRemainMoney, "
        "r.dtConsumeTime, r.strdlzh, r.strdm from tbl_Member_Consume_Record r, tbl_Member_Manage m "
        "where r.nMemberID=m.nMemberID and r.dtConsumeTime>=? and r.dtConsumeTime<=?");
    QVariantList params{begin, end};
    if (grade != 0) {
        sql += QStringLiteral(" and m.iMemberGradeID=?");
        params << grade;
    }
    // No value adds no condition, while an empty venue is a condition of its own: coalesce lets it
    // match movements with a null venue as well as an empty one.
    if (venue) {
        sql += QStringLiteral(" and coalesce(r.strdm,'')=?");
        params << *venue;
    }
    sql += QStringLiteral(" order by r.nMCR_RecordID");

    struct Movement {
        qint64 key;
        QString venue;
        QString name;
        QStringList cells;
        double amount;
    };
    std::vector<Movement> movements;
    CADORecordset rs(&db);
    if (rs.Open(sql, params))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const double amount = rs.FieldFloat(QStringLiteral("fChangeMoney"));
            const QString name = rs.FieldString(QStringLiteral("strMemberName"));
            const QString venueText = rs.FieldString(QStringLiteral("strdm"));
            movements.push_back({rs.FieldInt(QStringLiteral("nMCR_RecordID")), venueText, name,
                                 {name, rs.FieldString(QStringLiteral("strMemberNumber")),
                                  rs.FieldString(QStringLiteral("strcz")), Amount(amount),
                                  Amount(rs.FieldFloat(QStringLiteral("fRemainMoney"))),
                                  Moment(rs.FieldODT(QStringLiteral("dtConsumeTime"))),
                                  rs.FieldString(QStringLiteral("strdlzh")), venueText},
                                 amount});
        }
    // Movements with the same venue and name keep the record order the statement gave them,
    // because the sort is stable.
    std::stable_sort(movements.begin(), movements.end(), [](const Movement& a, const Movement& b) {
        return std::tie(a.venue, a.name) < std::tie(b.venue, b.name);
    });
    ReportRows rows;
    double total = 0.0;
    for (const Movement& movement : movements) {
        rows.push_back({movement.cells, movement.key});
        total = Cents(total + movement.amount);
    }
    // Eight cells like the rows above, so that the total stands in the column of the changed
    // amount.
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(total), QString(), QString(), QString(),
                     QString()}});
    return rows;
}

QStringList CardTransactionVenues(CADODatabase& db)
{
    QStringList venues;
    CADORecordset rs(&db);
    // A list not read is told as such, never shown empty.
    varnik::OpenOrFail(rs, QStringLiteral("select coalesce(strdm,'') as strdm from tbl_Member_Consume_Record group by "
                                          "coalesce(strdm,'')"));
    for (; !rs.IsEOF(); rs.MoveNext())
        venues << rs.FieldString(QStringLiteral("strdm"));
    venues.removeDuplicates();
    // Sorted by the text's own comparison, which puts an empty venue first.
    std::sort(venues.begin(), venues.end());
    return venues;
}

ReportRows SpendingSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, SpendingGroup group)
{
    const std::vector<SpendingRecord> records = SpendingRecords(db, begin, end, group);
    ReportRows rows;
    double total = 0.0;
    // The loop has no step of its own: the inner loop moves `i` past the group. It runs at least
    // once, since a record matches its own key, so the outer loop cannot stall. `key` stays bound
    // to the group's first record meanwhile.
    for (size_t i = 0; i < records.size();) {
        const QString& key = records[i].GroupKey(group);
        double sum = 0.0;
        QString name;
        for (; i < records.size() && records[i].GroupKey(group) == key; ++i) {
            sum = Cents(sum + records[i].amount);
            // The last record of the group wins, so a member whose name changed within the period
            // shows the name written latest.
            name = records[i].name;
        }
        total = Cents(total + sum);
        if (group == SpendingGroup::Member)
            rows.push_back({{key, name, Amount(sum)}});
        else
            rows.push_back({{key, Amount(sum)}});
    }
    if (group == SpendingGroup::Member)
        rows.push_back({{QString(), QStringLiteral("汇总"), Amount(total)}});
    else
        rows.push_back({{QStringLiteral("汇总"), Amount(total)}});
    return rows;
}

// Walks the groups as SpendingSummary does, but writes each record ahead of its group's subtotal.
// Records of 10.00 and 5.50 under one key and 4.00 under the next give 10.00, 5.50, subtotal
// 15.50, 4.00, subtotal 4.00 and total 19.50.
ReportRows SpendingDetail(CADODatabase& db, const QDateTime& begin, const QDateTime& end, SpendingGroup group)
{
    const std::vector<SpendingRecord> records = SpendingRecords(db, begin, end, group);
    ReportRows rows;
    double total = 0.0;
    auto line = [](const QString& first, double amount) {
        return ReportRow{{first, QString(), QString(), QString(), QString(), Amount(amount)}};
    };
    for (size_t i = 0; i < records.size();) {
        const QString& key = records[i].GroupKey(group);
        double sum = 0.0;
        for (; i < records.size() && records[i].GroupKey(group) == key; ++i) {
            const SpendingRecord& r = records[i];
            sum = Cents(sum + r.amount);
            // The column grouped by comes first; time and amount keep their places, so the
            // subtotal rows fit both layouts.
            if (group == SpendingGroup::Member)
                rows.push_back({{r.number, r.name, r.venue, r.salesperson, Moment(r.time), Amount(r.amount)}, r.key});
            else
                rows.push_back({{r.salesperson, r.number, r.name, r.venue, Moment(r.time), Amount(r.amount)}, r.key});
        }
        total = Cents(total + sum);
        rows.push_back(line(QStringLiteral("单项汇总"), sum));
    }
    rows.push_back(line(QStringLiteral("汇总"), total));
    return rows;
}

namespace {

// The columns the page shows, never the photo; the key last.
const QString kBalanceSelect = QStringLiteral(
    "select strMemberName, strMemberNumber, fRemainMoney, fIntegral, strmobphone, nMemberID from tbl_Member_Manage");

} // namespace

// A page size of zero or less becomes 200; with it taken as given, Next would return empty pages
// and never reach the end.
MemberBalancePages::MemberBalancePages(CADODatabase& db, int grade, int pageRows)
    : m_db(&db)
    , m_grade(grade)
    , m_pageRows(pageRows > 0 ? pageRows : 200)
{
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select nMemberGradeID, strMemberGradeName from tbl_MemberGrade_Manage")))
        for (; !rs.IsEOF(); rs.MoveNext())
            m_gradeNames[rs.FieldInt(0)] = rs.FieldString(1);
    // One grade: its own runs only; every grade: the members without one first.
    if (grade != 0)
        m_run.grade = grade;
}

// Fills one page across as many runs as it takes: with 200 rows to a page and a run that ends
// after 150, the next run is asked for 50. Fewer rows than asked for means the run is over. A run
// that ends exactly at the limit is noticed on the following call, when its next read comes back
// empty.
ReportRows MemberBalancePages::Next()
{
    ReportRows rows;
    while (!m_atEnd && static_cast<int>(rows.size()) < m_pageRows) {
        const int limit = m_pageRows - static_cast<int>(rows.size());
        ReportRows read = ReadRun(limit);
        const bool runEnded = static_cast<int>(read.size()) < limit;
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        if (runEnded && !NextRun())
            m_atEnd = true;
    }
    return rows;
}

QString MemberBalancePages::RunStatement(QVariantList& params, bool limit) const
{
    QString sql = kBalanceSelect;
    if (m_run.grade) {
        sql += QStringLiteral(" where iMemberGradeID=?");
        params << *m_run.grade;
    } else {
        sql += QStringLiteral(" where iMemberGradeID is null");
    }
    // Null names need a run of their own, ordered by key alone: a comparison with null is never
    // true in SQL, so continuing by name would lose them.
    if (m_run.unnamed) {
        sql += QStringLiteral(" and strMemberName is null");
        if (m_inRun) {
            sql += QStringLiteral(" and nMemberID>?");
            params << m_lastKey;
        }
        sql += QStringLiteral(" order by nMemberID");
    } else {
        sql += QStringLiteral(" and strMemberName is not null");
        if (m_inRun) {
            // Continues after the last name and key. After Li with key 7, Li with key 9 passes by
            // key and Wang with key 3 by name, while Li with key 5 does not. The first condition
            // is needed too: without it, An with key 9 would pass by key and be listed again.
            sql += QStringLiteral(" and strMemberName>=? and (strMemberName>? or nMemberID>?)");
            params << m_lastName << m_lastName << m_lastKey;
        }
        sql += QStringLiteral(" order by strMemberName,nMemberID");
    }
    // Only the mark is added here; the caller must append the limit as the last parameter, as
    // ReadRun does.
    if (limit)
        sql += QStringLiteral(" limit ?");
    return sql;
}

QString MemberBalancePages::RunGradeName() const
{
    // A grade without a row of its own shows no name.
    const auto grade = m_run.grade ? m_gradeNames.find(*m_run.grade) : m_gradeNames.end();
    return grade != m_gradeNames.end() ? grade->second : QString();
}

// Also advances the walk: it adds to the total and records the name and key from which
// RunStatement continues. Call it once for each member, in the order of the statement.
ReportRow MemberBalancePages::ReadMember(CADORecordset& rs, const QString& gradeName)
{
    // Read in the order of the select, so each column is found at once.
    m_lastName = rs.FieldString(0);
    QStringList cells;
    cells.reserve(6);
    const double balance = rs.FieldFloat(2);
    m_total += balance;
    cells << m_lastName << rs.FieldString(1) << Amount(balance) << Amount(rs.FieldFloat(3)) << rs.FieldString(4)
          << gradeName;
    m_lastKey = rs.FieldInt(5);
    m_inRun = true;
    return {cells, m_lastKey};
}

ReportRows MemberBalancePages::ReadRun(int limit)
{
    QVariantList params;
    const QString sql = RunStatement(params, true);
    params << limit;
    ReportRows rows;
    CADORecordset rs(m_db);
    reports::OpenPageOrFail(rs, sql, params);
    rows.reserve(static_cast<size_t>(rs.GetRecordCount()));
    const QString gradeName = RunGradeName();
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(ReadMember(rs, gradeName));
    return rows;
}

// Goes from a grade's unnamed members to its named ones, then to the next higher grade. With
// members in no grade, 2 and 5, the runs are: none unnamed, none named, 2 unnamed, 2 named, 5
// unnamed, 5 named, and then false.
bool MemberBalancePages::NextRun()
{
    // The last name and key belong to the finished run; kept in force, they would make the next
    // run skip its first members.
    m_inRun = false;
    if (m_run.unnamed) {
        m_run.unnamed = false;
        return true;
    }
    if (m_grade != 0)
        return false;
    // The next grade any member holds, found through the index; a failed
    // look is no end of the list.
    CADORecordset rs(m_db);
    if (m_run.grade)
        reports::OpenPageOrFail(rs,
                                QStringLiteral("select min(iMemberGradeID) from tbl_Member_Manage "
                                               "where iMemberGradeID>?"),
                                {*m_run.grade});
    else
        reports::OpenPageOrFail(rs,
                                QStringLiteral("select min(iMemberGradeID) from tbl_Member_Manage "
                                               "where iMemberGradeID is not null"),
                                {});
    // An aggregate without group by returns a row even when nothing matches, with null as the
    // minimum, so the end shows as an empty field and not as an empty result.
    if (rs.IsEOF() || rs.FieldString(0).isEmpty())
        return false;
    m_run = {rs.FieldInt(0), true};
    return true;
}

ReportRows MemberBalancePages::Closing()
{
    return {{{QStringLiteral("汇总"), QString(), Amount(m_total), QString(), QString(), QString()}, 0, true}};
}

// The copy takes over position and total and then moves on independently, but it uses the same
// database connection.
std::unique_ptr<reports::ReportRowPages> MemberBalancePages::Clone() const
{
    return std::make_unique<MemberBalancePages>(*this);
}

// The members of each run through one forward-only statement, then the
// 汇总 row.
class MemberBalancePages::MemberStream : public reports::ReportRowStream {
public:
    // Works on its own copy of the pages: reading the stream leaves the source's position and
    // total alone, and starts from where the source stood.
    explicit MemberStream(const MemberBalancePages& pages)
        : m_pages(pages)
        , m_rs(pages.m_db)
    {
    }

    bool Next(ReportRow& row) override
    {
        while (!m_pages.m_atEnd) {
            // A closed recordset means that a run is about to start. Its statement has no limit,
            // so it is opened once per run, and the grade's name is looked up once with it.
            if (!m_rs.IsOpen()) {
                QVariantList params;
                const QString sql = m_pages.RunStatement(params, false);
                reports::OpenForwardOrFail(m_rs, sql, params);
                m_gradeName = m_pages.RunGradeName();
            }
            if (!m_rs.IsEOF()) {
                row = m_pages.ReadMember(m_rs, m_gradeName);
                m_rs.MoveNext();
                return true;
            }
            // Closing makes the next turn open the statement of the run that NextRun has moved to.
            m_rs.Close();
            if (!m_pages.NextRun())
                m_pages.m_atEnd = true;
        }
        return reports::NextClosingRow(m_pages, m_closed, row);
    }

private:
    MemberBalancePages m_pages;
    CADORecordset m_rs;
    QString m_gradeName;
    bool m_closed = false;
};

std::unique_ptr<reports::ReportRowStream> MemberBalancePages::ReadThrough() const
{
    return std::make_unique<MemberStream>(*this);
}

ReportRows MemberBalances(CADODatabase& db, int grade)
{
    // The page size plays no part here, since ReadThrough reads each run without a limit.
    const MemberBalancePages pages(db, grade);
    const std::unique_ptr<reports::ReportRowStream> rows = pages.ReadThrough();
    return reports::AllRows(*rows);
}

} // namespace customers
