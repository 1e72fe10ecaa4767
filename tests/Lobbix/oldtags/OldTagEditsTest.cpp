// Registration and the bill edits of the earlier hand-tag model: the
// postings on both engines (a refusal writes nothing, each edit is one
// transaction) and the dialogs' refusals on SQLite.

#include <TestSupport.h>
#include "OldTagsFixture.h"

#include <oldtags/DlgFenchaizd.h>
#include <oldtags/DlgGenghuanMenpiao.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgHbzd.h>
#include <oldtags/DlgJssz.h>
#include <oldtags/DlgLbdj.h>
#include <oldtags/DlgShuruspbh.h>
#include <oldtags/DlgSpState.h>
#include <oldtags/DlgXylbdj.h>
#include <oldtags/OldTagBillEdits.h>
#include <oldtags/OldTagCheckout.h>
#include <oldtags/OldTagRegistration.h>

#include <Tablor/AdoError.h>
#include <Tablor/StatementObserver.h>
#include <platform/ModalRunner.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

using namespace oldtagstest;
using oldtags::BillEditOutcome;

// Every posting here gets an explicit time counted from this one, so expected texts such as the
// 11:00:00 takings time hold whatever the clock says on the day the tests run.
const QDateTime k1000(QDate(2026, 5, 1), QTime(10, 0));

// Runs each TEST_P once per engine that AllEngines() hands over. The tests drive the posting
// functions directly, without a dialog, and then read the tables back with plain SQL.
class OldTagEditsTest : public ::testing::TestWithParam<Engine> {
protected:
    // Skipping inside SetUp keeps the test body from running, so the bodies may use Db() without
    // checking it. An engine without a database shows up as skipped, not as failed.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // The two prices must stay apart and in this order, 28 below 38: the swap test needs one
        // type that is cheaper than the type Register gives its tags.
        m_cheap = m_inst.Ticket(QStringLiteral("普通浴资"), 28);
        m_dear = m_inst.Ticket(QStringLiteral("贵宾浴资"), 38);
    }
    // Registers `tags` (created free, of the dear type) on a new bill `id`.
    void Register(const QString& id, const QStringList& tags, int bossIndex = -1)
    {
        // Only newBillId is filled here and billId stays empty, which makes SaveRegistration open
        // a new bill. A test that adds to an existing bill sets billId instead.
        oldtags::RegistrationInput input;
        input.newBillId = id;
        // The remark is derived from the id, so the merge test can tell which bill each part of a
        // joined remark came from: b1 gives "b1备注".
        input.remark = id + QStringLiteral("备注");
        input.account = 1;
        input.now = k1000;
        // The index marks the BOSS row. The default of -1 matches no index, so a bill registered
        // without it has no BOSS.
        for (int i = 0; i < tags.size(); ++i)
            input.rows.push_back({0, m_inst.Tag(tags[i]), m_dear, i == bossIndex});
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on and
        // fails in its own checks too.
        ASSERT_EQ(oldtags::SaveRegistration(*m_inst.Db(), input).outcome, oldtags::RegistrationOutcome::Saved);
    }
    // Looks up a tag that exists already. Calling Tag() again for the same name is no substitute,
    // since that creates a tag.
    int TagId(const QString& name)
    {
        return m_inst.Count(QStringLiteral("select ishoupaiid from tbl_Base_ShouPai where strSpName=?"), {name});
    }
    // Reads the bill id kept on the tag's own row. The stays and the consumption lines carry the
    // bill separately, so tests of a move check those tables as well.
    QString BillOf(const QString& name)
    {
        return m_inst.Text(QStringLiteral("select strSpkaidanhao from tbl_Base_ShouPai where strSpName=?"), {name});
    }

    // Declared per test object, and googletest builds a new object for each test, so no rows carry
    // over from one test to the next.
    OldTagsInstallation m_inst;
    int m_cheap = 0;
    int m_dear = 0;
};

