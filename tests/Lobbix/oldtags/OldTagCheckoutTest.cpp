// The checkout of an earlier hand-tag bill: the worked example settled
// through the posting on both engines (bath fee of one day, a minimum
// charge, the global discount at 0.9 and the rounding of a half down),
// the refusals that write nothing, the member's stored value through the
// two-database posting, the void, the member discounts and the dialog.

#include <TestSupport.h>
#include "OldTagsFixture.h"
#include "../common/SettlementCases.h"

#include <platform/MessageBox.h>

#include <oldtags/DlgChaxunXiaoFeijilu.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgYgzdjz.h>
#include <oldtags/OldTagCheckout.h>
#include <oldtags/OldTagTotals.h>
#include <money/CheckoutMember.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <platform/ModalRunner.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace oldtagstest;
using oldtags::TagCheckoutOutcome;

// The stay begins at 10:00 and the checkouts run at 23:59 of the same date, so one day's bath fee
// of 25.00 is due per tag. Moving either time to another date can change the fee and with it the
// amounts expected below.
const QDateTime k1000(QDate(2026, 5, 1), QTime(10, 0));
const QDateTime k2359(QDate(2026, 5, 1), QTime(23, 59));
const QString kBill = QStringLiteral("b1");
const QString kMember = QStringLiteral("80001");

// Runs its tests once per database engine. gtest builds a new fixture object for every test, so
// what one test checks out, voids or charges isn't there for the next; within a test the changes
// do add up, and several tests rely on that.
class OldTagSettleTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test works on an
        // installation that could not be made.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // Tags A01 and A02 in since 10:00 at 25.00 a day; box V1 with 20.00
        // of lines and a minimum of 30.00; a drink of 8.89 elsewhere; the
        // global discount at 0.9: (25 + 25 + 30 + 8.89) x 0.9 = 80.001 -> 80.
        // With A02 gone: (25 + 30 + 8.89) x 0.9 = 57.501, a half: 57.
        m_ticket = m_inst.Ticket(QStringLiteral("普通浴资"), 25);
        // The state 1 given here is what Traces counts as a tag in use, and it goes to 0 when the
        // tag leaves. The id is kept because the stay, the lines and leavingTag refer to the tag
        // by it, not by its name.
        m_tag = m_inst.Tag(QStringLiteral("A01"), 1, kBill);
        m_inst.Bill(kBill, QStringLiteral("王先生"));
        m_inst.Stay(kBill, m_tag, m_ticket, k1000);
        m_inst.Line(QStringLiteral("l1"), kBill, m_tag, QStringLiteral("V1"), 10, 2, k1000, 15);
        // This line names no box, so it stays out of the minimum charge of V1 and is added on top
        // of the 30.00.
        m_inst.Line(QStringLiteral("l2"), kBill, m_tag, QString(), 8.89, 1, k1000);
        // The last two values switch points on at 0.5 per unit settled: a bill of 57 brings a
        // member 28.50 points.
        m_inst.Run(QStringLiteral("insert into tbl_Global_Discount (nIsGlobalOpen, fGD_Rate, njifen, fjifenRate) "
                                  "values (1, 0.9, 1, 0.5)"));
        // An update, so the member must already be among the installation's rows. It runs against
        // the member database, which the member reads of this file name explicitly; leaving that
        // argument out would address the main one.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=10 where strMemberNumber=?"),
                   {kMember}, m_inst.MemberDb());
    }

    // Sets the amount to settle and the total the clerk saw to the same figure, which must match
    // what the bill comes to at 23:59, or the checkout is refused as changed. No payment is filled
    // in: a test adds its own, and overrides one of the two amounts when they are meant to differ.
    oldtags::TagCheckoutInput Input(double shown = 57)
    {
        oldtags::TagCheckoutInput input;
        input.billId = kBill;
        input.settleAmount = shown;
        input.shownTotal = shown;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = k2359;
        input.shiftStart = QStringLiteral("09:00:00");
        return input;
    }
    oldtags::TagCheckoutResult Check(const oldtags::TagCheckoutInput& input)
    {
        return oldtags::CheckOutTagBill(*m_inst.Db(), m_inst.MemberDb(), input);
    }
    // "nJieZhangState|bjiezhang|fjiesuanjine|fXJ|fDJQ|fhyk|fmenpiao".
    QString Header()
    {
        // Columns come back joined by a bar and rows by a semicolon, so a second row for the bill
        // would show up in the comparison too. The query is tied to bill b1; tests that settle
        // other bills read their columns themselves.
        return m_inst
            .Rows(QStringLiteral("select nJieZhangState, bjiezhang, fjiesuanjine, fXJ, fDJQ, fhyk, fmenpiao "
                                 "from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                  {kBill})
            .join(u';');
    }
    // "serials|takings|tags in use|tag rows still in".
    QString Traces()
    {
        // Counts over whole tables, not over one bill. With the one bill of SetUp, 0|0|1|1 means
        // nothing was posted and 1|1|0|0 means a serial and a takings row were written and the tag
        // left.
        return QStringLiteral("%1|%2|%3|%4")
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_jiezhangxuhaobiao")))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_Charge_UserSkjl")))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_Base_ShouPai where nSpstate=1")))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where nstop=0")));
    }
    QString Member()
    {
        // The balance, then the points. A member no checkout has touched reads 100.00|10.00 after
        // SetUp.
        return m_inst.Rows(QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                           {kMember}, m_inst.MemberDb())
            .join(u';');
    }

    OldTagsInstallation m_inst;
    int m_ticket = 0;
    int m_tag = 0;
};

