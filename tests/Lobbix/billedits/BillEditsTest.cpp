// The bill-edit postings on both engines: what a split and a merge move
// and keep, with their log lines; the re-registration example; the timing
// corrections and their refusals; and an interrupted edit that leaves
// nothing half-written.

#include "BillEditsFixture.h"

#include <common/PaymentCheck.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <functional>

namespace {

using namespace billeditstest;

// Calls the bill-edit postings directly, without dialogs, on the engines the test run offers, and
// compares the rows they leave behind. Bills come from the installation's check-in; the tests then
// adjust rows with plain SQL, run one edit and read headers, usage records, lines and log back.
// The edits take their time as an input, so these fixed times make the results exact to the
// second. The first suite covers results, refusals and failed commits. The second runs the same
// five edits against a log table whose unique key makes their last writing step fail, and expects
// nothing to have changed.
const QDateTime k1400(QDate(2026, 5, 1), QTime(14, 0, 0));
const QDateTime k1600(QDate(2026, 5, 1), QTime(16, 0, 0));
const QDateTime k1800(QDate(2026, 5, 1), QTime(18, 0, 0));

// Runs its tests once per engine, with a fresh installation for each, so keys and counts start
// from the same point.
class BillEditsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the bodies can rely on a working
        // database.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }

    // The keys are those of usage records (nkdbhsysy), not of the numbers themselves; RecordOf
    // supplies them. With the shift starting at 09:00, the split at 16:00 falls on the business
    // day 2026-05-01, which the new bill number then begins with.
    SplitInput SplitOf(const QString& bill, std::vector<int> keys)
    {
        SplitInput input;
        input.billNo = bill;
        input.moving = std::move(keys);
        input.venueKind = 2;
        input.shiftStart = QStringLiteral("09:00:00");
        input.account = 1;
        input.now = k1600;
        return input;
    }
    // The order matters: the bill of the first number survives and the bill of the second is
    // dissolved into it. The fields are filled by position, so a change to the struct's order has
    // to be followed here.
    MergeInput MergeOf(const QString& first, const QString& second)
    {
        return {first, second, 2, 1, k1600};
    }
    // The mode ends up in nfs of the new record, and the time both closes the old record and
    // starts the new one.
    ReRegisterInput ReRegisterOf(const QString& number, int mode, const QDateTime& now)
    {
        return {number, mode, 2, 1, now};
    }

    BillEditInstallation m_inst;
};

TEST_P(BillEditsTest, SplitMovesTheChosenNumbersWithTheirRowsAndKeepsThePayments)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")});
    // A line brings one row in each of four tables: the line, its kitchen dispatch, a service and
    // a returned line. With the usage record from the check-in, a number then has one row in each
    // of the five tables counted below.
    m_inst.AddNumberLine(bill, QStringLiteral("001"), 10);
    m_inst.AddNumberLine(bill, QStringLiteral("002"), 20);
    m_inst.AddNumberLine(bill, QStringLiteral("003"), 30);
    // Figures on the header that belong to the bill as a whole. The split must neither divide them
    // nor copy them.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=50, fxj=50, fyj=100 where strkdh=?"), {bill});

    const BillEditResult result = billedits::Split(
        *m_inst.Db(), SplitOf(bill, {m_inst.RecordOf(QStringLiteral("002")), m_inst.RecordOf(QStringLiteral("003"))}));
    ASSERT_EQ(result.outcome, BillEditOutcome::Done) << result.message.toStdString();
    const QString split = result.billNo;
    // The next number of the business day of the split, venue kind 2.
    EXPECT_TRUE(split.startsWith(QStringLiteral("2026050102"))) << split.toStdString();
    EXPECT_NE(split, bill);

    EXPECT_EQ(m_inst.BillOf(QStringLiteral("001")), bill);
    EXPECT_EQ(m_inst.BillOf(QStringLiteral("002")), split);
    EXPECT_EQ(m_inst.BillOf(QStringLiteral("003")), split);
    // All three numbers are still occupied: a split changes the bill of a number, not its state.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt=1 and nxtlbIndex=2")), 3);
    // In each table three rows become one on the old bill, for 001, and two on the new one, for
    // 002 and 003.
    for (const char* table : {"tbl_jz_kdbhsyb", "tbl_jz_bkxfb", "tbl_dy_dydl", "tbl_js_jssz", "tbl_jz_xfthlb"}) {
        EXPECT_EQ(m_inst.RowCount(table, bill), 1) << table;
        EXPECT_EQ(m_inst.RowCount(table, split), 2) << table;
    }
    // The old header keeps what was received; the new one starts open and empty.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fyj, nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{QStringLiteral("50.00|50.00|100.00|0")});
    // The new header opens at the time handed in, 16:00, under the login of account 1, with all
    // amounts at zero.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fyj, nzdzt, strdlzh, dtkdsj from tbl_jz_kdjl where strkdh=?"),
                          {split}),
              QStringList{QStringLiteral("0.00|0.00|0.00|0|admin|2026-05-01 16:00:00")});
    // One log line covers the whole split, with the moved numbers joined by a comma.
    EXPECT_EQ(m_inst.LogLines(),
              QStringList{QStringLiteral("拆分账单%1，牌号002,003转入新单号%2").arg(bill, split)});
}

