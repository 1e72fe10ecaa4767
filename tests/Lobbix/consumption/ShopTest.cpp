// The shop on the sample venue: codes scanned into the sale entry, the
// checkout with a member's grade discount, stored value and points, the
// receipt, and the settlement's refusals and retries on both engines.

#include <TestSupport.h>
#include "ConsumptionFixture.h"

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <Tablor/AdoError.h>

#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/ShopSale.h>
#include <tags/DlgHyjzsr.h>

#include <common/ControlLibrary.h>
#include <money/MemberMoneyPosting.h>

#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/DialogControls.h>
#include <platform/ModalRunner.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <QPlainTextEdit>

#include <memory>

namespace {

using namespace consumptiontest;

// Plays the scanner: the code first stands in the box without a line break, then the same text
// arrives with one, and that break makes the sale look the code up. The numeric strings are Qt
// object names. findChild gives null for a name that does not exist, so renaming a box in the
// dialog crashes the tests that use it.
void Scan(CDlgCsLbdj& sale, const QString& code, const QString& quantity = QStringLiteral("1"))
{
    // The quantity has to be in its box before the line break arrives, because the sale line is
    // made at that moment with the quantity standing there.
    sale.findChild<QLineEdit*>(QStringLiteral("1111"))->setText(quantity);
    sale.CodeEdit()->setPlainText(code);
    sale.CodeEdit()->setPlainText(code + QStringLiteral("\n"));
}

// The shop's sale dialog on a shop venue, its boxes and dialogs scripted.
class ShopDialogTest : public ::testing::Test {
protected:
    // Runs before each dialog test. A failed ASSERT here makes googletest skip the test body, so
    // the bodies may use m_sale without a null check. The 6 is the venue kind that comes back as
    // nxtlbIndex in the bill row.
    void SetUp() override
    {
        ASSERT_TRUE(desk.Make(Engine::SQLite, 6));
        m_sale = std::make_unique<CDlgCsLbdj>();
        m_sale->OnInitDialog();
    }
    // Members are destroyed in reverse order, so the sale dialog goes first, while the scripts and
    // the installation with its databases still exist. Keep m_sale last.
    ConsumptionInstallation desk;
    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    std::unique_ptr<CDlgCsLbdj> m_sale;
};

// Follows one sale from the scans to the rows in both databases. The lines are 3.50 + 3.50 + 2 x
// 8.00 + 0.50 = 23.50, and the member's rate of 0.90 makes that 21.15 to settle. The member pays
// 10.00 from stored value and hands over 20.00 in cash, so 8.85 goes back and 11.15 of the cash is
// kept.
TEST_F(ShopDialogTest, ASaleWithAMemberSettlesEverythingAtOnce)
{
    CDlgCsLbdj& sale = *m_sale;
    Scan(sale, QStringLiteral("6901234567890"));
    Scan(sale, QStringLiteral("6901234567890"));
    Scan(sale, QStringLiteral("6901234567891"), QStringLiteral("2"));
    Scan(sale, QStringLiteral("6900000000001"));
    Scan(sale, QStringLiteral("nothing"));
    sale.CodeEdit()->setPlainText(QStringLiteral("6901234567890")); // no Return yet
    // Six entries give four lines: the unknown code adds none, nor does the last one, which lacks
    // its line break. The repeated code stays two lines and is not merged into one of quantity 2.
    ASSERT_EQ(sale.Lines().size(), 4u);
    EXPECT_DOUBLE_EQ(sale.m_fTotal, 23.5);
    EXPECT_EQ(sale.List()->GetItemText(2, 3), QStringLiteral("16.00"));
    EXPECT_EQ(sale.findChild<QLineEdit*>(QStringLiteral("1111"))->text(), QStringLiteral("1.00"));

    // Filled by the checkout handler below through its reference capture. The queries and the
    // receipt check need the number after the checkout dialog is gone.
    QString billNo;
    // Stands in for the member entry that OnManualEntry opens. It has to be registered before
    // sale.OnCheckout(), since the dialog is opened from inside the checkout handler.
    modal.On<CDlgHyjzsr>([](CDlgHyjzsr& dlg) {
        dlg.m_strCardNo = QStringLiteral("80001");
        return IDOK;
    });
    // Runs in place of the checkout's modal loop, so it does by hand what showing the dialog would
    // do: initialise, wait for the opening reads, then act. The bill number is read after that
    // wait. The return value passes the dialog's own result on to the sale, which clears its lines
    // after a settled checkout.
    modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
        checkout.OnInitDialog();
        testsupport::AwaitOpeningReads(checkout);
        billNo = checkout.m_strBillNo;
        checkout.OnManualEntry();
        EXPECT_DOUBLE_EQ(checkout.m_fSettle, 21.15);
        checkout.findChild<QLineEdit*>(QStringLiteral("1143"))->setText(QStringLiteral("10"));
        checkout.findChild<QLineEdit*>(QStringLiteral("1140"))->setText(QStringLiteral("20"));
        EXPECT_EQ(checkout.ChangeText(), QStringLiteral("8.85"));
        // Printed before the settlement on purpose: the receipt checks below expect the member's
        // points and stored value as they stood before this sale, 120.00 and 1500.00.
        checkout.OnPrint();
        checkout.OnCheckout();
        return checkout.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    sale.OnCheckout();
    // The streamed text is evaluated when the expectation fails, so front() is not called on an
    // empty list. A failure then shows the first message box that came up.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(sale.Lines().empty());
    EXPECT_DOUBLE_EQ(sale.m_fTotal, 0.0);

    // The bill keeps the sum before the discount (23.50) beside the amount to settle (21.15). Its
    // cash is the 11.15 kept, not the 20.00 handed over, so 11.15 + 10.00 gives 21.15 again.
    EXPECT_EQ(desk.Rows(QStringLiteral("select nzdzt,fzk,strzkyy,fjzje,ffkje,fxj,fhyk,fkh,dtkdsj,dtjzsj,nxtlbIndex "
                                       "from tbl_jz_kdjl where strkdh=?"),
                        {billNo}),
              QStringList({"1|0.90|会员卡|23.50|21.15|11.15|10.00|80001|2026-05-01 14:00:00|2026-05-01 14:00:00|6"}));
    EXPECT_EQ(desk.Rows(QStringLiteral("select strczlx,ffkje,fxj,fhyk,fkh from tbl_jz_skjl")),
              QStringList({"超市收银|21.15|11.15|10.00|80001"}));
    EXPECT_EQ(desk.Rows(QStringLiteral("select strxfxmname,fjg,fsm from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"),
                        {billNo}),
              QStringList({"口香糖|3.50|1.00", "口香糖|3.50|1.00", "饼干|8.00|2.00", "购物袋|0.50|1.00"}));
    // Both scans of item 13 move the stock separately, 100 to 99 and then 98, and item 14 falls
    // from 40 to 38. The shopping bag is on the bill but leaves no stock row.
    EXPECT_EQ(desk.Rows(QStringLiteral("select nxfxmIndex,nczlx,nczlxi,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex")),
              QStringList({"13|销售|1|1.00|99.00", "13|销售|1|1.00|98.00", "14|销售|1|2.00|38.00"}));
    // Points on the money kept: 11.15 cash, 10.00 stored value.
    EXPECT_EQ(desk.Rows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber='80001'"),
                        {}, desk.MemberDb()),
              QStringList({"1490.00|141.15"}));
    // The member record carries the stored value part alone: 1500.00 - 10.00 = 1490.00. The cash
    // of the same sale does not appear in it.
    EXPECT_EQ(desk.Rows(QStringLiteral("select strcz,fChangeMoney,fRemainMoney,strdlzh from tbl_Member_Consume_Record"), {},
                        desk.MemberDb()),
              QStringList({"消费|10.00|1490.00|admin"}));