TEST_P(OldTagEditsTest, RegistrationWritesTheBillAndTakesOnlyFreeTags)
{
    // Index 0 makes A01 the BOSS and leaves A02 an ordinary tag. The refusal of a second BOSS
    // further down depends on it.
    Register(QStringLiteral("b1"), {QStringLiteral("A01"), QStringLiteral("A02")}, 0);
    // Rows joins the columns of a record with "|". A new bill is open in both of its settlement
    // columns (0 and 0) and carries the account from the input, 1.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strBeiZhu, nJieZhangState, bjiezhang, nRecordUserID "
                                         "from tbl_Guest_KaiDan_Record")),
              QStringList{QStringLiteral("b1备注|0|0|1")});
    // The last column comes from the tag table: registering has to turn the tag's own state from 0
    // to 1 along with writing the stay, or the same tag could be handed out twice.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select s.strSpName, b.nbossbz, b.nstop, b.fhuiyuanzhekou, s.nSpstate "
                                         "from tbl_Guest_KaiDan_bxlist b join tbl_Base_ShouPai s on "
                                         "s.ishoupaiid=b.ishoupaiid order by b.ikdspsyID")),
              QStringList({QStringLiteral("A01|1|0|1.00|1"), QStringLiteral("A02|0|0|1.00|1")}));

    // Adding a taken tag and a free one to the open bill writes neither.
    oldtags::RegistrationInput more;
    // Setting billId directs the posting to the bill that is already open, and newBillId is left
    // empty.
    more.billId = QStringLiteral("b1");
    more.remark = QStringLiteral("改");
    more.now = k1000;
    // The free tag stands first on purpose. A posting that wrote row by row and stopped at A01
    // would already have put A03 on the bill, and the checks below would find it there.
    more.rows = {{0, m_inst.Tag(QStringLiteral("A03")), m_cheap, false}, {0, TagId(QStringLiteral("A01")), m_cheap, false}};
    EXPECT_EQ(oldtags::SaveRegistration(*m_inst.Db(), more).outcome, oldtags::RegistrationOutcome::TagTaken);
    // Three places show that the refusal left no trace: still two stays, A03 still in state 0, and
    // the remark still the old one although the input carried a new one.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist")), 2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nSpstate from tbl_Base_ShouPai where strSpName='A03'")), 0);
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strBeiZhu from tbl_Guest_KaiDan_Record")), QStringLiteral("b1备注"));

    // A second BOSS on the bill is refused too.
    more.rows = {{0, TagId(QStringLiteral("A03")), m_cheap, true}};
    // A03 is free, so the tag itself is no reason to refuse. The refusal comes from A01, which
    // already holds the BOSS mark in the database, not from a second mark within the input.
    EXPECT_EQ(oldtags::SaveRegistration(*m_inst.Db(), more).outcome, oldtags::RegistrationOutcome::TwoBosses);
    // The same input passes once the mark is gone, which pins the refusal to the mark alone. The
    // bill then has 2 + 1 = 3 stays.
    more.rows[0].boss = false;
    EXPECT_EQ(oldtags::SaveRegistration(*m_inst.Db(), more).outcome, oldtags::RegistrationOutcome::Saved);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID='b1'")), 3);

    // Unlike a registration, this call may name a new BOSS while another exists: the mark moves
    // from A01 to A03.
    EXPECT_EQ(oldtags::SetBossTag(*m_inst.Db(), QStringLiteral("b1"), TagId(QStringLiteral("A03"))),
              oldtags::TagChangeOutcome::Changed);
    // Count returns the first value of the query, whatever that value is. Here it is a tag id and
    // not a number of rows.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select ishoupaiid from tbl_Guest_KaiDan_bxlist where nbossbz=1")),
              TagId(QStringLiteral("A03")));
    // Without a bill id there is nothing to change, and the answer is Left, not an error.
    EXPECT_EQ(oldtags::SetBossTag(*m_inst.Db(), QString(), TagId(QStringLiteral("A03"))), oldtags::TagChangeOutcome::Left);
}

// Splitting works one tag at a time. The caller chooses the id of the new bill and passes the same
// id for each tag, so several moves end up on one bill.
TEST_P(OldTagEditsTest, SplitMovesTagsWithTheirLinesToOneNewBill)
{
    Register(QStringLiteral("b1"), {QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("A03")}, 0);
    // One line belongs to a tag that will move and one to a tag that stays, so the checks can tell
    // moving the tag's own lines from moving all lines of the bill.
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b1"), TagId(QStringLiteral("A02")), QString(), 10, 1, k1000);
    m_inst.Line(QStringLiteral("l2"), QStringLiteral("b1"), TagId(QStringLiteral("A01")), QString(), 10, 1, k1000);
    // The id has 32 characters, the same length as the ids the dialogs produce.
    const QString fresh = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The first round has to create the bill and the second has to find it and join it. Creating
    // it twice or refusing the second tag would break a split of several tags.
    for (const char* tag : {"A02", "A03"})
        ASSERT_EQ(oldtags::MoveTagToBill(*m_inst.Db(), QStringLiteral("b1"), TagId(QLatin1String(tag)), fresh, 1, k1000)
                      .outcome,
                  BillEditOutcome::Done);
    EXPECT_EQ(BillOf(QStringLiteral("A02")), fresh);
    EXPECT_EQ(BillOf(QStringLiteral("A03")), fresh);
    // Line l1 follows A02 to the new bill while l2 stays behind with A01. Otherwise guests would
    // be charged on a bill their tag is no longer on.
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strKaiDanbxID from tbl_Guest_ConsumeList where strG_CL_ID='l1'")), fresh);
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strKaiDanbxID from tbl_Guest_ConsumeList where strG_CL_ID='l2'")),
              QStringLiteral("b1"));
    // The new bill starts open and unsettled, whichever of its tags arrived first.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nJieZhangState, bjiezhang from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                          {fresh}),
              QStringList{QStringLiteral("0|0")});
    // The last tag of a bill cannot be split off.
    EXPECT_EQ(oldtags::MoveTagToBill(*m_inst.Db(), QStringLiteral("b1"), TagId(QStringLiteral("A01")), fresh, 1, k1000)
                  .outcome,
              BillEditOutcome::LastTag);
}