TEST_P(BillEditsTest, SplitRefusesToEmptyTheBillOrToMoveARecordThatLeft)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    // The keys are read while both records are in use, because RecordOf passes over records that
    // have left.
    const int r1 = m_inst.RecordOf(QStringLiteral("001"));
    const int r2 = m_inst.RecordOf(QStringLiteral("002"));
    EXPECT_EQ(billedits::Split(*m_inst.Db(), SplitOf(bill, {})).outcome, BillEditOutcome::NothingChosen);
    // Moving both would leave the old bill without a number, so it is refused as a whole.
    EXPECT_EQ(billedits::Split(*m_inst.Db(), SplitOf(bill, {r1, r2})).outcome, BillEditOutcome::WholeBill);

    // A record that left meanwhile, at another desk.
    m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1 where nkdbhsysy=?"), {r1});
    // The record being moved, that of 002, is itself in use. The split is refused because another
    // record of the same bill has left, so the whole bill is checked and not just the chosen keys.
    EXPECT_EQ(billedits::Split(*m_inst.Db(), SplitOf(bill, {r2})).outcome, BillEditOutcome::SomeoneLeft);
    // Loading gives the same answer, so the desk learns of it before choosing anything.
    EXPECT_EQ(billedits::LoadBillForSplit(*m_inst.Db(), QStringLiteral("002"), 2).outcome, BillEditOutcome::SomeoneLeft);

    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 1);
    // A refused split must not use up a bill number.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdhscb where nxh>2")), 0) << "no number taken";
    EXPECT_TRUE(m_inst.LogLines().isEmpty());
}