TEST_P(OldTagSettleTest, TheExampleSettlesWithSerialTakingsAndTagsLeaving)
{
    // The sum is checked by itself first, and the asserts end the test there, so a wrong total
    // isn't mistaken for a fault of the posting.
    const oldtags::BillTotal total = oldtags::ComputeBillTotal(*m_inst.Db(), kBill, k2359);
    ASSERT_DOUBLE_EQ(total.bathFees, 25);
    ASSERT_DOUBLE_EQ(total.total, 57);

    oldtags::TagCheckoutInput input = Input();
    // More than is due: of the 100 handed over, 57 are recorded as cash in the bill and in the
    // takings, and the 43 of change are stored in neither.
    input.cash = 100;
    input.docNo = QStringLiteral("D7");
    const oldtags::TagCheckoutResult result = Check(input);
    ASSERT_EQ(result.outcome, TagCheckoutOutcome::Done) << result.message.toStdString();
    EXPECT_EQ(result.serial, 1);
    EXPECT_EQ(result.leftTags, QStringList{QStringLiteral("A01")});
    // The last column is the bath fee before the global discount, 25.00 and not 22.50, while the
    // third is the settled total after discount and rounding.
    EXPECT_EQ(Header(), QStringLiteral("1|1|57.00|57.00|0.00|0.00|25.00"));
    EXPECT_EQ(Traces(), QStringLiteral("1|1|0|0"));
    // The takings carry the time passed in as now, not the time the test happens to run, and the
    // document number given with the input.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nUserID, Timesksj, fjiesuanjine, fxj, strsjdh from tbl_Charge_UserSkjl")),
              QStringList{QStringLiteral("1|2026-05-01 23:59:00|57.00|57.00|D7")});

    // Checked out once: a second checkout of the bill writes nothing more.
    EXPECT_EQ(Check(input).outcome, TagCheckoutOutcome::NotOpen);
    EXPECT_EQ(Traces(), QStringLiteral("1|1|0|0"));
}

// The table below fills this by position, and six neighbouring fields are doubles, so a changed
// order would compile and quietly test something else.
struct RefusalCase {
    const char* name;
    double cash, voucher, storedValue, settle, shown, extraLine;
    TagCheckoutOutcome outcome;
};

