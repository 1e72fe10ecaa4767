// The front desk soak's checks on a small soaked copy, on both engines: one
// workstation posts the soak's workload for a few hundred events (room
// checkouts keeping the deposit owed back among them), and every check
// holds, free and void bills, card payments (会员卡消费) and members'
// deposits among what it posted. Changed as a wrong posting would leave it,
// the copy breaks the check that looks for that, and only that one.

#include <DatabaseTest.h>
#include <Installation.h>
#include <TestSupport.h>

#include <bench/FrontDeskSoakWork.h>
#include <common/Codes.h>
#include <members/MemberPostings.h>
#include <tags/CheckoutDeposit.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/PressSeries.h>

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::Engine;

// The steps must be enough for the workload to leave a kept deposit, a free bill, a void bill,
// deposit points, a card payment and takings by stored value. The test counts these after the
// soak, and a lower value could leave a change below with no row to work on.
constexpr int kSteps = 200;

// A change of the soaked copy, and the checks it breaks.
struct WrongPosting {
    // Goes to SCOPED_TRACE, so a failed comparison tells which change was applied.
    const char* name;
    // Compared as a whole with what Broken returns, so names and order must both match. An entry
    // with two checks would have to list them in the order CheckDatabases reports them.
    std::vector<QString> breaks;
    // Runs inside an open transaction on both databases, which the test rolls back afterwards. A
    // change must therefore not commit, or its rows would stay for the next entry.
    std::function<void(CADODatabase& main, CADODatabase& member)> change;
};

// The assertion ends this helper and not its caller: a failed statement is recorded as a fatal
// failure, but the change that called it goes on with its next statement.
void Run(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Execute(sql, params)) << sql.toStdString();
}

// Gives the first column of the first row. A failed query and an empty result both come back as an
// empty string, which is why the callers assert that the text is not empty before they use it.
QString Text(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    const std::unique_ptr<CADORecordset> rs(db.Query(sql, params));
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

// A failed query counts as 0 like an empty table, so the "greater than 0" expectations fail on it
// and do not pass by mistake.
long Count(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    const std::unique_ptr<CADORecordset> rs(db.Query(sql, params));
    return rs && !rs->IsEOF() ? long(rs->FieldInt(0)) : 0;
}

// A member posting the journal calls completed, and its decision when
// `decided`: 80001's stored value moved by `change`.
void CompletedPosting(CADODatabase& main, CADODatabase& member, const QString& key, double change, bool decided)
{
    // The token ties the member journal to its decision in the main database. Both rows must carry
    // the same one, or the posting would look like a journal without a decision.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Run(member,
        QStringLiteral("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, strMemberNumber, "
                       "fRemainChange, fIntegralChange, fxnczChange, strRows, dtCreated, dtFinished) "
                       "values (?, ?, 1, '80001', ?, 0, 0, '', GetDate(), GetDate())"),
        {key, token, change});
    // The balance moves by the amount the journal states, so journal and member agree with each
    // other. What a caller breaks is then the comparison with the bills or the takings.
    Run(member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=fRemainMoney+? where strMemberNumber='80001'"),
        {change});
    // The decision lives in the main database while the journal lives in the member database, so a
    // completed posting needs a row in each.
    if (decided)
        Run(main,
            QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                           "values (?, ?, 1, GetDate())"),
            {token, key});
}