// Covers two separate reasons for refusing a split. They are set up one after the other, and each
// attempt uses a tag to which only the reason under test should apply.
TEST_P(OldTagEditsTest, SplitRefusesTheBossOnceAGuestLeftAndASettledBill)
{
    Register(QStringLiteral("b1"), {QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("A03")}, 0);
    // Marks A03's stay as left. A01 is the BOSS of this bill, so the attempt below meets the rule
    // that the BOSS stays once a guest has gone.
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_bxlist set nstop=1 where ishoupaiid=?"), {TagId(QStringLiteral("A03"))});
    EXPECT_EQ(oldtags::MoveTagToBill(*m_inst.Db(), QStringLiteral("b1"), TagId(QStringLiteral("A01")), QStringLiteral("n"), 1,
                                     k1000)
                  .outcome,
              BillEditOutcome::BossCannotLeave);
    // The update has no condition because b1 is the only bill in the table.
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set bjiezhang=1"));
    // A02 is neither the BOSS nor the last tag, so the settled bill is what remains as the reason
    // for this refusal.
    EXPECT_EQ(oldtags::MoveTagToBill(*m_inst.Db(), QStringLiteral("b1"), TagId(QStringLiteral("A02")), QStringLiteral("n"), 1,
                                     k1000)
                  .outcome,
              BillEditOutcome::SplitSettled);
    // Both attempts named a new bill "n". The count of 1 shows that neither refusal left an empty
    // bill behind.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record")), 1);
}

// A swap hands a guest another tag in the middle of a stay, so everything recorded under the old
// tag has to follow to the new one. The refusals come first, while A01 is still on the bill.
TEST_P(OldTagEditsTest, SwapNeedsATagOfTheSameOrADearerType)
{
    Register(QStringLiteral("b1"), {QStringLiteral("A01")});
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b1"), TagId(QStringLiteral("A01")), QString(), 10, 1, k1000);
    m_inst.Tag(QStringLiteral("C01"));
    // A tag can have a ticket type of its own, set here in nsfbz. C01 gets the 28 type while A01
    // was registered at 38, so C01 would be a step down.
    m_inst.Run(QStringLiteral("update tbl_Base_ShouPai set nsfbz=? where strSpName='C01'"), {m_cheap});
    EXPECT_EQ(oldtags::SwapTag(*m_inst.Db(), QStringLiteral("A01"), QStringLiteral("C01")).outcome,
              BillEditOutcome::CheaperTag);
    // No tag named Z exists. A name that is unknown gets the same answer as a tag that is not in
    // use.
    EXPECT_EQ(oldtags::SwapTag(*m_inst.Db(), QStringLiteral("Z"), QStringLiteral("C01")).outcome,
              BillEditOutcome::OldTagNotInUse);
    // A01 is in use, by the very same guest, so it does not count as a free new tag. A swap with
    // itself is thus refused instead of passing as an empty change.
    EXPECT_EQ(oldtags::SwapTag(*m_inst.Db(), QStringLiteral("A01"), QStringLiteral("A01")).outcome,
              BillEditOutcome::NewTagNotFree);

    m_inst.Tag(QStringLiteral("D01"));
    m_inst.Run(QStringLiteral("update tbl_Base_ShouPai set nsfbz=? where strSpName='D01'"), {m_dear});
    // D01 has the same 38 type as the registration, the lowest price that is still accepted.
    ASSERT_EQ(oldtags::SwapTag(*m_inst.Db(), QStringLiteral("A01"), QStringLiteral("D01")).outcome, BillEditOutcome::Done);
    // The old tag has to give up its bill id. If it kept it, both tags would point at b1 and a
    // later lookup by A01 would still find the guest's bill.
    EXPECT_EQ(BillOf(QStringLiteral("A01")), QString());
    EXPECT_EQ(BillOf(QStringLiteral("D01")), QStringLiteral("b1"));
    // There is only one consumption line and one stay, so each query yields a single id. Both must
    // now be D01's.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select ishoupaiid from tbl_Guest_ConsumeList")), TagId(QStringLiteral("D01")));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select ishoupaiid from tbl_Guest_KaiDan_bxlist")), TagId(QStringLiteral("D01")));
}