TEST(OldTagRefusalCases, RefusalsWriteNothing)
{
    // Each row is meant to fail for one reason. An extra line of 5 gives (63.89 + 5) x 0.9 =
    // 62.001, which no longer fits the 57 shown. In the last row 30 cash and 30 stored value cover
    // the 57, so the missing member number is what is left to refuse.
    const RefusalCase cases[] = {
        {"underpaid", 50, 0, 0, 57, 57, 0, TagCheckoutOutcome::Underpaid},
        {"linesAddedElsewhere", 100, 0, 0, 57, 57, 5, TagCheckoutOutcome::LinesChanged},
        {"negativeCash", -1, 0, 0, 57, 57, 0, TagCheckoutOutcome::InvalidCash},
        {"negativeAmount", 100, 0, 0, -57, 57, 0, TagCheckoutOutcome::InvalidSettleAmount},
        {"voucherAboveTheAmount", 0, 100, 0, 57, 57, 0, TagCheckoutOutcome::NonCashOverpaid},
        {"storedValueWithoutMember", 30, 0, 30, 57, 57, 0, TagCheckoutOutcome::InsufficientBalance},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation for each case, so the counts at the end of the loop speak of this
        // case alone. These cases run on SQLite only.
        OldTagsInstallation inst;
        ASSERT_TRUE(inst.Make(Engine::SQLite));
        const int ticket = inst.Ticket(QStringLiteral("普通浴资"), 25);
        const int tag = inst.Tag(QStringLiteral("A01"), 1, kBill);
        inst.Bill(kBill, QString());
        inst.Stay(kBill, tag, ticket, k1000);
        inst.Line(QStringLiteral("l1"), kBill, tag, QStringLiteral("V1"), 10, 2, k1000, 15);
        inst.Line(QStringLiteral("l2"), kBill, tag, QString(), 8.89, 1, k1000);
        inst.Run(QStringLiteral("insert into tbl_Global_Discount (nIsGlobalOpen, fGD_Rate, njifen, fjifenRate) "
                                "values (1, 0.9, 0, 0)"));
        // Added before the checkout while the shown total stays at 57, as if another workstation
        // had booked a line after the clerk read the sum.
        if (c.extraLine > 0)
            inst.Line(QStringLiteral("l3"), kBill, tag, QString(), c.extraLine, 1, k1000);

        oldtags::TagCheckoutInput input;
        input.billId = kBill;
        input.cash = c.cash;
        input.voucher = c.voucher;
        input.storedValue = c.storedValue;
        input.settleAmount = c.settle;
        input.shownTotal = c.shown;
        input.account = 1;
        input.now = k2359;
        input.shiftStart = QStringLiteral("09:00:00");
        EXPECT_EQ(oldtags::CheckOutTagBill(*inst.Db(), inst.MemberDb(), input).outcome, c.outcome);
        // Count returns the first value of the query, so with a single bill and a single tag it
        // reads the flag itself here and the tag's state further down.
        EXPECT_EQ(inst.Count(QStringLiteral("select bjiezhang from tbl_Guest_KaiDan_Record")), 0);
        EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jiezhangxuhaobiao")), 0);
        EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_Charge_UserSkjl")), 0);
        EXPECT_EQ(inst.Count(QStringLiteral("select nSpstate from tbl_Base_ShouPai")), 1);
    }
}

// Money that is no cash never pays out change, here as at every other
// checkout: a voucher above the amount is refused, not kept without change.
TEST_P(OldTagSettleTest, VoucherBeyondTheAmountIsRefused)
{
    // The same bill is tried twice: the refusal must leave it open for the second try. A voucher
    // of exactly 57 is the boundary and is accepted, with no cash recorded.
    oldtags::TagCheckoutInput input = Input();
    input.voucher = 100;
    EXPECT_EQ(Check(input).outcome, TagCheckoutOutcome::NonCashOverpaid);
    EXPECT_EQ(Traces(), QStringLiteral("0|0|1|1"));
    input.voucher = 57;
    ASSERT_EQ(Check(input).outcome, TagCheckoutOutcome::Done);
    EXPECT_EQ(Header(), QStringLiteral("1|1|57.00|0.00|57.00|0.00|25.00"));
}

TEST_P(OldTagSettleTest, StoredValueMovesTheMemberOnceThroughBothDatabases)
{
    // The 40 of stored value count in full and cash covers the remaining 17, so the change of 3
    // comes out of the cash. The balance goes from 100 to 60. Points are earned on the whole 57,
    // the part paid by stored value included: 10 + 28.50 = 38.50.
    oldtags::TagCheckoutInput input = Input();
    input.memberNumber = kMember;
    input.storedValue = 40;
    input.cash = 20;
    const oldtags::TagCheckoutResult result = Check(input);
    ASSERT_EQ(result.outcome, TagCheckoutOutcome::Done) << result.message.toStdString();
    // Cash 20 kept 17; points at 0.5 per unit of 57.
    EXPECT_EQ(Header(), QStringLiteral("1|1|57.00|17.00|0.00|40.00|25.00"));
    EXPECT_EQ(Member(), QStringLiteral("60.00|38.50"));
    // A retry of the same checkout never charges the member again.
    EXPECT_EQ(Check(input).outcome, TagCheckoutOutcome::NotOpen);
    EXPECT_EQ(Member(), QStringLiteral("60.00|38.50"));
}

