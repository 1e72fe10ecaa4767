// The deposit dialog: loading the bill, the estimate, the deposit posting
// (refused on a bill settled elsewhere, a member charged once), and leaving
// after a printed slip.

#include "RoomsFixture.h"

#include <rooms/DlgKfysyj.h>
#include <rooms/RoomDepositPosting.h>

#include <platform/PrintFrame.h>

#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using namespace roomstest;
using testsupport::Type;

// One fixed moment serves as the desk's clock, the time of the bill lines and the posting time.
// The stays below are laid out around it, so moving it changes the expected amounts.
const QDateTime kNow = At("2026-06-12 14:00:00");

// These tests drive the dialog itself, on SQLite alone. They share one open bill, B1, which covers
// two rooms and already has 200 paid, so the expected sums below start from that 200.
class RoomDepositTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, kNow));
        // 201 per night from yesterday 14:30 to tomorrow noon (2 nights at
        // 238), 202 as a 24-hour room of 2 days 0 h 31 min (3 units at 100).
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-11 14:30:00"),
                      At("2026-06-13 12:00:00"), 238.0, 2);
        // The second Occupy uses the same bill number, which makes B1 a bill of two rooms. The 31
        // minutes past two full days are what start the third unit.
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("202"), At("2026-06-11 10:00:00"),
                      At("2026-06-13 10:31:00"), 100.0, -2);
        // This sets the amount already paid and the remark, which the dialog must show after
        // loading and to which a deposit must add.
        m_desk.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=200, strbz='团队' where strkdh='B1'"));
        AddLine(QStringLiteral("啤酒"), 10.0, 3.0, 0);
        AddLine(QStringLiteral("果盘"), 30.0, 1.0, 1);   // a gift: listed, not estimated
        AddLine(QStringLiteral("房费"), 238.0, 1.0, 0);  // room rent: neither
    }

    // Puts a line on room 201 of bill B1, whatever room a test opens. The values bind to the
    // question marks in order: name, price, quantity, time, gift flag. A changed column list has
    // to keep that order.
    void AddLine(const QString& name, double price, double quantity, int gift)
    {
        m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, "
                                  "strxfxmname, njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, "
                                  "nxtlbIndex) values (0, '201', 'B1', 0, 0, ?, 0, '', ?, ?, ?, ?, 1, 'admin', '', 1)"),
                   {name, price, quantity, kNow, gift});
    }

    RoomsDesk m_desk;
    // Records the message boxes the dialog raises, so a test can check how many came and what they
    // said.
    platform::MessageBoxScript m_boxes;
};

// The dialog is opened on room 202 while the bill lines hang on room 201, which shows that the
// room number leads to the whole bill and not just to that room's part.
TEST_F(RoomDepositTest, LoadsTheBillAndEstimatesTheStay)
{
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("202");
    dlg.OnInitDialog();
    // The opening reads have to be finished before the dialog's state is checked or used, so each
    // dialog test waits here after OnInitDialog.
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_TRUE(dlg.BillLoaded());
    EXPECT_TRUE(dlg.PaymentEnabled());
    EXPECT_EQ(dlg.Rooms().size(), 2u);
    // Two of the three stored lines are listed, as the rent line is left out. Row 0 is the
    // consumption with 10 * 3 = 30.00 in column 3, and row 1 is the gift, marked in column 4.
    ASSERT_EQ(dlg.Lines().size(), 2u);
    EXPECT_EQ(dlg.LineListText(1, 4), QStringLiteral("赠送"));
    EXPECT_EQ(dlg.LineListText(0, 3), QStringLiteral("30.00"));
    // 476 + 300 + 30 = 806. The stored rent line of 238 would count the first room's night twice,
    // and the gift would add another 30.
    EXPECT_DOUBLE_EQ(dlg.m_fTotal, 2 * 238.0 + 3 * 100.0 + 30.0);
    EXPECT_DOUBLE_EQ(dlg.m_fPaid, 200.0);
    EXPECT_EQ(dlg.m_strRemark, QStringLiteral("团队"));
}