    const QString receipt = desk.Printed();
    EXPECT_TRUE(receipt.contains(QStringLiteral("超市收款凭证\n账单号:") + billNo)) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("饼干        16.00 8.00  2.00\n"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("结算:21.15\n折让:0.00\n现金:11.15\n"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("持卡人:张三\n积分:120.00\n储值金额:1500.00\n"))) << receipt.toStdString();
}

// The cash typed here is 10 against a sale of 3.50, enough to pay for it. An Enter that reached
// the settlement would therefore succeed and leave a receipt row, which the last check would
// catch.
TEST_F(ShopDialogTest, TheCheckoutKeyboardPassesShownFieldsAndAStrayEnterSettlesNothing)
{
    CDlgCsLbdj& sale = *m_sale;
    Scan(sale, QStringLiteral("6901234567890"));
    modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
        checkout.show();
        EXPECT_EQ(checkout.focusWidget(), checkout.findChild<QLineEdit*>(QStringLiteral("1145")));
        for (const char* id : {"1115", "1116", "1118", "1059", "1061"})
            EXPECT_FALSE(platform::InTabChain(checkout.findChild<QLineEdit*>(QLatin1String(id)))) << id;
        EXPECT_TRUE(checkout.findChild<QPushButton*>(QStringLiteral("1054"))->isDefault());
        QLineEdit* cash = checkout.findChild<QLineEdit*>(QStringLiteral("1140"));
        cash->setText(QStringLiteral("10"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the visibility check on the next line
        // already sees its effect.
        QApplication::sendEvent(cash, &enter);
        EXPECT_TRUE(checkout.isVisible());
        checkout.hide();
        return IDCANCEL;
    });
    sale.OnCheckout();
    // The expectations inside the handler prove nothing if the checkout never opens, so the count
    // makes sure it ran exactly once.
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgCsLbjz")), 1);
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

// Each opening of the checkout takes a new bill number, one cancelled
// staying used; an opening whose taking lost its answer leaves its number
// to the next opening, which takes none of its own for it.
TEST_F(ShopDialogTest, EachOpeningTakesANewNumberAndALostTakingIsTakenOnce)
{
    CDlgCsLbdj& sale = *m_sale;
    Scan(sale, QStringLiteral("6901234567890"));
    // The last eight characters of a bill number are the two-digit venue kind and a six-digit
    // running number: 06000001 is the first bill of kind 6.
    QStringList numbers; // each opening's, past its date
    bool settle = false;
    modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
        checkout.OnInitDialog();
        testsupport::AwaitOpeningReads(checkout);
        numbers << checkout.m_strBillNo.right(8);
        // A cancelled opening returns before any payment is entered. The sale keeps its line, so
        // the next OnCheckout opens on the same goods.
        if (!settle)
            return IDCANCEL;
        checkout.findChild<QLineEdit*>(QStringLiteral("1140"))->setText(QStringLiteral("3.50"));
        checkout.OnCheckout();
        return checkout.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    sale.OnCheckout();
    sale.OnCheckout();
    settle = true;
    sale.OnCheckout();
    EXPECT_EQ(numbers, QStringList({"06000001", "06000002", "06000003"}));
    // All bill rows are joined before the last eight characters are compared. The two cancelled
    // openings used up 1 and 2, and the bill written carries 3.
    EXPECT_EQ(desk.Rows(QStringLiteral("select strkdh from tbl_jz_kdjl")).join(QString()).right(8),
              QStringLiteral("06000003"));
    EXPECT_TRUE(sale.Lines().empty());

    // The next customer's opening: its commit's answer lost, and the number
    // kept under its key not readable then.
    Scan(sale, QStringLiteral("6901234567890"));
    settle = false;
    numbers.clear();
    {
        // Both faults are needed together. The lost commit answer leaves the opening unsure
        // whether its number was taken, and the failing read keeps it from finding the number
        // under its key. The read is matched on whichever thread runs it, and Failed() afterwards
        // proves that this path was really reached.
        testsupport::FailFirstStatement keptRead(QStringLiteral("select strPostingKey from tbl_jz_Posting"), false,
                                                 testsupport::StatementsOf::AnyThread);
        tablor::testing::LoseCommitAnswer(1);
        keptRead.Arm();
        sale.OnCheckout();
        EXPECT_TRUE(keptRead.Failed());
    }
    // The faults must be gone before the dialog opens again, since the next opening has to be able
    // to read the kept number.
    tablor::testing::ClearFaults();
    sale.OnCheckout();
    sale.OnCheckout();
    // The opening that could not learn its number shows none, the next one receives the 4 already
    // taken, and the one after it takes 5.
    EXPECT_EQ(numbers, QStringList({QString(), "06000004", "06000005"}));
    // The counter holds the next number to give out. After 5 it stands at 6; had the lost taking
    // been repeated, 4 would have been skipped and the counter would stand at 7.
    EXPECT_EQ(desk.Rows(QStringLiteral("select nxh from tbl_jz_kdhscb where nxt=6")), QStringList{"6"});
}

// Calls shop::Settle directly, without dialogs, once for each engine. Sale() builds a valid input
// that a test then bends, and Member() reads the member's side back as one text to compare.
class ShopPostingTest : public ::testing::TestWithParam<Engine> {
protected:
    // An engine without a database skips the test instead of failing it, and a skip in SetUp also
    // keeps the test body from running.
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), 6))
            GTEST_SKIP() << "no database for this engine";
    }
    // Builds a sale of 5 x 8.00 = 40.00 at rate 1, paid with the given cash and stored value.
    // Every call moves on to a new bill number, so a test that wants to retry the same bill has to
    // keep the returned input and pass it again.
    ShopSaleInput Sale(const QString& member, double stored, double cash)
    {
        ShopSaleInput input;
        input.billNo = QStringLiteral("202605010600000%1").arg(++m_bills);
        CShopLine line;
        line.m_nItemId = 14;
        line.m_strName = QStringLiteral("饼干");
        line.m_fPrice = 8;
        line.m_fQuantity = 5;
        input.lines = {line};
        // Filled by position: total, rate and amount to settle come first, cash is fifth and
        // stored value last. A new field in the middle of ShopPayment would silently shift these
        // values and those of the change cases below.
        input.payment = {40, 1, 40, 0, cash, 0, 0, stored};
        input.memberNo = member;
        input.venueKind = 6;
        input.account = 1;
        input.login = QStringLiteral("admin");
        input.now = kNow;
        return input;
    }
    // Gives stored value and points as one text, such as 1500.00|120.00. The casts are there
    // because this method is const while Rows and MemberDb are called on a non-const installation.
    QString Member() const
    {
        return const_cast<ConsumptionInstallation&>(m_desk)
            .Rows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber='80001'"), {},
                  const_cast<ConsumptionInstallation&>(m_desk).MemberDb())
            .join(u',');
    }
    ConsumptionInstallation m_desk;
    int m_bills = 0;
};