TEST_P(OldTagSettleTest, StoredValueAboveTheBalanceIsRefused)
{
    oldtags::TagCheckoutInput input = Input();
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=50 where strMemberNumber=?"), {kMember},
               m_inst.MemberDb());
    input.memberNumber = kMember;
    // One cent above the balance of 50. The cash brings the payment to exactly 57.00, so the
    // checkout can't be refused as underpaid or overpaid and the balance alone decides.
    input.storedValue = 50.01;
    input.cash = 6.99;
    EXPECT_EQ(Check(input).outcome, TagCheckoutOutcome::InsufficientBalance);
    EXPECT_EQ(Member(), QStringLiteral("50.00|10.00"));
    EXPECT_EQ(Traces(), QStringLiteral("0|0|1|1"));
}

TEST_P(OldTagSettleTest, AnInterruptedMemberCheckoutEndsChargedOnceOrNotAtAll)
{
    // Each round lets a different commit fail, which breaks the checkout at another point between
    // the two databases. Whatever the point, the member must end up charged exactly once after the
    // retry.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("commit " + std::to_string(n));
        // A bill of one tag: 25.00 x 0.9 = 22.50, shown 22.
        const QString bill = QStringLiteral("f%1").arg(n);
        // Every round has its own tag and bill, and the member is set back to 100 and 10, so the
        // expected values are the same each time: 100 - 22 = 78 and 10 + 22 x 0.5 = 21.
        const int tag = m_inst.Tag(QStringLiteral("F%1").arg(n), 1, bill);
        m_inst.Bill(bill, QString());
        m_inst.Stay(bill, tag, m_ticket, k1000);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=10 where strMemberNumber=?"),
                   {kMember}, m_inst.MemberDb());
        oldtags::TagCheckoutInput input = Input(22);
        input.billId = bill;
        input.memberNumber = kMember;
        input.storedValue = 22;

        // Armed right before the checkout and cleared right after it, so neither the rows set up
        // above nor the retry below runs into the fault.
        tablor::testing::FailCommit(n);
        const oldtags::TagCheckoutResult broken = Check(input);
        tablor::testing::ClearFaults();
        // The broken call may still report Done, and then there is nothing more to ask of it here.
        // If it doesn't, it must say Failed, and the bill in the main database must still be open
        // so that the retry can take it up.
        if (broken.outcome != TagCheckoutOutcome::Done) {
            EXPECT_EQ(broken.outcome, TagCheckoutOutcome::Failed);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select bjiezhang from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                                   {bill}),
                      0);
        }
        // The next checkout of the bill completes it (or finds it done).
        const TagCheckoutOutcome again = Check(input).outcome;
        // NotOpen is right when the first call had already gone through; Done when the retry
        // finished the work.
        EXPECT_TRUE(again == TagCheckoutOutcome::Done || again == TagCheckoutOutcome::NotOpen);
        EXPECT_EQ(Member(), QStringLiteral("78.00|21.00"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select bjiezhang from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                               {bill}),
                  1);
        // Rows of the earlier rounds stay in the table, so after round n there are n of them. A
        // takings row written twice by a retry would make the count too high.
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Charge_UserSkjl where fhyk=22")), n);
    }
}

TEST_P(OldTagSettleTest, OnAccountAndFreeWriteNoTakings)
{
    oldtags::TagCheckoutInput input = Input();
    // The mode field is a plain int, hence the cast from the enum. No payment is given, yet the 57
    // due isn't refused as underpaid in this mode.
    input.mode = int(oldtags::TagCheckoutMode::OnAccount);
    input.remark = QStringLiteral("挂公司");
    ASSERT_EQ(Check(input).outcome, TagCheckoutOutcome::Done);
    // State 2 marks the bill as on account, though it counts as checked out and the tag leaves. It
    // takes a serial, but without money there is no takings row; the picker test at the end
    // settles such a bill later.
    EXPECT_EQ(Header(), QStringLiteral("2|1|57.00|0.00|0.00|0.00|25.00"));
    EXPECT_EQ(Traces(), QStringLiteral("1|0|0|0"));
}