// Both cases leave the bill unloaded, but only the settled one tells the user. Comparing the whole
// list of texts at the end also proves that the vacant room raised no box.
TEST_F(RoomDepositTest, VacantOrSettledRoomsLoadNothing)
{
    CDlgKfysyj vacant;
    vacant.m_strRoomNo = QStringLiteral("101");
    vacant.OnInitDialog();
    testsupport::AwaitOpeningReads(&vacant);
    EXPECT_FALSE(vacant.BillLoaded());
    EXPECT_FALSE(vacant.PaymentEnabled());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='B1'"));
    CDlgKfysyj settled;
    settled.m_strRoomNo = QStringLiteral("201");
    settled.OnInitDialog();
    testsupport::AwaitOpeningReads(&settled);
    EXPECT_FALSE(settled.BillLoaded());
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该账单已经结帐")});
}

// Starting from 200 paid, the deposit of 500 + 100 brings the bill to 800. Against the estimate of
// 806 that leaves -6 in fyj, which is paid minus total.
TEST_F(RoomDepositTest, DepositIsAddedToTheBillWithItsPaymentRecord)
{
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // Typed, the focus never left the edits: still posted.
    Type(dlg, "1140", QStringLiteral("500"));
    // The two edits feed different columns of the bill: 1140 ends up in fxj and 1141 in fySq.
    Type(dlg, "1141", QStringLiteral("100"));
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh='B1'")), 800.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fxj from tbl_jz_kdjl where strkdh='B1'")), 500.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fySq from tbl_jz_kdjl where strkdh='B1'")), 100.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fjzje from tbl_jz_kdjl where strkdh='B1'")), 806.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fyj from tbl_jz_kdjl where strkdh='B1'")), -6.0);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strczlx from tbl_jz_skjl")), QStringLiteral("客房预收款"));
    // The payment record holds the new money alone, 500 + 100, without the 200 paid earlier.
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_skjl")), 600.0);
}

// "1e3" and "nan" are here because common number parsers accept them, so a plain conversion to
// double would let them through. Each attempt must raise exactly one box and leave the dialog
// unaccepted.
TEST_F(RoomDepositTest, NegativeOrNonNumericAmountsAreRefused)
{
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    for (const char* typed : {"-100", "1e3", "nan"}) {
        // Without clearing, boxes from the previous amount would be counted again and the check
        // for one box would fail on the second round.
        m_boxes.Clear();
        Type(dlg, "1140", QString::fromLatin1(typed));
        dlg.OnSave();
        EXPECT_EQ(m_boxes.Boxes().size(), 1u) << typed;
        EXPECT_NE(dlg.result(), QDialog::Accepted) << typed;
    }
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

// Printing hands the guest a slip but posts nothing yet. Leaving then has to post the deposit
// first, and a refused posting must keep the dialog open.
TEST_F(RoomDepositTest, PrintedSlipIsPostedBeforeLeavingAndTheDialogStaysWhenRefused)
{
    // The folder is declared before the capture that uses it, so it is destroyed after it.
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    Type(dlg, "1140", QStringLiteral("300"));
    dlg.OnPrintDeposit();
    EXPECT_EQ(dlg.m_nDepositSlipsPrinted, 1);
    EXPECT_EQ(dlg.m_strSerialNo, QStringLiteral("L20260100000001"));
    // The serial number is logged at printing time, before any deposit has been posted.
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strsj from tbl_system_logm where strsj like '使用流水号%'")),
              QStringLiteral("使用流水号:L20260100000001"));
    ASSERT_EQ(capture.Jobs().size(), 1u);

    // Settled meanwhile on another workstation: the deposit is refused and
    // the dialog stays open with the slip unposted in view.
    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='B1'"));
    // A fresh QDialog already has the result 0, which equals Rejected. A value that is neither
    // Accepted nor Rejected makes it visible whether OnCancel ended the dialog.
    const int stillOpen = 99;
    dlg.setResult(stillOpen);
    dlg.OnCancel();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("该账单已经结帐"));
    EXPECT_EQ(dlg.result(), stillOpen);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);

    // Once the bill is open again, the same cancel posts the 300 and leaves. The result is still
    // Rejected although money was posted, so a caller cannot read Rejected as "nothing happened".
    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=0 where strkdh='B1'"));
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_skjl")), 300.0);
}