TEST_P(BillEditsTest, MergeMovesEverythingOfTheSecondBillAndKeepsItsDepositCardAndRemark)
{
    const QString bill1 = m_inst.CheckIn({QStringLiteral("001")});
    const QString bill2 = m_inst.CheckIn({QStringLiteral("002"), QStringLiteral("003")});
    m_inst.AddNumberLine(bill1, QStringLiteral("001"), 10);
    m_inst.AddNumberLine(bill2, QStringLiteral("002"), 20);
    m_inst.AddNumberLine(bill2, QStringLiteral("003"), 30);
    // AddNumberLine writes no row in tbl_print_dyxh, so one is added here to see that it follows
    // the bill too.
    m_inst.Run(QStringLiteral("insert into tbl_print_dyxh (strcpdyh, strkdh, strbhname, strbz, nzt) values ('P1', ?, '002', '', 0)"),
               {bill2});
    // The two headers get different amounts and remarks, so the sums further down show which side
    // a value came from.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=10, fxj=10, strbz='一号' where strkdh=?"), {bill1});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=30, fxj=20, fhyk=10, fySq=5, fyj=200, fkh='M001', strbz='二号' "
                              "where strkdh=?"),
               {bill2});
    // One usage record of bill 2 has left already: it moves as it is.
    m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1 where strbhname='003'"));

    const BillEditResult result = billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002")));
    ASSERT_EQ(result.outcome, BillEditOutcome::Done) << result.message.toStdString();
    // The bill of the first number is the one that stays.
    EXPECT_EQ(result.billNo, bill1);

    // The second header is deleted, not just emptied.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {bill2}), 0);
    for (const char* table : {"tbl_base_bhsz", "tbl_jz_kdbhsyb", "tbl_jz_bkxfb", "tbl_dy_dydl", "tbl_js_jssz",
                              "tbl_jz_xfthlb", "tbl_print_dyxh"})
        EXPECT_EQ(m_inst.RowCount(table, bill2), 0) << table;
    // 003 comes along although its usage record has left, which gives 1 + 2 = 3 numbers and as
    // many records on the surviving bill.
    EXPECT_EQ(m_inst.RowCount("tbl_base_bhsz", bill1), 3);
    EXPECT_EQ(m_inst.RowCount("tbl_jz_kdbhsyb", bill1), 3);
    EXPECT_EQ(m_inst.RowCount("tbl_jz_bkxfb", bill1), 3);
    EXPECT_EQ(m_inst.RowCount("tbl_print_dyxh", bill1), 1);
    // The record of 003 keeps its flag: moving a closed record must not bring it back into use.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where strkdh=? and nztbz=1"), {bill1}), 1);
    // The amounts are added: 10 + 30 = 40, 10 + 20 = 30, and 10, 5 and 200 from the second bill
    // alone. The first bill names no member, so M001 comes over, and the remarks are joined with a
    // full-width semicolon.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fhyk, fySq, fyj, fkh, strbz from tbl_jz_kdjl where strkdh=?"),
                          {bill1}),
              QStringList{QStringLiteral("40.00|30.00|10.00|5.00|200.00|M001|一号；二号")});
    // The header of the second bill is gone by now, so the log line keeps its number.
    EXPECT_EQ(m_inst.LogLines(), QStringList{QStringLiteral("合并账单，废弃单号%1").arg(bill2)});
}

TEST_P(BillEditsTest, MergeRefusalsWriteNothing)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    EXPECT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002"))).outcome,
              BillEditOutcome::SameBill);
    // 003 and 005 are not checked in. Trying a free number once as second and once as first shows
    // that both sides are checked.
    EXPECT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("003"))).outcome,
              BillEditOutcome::NotOccupied);
    EXPECT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("005"), QStringLiteral("001"))).outcome,
              BillEditOutcome::NotOccupied);
    EXPECT_EQ(m_inst.RowCount("tbl_base_bhsz", bill), 2);
    EXPECT_TRUE(m_inst.LogLines().isEmpty());
}

// A bill's stored value is one member's: bills holding the stored value of
// two members stay apart; stored value of one member comes with its member.
TEST_P(BillEditsTest, MergeKeepsABillsStoredValueOneMembers)
{
    const QString bill1 = m_inst.CheckIn({QStringLiteral("001")});
    const QString bill2 = m_inst.CheckIn({QStringLiteral("002")});
    // Both headers now hold stored value (fhyk), 10 of M001 and 20 of M002. A single header has
    // room for one fkh, so a sum of 30 could not say whose it is.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=10, fhyk=10, fkh='M001' where strkdh=?"), {bill1});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=20, fhyk=20, fkh='M002' where strkdh=?"), {bill2});
    const BillEditResult refused = billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002")));
    EXPECT_EQ(refused.outcome, BillEditOutcome::StoredValueOfAnotherMember);
    // The message carries the bare member number of the second bill; the wording around it is made
    // elsewhere.
    EXPECT_EQ(refused.message, QStringLiteral("M002"));
    EXPECT_EQ(m_inst.RowCount("tbl_base_bhsz", bill2), 1);
    EXPECT_TRUE(m_inst.LogLines().isEmpty());

    // Bill 1's member number without stored value gives way to the member whose stored value comes.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=0, fhyk=0 where strkdh=?"), {bill1});
    ASSERT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002"))).outcome,
              BillEditOutcome::Done);
    // 0 + 20 = 20, and M002 replaces M001, whose bill no longer held any stored value.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fhyk, fkh from tbl_jz_kdjl where strkdh=?"), {bill1}),
              QStringList{QStringLiteral("20.00|20.00|M002")});
}