TEST_P(OldTagSettleTest, AVoidKeepsOneRowAndRemovesTheBill)
{
    oldtags::TagCheckoutInput input = Input();
    input.mode = int(oldtags::TagCheckoutMode::Void);
    input.remark = QStringLiteral("录错");
    const oldtags::TagCheckoutResult result = Check(input);
    ASSERT_EQ(result.outcome, TagCheckoutOutcome::Done);
    EXPECT_EQ(result.leftTags, QStringList{QStringLiteral("A01")});
    // The row kept holds the reason, the account, the amount and the bath fee. It has to carry
    // these itself, since the bill, its stays and its lines are deleted, as the counts below
    // check.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strBeiZhu, nRecordUserID, fjiesuanjine, fmenpiao from tbl_Guest_tuidan")),
              QStringList{QStringLiteral("录错|1|57.00|25.00")});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Guest_ConsumeList")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nSpstate from tbl_Base_ShouPai")), 0);
}

TEST_P(OldTagSettleTest, ABossTagPaysAndTheOthersLeaveOneByOne)
{
    const int second = m_inst.Tag(QStringLiteral("A02"), 1, kBill);
    m_inst.Stay(kBill, second, m_ticket, k1000);
    m_inst.Run(QStringLiteral("update tbl_Guest_KaiDan_bxlist set nbossbz=1 where ishoupaiid=?"), {m_tag});

    // With two tags the bill comes to 80, as worked out in SetUp. Naming a leaving tag limits the
    // departure to that one: the bill is paid and has its serial, while A02 is still in.
    oldtags::TagCheckoutInput boss = Input(80);
    boss.cash = 80;
    boss.leavingTag = m_tag;
    ASSERT_EQ(Check(boss).outcome, TagCheckoutOutcome::Done);
    EXPECT_EQ(Traces(), QStringLiteral("1|1|1|1"));

    oldtags::TagCheckoutInput other = Input(0);
    // With settle off the call only lets the tag go, on a bill that is already checked out. It
    // adds no serial and no takings and leaves the paid amounts alone; the 50.00 of bath fees is
    // still that of both tags.
    other.settle = false;
    other.leavingTag = second;
    const oldtags::TagCheckoutResult left = Check(other);
    ASSERT_EQ(left.outcome, TagCheckoutOutcome::Done);
    EXPECT_EQ(left.leftTags, QStringList{QStringLiteral("A02")});
    EXPECT_EQ(Traces(), QStringLiteral("1|1|0|0"));
    EXPECT_EQ(Header(), QStringLiteral("1|1|80.00|80.00|0.00|0.00|50.00"));
}