// The close box leaves as "放弃" does: never with a printed slip unposted.
TEST_F(RoomDepositTest, CloseBoxPostsAPrintedSlipOnceAndStaysWhenRefused)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    Type(dlg, "1140", QStringLiteral("300"));
    dlg.OnPrintDeposit();
    ASSERT_EQ(capture.Jobs().size(), 1u);

    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='B1'"));
    // QWidget::close returns false when the close event is ignored, which is how the refusal to
    // leave shows here.
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("该账单已经结帐"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);

    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=0 where strkdh='B1'"));
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Closing again after the dialog has left must not post the slip a second time, so there is
    // still one payment record and the bill stands at 200 + 300 = 500.
    dlg.close();
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh='B1'")), 500.0);
}

// A typed amount without a printed slip is dropped on leaving. The slip is what obliges the dialog
// to post.
TEST_F(RoomDepositTest, LeavingWithoutAPrintedSlipPostsNothing)
{
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    Type(dlg, "1140", QStringLiteral("300"));
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

// These tests call PostDeposit directly, without the dialog, and run on each engine. Unlike the
// dialog tests, the bill here has one room and nothing paid at the start.
class RoomDepositPostingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), kNow))
            GTEST_SKIP() << "engine not available";
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-11 14:30:00"),
                      At("2026-06-13 12:00:00"), 238.0, 2);
    }

    // Cash is 100 in every input and the member part comes on top of it. The total of 476 is two
    // nights at 238. Tests that need another member overwrite memberNo afterwards.
    RoomDepositInput Input(double memberCard)
    {
        RoomDepositInput input;
        input.billNo = QStringLiteral("B1");
        // Every call draws a new posting key. Posting the same input object twice is therefore a
        // repeat of one deposit, while two calls of Input stand for two separate deposits.
        input.postingKey = roomdeposit::NewPostingKey(input.billNo);
        input.total = 476.0;
        input.cash = 100.0;
        input.memberCard = memberCard;
        input.memberNo = QStringLiteral("80001");
        input.venueKind = 1;
        input.account = 1;
        input.now = kNow;
        return input;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

// The member starts with 1500, so taking 400 leaves 1100. With the 100 in cash the bill has 500
// against 476, hence 24 in fyj.
TEST_P(RoomDepositPostingTest, MemberPartIsTakenOnceAndOnlyFromAnOpenBill)
{
    const RoomDepositInput input = Input(400.0);
    EXPECT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), input).outcome, RoomDepositOutcome::Saved);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1100.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fhyk from tbl_jz_kdjl where strkdh='B1'")), 400.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fyj from tbl_jz_kdjl where strkdh='B1'")), 24.0);
    // The same deposit again moves nothing more.
    EXPECT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), input).outcome, RoomDepositOutcome::Saved);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1100.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);

    // A bill settled meanwhile takes no deposit, and the member keeps the money.
    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='B1'"));
    // A fresh input is needed here: the earlier one would count as a repeat and report Saved,
    // hiding whether the settled bill is refused.
    EXPECT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), Input(50.0)).outcome,
              RoomDepositOutcome::BillClosed);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1100.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    // The member database is checked as well, since a refusal must leave no consumption record
    // there beyond the first deposit's.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_desk.MemberDb()), 1);
}

// One cent above the balance of 1500 is refused, and the exact balance is accepted. The second
// posting could not succeed if the first had taken anything.
TEST_P(RoomDepositPostingTest, StoredValueBelowThePartIsRefusedBeforeAnyWrite)
{
    EXPECT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), Input(1500.01)).outcome,
              RoomDepositOutcome::InsufficientBalance);
    EXPECT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), Input(1500.0)).outcome,
              RoomDepositOutcome::Saved);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 0.0);
}

