#include <customers/MemberReports.h>

#include <Tablor/ADORecordset.h>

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
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_member_xfb where Datexf>=? and Datexf<=? order by nxfjlsy"),
                {begin, end}))
        for (; !rs.IsEOF(); rs.MoveNext())
            records.push_back({rs.FieldInt(QStringLiteral("nxfjlsy")), rs.FieldString(QStringLiteral("strMemberNumber")),
                               rs.FieldString(QStringLiteral("strMemberName")), rs.FieldString(QStringLiteral("strdm")),
                               rs.FieldString(QStringLiteral("strxsry")), rs.FieldODT(QStringLiteral("Datexf")),
                               rs.FieldFloat(QStringLiteral("fxfje"))});
    std::stable_sort(records.begin(), records.end(), [group](const SpendingRecord& a, const SpendingRecord& b) {
        return a.GroupKey(group) < b.GroupKey(group);
    });
    return records;
}

// Rounds a sum to cents, as amounts are totalled.
double Cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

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
    std::stable_sort(movements.begin(), movements.end(), [](const Movement& a, const Movement& b) {
        return std::tie(a.venue, a.name) < std::tie(b.venue, b.name);
    });
    ReportRows rows;
    double total = 0.0;
    for (const Movement& movement : movements) {
        rows.push_back({movement.cells, movement.key});
        total = Cents(total + movement.amount);
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(total), QString(), QString(), QString(),
                     QString()}});
    return rows;
}

QStringList CardTransactionVenues(CADODatabase& db)
{
    QStringList venues;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select coalesce(strdm,'') as strdm from tbl_Member_Consume_Record group by "
                               "coalesce(strdm,'')")))
        for (; !rs.IsEOF(); rs.MoveNext())
            venues << rs.FieldString(QStringLiteral("strdm"));
    venues.removeDuplicates();
    std::sort(venues.begin(), venues.end());
    return venues;
}

ReportRows SpendingSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, SpendingGroup group)
{
    const std::vector<SpendingRecord> records = SpendingRecords(db, begin, end, group);
    ReportRows rows;
    double total = 0.0;
    for (size_t i = 0; i < records.size();) {
        const QString& key = records[i].GroupKey(group);
        double sum = 0.0;
        QString name;
        for (; i < records.size() && records[i].GroupKey(group) == key; ++i) {
            sum = Cents(sum + records[i].amount);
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

ReportRows MemberBalances(CADODatabase& db, int grade)
{
    // The columns the page shows; never the photo.
    static const QString kBalanceSelect =
        QStringLiteral("SELECT nMemberID, strMemberName, strMemberNumber, fRemainMoney, fIntegral, strmobphone, "
                       "iMemberGradeID FROM tbl_Member_Manage");
    std::map<int, QString> gradeNames;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage order by nMemberGradeID")))
            for (; !rs.IsEOF(); rs.MoveNext())
                gradeNames[rs.FieldInt(QStringLiteral("nMemberGradeID"))] =
                    rs.FieldString(QStringLiteral("strMemberGradeName"));
    }
    struct Member {
        std::optional<int> grade;
        QString name;
        qint64 key;
        QStringList cells;
        double balance;
    };
    std::vector<Member> members;
    CADORecordset rs(&db);
    const bool open = grade != 0
                          ? rs.Open(kBalanceSelect + QStringLiteral(" where iMemberGradeID=? order by nMemberID"),
                                    {grade})
                          : rs.Open(kBalanceSelect + QStringLiteral(" order by nMemberID"));
    if (open)
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // An empty text is a member without a grade (NULL).
            const QString gradeText = rs.FieldString(QStringLiteral("iMemberGradeID"));
            std::optional<int> memberGrade;
            if (!gradeText.isEmpty())
                memberGrade = gradeText.toInt();
            const auto found = memberGrade ? gradeNames.find(*memberGrade) : gradeNames.end();
            const double balance = rs.FieldFloat(QStringLiteral("fRemainMoney"));
            const QString name = rs.FieldString(QStringLiteral("strMemberName"));
            members.push_back({memberGrade, name, rs.FieldInt(QStringLiteral("nMemberID")),
                               {name, rs.FieldString(QStringLiteral("strMemberNumber")), Amount(balance),
                                Amount(rs.FieldFloat(QStringLiteral("fIntegral"))),
                                rs.FieldString(QStringLiteral("strmobphone")),
                                found != gradeNames.end() ? found->second : QString()},
                               balance});
        }
    // Members without a grade first, as the grade order puts NULL first.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return std::tie(a.grade, a.name) < std::tie(b.grade, b.name);
    });
    ReportRows rows;
    double total = 0.0;
    for (const Member& member : members) {
        rows.push_back({member.cells, member.key});
        total = Cents(total + member.balance);
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), Amount(total), QString(), QString(), QString()}});
    return rows;
}

} // namespace customers