TEST_P(OldTagSettleTest, MemberDiscountsFollowTheBalance)
{
    // Both lines become commodity 7, so that the factor of 0.8 stored for this commodity and grade
    // 1 applies to them. The stay has no commodity and takes the discount of the grade instead.
    m_inst.Run(QStringLiteral("update tbl_Guest_ConsumeList set nCommodityID=7"));
    m_inst.Run(QStringLiteral("insert into tbl_Commodity_dazhe (nCommodityID, nMemberGradeID, fdazhebilv) values (7, 1, 0.8)"));
    CheckoutMember member;
    ASSERT_TRUE(checkout::ReadMember(*m_inst.MemberDb(), kMember, member));
    checkout::ReadMemberGrade(*m_inst.MemberDb(), member);
    // Set after the grade has been read, so the expected 0.5 doesn't depend on the grades the
    // installation comes with.
    member.gradeDiscount = 0.5;
    member.gradeFound = true;

    // The stored balance is still 100: the discount goes by the balance in the member passed in,
    // not by a fresh read of the database.
    member.remain = 0;
    oldtags::ApplyMemberDiscounts(*m_inst.Db(), kBill, member);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_ConsumeList order by strG_CL_ID")),
              QStringList({QStringLiteral("0.80"), QStringLiteral("0.80")}));
    EXPECT_DOUBLE_EQ(m_inst.Amount(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_KaiDan_bxlist")), 0.5);

    // A member who keeps stored value pays full price.
    member.remain = 50;
    // The second call must write 1.00 over the 0.80 and 0.5 of the first, so a discount given
    // earlier doesn't stay on the bill when the member no longer gets one.
    oldtags::ApplyMemberDiscounts(*m_inst.Db(), kBill, member);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_ConsumeList order by strG_CL_ID")),
              QStringList({QStringLiteral("1.00"), QStringLiteral("1.00")}));
    EXPECT_DOUBLE_EQ(m_inst.Amount(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_KaiDan_bxlist")), 1.0);
}

TEST_P(OldTagSettleTest, StoredFactorsOutsideZeroToOneGiveNoDiscount)
{
    m_inst.Run(QStringLiteral("update tbl_Guest_ConsumeList set nCommodityID=7"));
    m_inst.Run(QStringLiteral("insert into tbl_Commodity_dazhe (nCommodityID, nMemberGradeID, fdazhebilv) values (7, 1, 1.5)"));
    CheckoutMember member;
    ASSERT_TRUE(checkout::ReadMember(*m_inst.MemberDb(), kMember, member));
    checkout::ReadMemberGrade(*m_inst.MemberDb(), member);
    member.remain = 0;
    member.gradeFound = true;
    // A negative factor would turn the price negative, 0 would make it free and 2.0 would double
    // it. All of them, like the 1.5 stored for the commodity, end as the factor 1, the full price.
    for (const double grade : {-0.5, 0.0, 2.0}) {
        member.gradeDiscount = grade;
        oldtags::ApplyMemberDiscounts(*m_inst.Db(), kBill, member);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_ConsumeList order by strG_CL_ID")),
                  QStringList({QStringLiteral("1.00"), QStringLiteral("1.00")}));
        EXPECT_DOUBLE_EQ(m_inst.Amount(QStringLiteral("select fhuiyuanzhekou from tbl_Guest_KaiDan_bxlist")), 1.0)
            << grade;
    }
}

TEST_P(OldTagSettleTest, EachBillOfTheBusinessDayTakesTheNextSerial)
{
    // Two more open bills (25.00 x 0.9 = 22.50, shown 22); three checkouts
    // of one business day get 1, 2, 3.
    for (const QString& bill : {QStringLiteral("b2"), QStringLiteral("b3")}) {
        const int tag = m_inst.Tag(bill + QStringLiteral("T"), 1, bill);
        m_inst.Bill(bill, QString());
        m_inst.Stay(bill, tag, m_ticket, k1000);
    }
    std::vector<int> serials;
    for (const QString& bill : {kBill, QStringLiteral("b2"), QStringLiteral("b3")}) {
        oldtags::TagCheckoutInput input = Input(bill == kBill ? 57 : 22);
        input.billId = bill;
        // Free needs no payment but takes a serial like a paid checkout, so the three bills can be
        // numbered without filling in money.
        input.mode = int(oldtags::TagCheckoutMode::Free);
        const oldtags::TagCheckoutResult result = Check(input);
        ASSERT_EQ(result.outcome, TagCheckoutOutcome::Done) << bill.toStdString();
        serials.push_back(result.serial);
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(serials, (std::vector<int>{1, 2, 3}));
}

// The cases of the table every checkout shares that this checkout can be
// given (nothing paid before, no allowance): the settle amount is the
// case's total, cash below 0 is none handed over.
TEST_P(OldTagSettleTest, SettlesOrRefusesTheSharedTable)
{
    // The refused ones first: the first accepted case checks the bill out.
    std::vector<settlementcases::SettlementCase> cases;
    // Accepted cases go to the end and refused ones to the front, which also reverses the order of
    // the refused ones. Bills with earlier payments, allowances or room rules have no counterpart
    // in this input.
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases)
        if (!c.RoomsOnly() && c.PaidBefore() == 0 && c.allowance == 0)
            cases.insert(c.accepted ? cases.end() : cases.begin(), c);
    // Guards against a filter that lets nearly nothing through, with which the loop would pass
    // without testing much.
    ASSERT_GE(cases.size(), 3u);
    for (const settlementcases::SettlementCase& c : cases) {
        SCOPED_TRACE(c.name);
        oldtags::TagCheckoutInput input = Input();
        // Only the amount to settle changes. The shown total stays at 57 and fits the lines, so
        // the check for changed lines doesn't get in the way.
        input.settleAmount = c.total;
        input.cash = std::max(0.0, c.cash);
        input.creditCard = c.card;
        input.storedValue = c.stored;
        input.memberNumber = c.stored > 0 ? kMember : QString();
        const oldtags::TagCheckoutResult result = Check(input);
        EXPECT_EQ(result.outcome, c.accepted ? TagCheckoutOutcome::Done : TagCheckoutOutcome::NonCashOverpaid);
        EXPECT_EQ(Traces(), c.accepted ? QStringLiteral("1|1|0|0") : QStringLiteral("0|0|1|1"));
        // Holds for the accepted case too, so the first accepted case of the table must be one
        // without stored value; one that charges the member would fail here.
        EXPECT_EQ(Member(), QStringLiteral("100.00|10.00"));
        if (c.accepted)
            return; // the bill is checked out now
    }
}

// A shown total that is no number is refused: it would switch the check
// of the lines changed since it was shown off.
TEST_P(OldTagSettleTest, AShownTotalThatIsNoNumberIsRefused)
{
    // Any comparison with a NaN is false, so a test for a difference above some limit would let it
    // pass. Amount and cash are both a valid 57, which leaves the shown total as the one reason to
    // refuse.
    for (const double shown : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        oldtags::TagCheckoutInput input = Input();
        input.shownTotal = shown;
        input.cash = 57;
        EXPECT_EQ(Check(input).outcome, TagCheckoutOutcome::InvalidSettleAmount);
        EXPECT_EQ(Traces(), QStringLiteral("0|0|1|1"));
    }
}

// The engine's name becomes part of the test name. gtest requires these to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, OldTagSettleTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

TEST(OldTagCheckoutDialogTest, TypingATagShowsTheBillAndCheckoutPrintsTheShoeTicket)
{
    OldTagsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.UseReceiptFile();
    // The dialog is handed no time as the posting tests are, so the server's clock is fixed; the
    // 57.00 expected on the label depends on it.
    tablor::FixServerClock(k2359);
    const int ticket = inst.Ticket(QStringLiteral("普通浴资"), 25);
    const int tag = inst.Tag(QStringLiteral("A01"), 1, kBill);
    inst.Bill(kBill, QStringLiteral("王先生"));
    inst.Stay(kBill, tag, ticket, k1000);
    inst.Line(QStringLiteral("l1"), kBill, tag, QStringLiteral("V1"), 10, 2, k1000, 15);
    inst.Line(QStringLiteral("l2"), kBill, tag, QString(), 8.89, 1, k1000);
    inst.Run(QStringLiteral("insert into tbl_Global_Discount (nIsGlobalOpen, fGD_Rate, njifen, fjifenRate) "
                            "values (1, 0.9, 0, 0)"));
    platform::MessageBoxScript boxes;

    CDlgGukejiezhang dlg;
    // Called directly, without showing the dialog. Its reads finish later, so they must be awaited
    // before the controls are looked at, and again after a tag is typed. The controls are found by
    // their numeric ids as object names.
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    auto* checkoutButton = dlg.findChild<QPushButton*>(QStringLiteral("1053"));
    EXPECT_FALSE(checkoutButton->isEnabled());
    dlg.findChild<QLineEdit*>(QStringLiteral("1033"))->setText(QStringLiteral("A01"));
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(dlg.m_strBillId, kBill);
    EXPECT_TRUE(checkoutButton->isEnabled());
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1188"))->text(), QStringLiteral("57.00"));
    // The guest's name, then the label and login name of the account that opened the bill. The
    // replace covers an installation without a name for account 1, where the remark ends after the
    // label.
    EXPECT_EQ(dlg.m_strRemark, QStringLiteral("王先生开单人：") + inst.Text(QStringLiteral("select strLoginName from tbl_System_User where nUserID=1")).replace(QStringLiteral("<none>"), QString()));

    // A voucher above the amount is refused as at every checkout: no change
    // comes out of money that is no cash, and nothing is written.
    dlg.findChild<QLineEdit*>(QStringLiteral("1141"))->setText(QStringLiteral("100"));
    dlg.OnCheckout();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("折让、代金券、储值卡和信用卡支付超过应付金额，不能找零")});
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(inst.Count(QStringLiteral("select bjiezhang from tbl_Guest_KaiDan_Record")), 0);
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_Charge_UserSkjl")), 0);
    // Emptied so that the check after the second checkout sees new boxes only. The voucher goes
    // back to 0 as well, or the same refusal would come again.
    boxes.Clear();
    dlg.findChild<QLineEdit*>(QStringLiteral("1141"))->setText(QStringLiteral("0"));

    // 60 in cash against 57 gives 3.00 change on the label; the bill records the 57 kept.
    dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->setText(QStringLiteral("60"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1124"))->text(), QStringLiteral("3.00"));
    dlg.OnCheckout();
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(inst.Amount(QStringLiteral("select fXJ from tbl_Guest_KaiDan_Record")), 57);
    const QString printed = inst.Printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("取鞋单"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("牌号:A01"))) << printed.toStdString();
}

