// A member's stored value in the room checkout, on both engines: every
// check before the first write, the settlement through the two-database
// posting (broken at each commit: settled once or left open), and the IC
// member card.

#include "../devices/SimDeviceEnvironment.h"
#include "RoomCheckoutFixture.h"
#include "../common/SettlementCases.h"

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <Tablor/RowLock.h>
#include <Tablor/AdoError.h>

#include <rooms/DlgKfMulbjz.h>
#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomCheckoutSettlement.h>
#include <rooms/RoomCheckoutTotals.h>

#include <common/BillLock.h>
#include <common/PaymentCheck.h>
#include <devices/Ic4442Card.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

namespace {

using namespace roomstest;

// Settles one bill of room 103 under varied payments and faults and then checks both databases.
// Bill() writes the bill and loads it the way the dialog would, a test fills in the payments, and
// Settle() hands the input to roomcheckout::SettleBill with the main and the member database.
// State() and Member() give as short texts whether the bill closed and what the member has left.
// The dialog tests at the end open such a bill on screen, partly with a simulated IC card.
// Expected figures rest on the consumption and on the member's starting balance, so changing
// either changes them.
const QString kMember = QStringLiteral("80001");

class RoomCheckoutMember : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // 100.00 of stored value and 50 points are the starting point for the expected texts of
        // the tests below that do not set their own.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=50 where strMemberNumber=?"),
                   {kMember}, m_inst.MemberDb());
    }

    // Room 103 (not charged by room) with 380 of consumption on a bill of
    // `memberNo`; what the dialog would settle it with, nothing paid yet.
    QString Bill(RoomCheckoutInput& input, const QString& memberNo = kMember, Header header = {},
                 double consumption = 380)
    {
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        // The room itself adds no charge, so the total is the consumption line alone: 380 times 1
        // gives 380.
        stay.noCharge = 1;
        // The header comes by value and its member number is replaced by the memberNo argument, so
        // a caller sets the member there and not in the header.
        header.memberNo = memberNo;
        const QString bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), consumption, 1, At(5, 2, 19, 0));

        RoomCheckoutLoadSettings settings;
        settings.venueKind = 1;
        settings.operatorName = QStringLiteral("admin");
        // LoadBill fills the object it is given, so the previous bill is thrown away first; some
        // tests call Bill() in a loop.
        m_loaded = RoomCheckoutBill();
        roomcheckout::LoadBill(*m_inst.Db(), bill, kNow, settings, m_loaded);
        // Borrowed pointers: the items belong to m_loaded, which must not be reassigned while the
        // totals are computed.
        std::vector<const CBillItem*> lines;
        for (const RoomCheckoutLine& line : m_loaded.lines)
            lines.push_back(line.item.get());
        input = RoomCheckoutInput();
        input.billNo = bill;
        input.memberNo = m_loaded.memberNo;
        input.total = RoomCheckoutTotals::Compute(lines, 0).total;
        // Snapshots of the payments and lines at loading; they go stale when the bill is changed
        // afterwards.
        input.paidBefore = m_loaded.paidTotal;
        input.lineStamp = m_loaded.lineStamp;
        input.venueKind = 1;
        input.venueName = QStringLiteral("样板酒店");
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = kNow;
        return bill;
    }

    // "fRemainMoney|fIntegral".
    QString Member()
    {
        // Looks at kMember's row whatever member the bill carries. A second row would show as a
        // second part after a semicolon.
        return m_inst.Rows(QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                           {kMember}, m_inst.MemberDb())
            .join(u';');
    }
    // "bill state|payments|movements|consumptions".
    QString State(const QString& bill)
    {
        // The member's part holds a bar of its own, so the text has six fields:
        // 1|1|20.00|430.00|1|1 is a closed bill, one payment, 20.00 left, 430.00 points, one
        // movement and one consumption. The counts run over whole tables and therefore suit a test
        // with a single bill.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")))
            .arg(Member())
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb()))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb()));
    }

    RoomCheckoutResult Settle(const RoomCheckoutInput& input)
    {
        return roomcheckout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
    }

    RoomsInstallation m_inst;
    RoomCheckoutBill m_loaded;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomCheckoutMember, StoredValueGoesDownAndPointsGrowByTheTotal)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input);
    ASSERT_EQ(input.total, 380);
    input.memberPay = 80;
    input.cash = 300;

    const RoomCheckoutResult result = Settle(input);
    ASSERT_EQ(result.outcome, RoomCheckoutOutcome::Settled) << result.message.toStdString();
    // 100 less 80 leaves 20.00. The points grow by the whole total and not by the cash part: 50
    // and 380 make 430.00.
    EXPECT_EQ(Member(), QStringLiteral("20.00|430.00"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strcz, fChangeMoney, fRemainMoney, strdlzh, strdm from "
                                         "tbl_Member_Consume_Record"),
                          {}, m_inst.MemberDb()),
              QStringList({QStringLiteral("消费|80.00|20.00|admin|样板酒店")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strMemberNumber, strdm, fxfje from tbl_member_xfb"), {},
                          m_inst.MemberDb()),
              QStringList({QStringLiteral("80001|样板酒店|380.00")}));
    // The header adds up the payments by medium: 300.00 cash and 80.00 stored value make ffkje
    // 380.00. The row in tbl_jz_skjl repeats the same split with the member's number.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, ffkje, fxj, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QStringLiteral("1|380.00|300.00|80.00")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fhyk, fkh from tbl_jz_skjl")),
              QStringList({QStringLiteral("380.00|300.00|80.00|80001")}));
}