// Stored value on a bill whose header names no member (taken before the
// header named it) comes together with no other member's: the merge is
// refused whichever way round, unless the deposit's takings row names the
// very member of the other bill; the merged bill then names that member.
TEST_P(BillEditsTest, MergeRefusesStoredValueThatNamesNoMember)
{
    const QString bill1 = m_inst.CheckIn({QStringLiteral("001")});
    const QString bill2 = m_inst.CheckIn({QStringLiteral("002")});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=10, fhyk=10, fkh='', dtjzsj=?, strdlzh='admin' "
                              "where strkdh=?"),
               {k1400, bill1});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=20, fhyk=20, fkh='M002' where strkdh=?"), {bill2});
    // The text for an empty member number, as the desk would read it, is the yardstick for both
    // directions below.
    const QString noMember = lobbix::StoredValueOfAnotherMemberText(QString());
    // With 002 first, the bill without a name is the one being dissolved; with 001 first it is the
    // one that stays. A check of one side alone would let one of the two through.
    for (const auto& [first, second] : {std::pair{"001", "002"}, std::pair{"002", "001"}}) {
        const BillEditResult refused =
            billedits::Merge(*m_inst.Db(), MergeOf(QString::fromLatin1(first), QString::fromLatin1(second)));
        EXPECT_EQ(refused.outcome, BillEditOutcome::StoredValueOfAnotherMember);
        EXPECT_EQ(lobbix::StoredValueOfAnotherMemberText(refused.message), noMember);
    }
    EXPECT_EQ(m_inst.RowCount("tbl_base_bhsz", bill2), 1);

    // The takings row of bill 1's deposit names M002: one member's stored value.
    m_inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fhyk, fkh, fyhk, dtjzsj, "
                              "nzhindex, strdlzh, nxtlbIndex) values (2, '前台收银', 10, 0, 10, 'M002', 0, ?, 1, "
                              "'admin', 2)"),
               {k1400});
    // The takings row has the same dtjzsj, login and amounts as the header of bill 1, and it names
    // M002. That settles whose the 10 are, so the merge refused above now goes through.
    ASSERT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002"))).outcome,
              BillEditOutcome::Done);
    // 10 + 20 = 30, and the header that named nobody now names M002.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fhyk, fkh from tbl_jz_kdjl where strkdh=?"), {bill1}),
              QStringList{QStringLiteral("30.00|30.00|M002")});
}