// Each of the two tags stands for its whole bill. The first names the bill that survives and the
// second the bill that is emptied into it, so the order of the arguments matters.
TEST_P(OldTagEditsTest, MergeMovesBillTwoIntoBillOne)
{
    Register(QStringLiteral("b1"), {QStringLiteral("A01")}, 0);
    // Both bills get a BOSS, which makes the merge resolve two marks into one.
    Register(QStringLiteral("b2"), {QStringLiteral("B01"), QStringLiteral("B02")}, 0);
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b2"), TagId(QStringLiteral("B01")), QString(), 10, 1, k1000);
    // Two tags of one bill are refused up front, since the bill would otherwise be merged into
    // itself.
    EXPECT_EQ(oldtags::MergeTagBills(*m_inst.Db(), QStringLiteral("B01"), QStringLiteral("B02")).outcome,
              BillEditOutcome::SameBill);
    // The answer says which of the two tags is at fault; X is given as the second, hence
    // Tag2NotInUse.
    EXPECT_EQ(oldtags::MergeTagBills(*m_inst.Db(), QStringLiteral("A01"), QStringLiteral("X")).outcome,
              BillEditOutcome::Tag2NotInUse);

    ASSERT_EQ(oldtags::MergeTagBills(*m_inst.Db(), QStringLiteral("A01"), QStringLiteral("B01")).outcome,
              BillEditOutcome::Done);
    EXPECT_EQ(BillOf(QStringLiteral("B01")), QStringLiteral("b1"));
    // B02 was not named in the call. It moves because the merge takes along every tag on the bill
    // of B01.
    EXPECT_EQ(BillOf(QStringLiteral("B02")), QStringLiteral("b1"));
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strKaiDanbxID from tbl_Guest_ConsumeList")), QStringLiteral("b1"));
    // One row is left: the record of b2 is gone, and its remark lives on behind that of b1,
    // separated by "；".
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strKaiDanID, strBeiZhu from tbl_Guest_KaiDan_Record")),
              QStringList{QStringLiteral("b1|b1备注；b2备注")});
    // Only bill 1's BOSS stays one.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where nbossbz=1")), 1);
}

// Takes one bill through its states in order: open, checked out, put on mode 1, put back to mode
// 0, and finally holding a member payment. Each step relies on the state the one before it left.
TEST_P(OldTagEditsTest, SettlementChangesFollowTheMemberPaymentAndTheTakings)
{
    Register(QStringLiteral("b1"), {QStringLiteral("A01")});
    SCOPED_TRACE("a bill still open");
    oldtags::SettlementChange change;
    change.billId = QStringLiteral("b1");
    change.mode = 0;
    change.settleAmount = 38;
    change.cash = 38;
    change.now = k1000;
    // Changing a settlement needs one to exist. The bill is still open here, so even a fully paid
    // change is refused.
    EXPECT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::NotCheckedOut);

    oldtags::TagCheckoutInput checkout;
    checkout.billId = QStringLiteral("b1");
    // All three amounts are equal, so the checkout is paid in full in cash and the total shown to
    // the desk agrees with the amount settled.
    checkout.settleAmount = checkout.shownTotal = checkout.cash = 38;
    checkout.account = 1;
    // One hour after the registration, 11:00:00. It differs from change.now on purpose, so the
    // takings check can tell which of the two times was used.
    checkout.now = k1000.addSecs(3600);
    // With the shift starting at 09:00:00, a checkout at 11:00:00 falls in the business day of
    // 2026-05-01, the date that opens the serial text checked at the end.
    checkout.shiftStart = QStringLiteral("09:00:00");
    ASSERT_EQ(oldtags::CheckOutTagBill(*m_inst.Db(), m_inst.MemberDb(), checkout).outcome,
              oldtags::TagCheckoutOutcome::Done);

    // Mode 1 is stored as state 2. The same object is reused, so the amounts of 38 are still in
    // it, but no cash was taken in this mode and the takings row must go.
    change.mode = 1;
    ASSERT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::Done);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nJieZhangState from tbl_Guest_KaiDan_Record")), 2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Charge_UserSkjl")), 0);

    change.mode = 0;
    // 30 in cash against a settlement of 38 falls short by 8. The refusal must leave the bill in
    // mode 1, from which the next change starts.
    change.cash = 30;
    EXPECT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::Underpaid);
    change.cash = 38;
    ASSERT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::Done);
    // The takings row is back with account 1 and 11:00:00, which are the checkout's. change.now is
    // 10:00:00 and the test puts no account in the change, so a row built from the change would
    // look different.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nUserID, Timesksj, fjiesuanjine, fxj from tbl_Charge_UserSkjl")),
              QStringList{QStringLiteral("1|2026-05-01 11:00:00|38.00|38.00")});

    // A bill a member paid from stored value keeps that payment.
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set fhyk=20"));
    // A payment of 20 from stored value rules out mode 2. Mode 0 is refused as well below, because
    // the change does not carry the 20 the bill holds.
    change.mode = 2;
    EXPECT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::MemberPaid);
    change.mode = 0;
    EXPECT_EQ(oldtags::ChangeSettlement(*m_inst.Db(), change).outcome, BillEditOutcome::StoredValueMoved);
    // State 1 is that of the last accepted change, so neither refusal altered the bill.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nJieZhangState from tbl_Guest_KaiDan_Record")), 1);

    // The serial text stays the one the checkout gave.
    const QString serial = oldtags::SerialText(*m_inst.Db(), QStringLiteral("b1"), k1000.addDays(3), QStringLiteral("09:00:00"));
    // Asked for three and four days later, the text still begins with 20260501 and ends in number
    // 1. The serial is stored with the bill and not worked out again from the time passed in.
    EXPECT_EQ(serial, QStringLiteral("20260501000001"));
    EXPECT_EQ(oldtags::SerialText(*m_inst.Db(), QStringLiteral("b1"), k1000.addDays(4), QStringLiteral("09:00:00")), serial);
}