// The main database (on PostgreSQL the bill's row) held by another
// workstation past the busy wait: the checkout is refused within the one
// bound of the whole posting, the bill still open and the member's stored
// value back, no journal row waiting.
TEST_P(RoomCheckoutMember, AHeldMainDatabaseRefusesTheCheckoutInTimeWithTheMemberWhole)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input);
    input.memberPay = 80;
    input.cash = 300;
    RoomCheckoutResult result;
    if (GetParam() == Engine::SQLite) {
        // SQLite's lock holds the whole database, so the settlement runs while the file is held;
        // the helper's result says whether it came back in time.
        EXPECT_TRUE(testsupport::ReturnsWhileHeld(m_inst.MainConnectionString(), [&] { result = Settle(input); }));
    } else {
        // The total wait is cut to 2000 ms for as long as this object lives, so the refusal comes
        // quickly.
        const testsupport::BusyWaitForTest busyWait(400, 2000);
        CADODatabase other;
        ASSERT_EQ(other.Open(m_inst.MainConnectionString()), 1);
        other.BeginTrans();
        // The recordset is not needed, so it is deleted at once; the row lock stays until the
        // transaction ends, which is the rollback after the settlement.
        delete tablor::QueryForUpdate(other, QStringLiteral("select strkdh from tbl_jz_kdjl where strkdh=?"), {bill});
        result = Settle(input);
        other.RollbackTrans();
    }
    EXPECT_EQ(result.outcome, RoomCheckoutOutcome::Failed);
    EXPECT_TRUE(result.message.contains(tablor::DatabaseBusyText())) << result.message.toStdString();
    // False because the member's side was undone with the refusal, so nothing is left to complete
    // later; the count of nState 0 rows below agrees.
    EXPECT_FALSE(result.memberSidePending);
    EXPECT_EQ(State(bill), QStringLiteral("0|0|100.00|50.00|0|0"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                           m_inst.MemberDb()),
              0);
}