// A bill's stored value is one member's, so its checkout gives back to that
// member what it does not use: another member's stored value is refused, a
// payment of another kind keeps the bill's member.
TEST_P(RoomDepositPostingTest, AnotherMembersStoredValueIsRefusedAndTheBillKeepsItsMember)
{
    ASSERT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), Input(40.0)).outcome,
              RoomDepositOutcome::Saved);
    // Any member other than 80001 will do; ordering by the ID makes the pick the same on each run.
    const QString other = m_desk.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>'80001' order by nMemberID"),
                                      {}, m_desk.MemberDb());
    RoomDepositInput input = Input(10.0);
    input.memberNo = other;
    const RoomDepositResult refused = roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), input);
    EXPECT_EQ(refused.outcome, RoomDepositOutcome::StoredValueOfAnotherMember);
    // On this refusal the message carries the number of the member the bill already belongs to,
    // not a text for display.
    EXPECT_EQ(refused.message, QStringLiteral("80001"));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fhyk from tbl_jz_kdjl where strkdh='B1'")), 40.0);
    // The refused input also held 100 in cash. No second record means the deposit is refused as a
    // whole, not just its member part.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);

    // Without stored value the other member's cash deposit goes through, but fkh must not be
    // overwritten with that member's number.
    input = Input(0.0);
    input.memberNo = other;
    ASSERT_EQ(roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), input).outcome, RoomDepositOutcome::Saved);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh='B1'")), QStringLiteral("80001"));
}

// The bill names its member whole, so that its checkout finds the member
// and gives back what the bill does not use of the member's stored value:
// an older member whose number its column (50 bytes) cannot hold is
// refused a deposit, stored value or cash, with nothing written; a number
// of 50 bytes is named whole.
TEST_P(RoomDepositPostingTest, ADepositForAMemberTheBillCannotNameWholeIsRefused)
{
    struct Number {
        const char* name;
        QString number;
        bool fits;
    };
    // The limit is in bytes, and these names count a Chinese character as two: 25 * 2 + 1 = 51 and
    // 30 * 2 = 60. Both numbers have fewer than 50 characters, so a check by length in characters
    // would wrongly accept them. The fitting number must stay last, because the refused ones
    // expect a bill with nothing paid.
    const Number numbers[] = {
        {"Ascii60", QString(60, QLatin1Char('8')), false},
        {"Chinese51", QString(25, QChar(0x4F1A)) + QLatin1Char('1'), false},
        {"Chinese60", QString(30, QChar(0x4F1A)), false},
        {"Ascii50", QString(50, QLatin1Char('7')), true},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.name);
        m_desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                  "fIntegral, fxncz, iMemberGradeID) values (?, '王五', 1000, 0, 0, 1)"),
                   {n.number}, m_desk.MemberDb());
        // The second round has no member part, just the 100 in cash, and must be refused all the
        // same because the bill would still have to name the member.
        for (const double storedValue : {40.0, 0.0}) {
            RoomDepositInput input = Input(storedValue);
            input.memberNo = n.number;
            const RoomDepositResult result = roomdeposit::PostDeposit(*m_desk.Db(), m_desk.MemberDb(), input);
            if (n.fits) {
                EXPECT_EQ(result.outcome, RoomDepositOutcome::Saved) << result.message.toStdString();
                continue;
            }
            EXPECT_EQ(result.outcome, RoomDepositOutcome::Failed);
            EXPECT_EQ(result.message, QStringLiteral("会员编号超过50个字节，账单上记不下，不能在账单上使用该会员"));
            EXPECT_DOUBLE_EQ(m_desk.MemberBalance(n.number), 1000.0);
            // The empty third field shows that the bill names no member, not even a shortened
            // number.
            EXPECT_EQ(m_desk.Rows(QStringLiteral("select ffkje, fhyk, fkh from tbl_jz_kdjl where strkdh='B1'")),
                      QStringList{QStringLiteral("0.00|0.00|")});
            EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
        }
    }
    EXPECT_EQ(m_desk.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh='B1'")), QString(50, QLatin1Char('7')));
    // Both deposits of the fitting member were saved, but only the first used stored value: 1000 -
    // 40 = 960.
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QString(50, QLatin1Char('7'))), 960.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomDepositPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

} // namespace