// The engine's name becomes the suffix of each test name, so a failure shows at once on which
// engine it happened.
INSTANTIATE_TEST_SUITE_P(Engines, OldTagEditsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// Runs the dialogs on SQLite only; the postings behind them are tested on each engine above.
// Controls are found by their object names, which are numbers written as text, and handlers are
// called directly instead of running a modal loop.
class OldTagEditDialogsTest : public ::testing::Test {
protected:
    // Here a database that cannot be made is a failure, unlike the skip in the fixture above. A
    // fatal failure in SetUp also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    OldTagsInstallation m_inst;
    // Takes the message boxes the dialogs raise and keeps their texts in order. The list grows
    // through a test, so a check compares either the whole list so far or just its last entry.
    platform::MessageBoxScript m_boxes;
};

TEST_F(OldTagEditDialogsTest, RegistrationDialogAddsFreeTagsAndSavesThem)
{
    const int cheap = m_inst.Ticket(QStringLiteral("普通浴资"), 28);
    const int dear = m_inst.Ticket(QStringLiteral("贵宾浴资"), 38);
    m_inst.Tag(QStringLiteral("A01"));
    m_inst.Tag(QStringLiteral("A02"));
    // A02 gets a type of its own while A01 has none, to show both ways the fee list can react to a
    // tag number.
    m_inst.Run(QStringLiteral("update tbl_Base_ShouPai set nsfbz=? where strSpName='A02'"), {dear});

    CDlgLbdj dlg;
    dlg.OnInitDialog();
    // Opening the dialog starts its reads, and the fee list is filled by them. Touching the
    // controls earlier would race with the answer.
    testsupport::AwaitOpeningReads(&dlg);
    auto* add = dlg.findChild<QPushButton*>(QStringLiteral("1015"));
    auto* tag = dlg.findChild<QLineEdit*>(QStringLiteral("1032"));
    auto* fee = dlg.findChild<QComboBox*>(QStringLiteral("1017"));
    auto* kind = dlg.findChild<QComboBox*>(QStringLiteral("1018"));
    // The button opens up only when a tag is entered, so an empty number cannot be added.
    EXPECT_FALSE(add->isEnabled());
    tag->setText(QStringLiteral("A02"));
    EXPECT_TRUE(add->isEnabled());
    // Entering the number is enough to select the tag's own type; the clerk does not have to
    // choose it.
    EXPECT_EQ(fee->currentData().toInt(), dear);
    // Index 1 is the BOSS entry, as the refusal of the second one below shows. A02 is therefore
    // the BOSS.
    kind->setCurrentIndex(1);
    dlg.OnAdd();
    tag->setText(QStringLiteral("A01"));
    EXPECT_EQ(fee->currentData().toInt(), dear); // A01 has no type of its own
    // Finds the entry by the type's id and not by its position, so the test does not depend on the
    // order of the list.
    fee->setCurrentIndex(fee->findData(cheap));
    kind->setCurrentIndex(1);
    dlg.OnAdd();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("一个账单不能有两个BOSS")});
    // After the refusal the number and the fee are still in place. Changing only the kind is
    // enough to add A01.
    kind->setCurrentIndex(0);
    dlg.OnAdd();
    ASSERT_EQ(dlg.Rows().size(), 2u);

    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The dialog was opened without a bill, so on saving it takes over the id it had prepared for
    // a new one. The caller reads the result from m_strBillId in either case.
    EXPECT_EQ(dlg.m_strBillId, dlg.m_strNewBillId);
    EXPECT_EQ(dlg.m_strBillId.size(), 32);
    // Both tags must be in state 1 and point to the new bill, which shows that the rows of the
    // list reached the database.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Base_ShouPai where nSpstate=1 and strSpkaidanhao=?"),
                           {dlg.m_strBillId}),
              2);
}