// A read of the bill before the checkout that fails (its session lost) is
// told as the failure it is, never as a bill settled elsewhere or changed,
// and writes nothing; the next try settles.
TEST_P(RoomCheckoutMember, AFailedReadOfTheBillIsToldAsAFailureNeverAsSettledOrChanged)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input);
    input.memberPay = 80;
    input.cash = 300;
    const QString before = State(bill);
    // The two reads of the settlement that are made to fail, one pass each: the bill's state and
    // the lines' figures.
    for (const char* read : {"select nzdzt from tbl_jz_kdjl where strkdh=?",
                             "select nxfjlsy, fsm, fjg, fxfzkl, nzs, nbjrzdxf from tbl_jz_bkxfb where strkdh=?"}) {
        SCOPED_TRACE(read);
        const testsupport::FailFirstStatement lost{QString::fromLatin1(read)};
        const RoomCheckoutResult result = Settle(input);
        // Proves that the statement was met. If the settlement's query text changed, the fault
        // would not strike and the pass would test nothing.
        EXPECT_TRUE(lost.Failed());
        EXPECT_EQ(result.outcome, RoomCheckoutOutcome::Failed);
        EXPECT_EQ(result.message, lobbix::BillReadFailedText(tablor::ConnectionLostText()));
        EXPECT_FALSE(result.memberSidePending);
        EXPECT_EQ(State(bill), before);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    // The faults ended with their scope, and the same input now settles, which shows that the
    // failed tries left nothing behind.
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::Settled);
}

TEST_P(RoomCheckoutMember, NotEnoughStoredValueLeavesTheBillOpen)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input);
    // 120 and 260 make the full 380, so the bill balances and the refusal comes from the 100.00 of
    // stored value alone.
    input.memberPay = 120;
    input.cash = 260;
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::InsufficientBalance);
    EXPECT_EQ(State(bill), QStringLiteral("0|0|100.00|50.00|0|0"));
}

TEST_P(RoomCheckoutMember, StoredValueOfAMemberWhoIsNotThereIsRefused)
{
    RoomCheckoutInput input;
    // The bill carries 99999, a number the member database lacks; kMember is the bystander whose
    // 100.00 and 50.00 must not move.
    const QString bill = Bill(input, QStringLiteral("99999"));
    input.memberPay = 80;
    input.cash = 300;
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::MemberMissing);
    EXPECT_EQ(State(bill), QStringLiteral("0|0|100.00|50.00|0|0"));

    // Nothing taken from stored value: the bill settles without the member.
    input.memberPay = 0;
    // The 80 moves over to cash, which keeps the sum at 380; the bill then closes with one
    // payment, no movement, no consumption record and no points for kMember.
    input.cash = 380;
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::Settled);
    EXPECT_EQ(State(bill), QStringLiteral("1|1|100.00|50.00|0|0"));
}

TEST_P(RoomCheckoutMember, ABillWithoutAMemberTouchesNoMemberRow)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input, QString());
    input.cash = 380;
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::Settled);
    EXPECT_EQ(State(bill), QStringLiteral("1|1|100.00|50.00|0|0"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting"), {}, m_inst.MemberDb()), 0);
}

TEST_P(RoomCheckoutMember, ASecondSettlementOfTheBillChargesNothing)
{
    RoomCheckoutInput input;
    const QString bill = Bill(input);
    input.memberPay = 80;
    input.cash = 300;
    ASSERT_EQ(Settle(input).outcome, RoomCheckoutOutcome::Settled);
    // The input is unchanged, so it is the bill's own state that turns the second call away. The
    // figures after it are those of one settlement.
    EXPECT_EQ(Settle(input).outcome, RoomCheckoutOutcome::NotOpen);
    EXPECT_EQ(State(bill), QStringLiteral("1|1|20.00|430.00|1|1"));
}

TEST_P(RoomCheckoutMember, BrokenAtEachCommitItIsSettledOnceOrOpen)
{
    // The member's commit and the bill's commit leave the bill open; the
    // journal's mark after them does not undo anything.
    const bool leftOpen[] = {true, true, false};
    // n picks the commit that fails: 1 the member's, 2 the bill's, 3 the journal's mark.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("commit " + std::to_string(n));
        RoomCheckoutInput input;
        // The previous pass left 20.00 and 430.00, so the member is put back to the start.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=50"), {},
                   m_inst.MemberDb());
        const QString bill = Bill(input);
        input.memberPay = 80;
        input.cash = 300;
        const int movements = m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {},
                                           m_inst.MemberDb());
        tablor::testing::FailCommit(n);
        const RoomCheckoutResult broken = Settle(input);
        tablor::testing::ClearFaults();
        // For n = 3 the result is already Settled, because the bill was committed before the
        // failing mark.
        EXPECT_EQ(broken.outcome != RoomCheckoutOutcome::Settled, leftOpen[n - 1])
            << int(broken.outcome) << " " << broken.message.toStdString();
        if (broken.outcome != RoomCheckoutOutcome::Settled) {
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
            EXPECT_EQ(Member(), QStringLiteral("100.00|50.00"));
        }
        // Settling again completes it with one charge.
        const RoomCheckoutResult retry = Settle(input);
        // After a break at commit 1 or 2 the retry settles; after 3 the bill is closed and the
        // answer is NotOpen. Both are right, and the member's figures and the single added
        // movement below must be the same in the three passes.
        EXPECT_TRUE(retry.outcome == RoomCheckoutOutcome::Settled || retry.outcome == RoomCheckoutOutcome::NotOpen)
            << int(retry.outcome);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
        EXPECT_EQ(Member(), QStringLiteral("20.00|430.00"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb()),
                  movements + 1);
    }
}