TEST_P(BillEditsTest, ReRegistrationClosesTheRecordInUseAndOpensACopy)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001")});
    // No where clause is needed, as the check-in made a single record. It is set to a known start
    // of 14:00, mode 0, three persons and a minimum of 50, so that copied and reset values can be
    // told apart.
    m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=?, dtjssj=?, nfs=0, nddrs=3, nbossbz=1, fzdxf=50"),
               {k1400, k1400});
    const int first = m_inst.RecordOf(QStringLiteral("001"));

    const BillEditResult at16 = billedits::ReRegister(*m_inst.Db(), ReRegisterOf(QStringLiteral("001"), 1, k1600));
    ASSERT_EQ(at16.outcome, BillEditOutcome::Done) << at16.message.toStdString();
    // The checks below pick columns by position, 0 for dtkssj up to 9 for strkdh, so this order
    // must not change without them.
    const QString columns = QStringLiteral("select dtkssj, dtjssj, nztbz, nfs, nddrs, nbossbz, fjg, fdysdbdsc, fzdxf, strkdh "
                                           "from tbl_jz_kdbhsyb where nkdbhsysy=?");
    const QStringList old = m_inst.Rows(columns, {first});
    const QStringList added = m_inst.Rows(columns, {at16.newKey});
    ASSERT_EQ(old.size(), 1);
    ASSERT_EQ(added.size(), 1);
    // The same tariff, persons and BOSS flag; the minimum stays with the old record.
    const QStringList o = old.front().split(u'|');
    const QStringList n = added.front().split(u'|');
    // The old record now runs from 14:00 to 16:00 and is closed, with its own mode 0 left as it
    // was.
    EXPECT_EQ(o.mid(0, 5).join(u'|').toStdString(), "2026-05-01 14:00:00|2026-05-01 16:00:00|1|0|3");
    // The copy starts at 16:00 with the same moment as its end, is in use, takes mode 1 from the
    // input and the three persons from the old record.
    EXPECT_EQ(n.mid(0, 5).join(u'|').toStdString(), "2026-05-01 16:00:00|2026-05-01 16:00:00|0|1|3");
    EXPECT_EQ(n[5], o[5]);
    EXPECT_EQ(n[6], o[6]);
    EXPECT_EQ(n[7], o[7]);
    EXPECT_EQ(o[8].toStdString(), "50.00");
    // The minimum of 50 is not copied; on both records it would count twice for the same bill.
    EXPECT_EQ(n[8].toStdString(), "0.00");
    EXPECT_EQ(n[9], bill);

    // The same number and mode again: this time the copy made at 16:00 is the record in use, so it
    // is the one closed.
    const BillEditResult at18 = billedits::ReRegister(*m_inst.Db(), ReRegisterOf(QStringLiteral("001"), 1, k1800));
    ASSERT_EQ(at18.outcome, BillEditOutcome::Done);
    // In key order: the first record keeps its end of 16:00, the second is closed at 18:00, and
    // the third starts then. A single record is in use at the end.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj, nztbz from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {bill}),
              (QStringList{QStringLiteral("2026-05-01 16:00:00|1"), QStringLiteral("2026-05-01 18:00:00|1"),
                           QStringLiteral("2026-05-01 18:00:00|0")}));
    EXPECT_EQ(m_inst.LogLines().size(), 2);

    EXPECT_EQ(billedits::ReRegister(*m_inst.Db(), ReRegisterOf(QString(), 0, k1800)).outcome,
              BillEditOutcome::EmptyNumber);
    // 002 was never checked in, so there is nothing to close or copy.
    EXPECT_EQ(billedits::ReRegister(*m_inst.Db(), ReRegisterOf(QStringLiteral("002"), 0, k1800)).outcome,
              BillEditOutcome::NoRecordInUse);
}

TEST_P(BillEditsTest, AnInterruptedReRegistrationLeavesTheRecordInUse)
{
    m_inst.CheckIn({QStringLiteral("001")});
    const int first = m_inst.RecordOf(QStringLiteral("001"));
    // Set after the check-in, so that the failing commit is the one of the edit. By then the edit
    // has done its writing, and the failure has to undo all of it.
    tablor::testing::FailCommit(1);
    EXPECT_EQ(billedits::ReRegister(*m_inst.Db(), ReRegisterOf(QStringLiteral("001"), 1, k1600)).outcome,
              BillEditOutcome::Failed);
    // Cleared before the checks, so that the fault cannot reach later work on the database.
    tablor::testing::ClearFaults();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb")), 1);
    // RecordOf looks for nztbz=0 only, so finding the same key proves that the old record was not
    // left closed.
    EXPECT_EQ(m_inst.RecordOf(QStringLiteral("001")), first);
    EXPECT_TRUE(m_inst.LogLines().isEmpty());
}

TEST_P(BillEditsTest, AnInterruptedMergeLeavesBothBills)
{
    const QString bill1 = m_inst.CheckIn({QStringLiteral("001")});
    const QString bill2 = m_inst.CheckIn({QStringLiteral("002")});
    tablor::testing::FailCommit(1);
    EXPECT_EQ(billedits::Merge(*m_inst.Db(), MergeOf(QStringLiteral("001"), QStringLiteral("002"))).outcome,
              BillEditOutcome::Failed);
    tablor::testing::ClearFaults();
    // 002 still points to its own bill, and both headers exist, so neither the move nor the
    // deletion was kept.
    EXPECT_EQ(m_inst.BillOf(QStringLiteral("002")), bill2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 2);
    EXPECT_EQ(m_inst.RowCount("tbl_jz_kdbhsyb", bill1), 1);
}