// Built once, on the first call, and shared by the engines' runs. The lambdas capture nothing and
// get both databases as arguments, so no entry holds on to the connection of an earlier run.
const std::vector<WrongPosting>& WrongPostings()
{
    // These texts are the names the soak gives its checks. They are compared character for
    // character, so a check renamed there must be renamed here too.
    static const QString stored = QStringLiteral("member journals' stored value = takings naming the member");
    static const QString points = QStringLiteral("member points = start + journals - points taken back");
    static const QString depositPoints =
        QStringLiteral("deposit points on the bills = deposit journals");
    static const std::vector<WrongPosting> postings{
        {"memberChargedWithNoBill", {stored},
         [](CADODatabase& main, CADODatabase& member) {
             // The member loses 25 by a journal that is complete and decided, but no takings row
             // names 80001 for it. The journals' sum is then 25 away from the takings.
             CompletedPosting(main, member, QStringLiteral("checkout:nobill"), -25, true);
         }},
        {"storedValueTakenForNoBill", {QStringLiteral("bills' stored value = takings' stored value")},
         [](CADODatabase& main, CADODatabase& member) {
             // The takings row that follows names 80001 with 30 of stored value, so the member's
             // side balances against this journal of -30. What is left over is 30 in the takings
             // that no bill shows.
             CompletedPosting(main, member, QStringLiteral("checkout:nobill"), -30, true);
             Run(main, QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fhyk, fkh, fyhk, dtjzsj, "
                                      "nzhindex, strdlzh, nxtlbIndex) values (2, '前台收银', 30, 0, 30, '80001', 0, "
                                      "GetDate(), 1, 'admin', 2)"));
         }},
        // A bill settled in cash, and its takings row, as if 80001 had paid
        // by stored value: no journal charged the member.
        {"billPaidByStoredValueWithoutTheMemberCharged", {stored},
         [](CADODatabase& main, CADODatabase&) {
             // Bill and takings row are matched by closing time and account. The bill must have no
             // stored value yet, and its cash must cover the takings' cash, so that moving the
             // amount cannot turn the bill's cash negative.
             const std::unique_ptr<CADORecordset> bill(main.Query(QStringLiteral(
                 "select k.strkdh, s.nskjlsy, s.fxj from tbl_jz_kdjl k, tbl_jz_skjl s where k.nzdzt=1 and "
                 "k.nxtlbIndex=2 and coalesce(k.fhyk,0)=0 and s.dtjzsj=k.dtjzsj and s.strdlzh=k.strdlzh and "
                 "s.strczlx='前台收银' and s.fxj>0 and coalesce(s.fkh,'')='' and k.fxj>=s.fxj order by k.strkdh")));
             ASSERT_TRUE(bill && !bill->IsEOF()) << "no bill settled in cash";
             // The whole cash amount changes its kind in both rows. With 68 in cash, the bill and
             // the takings each end with 68 more stored value, so these two still agree and the
             // missing member journal is the one difference.
             const double cash = bill->FieldFloat(2);
             Run(main, QStringLiteral("update tbl_jz_kdjl set fxj=fxj-?, fhyk=coalesce(fhyk,0)+? where strkdh=?"),
                 {cash, cash, bill->FieldString(0)});
             Run(main, QStringLiteral("update tbl_jz_skjl set fxj=0, fhyk=?, fkh='80001' where nskjlsy=?"),
                 {cash, bill->FieldInt(1)});
         }},
        {"keyDecidedTwice", {QStringLiteral("each decision of one journal, once a key")},
         [](CADODatabase& main, CADODatabase&) {
             // Any committed decision would do; the smallest key makes the choice repeatable
             // within one copy. The second row gets a fresh token, so it is the key that occurs
             // twice.
             const QString key =
                 Text(main, QStringLiteral("select min(strPostingKey) from tbl_jz_Posting where nCommitted=1"));
             ASSERT_FALSE(key.isEmpty());
             Run(main,
                 QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                "values (?, ?, 1, GetDate())"),
                 {QUuid::createUuid().toString(QUuid::WithoutBraces), key});
         }},
        {"journalCompletedWithoutItsDecision", {QStringLiteral("member journals decided in the main database")},
         [](CADODatabase& main, CADODatabase& member) {
             // Picks a completed journal in the member database and deletes its decision in the
             // main one. Journal, balance and takings stay as they were, so the sums still agree.
             const QString token = Text(member, QStringLiteral("select min(strPostingToken) from tbl_Member_Posting "
                                                               "where nState=1"));
             ASSERT_FALSE(token.isEmpty());
             Run(main, QStringLiteral("delete from tbl_jz_Posting where strPostingToken=?"), {token});
         }},
        {"pointsWithNoJournal", {points},
         [](CADODatabase&, CADODatabase& member) {
             // Adds 50 points to the member without a journal, so the balance is 50 above the
             // start plus the journals.
             Run(member, QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral+50 "
                                        "where strMemberNumber='80001'"));
         }},
        // A number deposit's journal that gave points, with no deposit on any bill.
        {"pointsByAJournalWithNoMoney", {depositPoints},
         [](CADODatabase& main, CADODatabase& member) {
             // Journal, balance and decision all agree on 50 points here, which keeps the points
             // check and the decision check whole. What is missing is a deposit points row on a
             // bill.
             const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
             const QString key = QStringLiteral("deposit:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
             Run(member,
                 QStringLiteral("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, "
                                "strMemberNumber, fRemainChange, fIntegralChange, fxnczChange, strRows, dtCreated, "
                                "dtFinished) values (?, ?, 1, '80001', 0, 50, 0, '', GetDate(), GetDate())"),
                 {key, token});
             Run(member, QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral+50 "
                                        "where strMemberNumber='80001'"));
             Run(main,
                 QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                "values (?, ?, 1, GetDate())"),
                 {token, key});
         }},
        {"depositPointsRowDeleted", {depositPoints},
         [](CADODatabase& main, CADODatabase&) {
             // The reverse of the change before it: the journal keeps its points while the bill
             // side loses one row.
             Run(main, QStringLiteral("delete from tbl_jz_DepositPoints where nDepositPointsID=(select "
                                      "min(nDepositPointsID) from tbl_jz_DepositPoints)"));
         }},
        // A free bill's amount no longer its lines gone free.
        {"freeBillAmountChanged", {QStringLiteral("settled amount = its lines")},
         [](CADODatabase& main, CADODatabase&) {
             Run(main, QStringLiteral("update tbl_jz_kdjl set fjzje=fjzje+1 where strkdh=(select min(strkdh) from "
                                      "tbl_jz_kdjl where nzdzt=3)"));
         }},
        // A card payment (会员卡消费) whose takings took more than the member paid.
        {"cardPaymentTakingMoreThanTheMemberPaid", {stored},
         [](CADODatabase& main, CADODatabase&) {
             // Both columns rise by 5, so the row's total still matches its parts. The member's
             // journal still says the old amount, which leaves the takings 5 too high.
             Run(main, QStringLiteral("update tbl_jz_skjl set fhyk=fhyk+5, ffkje=ffkje+5 where nskjlsy=(select "
                                      "min(nskjlsy) from tbl_jz_skjl where strczlx='会员卡消费')"));
         }},
        // The deposit kept counted as paid on top of what the bill comes to.
        {"keptDepositBookedAsPaid", {QStringLiteral("settled bill paid = amount, a kept deposit apart")},
         [](CADODatabase& main, CADODatabase&) {
             // A bill of 100 that kept a deposit of 50 would go from 100 paid to 150. The amount
             // stays 100, so paid and amount no longer agree.
             Run(main, QStringLiteral("update tbl_jz_kdjl set ffkje=ffkje+fyj where strkdh=(select min(strkdh) from "
                                      "tbl_jz_kdjl where nzdzt=1 and nwtyj=1)"));
         }},
    };
    return postings;
}