// What the guest pays with, against the bill of 380 and what was paid
// before: money that is no cash never comes back as cash, and no more cash
// goes back than was paid before. A refusal writes nothing to either database.
struct RoomPaymentCase {
    const char* name;
    int guestKind;     // 0 walk-in (must balance), 4 signed (may stay open)
    double paidCash;   // paid before, in cash
    // Negative cash is money handed back to the guest. The amounts are those of this checkout and
    // add to paidCash.
    double cash, card, preAuth, memberPay, allowance;
    RoomCheckoutOutcome outcome;
};

// The first four rows add up to 380 (400 less 20) but pay cash out of money that was not cash.
// storedValueOverADeposit is allowed, since 500 less 130 plus 10 is 380 and the 130 stays within
// the 500 paid in cash. cashBackAboveTheDeposit asks for 150 where 100 was paid.
// everyMediumTogether sums 100, 30, 100, 50, 80 and 20 to 380.
const RoomPaymentCase kRoomPayments[] = {
    {"storedValueBackAsCash", 0, 0, -20, 0, 0, 400, 0, RoomCheckoutOutcome::NonCashOverpaid},
    {"posBackAsCash", 0, 0, -20, 400, 0, 0, 0, RoomCheckoutOutcome::NonCashOverpaid},
    {"preAuthBackAsCash", 0, 0, -20, 0, 400, 0, 0, RoomCheckoutOutcome::NonCashOverpaid},
    {"allowanceBackAsCash", 0, 0, -20, 0, 0, 0, 400, RoomCheckoutOutcome::NonCashOverpaid},
    // Stored value pays part of the bill; the rest of the cash deposit goes back.
    {"storedValueOverADeposit", 0, 500, -130, 0, 0, 10, 0, RoomCheckoutOutcome::Settled},
    {"cashBackWithNothingPaid", 4, 0, -20, 0, 0, 0, 0, RoomCheckoutOutcome::RefundAbovePaid},
    {"cashBackAboveTheDeposit", 4, 100, -150, 0, 0, 0, 0, RoomCheckoutOutcome::RefundAbovePaid},
    {"underpaidWalkIn", 0, 0, 100, 0, 0, 0, 0, RoomCheckoutOutcome::Unbalanced},
    {"depositHandedBack", 0, 500, -120, 0, 0, 0, 0, RoomCheckoutOutcome::Settled},
    {"storedValueExactly", 0, 0, 0, 0, 0, 380, 0, RoomCheckoutOutcome::Settled},
    {"everyMediumTogether", 0, 100, 30, 100, 50, 80, 20, RoomCheckoutOutcome::Settled},
    {"signedLeftOpen", 4, 0, 100, 0, 0, 0, 0, RoomCheckoutOutcome::Settled},
};