TEST_P(BillEditsTest, TimingCorrectionsAreCheckedAndLogged)
{
    m_inst.CheckIn({QStringLiteral("001")});
    const int key = m_inst.RecordOf(QStringLiteral("001"));

    // The end, 13:59, lies one minute before the start at 14:00, and the record is marked as
    // ended, so the end counts.
    TimingInput input{key, k1400, k1400.addSecs(-60), true, 1, k1800};
    EXPECT_EQ(billedits::SetTiming(*m_inst.Db(), input).outcome, BillEditOutcome::EndBeforeStart);
    // The start, 18:01, is one minute past the present time of 18:00. The end lies before that
    // start as well, yet the answer is about the start, as this record is not marked as ended.
    input = {key, k1800.addSecs(60), k1800, false, 1, k1800};
    EXPECT_EQ(billedits::SetTiming(*m_inst.Db(), input).outcome, BillEditOutcome::StartInFuture);
    EXPECT_TRUE(m_inst.LogLines().isEmpty());

    // An open record: only its start moves.
    input = {key, k1400, k1800, false, 1, k1800};
    // An end of 18:00 is handed in, but the record stays in use because the ended flag is false.
    ASSERT_EQ(billedits::SetTiming(*m_inst.Db(), input).outcome, BillEditOutcome::Done);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtkssj, nztbz from tbl_jz_kdbhsyb where nkdbhsysy=?"), {key}),
              QStringList{QStringLiteral("2026-05-01 14:00:00|0")});
    // Ended at 21:30: the number is not freed.
    const QDateTime at2130(QDate(2026, 5, 1), QTime(21, 30, 0));
    input = {key, k1400, at2130, true, 1, at2130};
    // The end equals the present time, which is allowed. The record gets its end and is marked as
    // closed.
    ASSERT_EQ(billedits::SetTiming(*m_inst.Db(), input).outcome, BillEditOutcome::Done);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj, nztbz from tbl_jz_kdbhsyb where nkdbhsysy=?"), {key}),
              QStringList{QStringLiteral("2026-05-01 21:30:00|1")});
    // Ending the timing does not check the number out: it still has its bill.
    EXPECT_FALSE(m_inst.BillOf(QStringLiteral("001")).isEmpty());

    // Mode 4 and two persons are accepted although the record has just been closed; this edit does
    // not ask whether it is in use.
    ASSERT_EQ(billedits::SetModeAndPersons(*m_inst.Db(), key, 4, 2, 1, k1800).outcome, BillEditOutcome::Done);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nfs, nddrs from tbl_jz_kdbhsyb where nkdbhsysy=?"), {key}),
              QStringList{QStringLiteral("4|2")});
    // Two timing corrections and one change of mode make three lines; the two refusals before them
    // left none.
    EXPECT_EQ(m_inst.LogLines().size(), 3);
    // No record has a key that far past the one just made, so the edit finds nothing to change.
    EXPECT_EQ(billedits::SetModeAndPersons(*m_inst.Db(), key + 100, 1, 1, 1, k1800).outcome,
              BillEditOutcome::RecordGone);
}

// The engine's name becomes part of the test's name, so a failure shows which engine it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Engines, BillEditsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- An edit meeting an engine error --------------------------------------

// One edit of the bill of numbers 001 and 002, beside the bill of 003.
struct EngineErrorCase {
    const char* name;
    // The expected message starts with this text, so it must match the wording of the edit
    // exactly.
    const char* step; // how the desk names the edit
    // Takes the installation as an argument because this table is built before any database
    // exists; bill numbers and record keys are looked up when the edit runs.
    std::function<BillEditResult(BillEditInstallation& inst)> edit;
};