TEST(OldTagCheckoutDialogTest, AnUnknownTagLeavesTheDialogCleared)
{
    OldTagsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    // The tag exists but is on no bill, so the lookup finds nothing to settle, and the cash field
    // and the checkout button must stay disabled.
    inst.Tag(QStringLiteral("A01"));
    CDlgGukejiezhang dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    dlg.findChild<QLineEdit*>(QStringLiteral("1033"))->setText(QStringLiteral("A01"));
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_TRUE(dlg.m_strBillId.isEmpty());
    EXPECT_FALSE(dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->isEnabled());
    EXPECT_FALSE(dlg.findChild<QPushButton*>(QStringLiteral("1053"))->isEnabled());
}

TEST(OldTagCheckoutDialogTest, TheOnAccountPickerSettlesTheChosenBill)
{
    OldTagsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.UseReceiptFile();
    tablor::FixServerClock(k2359);
    const int ticket = inst.Ticket(QStringLiteral("普通浴资"), 25);
    const int tag = inst.Tag(QStringLiteral("A01"), 1, kBill);
    inst.Bill(kBill, QStringLiteral("公司"));
    inst.Stay(kBill, tag, ticket, k1000);
    inst.Line(QStringLiteral("l1"), kBill, tag, QString(), 10, 1, k1000);
    oldtags::TagCheckoutInput input;
    input.billId = kBill;
    input.mode = int(oldtags::TagCheckoutMode::OnAccount);
    // 25.00 bath fee and 10.00 for the line. No global discount is set up in this test, so the sum
    // stays at 35.
    input.settleAmount = input.shownTotal = 35;
    input.account = 1;
    input.now = k2359;
    ASSERT_EQ(oldtags::CheckOutTagBill(*inst.Db(), inst.MemberDb(), input).outcome, TagCheckoutOutcome::Done);

    CDlgChaxunXiaoFeijilu lines;
    lines.m_strBillId = kBill;
    lines.OnInitDialog();
    testsupport::AwaitOpeningReads(&lines);
    auto* lineList = lines.findChild<QTreeWidget*>(QStringLiteral("1057"));
    // The list holds the line of the bill and not the bath fee, hence one row of 10.00 on a bill
    // of 35.
    ASSERT_EQ(lineList->topLevelItemCount(), 1);
    EXPECT_EQ(lineList->topLevelItem(0)->text(5), QStringLiteral("10.00"));

    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    // Takes the place of the checkout dialog the picker opens. The script must do the opening
    // itself, await the reads and return what the picker would get from the real dialog.
    modal.On<CDlgGukejiezhang>([](CDlgGukejiezhang& dlg) {
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        EXPECT_EQ(dlg.m_fTotal, 35);
        dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->setText(QStringLiteral("35"));
        dlg.OnCheckout();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    CDlgYgzdjz picker;
    picker.OnInitDialog();
    testsupport::AwaitOpeningReads(&picker);
    // Pressed with nothing selected: one box asks for a bill. The count of 1 further down also
    // proves that this press opened no checkout dialog.
    picker.OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择帐单")});
    auto* list = picker.findChild<QTreeWidget*>(QStringLiteral("1044"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    picker.OnSettle();
    testsupport::AwaitOpeningReads(&picker);
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgGukejiezhang")), 1);
    // The bill moves from on account to paid, from state 2 to 1, with the cash now recorded. The
    // picker reads its list again afterwards, which is why the reads are awaited before it is
    // expected to be empty.
    EXPECT_EQ(inst.Rows(QStringLiteral("select nJieZhangState, fXJ from tbl_Guest_KaiDan_Record")),
              QStringList{QStringLiteral("1|35.00")});
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

} // namespace