TEST_P(RoomCheckoutMember, OverAndUnderPaymentsFollowTheSharedRule)
{
    for (const RoomPaymentCase& c : kRoomPayments) {
        SCOPED_TRACE(c.name);
        // 1000 covers the largest stored value in the table, 400, so that no row fails for want of
        // balance.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000, fIntegral=50"), {},
                   m_inst.MemberDb());
        Header header = Paid(c.paidCash);
        header.guestKind = c.guestKind;
        RoomCheckoutInput input;
        const QString bill = Bill(input, kMember, header);
        ASSERT_EQ(input.paidBefore, c.paidCash);
        // Bill() does not carry the guest kind from the header into the input, so it is set here
        // as well; it decides whether an open remainder is accepted.
        input.guestKind = c.guestKind;
        input.cash = c.cash;
        input.card = c.card;
        input.preAuth = c.preAuth;
        input.memberPay = c.memberPay;
        input.allowance = c.allowance;
        const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        const int movements =
            m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb());
        const RoomCheckoutResult result = Settle(input);
        EXPECT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        // A signed bill with 100 paid of 380 counts as settled too, so its nzdzt goes to 1 like
        // the others.
        const bool settled = c.outcome == RoomCheckoutOutcome::Settled;
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), settled ? 1 : 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments + (settled ? 1 : 0));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb()),
                  movements + (settled && c.memberPay > 0 ? 1 : 0));
        if (!settled) {
            EXPECT_EQ(Member(), QStringLiteral("1000.00|50.00"));
        }
    }
}

// The table every checkout shares, through the room checkout's posting:
// what it writes to the bill, the takings and the member, or nothing. A
// room advance earns no points, so none go back with it; the checkout
// earns its total.
TEST_P(RoomCheckoutMember, SettlesOrRefusesTheSharedTable)
{
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        SCOPED_TRACE(c.name);
        // 1000 left after the deposit from stored value, if any.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000, fIntegral=0"), {},
                   m_inst.MemberDb());
        Header header = Paid(c.depositCash, 0, c.hold);
        header.paidMember = c.depositStored;
        RoomCheckoutInput input;
        const QString bill = Bill(input, kMember, header, c.total);
        ASSERT_EQ(input.total, c.total);
        ASSERT_EQ(input.paidBefore, c.PaidBefore());
        // Bill() leaves this at its default, so the amount held before is handed on by hand.
        input.paidPreAuth = c.hold;
        input.cash = c.cash;
        input.card = c.card;
        input.preAuth = c.preAuth;
        input.memberPay = c.stored;
        input.allowance = c.allowance;
        // Renames the row after the bill was loaded, so the settlement finds no member 80001 while
        // the row itself is kept.
        if (c.memberGone)
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='gone80001' where "
                                      "strMemberNumber='80001'"),
                       {}, m_inst.MemberDb());
        const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        const int movements =
            m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb());
        // Marks the newest movement before the settlement, so the query below picks out the rows
        // this case added. An empty table gives 0.
        const int lastMovement = m_inst.Count(
            QStringLiteral("select coalesce(max(nMCR_RecordID),0) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb());

        const RoomCheckoutResult result = Settle(input);
        // Put back before the checks, because Member() looks for 80001 and the next pass needs the
        // row as well.
        if (c.memberGone)
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='80001' where "
                                      "strMemberNumber='gone80001'"),
                       {}, m_inst.MemberDb());
        // A refusal in the shared table has one reason here, NonCashOverpaid, and both databases
        // must be as before.
        if (!c.accepted) {
            EXPECT_EQ(result.outcome, RoomCheckoutOutcome::NonCashOverpaid);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);
            EXPECT_EQ(Member(), QStringLiteral("1000.00|0.00"));
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {},
                                   m_inst.MemberDb()),
                      movements);
            continue;
        }
        ASSERT_EQ(result.outcome, RoomCheckoutOutcome::Settled) << result.message.toStdString();
        EXPECT_EQ(result.storedValueBack, c.storedBack);
        const auto shown = [](double amount) { return money::Format(amount); };
        // The takings: the drawer's cash and the stored value, as they moved.
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk, fkh from tbl_jz_skjl where nskjlsy=(select "
                                             "max(nskjlsy) from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("%1|%2|%3").arg(shown(c.DrawerCash()), shown(c.StoredTaken()), kMember)});
        // The bill: all it was paid, by medium.
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fxj, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
                  QStringList{QStringLiteral("1|%1|%2").arg(shown(c.depositCash + c.DrawerCash()),
                                                            shown(c.depositStored + c.StoredTaken()))});
        // The member: stored value taken now less what came back, points on
        // the total; a member who is gone is not touched.
        EXPECT_EQ(Member(), c.memberGone ? QStringLiteral("1000.00|0.00")
                                         : QStringLiteral("%1|%2").arg(shown(1000 - c.StoredTaken()), shown(c.total)));
        // Builds the expected movements in the order they are written: first the stored value
        // taken, with 1000 less that amount as balance, then the amount going back, with the
        // balance after both.
        QStringList journal;
        if (c.stored > 0)
            journal << QStringLiteral("消费|%1|%2").arg(shown(c.stored), shown(1000 - c.stored));
        if (c.storedBack > 0)
            journal << QStringLiteral("退款|%1|%2").arg(shown(c.storedBack), shown(1000 - c.StoredTaken()));
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select strcz, fChangeMoney, fRemainMoney from tbl_Member_Consume_Record "
                                             "where nMCR_RecordID>? order by nMCR_RecordID"),
                              {lastMovement}, m_inst.MemberDb()),
                  journal);
        // One line of the operation log for stored value handed back in cash.
        const double goneBack = std::max(0.0, money::RoundCents(c.depositStored - c.total));
        // goneBack is the part of the stored deposit the bill did not use: 500 against a total of
        // 380 would give 120, and 400 against 500 gives 0. The log line is expected when the
        // member is gone, and not otherwise.
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberGoneLogLine(bill, kMember, goneBack)}),
                  c.memberGone ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomCheckoutMember, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- The dialog with a member and an IC card --------------------------------------