TEST_F(OldTagEditDialogsTest, SmallDialogsAnswerAsTheirCallersExpect)
{
    const int ticket = m_inst.Ticket(QStringLiteral("普通浴资"), 28);
    // The tag is in use and names bill b1, but no bill record is created. The lookup below gets
    // its answer from the tag row alone.
    m_inst.Tag(QStringLiteral("A01"), 1, QStringLiteral("b1"));

    // Three attempts on one dialog: empty, unknown, and in use. The first two leave a message each
    // and the third fills in the bill id without one, which is why exactly two texts are expected.
    CDlgShuruspbh lookUp;
    lookUp.OnOK();
    lookUp.findChild<QLineEdit*>(QStringLiteral("1033"))->setText(QStringLiteral("Z9"));
    lookUp.OnOK();
    lookUp.findChild<QLineEdit*>(QStringLiteral("1033"))->setText(QStringLiteral("A01"));
    lookUp.OnOK();
    EXPECT_EQ(lookUp.m_strBillId, QStringLiteral("b1"));
    EXPECT_EQ(m_boxes.Texts(), (std::vector<QString>{QStringLiteral("请填写手牌编号"), QStringLiteral("该手牌还没有启用")}));

    EXPECT_EQ(CDlgSpState::StateText(0), QStringLiteral("可用"));
    EXPECT_EQ(CDlgSpState::StateText(1), QStringLiteral("使用"));
    // 7 stands for a number outside the known states. It reads as faulty, not as free, so such a
    // tag is not offered to a guest.
    EXPECT_EQ(CDlgSpState::StateText(7), QStringLiteral("故障"));
    CDlgSpState state;
    state.OnFaulty();
    EXPECT_EQ(state.m_nState, 2);

    CDlgGenghuanMenpiao pick;
    // The caller passes in the guest's present type. Filling the list must keep it selected, so
    // that confirming without a choice changes nothing.
    pick.m_nBathFeeType = ticket;
    pick.OnInitDialog();
    testsupport::AwaitOpeningReads(&pick);
    pick.OnOK();
    EXPECT_EQ(pick.m_nBathFeeType, ticket);

    CDlgHbzd merge;
    // This first confirmation is made with both fields empty and adds its own message, so the
    // check at the end looks only at the last text.
    merge.OnOK();
    merge.findChild<QLineEdit*>(QStringLiteral("1036"))->setText(QStringLiteral("A01"));
    merge.findChild<QLineEdit*>(QStringLiteral("1037"))->setText(QStringLiteral("A01"));
    merge.OnOK();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("两张牌号已在同一张帐单上"));
}

// Stay's last argument marks a guest who has left. A02 has it set, and A01 is still present and
// will be moved.
TEST_F(OldTagEditDialogsTest, SplitDialogListsTheBillAndMovesTheSelectedTag)
{
    const int ticket = m_inst.Ticket(QStringLiteral("普通浴资"), 28);
    const int a = m_inst.Tag(QStringLiteral("A01"), 1, QStringLiteral("b1"));
    const int b = m_inst.Tag(QStringLiteral("A02"), 1, QStringLiteral("b1"));
    m_inst.Bill(QStringLiteral("b1"), QString());
    m_inst.Stay(QStringLiteral("b1"), a, ticket, k1000);
    m_inst.Stay(QStringLiteral("b1"), b, ticket, k1000, 1);

    CDlgFenchaizd dlg;
    // Entering any tag of the bill lists all tags on it, so A02 appears although only A01 was
    // typed. The list is there as soon as the text is set, without waiting for reads.
    dlg.findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QStringLiteral("A01"));
    auto* from = dlg.findChild<QTreeWidget*>(QStringLiteral("1040"));
    ASSERT_EQ(from->topLevelItemCount(), 2);
    // A guest who has left stays in the list and is marked, so the clerk sees why that tag is
    // different.
    EXPECT_EQ(from->topLevelItem(1)->text(0), QStringLiteral("A02(已走)"));
    // No item is selected yet. The dialog has to ask for one and move nothing, so the single text
    // expected here also covers the state before the real move.
    dlg.OnMove();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请选择需要分拆的牌号")});
    from->setCurrentItem(from->topLevelItem(0));
    dlg.OnMove();
    EXPECT_EQ(dlg.findChild<QTreeWidget*>(QStringLiteral("1041"))->topLevelItemCount(), 1);
    // The dialog makes the id of the new bill itself and keeps it, so further tags moved in the
    // same session can go to the same bill.
    EXPECT_EQ(dlg.m_strNewBillId.size(), 32);
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strSpkaidanhao from tbl_Base_ShouPai where ishoupaiid=?"), {a}),
              dlg.m_strNewBillId);
    // The move also writes a line to the operation log, naming the old bill and the tag. The
    // pattern leaves the rest of the text open.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                           {QStringLiteral("修改登记帐单b1牌号A01%")}),
              1);
}

// A bill of the hand tags has no number the desk knows: a split found
// standing names each bill by a tag it holds, never by its internal id.
TEST(OldTagSplitTextTest, ASplitThatStandsNamesEachBillByATagItHolds)
{
    // The arguments are a tag of the old bill, the tag that moved, and a tag of the receiving
    // bill. An empty third one means the receiving bill is new and has no other tag to be named
    // by.
    EXPECT_EQ(PostingStandsText(oldtags::SplitThatStands(QStringLiteral("A02"), QStringLiteral("A01"), QString())),
              QStringLiteral("手牌A01从手牌A02的账单分到新账单已经办理，不需要重新办理。"));
    EXPECT_EQ(PostingStandsText(
                  oldtags::SplitThatStands(QStringLiteral("A02"), QStringLiteral("A03"), QStringLiteral("A01"))),
              QStringLiteral("手牌A03从手牌A02的账单分到手牌A01的账单已经办理，不需要重新办理。"));
}