// First come the refusals, whose rows and member balance are checked together afterwards, then a
// failing commit, then the retry. The sample member starts with 1500.00 stored and 120.00 points.
TEST_P(ShopPostingTest, RefusalsWriteNothingAndASettledBillIsNeverChargedAgain)
{
    CADODatabase& main = *m_desk.Db();
    CADODatabase* member = m_desk.MemberDb();
    EXPECT_EQ(shop::Settle(main, member, Sale(QString(), 0, 30)).outcome, ShopOutcome::Unbalanced);
    EXPECT_EQ(shop::Settle(main, member, Sale(QStringLiteral("80001"), 2000, 0)).outcome, ShopOutcome::InsufficientBalance);
    EXPECT_EQ(shop::Settle(main, member, Sale(QStringLiteral("99999"), 40, 0)).outcome, ShopOutcome::MemberMissing);
    EXPECT_EQ(shop::Settle(main, member, Sale(QString(), 0, -40)).outcome, ShopOutcome::InvalidAmount);
    // The payment still reads 40 in cash for a total of 40, so the negative quantity of the line
    // is what the posting has to notice.
    ShopSaleInput negative = Sale(QString(), 0, 40);
    negative.lines.front().m_fQuantity = -5;
    EXPECT_EQ(shop::Settle(main, member, negative).outcome, ShopOutcome::InvalidAmount);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
    EXPECT_EQ(Member(), QStringLiteral("1500.00|120.00"));

    // The main side fails: the member's money is not taken.
    const ShopSaleInput paid = Sale(QStringLiteral("80001"), 30, 10);
    // The member database commits first and the main database second, so failing commit 2 hits the
    // bill after the member was charged. Settle then has to give the 30.00 back itself, which the
    // balance check below confirms.
    tablor::testing::FailCommit(2);
    EXPECT_EQ(shop::Settle(main, member, paid).outcome, ShopOutcome::Failed);
    tablor::testing::ClearFaults();
    EXPECT_EQ(Member(), QStringLiteral("1500.00|120.00"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);

    // The same bill again: settled once, then refused.
    EXPECT_EQ(shop::Settle(main, member, paid).outcome, ShopOutcome::Settled);
    EXPECT_EQ(shop::Settle(main, member, paid).outcome, ShopOutcome::AlreadySettled);
    // One charge gives 1500 - 30 = 1470 and 120 + 30 + 10 = 160 points, and one stock movement
    // gives 40 - 5 = 35. A second charge on the retry would show as 1440.00|200.00.
    EXPECT_EQ(Member(), QStringLiteral("1470.00|160.00"));
    EXPECT_DOUBLE_EQ(m_desk.Value(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=14")), 35.0);
}

// A sale paid from stored value whose program stops between the two
// commits (the bill's commit fails, and so does the give-up after it):
// the dialog opens again with a new bill number, so nobody posts the old
// key again. The member's next sale, or the start-up of any workstation,
// gives the old attempt up: the member pays only for sales that exist.
// The main database held by another workstation past the busy wait: the
// sale is refused within the one bound of the whole posting, with the
// member's stored value back and no journal row waiting.
TEST_P(ShopPostingTest, AHeldMainDatabaseRefusesTheSaleInTimeWithTheMemberWhole)
{
    // The helper holds the main database by its write lock, so the case is meaningful on SQLite
    // alone.
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "only SQLite's write lock holds the whole database";
    ShopResult result;
    // True when the call came back while the lock was still held, so a Settle that simply waited
    // for the release fails here.
    EXPECT_TRUE(testsupport::ReturnsWhileHeld(m_desk.MainConnectionString(), [&] {
        result = shop::Settle(*m_desk.Db(), m_desk.MemberDb(), Sale(QStringLiteral("80001"), 30, 10));
    }));
    EXPECT_EQ(result.outcome, ShopOutcome::Failed);
    EXPECT_TRUE(result.message.contains(tablor::DatabaseBusyText())) << result.message.toStdString();
    EXPECT_FALSE(result.memberSidePending);
    EXPECT_EQ(Member(), QStringLiteral("1500.00|120.00"));
    // A journal row in state 0 is an attempt still open. None may remain, because the refusal has
    // already undone the member's side.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                           m_desk.MemberDb()),
              0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

// Tracks one member through two interrupted sales of 40.00 from stored value. The balance goes
// 1460 after the clean sale, 1420 after the interrupted one, back to 1460 and down to 1420 with
// the next sale, then 1380 and finally 1420 again.
TEST_P(ShopPostingTest, SaleStoppedBetweenTheCommitsIsUndoneByTheNextSaleOrTheStartUp)
{
    CADODatabase& main = *m_desk.Db();
    CADODatabase* member = m_desk.MemberDb();
    tablor::testing::ClearFaults();
    ASSERT_EQ(shop::Settle(main, member, Sale(QStringLiteral("80001"), 40, 0)).outcome, ShopOutcome::Settled);
    // The clean sale above also serves as a measurement: its number of statements is used to place
    // the second fault. A change in how many statements a posting runs is thus followed without
    // editing a constant.
    const int statements = tablor::testing::StatementsRun();
    EXPECT_EQ(Member(), QStringLiteral("1460.00|160.00"));

    // Fails the bill's commit and then a statement of the give-up that follows, which leaves the
    // member charged and the journal row open. It returns the posting key, since later sales have
    // other bill numbers and the old attempt can be found by its key alone.
    const auto stopBetweenTheCommits = [&] {
        const ShopSaleInput sale = Sale(QStringLiteral("80001"), 40, 0);
        // Faults are cleared before arming so that both positions refer to this sale, and again
        // after it so that the recovery runs undisturbed.
        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(2);
        tablor::testing::FailStatement(statements);
        const ShopResult result = shop::Settle(main, member, sale);
        tablor::testing::ClearFaults();
        EXPECT_EQ(result.outcome, ShopOutcome::Failed);
        EXPECT_TRUE(result.memberSidePending);
        return shop::PostingKey(sale.billNo);
    };

    const QString first = stopBetweenTheCommits();
    // Charged, no sale, no points yet.
    EXPECT_EQ(Member(), QStringLiteral("1420.00|160.00"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 1);

    // The dialog again, with a new bill number.
    EXPECT_EQ(shop::Settle(main, member, Sale(QStringLiteral("80001"), 40, 0)).outcome, ShopOutcome::Settled);
    // The next sale of the same member resolved the old attempt before charging its own: 1420 + 40
    // - 40 = 1420. Points rise by 40 for the sale that exists and not for the undone one.
    EXPECT_EQ(TwoDatabasePosting(main, *member).JournalState(first), TwoDatabasePosting::Undone);
    EXPECT_EQ(Member(), QStringLiteral("1420.00|200.00"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 2);

    // Stopped again; this time the start-up of a workstation resolves it.
    const QString second = stopBetweenTheCommits();
    EXPECT_EQ(Member(), QStringLiteral("1380.00|200.00"));
    // No new sale is made this time, so the 40.00 that comes back is the work of this call alone:
    // 1380 becomes 1420, while the points and the two bills stay as they were.
    EXPECT_EQ(lobbix::ResolveHalfDonePostings(main, *member), QString());
    EXPECT_EQ(TwoDatabasePosting(main, *member).JournalState(second), TwoDatabasePosting::Undone);
    EXPECT_EQ(Member(), QStringLiteral("1420.00|200.00"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 2);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {}, member), 0);
}

// Line amounts and totals are checked in the posting: a line of 99999.99 x
// 99999999.99 lies within both fields but not its amount; a total or an
// amount to settle that the lines and the rate do not give is refused.
TEST_P(ShopPostingTest, ComputedAmountsOutsideTheirRangeOrNotMatchingTheLinesWriteNothing)
{
    CADODatabase& main = *m_desk.Db();
    CADODatabase* member = m_desk.MemberDb();
    struct Case {
        const char* name;
        double price, quantity, total, toSettle;
    };
    // The rate stays 1 from Sale(). 8 x 5 gives 40, so a total of 400 contradicts the lines, and 4
    // to settle contradicts total times rate. 99999999.995 lies just above 99999999.99, the
    // largest amount these cases treat as fitting a field.
    const Case cases[] = {
        {"lineAmountBeyondAnyField", 99999999.99, 99999.99, 99999999.99, 99999999.99},
        {"totalNotTheLines", 8, 5, 400, 400},
        {"toSettleNotTotalTimesRate", 8, 5, 40, 4},
        {"totalBeyondAnyField", 8, 5, 99999999.995, 99999999.995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cash equals the amount to settle in every case, so the payment itself balances and a
        // refusal must come from the checks on the amounts.
        ShopSaleInput sale = Sale(QString(), 0, c.toSettle);
        sale.lines.front().m_fPrice = c.price;
        sale.lines.front().m_fQuantity = c.quantity;
        sale.payment.total = c.total;
        sale.payment.toSettle = c.toSettle;
        EXPECT_EQ(shop::Settle(main, member, sale).outcome, ShopOutcome::InvalidAmount);
    }
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
}

// The generator appends the engine's name to the test name. googletest requires these suffixes to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ShopPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// One payment with the change and the points expected from it. The name becomes the test's suffix,
// so it must be a valid and unique identifier.
struct ChangeCase {
    const char* name;
    ShopPayment payment;
    double change;
    double points;
};

class ShopChangeTest : public ::testing::TestWithParam<ChangeCase> {};

// Change is what was paid beyond the amount to settle, but just cash can come back: 100 on a card
// for 90 returns nothing and earns points on the full 100. A negative change is the shortfall, 50
// - 90 = -40, and it does not raise the points, which stay at the 50 received.
TEST_P(ShopChangeTest, ChangeComesOutOfCashAndPointsFromMoneyKept)
{
    EXPECT_DOUBLE_EQ(shop::Change(GetParam().payment), GetParam().change);
    EXPECT_DOUBLE_EQ(shop::EarnedPoints(GetParam().payment), GetParam().points);
}

// With 100 cash for 90, 10 goes back and 90 earns points. In the voucher case 10 + 50 + 40 covers
// the 100, yet only the 50 in cash counts, while 30 cash and 70 stored value both count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShopChangeTest,
    ::testing::Values(ChangeCase{"cashWithChange", {100, 0.9, 90, 0, 100, 0, 0, 0}, 10, 90},
                      ChangeCase{"cardOverpaysNoChange", {100, 0.9, 90, 0, 0, 0, 100, 0}, 0, 100},
                      ChangeCase{"notCovered", {100, 0.9, 90, 0, 50, 0, 0, 0}, -40, 50},
                      ChangeCase{"voucherAndAllowanceEarnNothing", {100, 1, 100, 10, 50, 40, 0, 0}, 0, 50},
                      ChangeCase{"storedValueEarns", {100, 1, 100, 0, 30, 0, 0, 70}, 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