class RoomCheckoutMemberCard : public ::testing::Test {
protected:
    // Runs on SQLite alone and prepares the bill before a dialog exists, so Open() finds it
    // through room 103.
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=50 where strMemberNumber=?"),
                   {kMember}, m_inst.MemberDb());
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        stay.noCharge = 1;
        Header header;
        header.memberNo = kMember;
        m_bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(m_bill, QStringLiteral("103"), QStringLiteral("餐费"), 380, 1, At(5, 2, 19, 0));
    }

    // An IC member card on the reader.
    void PutCard(const QString& number, int code, float balance)
    {
        // The simulated card starts with a uniform memory; WriteCard then stores the member data
        // in the product's own layout, so the dialog reads what the product itself writes.
        m_sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")},
                       {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = number;
        card.m_nCardCode = code;
        card.m_fBalance = balance;
        // A value that differs from the member's 50 points, so a later check can tell whether the
        // card's points were rewritten.
        card.m_fPoints = 7;
        // An assertion in a helper ends the helper and not the test, although the failure is
        // recorded.
        ASSERT_EQ(card.WriteCard(), 1);
        card.Close();
    }

    std::unique_ptr<CDlgKfMulbjz> Open()
    {
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = QStringLiteral("103");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        return dlg;
    }

    void Pay(CDlgKfMulbjz& dlg)
    {
        // 80 of stored value and 300 in cash cover the 380 exactly, so no test using Pay() is
        // refused for an unbalanced bill.
        Edit(dlg, 1269)->setText(QStringLiteral("80"));
        Edit(dlg, 1263)->setText(QStringLiteral("300"));
        dlg.UpdateBalance();
    }

    SimDeviceEnvironment m_sim;
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    QString m_bill;
};

TEST_F(RoomCheckoutMemberCard, TheBillsMemberIsShownAndMayPay)
{
    auto dlg = Open();
    EXPECT_EQ(Edit(*dlg, 1336)->text(), kMember);
    EXPECT_EQ(Edit(*dlg, 1067)->text(), QStringLiteral("张三"));
    EXPECT_EQ(Edit(*dlg, 1068)->text(), QStringLiteral("100.00"));
    EXPECT_EQ(Edit(*dlg, 1069)->text(), QStringLiteral("50.00"));
    EXPECT_TRUE(Edit(*dlg, 1269)->isEnabled());

    Edit(*dlg, 1269)->setText(QStringLiteral("120"));
    Edit(*dlg, 1263)->setText(QStringLiteral("260"));
    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("储值金额不足")}));
    EXPECT_EQ(dlg->result(), 0) << "the bill stays open and so does the dialog";
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {m_bill}), 0);
}