TEST_F(OldTagEditDialogsTest, SettlementChangeDialogShowsTheSettledBill)
{
    // The bill is settled in state 1 with an amount of 57, and the next statement makes all of it
    // cash. Any smaller payment entered in the dialog is thus too little.
    m_inst.Bill(QStringLiteral("b1"), QStringLiteral("王"), 1, 1, 57);
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set fXJ=57, fmenpiao=25"));
    // Number 7 was given at 08:00:00 on 1 May. The shift starts at 09:00:00, so that moment still
    // belongs to the business day of 30 April and the text is 20260430 followed by 000007.
    m_inst.Run(QStringLiteral("insert into tbl_jiezhangxuhaobiao (strKaiDanID, DatePrint, nPrintXuhao) values "
                              "('b1', '2026-05-01 08:00:00', 7)"));
    m_inst.App().m_strShiftStart = QStringLiteral("09:00:00");
    CDlgGkjzRep dlg;
    dlg.m_strBillId = QStringLiteral("b1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(dlg.m_strSerialText, QStringLiteral("20260430000007"));
    // State 1 in the record is shown as mode 0, the reverse of the step that ChangeSettlement
    // makes when it writes.
    EXPECT_EQ(dlg.m_nSettleMode, 0);
    EXPECT_DOUBLE_EQ(dlg.m_fCash, 57);
    // 50 is below the settled 57, so the change is refused and the text is the only sign of it.
    dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->setText(QStringLiteral("50"));
    dlg.OnOK();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("支付金额不足")});
}

// 结账修改 and 来宾登记 opened on a bill whose read is under way: what the
// clerk types or chooses meanwhile stays once the bill shows, the other
// fields showing what was read.
TEST_F(OldTagEditDialogsTest, WhatIsEnteredWhileTheBillIsReadStays)
{
    // One bill serves both dialogs: it is settled, as the settlement change needs, and it has a
    // remark and one stay for the registration to show.
    const int ticket = m_inst.Ticket(QStringLiteral("普通浴资"), 28);
    const int tag = m_inst.Tag(QStringLiteral("A01"), 1, QStringLiteral("b1"));
    m_inst.Bill(QStringLiteral("b1"), QStringLiteral("王"), 1, 1, 57);
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set fXJ=57, fmenpiao=25"));
    m_inst.Stay(QStringLiteral("b1"), tag, ticket, k1000);
    // Splits each case into three steps so that the loop can place them around the held read: open
    // before it, enter during it, check after it.
    struct EntryCase {
        const char* name;
        const char* read; // the statement that reads the bill, held until the entry is made
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> enter;
        std::function<void(QDialog&)> shown;
    };
    const EntryCase cases[] = {
        {"settlementChange", "SELECT * FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID",
         [] {
             auto dlg = std::make_unique<CDlgGkjzRep>();
             dlg->m_strBillId = QStringLiteral("b1");
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& dlg) {
             // Key events go through the field as a clerk's typing does. setText would not emit
             // textEdited and so could not stand for an entry by hand.
             QTest::keyClicks(dlg.findChild<QLineEdit*>(QStringLiteral("1140")), QStringLiteral("60"));
             dlg.findChild<QRadioButton*>(QStringLiteral("1127"))->click(); // 挂账
         },
         [](QDialog& dlg) {
             EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->text(), QStringLiteral("60"));
             EXPECT_TRUE(dlg.findChild<QRadioButton*>(QStringLiteral("1127"))->isChecked());
             // The bill was settled in state 1, and showing what was read must not bring back that
             // choice over the clerk's click.
             EXPECT_FALSE(dlg.findChild<QRadioButton*>(QStringLiteral("1126"))->isChecked());
             // This field was not touched, so it has to show the value that was read.
             EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1141"))->text(), QStringLiteral("0.00"));
             // The serial text is empty until the read is shown. Without this check the test would
             // also pass if the answer never arrived.
             EXPECT_FALSE(static_cast<CDlgGkjzRep&>(dlg).m_strSerialText.isEmpty());
         }},
        {"registration", "SELECT strBeiZhu FROM tbl_Guest_KaiDan_Record",
         [] {
             auto dlg = std::make_unique<CDlgLbdj>();
             dlg->m_strBillId = QStringLiteral("b1");
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& dlg) {
             auto* remark = dlg.findChild<QPlainTextEdit*>(QStringLiteral("1016"));
             // The typed text needs the remark to have the focus, as it would when a clerk works
             // in it.
             remark->setFocus();
             QTest::keyClicks(remark, QStringLiteral("extra bed"));
         },
         [](QDialog& dlg) {
             // The remark in the database is "王". It must neither replace the typed text nor be
             // added to it.
             EXPECT_EQ(dlg.findChild<QPlainTextEdit*>(QStringLiteral("1016"))->toPlainText(), QStringLiteral("extra bed"));
             // The one stay of the bill fills the list, which shows that the read did arrive and
             // that only the remark was held back.
             EXPECT_EQ(static_cast<CDlgLbdj&>(dlg).Rows().size(), 1u);
         }},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block, because the dialog has to outlive the hold and receive
        // the answer after it ends.
        std::unique_ptr<QDialog> dlg;
        {
            // Holds the statement that begins with the case's text until the block is left.
            // Everything done inside the block therefore happens while the read is still under
            // way.
            const testsupport::HeldStatements held(QString::fromLatin1(c.read), 1);
            dlg = c.open();
            // Without this wait the entry could come before the read has started, and the test
            // would no longer cover the overlap. The wait has a limit, so a statement that never
            // comes fails the test instead of hanging it.
            ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
            c.enter(*dlg);
        }
        testsupport::AwaitOpeningReads(*dlg);
        c.shown(*dlg);
    }
    // The streamed front() is evaluated only when the check fails, that is when there is at least
    // one text, so it never touches an empty list.
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// A change of the settlement whose log line cannot read the server's clock
// (a lost session): the change stands, and the desk is told that only its
// log line is missing, never that nothing was saved.
TEST_F(OldTagEditDialogsTest, ASettlementChangeWhoseLogLosesItsClockReadStandsAndSaysSo)
{
    m_inst.Bill(QStringLiteral("b1"), QStringLiteral("王"), 1, 1, 57);
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set fXJ=57, fmenpiao=25"));
    CDlgGkjzRep dlg;
    dlg.m_strBillId = QStringLiteral("b1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    // Only the remark changes. The payment stays as read, so the change itself passes its checks
    // and the log line is the one thing that can fail.
    dlg.findChild<QLineEdit*>(QStringLiteral("1076"))->setText(QStringLiteral("改"));
    // The second read of the clock from here is the log line's: the first is the change's own.
    int clockReads = 0;
    // The observer is kept so that it can be put back. It is global, while the new one refers to
    // the local clockReads and must not outlive this test.
    const tablor::StatementObserver previous =
        tablor::SetStatementObserver([&](const QString& sql, const QVariantList&) {
            // The count goes up only for statements that read the clock, because && stops before
            // it for all others. Throwing from the observer makes that one statement fail as a
            // lost connection would.
            if (sql.startsWith(QStringLiteral("Select GetDate()")) && ++clockReads == 2)
                throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
        });
    dlg.OnOK();
    tablor::SetStatementObserver(previous);
    // Exactly two reads: the failed one is not tried again, and the log line really did get as far
    // as asking for the time.
    EXPECT_EQ(clockReads, 2);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<QString>{QStringLiteral("结账方式已修改，但操作日志没有写入：与数据库的连接中断")});
    // The dialog closes as after a success. If it stayed open, the clerk would be led to enter a
    // change that is already saved.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strBeiZhu from tbl_Guest_KaiDan_Record where strKaiDanID='b1'")),
              QStringLiteral("改"));
}