// Returns the names of the checks that found something wrong, in the order they ran. The balances
// are the members' standings from before the soak, from which the points check counts.
std::vector<QString> Broken(CADODatabase& main, CADODatabase& member,
                           const std::map<QString, soak::MemberStanding>& balances)
{
    std::vector<QString> broken;
    for (const soak::CheckResult& check : soak::CheckDatabases(main, member, balances))
        if (check.broken > 0)
            broken.push_back(check.name);
    return broken;
}

class FrontDeskSoakChecksTest : public ::testing::TestWithParam<Engine> {};

// The soak and two dialog postings fill a fresh copy, every check must hold on it, and then each
// wrong posting is applied, checked and rolled back in turn. All entries work on the same copy, so
// the rollback is what keeps them apart.
TEST_P(FrontDeskSoakChecksTest, EveryCheckHoldsAfterASoakAndEachWrongPostingBreaksItsCheck)
{
    testsupport::TemporaryInstallation installation({GetParam(), 1, true});
    if (!installation.Available())
        GTEST_SKIP() << "no database for this engine";
    CADODatabase main;
    CADODatabase member;
    ASSERT_EQ(main.Open(installation.MainConnectionString()), 1);
    ASSERT_EQ(member.Open(installation.MemberConnectionString()), 1);
    // Must be read before the workstation posts anything. Read later, the standings would already
    // include the soak's points and the journals would count them twice.
    const std::map<QString, soak::MemberStanding> balances = soak::MemberStandings(member);
    soak::Tally tally;
    {
        // The block ends the workstation's life before the checks run on the test's own
        // connections.
        soak::Workstation desk(0, 1, tally);
        ASSERT_TRUE(desk.Connect(installation.MainConnectionString(), installation.MemberConnectionString()));
        desk.RunSteps(kSteps);
    }
    // Postings the dialogs make, under the keys of their press series: a
    // 会员冲值 and a member's 预收押金 of 来宾结账 on an open bill.
    {
        const QDateTime now = QDateTime::currentDateTime();
        members::RechargeInput recharge;
        recharge.memberNo = QStringLiteral("80001");
        recharge.amount = 100.0;
        recharge.cash = 100.0;
        recharge.desk = {1, QStringLiteral("admin"), 2, QStringLiteral("soak"), now};
        // The key is made from the content of the input, so it is set last; a field filled in
        // after this line would not be part of it.
        recharge.key = PressSeries(QStringLiteral("recharge")).KeyOf(members::RechargeContent(recharge));
        EXPECT_EQ(members::Recharge(main, member, recharge).outcome, members::MemberOutcome::Done);
        DepositInput deposit;
        // An occupied number leads to a bill that is still open, which is what a deposit needs.
        deposit.billNo = Text(main, QStringLiteral("select min(strkdh) from tbl_base_bhsz where nxtlbIndex=2 and nbhzt=?"),
                              {lobbix::Value(lobbix::NumberState::Occupied)});
        ASSERT_FALSE(deposit.billNo.isEmpty()) << "no open bill";
        deposit.memberNo = QStringLiteral("80001");
        deposit.cash = 50.0;
        deposit.venueKind = 2;
        deposit.account = 1;
        deposit.operatorName = QStringLiteral("admin");
        deposit.now = now;
        deposit.key = PressSeries(QStringLiteral("numberdeposit")).KeyOf(checkout::DepositContent(deposit));
        EXPECT_EQ(checkout::TakeDeposit(main, &member, deposit).outcome, DepositOutcome::Taken);
    }
    // The copy holds what the changes need.
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_kdjl where nzdzt=1 and nwtyj=1")), 0)
        << "no deposit kept";
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_skjl where fhyk>0")), 0)
        << "nothing paid by stored value";
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_kdjl where nzdzt=3")), 0) << "no free bill";
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_kdjl where nzdzt=4")), 0) << "no void bill";
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_DepositPoints")), 0) << "no deposit points";
    EXPECT_GT(Count(main, QStringLiteral("select count(*) from tbl_jz_skjl where strczlx='会员卡消费'")), 0)
        << "no card payment";
    // The baseline. If a check were already broken here, its name would also turn up in the
    // comparisons below and hide what a change really did.
    for (const soak::CheckResult& check : soak::CheckDatabases(main, member, balances))
        EXPECT_EQ(check.broken, 0) << check.name.toStdString() << ": " << check.examples.join(u'\n').toStdString();

    for (const WrongPosting& posting : WrongPostings()) {
        SCOPED_TRACE(posting.name);
        // Both databases need their own transaction, as some changes write to both. The checks
        // read over the same two connections, so they see the uncommitted rows.
        main.BeginTrans();
        member.BeginTrans();
        posting.change(main, member);
        // Comparing the whole list catches both a check that missed its change and another check
        // that reacted to it.
        EXPECT_EQ(Broken(main, member, balances), posting.breaks);
        main.RollbackTrans();
        member.RollbackTrans();
    }
    // After the last rollback the copy must be whole again, which shows that no change outlived
    // its transaction.
    EXPECT_EQ(Broken(main, member, balances), std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, FrontDeskSoakChecksTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