// GoogleTest finds this by the type's namespace and prints the case by its name. Without it the
// parameter would show as raw bytes.
void PrintTo(const EngineErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

// The inputs are valid, so an edit gets past its own refusals and reaches the log line, where the
// key stops it. An input that is refused earlier would give another outcome and test nothing here.
const EngineErrorCase kEngineErrorCases[] = {
    {"split", "分拆账单",
     [](BillEditInstallation& inst) {
         SplitInput input;
         input.billNo = inst.BillOf(QStringLiteral("001"));
         // Just 002 moves, and 001 stays on the old bill, so the split is not refused as a whole
         // bill.
         input.moving = {inst.RecordOf(QStringLiteral("002"))};
         input.venueKind = 2;
         input.shiftStart = QStringLiteral("09:00:00");
         input.account = 1;
         input.now = k1600;
         return billedits::Split(*inst.Db(), input);
     }},
    {"merge", "合并账单",
     [](BillEditInstallation& inst) {
         // 003 sits on the other bill, so this pair is a real merge; 001 and 002 share one.
         return billedits::Merge(*inst.Db(), {QStringLiteral("001"), QStringLiteral("003"), 2, 1, k1600});
     }},
    {"reRegister", "重新登记",
     [](BillEditInstallation& inst) {
         return billedits::ReRegister(*inst.Db(), {QStringLiteral("001"), 1, 2, 1, k1600});
     }},
    {"modeAndPersons", "更换设置",
     [](BillEditInstallation& inst) {
         return billedits::SetModeAndPersons(*inst.Db(), inst.RecordOf(QStringLiteral("001")), 4, 2, 1, k1800);
     }},
    {"timing", "计时设置",
     [](BillEditInstallation& inst) {
         // Not marked as ended, and the start of 14:00 lies before the present 18:00, so both time
         // checks pass.
         return billedits::SetTiming(*inst.Db(), {inst.RecordOf(QStringLiteral("001")), k1400, k1800, false, 1, k1800});
     }},
};

class BillEditEngineErrorTest : public ::testing::TestWithParam<std::tuple<Engine, EngineErrorCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        // Both check-ins come before the index is made, so the installation is set up under normal
        // conditions and just the edit meets the key.
        m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
        m_inst.CheckIn({QStringLiteral("003")});
        // A database that holds one log line per account: the edit's own
        // line meets the key, as a unique key left behind its table is met.
        m_inst.Run(QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) values (1, ?, 'earlier')"),
                   {k1400});
        // The edits below log under account 1, which the row above already holds.
        m_inst.Run(QStringLiteral("create unique index ix_one_line_an_account on tbl_system_logm (nzhindex)"));
    }
    // The engine's code of a unique key met.
    QString UniqueKeyCode() const
    {
        // SQLite reports its extended code for a unique constraint, PostgreSQL the SQLSTATE for a
        // unique violation.
        return std::get<0>(GetParam()) == Engine::SQLite ? QStringLiteral("2067") : QStringLiteral("23505");
    }
    // What an edit could change, as it stands.
    QStringList Bills()
    {
        // The rows are ordered, so two snapshots compare equal when nothing changed. The count of
        // tbl_jz_kdhscb is included to show a bill number row added by a split that was undone.
        return m_inst.Rows(QStringLiteral("select strkdh, nzdzt from tbl_jz_kdjl order by strkdh"))
               + m_inst.Rows(QStringLiteral("select strbhname, strkdh, nbhzt from tbl_base_bhsz where strkdh<>'' "
                                            "order by strbhname"))
               + m_inst.Rows(QStringLiteral("select nkdbhsysy, strkdh, nztbz, nfs, nddrs, dtkssj, dtjssj "
                                            "from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + m_inst.Rows(QStringLiteral("select count(*) from tbl_jz_kdhscb"));
    }

    BillEditInstallation m_inst;
};

// The edit is told as not done, in the system's words with the engine's
// code, never the engine's own; nothing of it is written.
TEST_P(BillEditEngineErrorTest, IsToldInTheSystemsWordsAndWritesNothing)
{
    const EngineErrorCase& c = std::get<1>(GetParam());
    // Taken after the setup and before the edit, so any difference comes from the edit.
    const QStringList before = Bills();
    const BillEditResult result = c.edit(m_inst);
    EXPECT_EQ(result.outcome, BillEditOutcome::Failed);
    EXPECT_EQ(result.message,
              QString::fromUtf8(c.step) + QStringLiteral("失败。\n") + tablor::EngineErrorText(UniqueKeyCode()));
    EXPECT_EQ(Bills(), before);
    // The row from the setup is still the only one, so the edit left no line about something that
    // did not happen.
    EXPECT_EQ(m_inst.LogLines(), QStringList{QStringLiteral("earlier")});
}

// Combines each engine with each of the five edits, so an edit that is not undone on one engine
// alone still shows.
INSTANTIATE_TEST_SUITE_P(Edits, BillEditEngineErrorTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kEngineErrorCases)),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names
                             // and wants them unique, so a new case needs a name of that kind.
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

} // namespace