TEST_F(OldTagEditDialogsTest, AlternativeCheckInOpensOneBillAtTheAllDayPrice)
{
    // Set before the dialog is built, so that it opens under the venue kind this test is about.
    m_inst.App().m_nVenueKind = 2;
    CDlgXylbdj dlg;
    auto* number = dlg.findChild<QLineEdit*>(QStringLiteral("1149"));
    dlg.OnSave(); // an empty list does nothing
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // The order gives four outcomes: 001 is added, 999 does not exist, 002 is added, and the
    // second 001 is already in the list. The unknown and the repeated number get the same message,
    // hence two equal texts.
    for (const char* typed : {"001", "999", "002", "001"}) {
        number->setText(QLatin1String(typed));
        dlg.OnAdd();
    }
    EXPECT_EQ(m_boxes.Texts(), (std::vector<QString>{QStringLiteral("该编号不可用，请重新输入"),
                                                     QStringLiteral("该编号不可用，请重新输入")}));
    ASSERT_EQ(dlg.Rows().size(), 2u);
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.m_strBillNo.isEmpty());
    // Both numbers stand under the one bill number the dialog reports, each with its own row at
    // 98.00 and neither marked as BOSS.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nfs, fjg, nbossbz, nztbz from tbl_jz_kdbhsyb where strkdh=? "
                                         "order by nkdbhsysy"),
                          {dlg.m_strBillNo}),
              QStringList({QStringLiteral("001|1|98.00|0|0"), QStringLiteral("002|1|98.00|0|0")}));
    // The numbers themselves must also become taken and point to the bill, or they could be given
    // out again.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where strkdh=? and nbhzt=1"),
                           {dlg.m_strBillNo}),
              2);
}

TEST_F(OldTagEditDialogsTest, TechnicianRootListsTheDepartmentTree)
{
    // The ids are written out so that the parents can refer to them: 10 is the root with parent
    // -1, 11 and 12 lie below it, and 13 lies below 12.
    m_inst.Run(QStringLiteral("insert into tbl_Department_Manage (nDepID, strDepName, nUpperDepID) values "
                              "(10, '技师部', -1), (11, '男技师', 10), (12, '女技师', 10), (13, '一组', 12)"));
    CDlgJssz dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("1017"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    // The second child is department 12, and its only child is 13. This reaches the third level,
    // so a tree that stops after the direct children fails here.
    EXPECT_EQ(root->child(1)->child(0)->text(0), QStringLiteral("一组"));
    dlg.OnOK(); // nothing selected: stays open
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

} // namespace