TEST_F(RoomCheckoutMemberCard, AnIcCardOfAnotherMemberOrSystemIsRefusedBeforeAnything)
{
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 3;
    // The first card has the right code 3 but another number, the second the right number but code
    // 4; one mismatch is enough for the refusal.
    for (const auto& [number, code] : {std::pair{QStringLiteral("80002"), 3}, std::pair{kMember, 4}}) {
        PutCard(number, code, 100);
        m_boxes.Clear();
        auto dlg = Open();
        Pay(*dlg);
        dlg->OnCheckout();
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("非法卡")}));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {m_bill}), 0);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                              {kMember}, m_inst.MemberDb()),
                  QStringList({QStringLiteral("100.00")}));
    }
}

TEST_F(RoomCheckoutMemberCard, TheMembersIcCardIsRewrittenWithTheBalanceLeft)
{
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 3;
    PutCard(kMember, 3, 100);
    auto dlg = Open();
    Pay(*dlg);
    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    dlg.reset();

    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    // The card follows the database balance, 100 less 80, but not its points, which go from 50 to
    // 430.00.
    EXPECT_EQ(card.m_fBalance, 20.0f);
    EXPECT_EQ(card.m_fPoints, 7.0f) << "the points on the card stay as they were";
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                          {kMember}, m_inst.MemberDb()),
              QStringList({QStringLiteral("20.00|430.00")}));
}

// 500.00 of the member's stored value paid in on the bill of 380.00: with
// no cash typed the bill balances, and the 120.00 going back to stored value
// is written to the IC card with the balance.
TEST_F(RoomCheckoutMemberCard, TheStoredValueGoingBackIsWrittenToTheIcCard)
{
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 3;
    // Both columns change, the paid sum and its stored-value part; were fhyk left out, the 500
    // would not count as stored value.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=500, fhyk=500 where strkdh=?"), {m_bill});
    PutCard(kMember, 3, 100);
    auto dlg = Open();
    // 500.00 paid less the total of 380.00 gives the 120.00 shown, and the balance field stands at
    // 0.00 with nothing typed.
    EXPECT_EQ(Edit(*dlg, 1271)->text(), QStringLiteral("120.00"));
    EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{lobbix::StoredValueRefundText(120, kMember)});
    EXPECT_EQ(dlg->result(), IDOK);
    dlg.reset();

    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    EXPECT_EQ(card.m_fBalance, 220.0f);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                          {kMember}, m_inst.MemberDb()),
              QStringList({QStringLiteral("220.00")}));
}

// A bill refused on its own side (a payment taken on it since it was
// loaded) never reaches the IC card: the card is written only as the last
// step before the commit that decides, so nothing is written or put back.
TEST_F(RoomCheckoutMemberCard, ARefusedBillNeverTouchesTheIcCard)
{
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 3;
    PutCard(kMember, 3, 100);
    // The dialog is loaded before the other payment arrives, so its paid sum is 10 short of the
    // header's when the checkout runs.
    auto dlg = Open();
    Pay(*dlg);
    // Another workstation takes a payment on the bill meanwhile.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=coalesce(ffkje,0)+10 where strkdh=?"), {m_bill});
    // Cleared after the opening, so the search for IC_Write below sees just the calls of the
    // checkout.
    m_sim.ClearCalls();
    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("有新的消费进入系统，请重新计算")}));
    EXPECT_TRUE(m_sim.Calls(QStringLiteral("dculc")).filter(QStringLiteral("IC_Write(")).isEmpty())
        << m_sim.Calls(QStringLiteral("dculc")).join(QLatin1Char('\n')).toStdString();
    dlg.reset();

    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    EXPECT_EQ(card.m_fBalance, 100.0f);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {m_bill}), 0);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                          {kMember}, m_inst.MemberDb()),
              QStringList({QStringLiteral("100.00")}));
}

} // namespace
