// Stored value paid in on a number-mode bill and going back to its member,
// on both engines: the points it earned go back with it (never below 0), as
// those of cash and card deposits handed back do, and stored value paid at
// the checkout earns as a deposit would; a free or void bill gives it back
// after telling the cashier; a bill whose header names no member takes it
// from its deposit's takings rows when they name one member only, or hands
// it back in cash; and a free or void bill killed at each of its commits
// (kill -9 of a real second workstation) gives it back once.

#include "CheckoutFixture.h"
#include "../devices/SimDeviceEnvironment.h"

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutDeposit.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <common/BillLock.h>
#include <common/PaymentCheck.h>
#include <devices/Ic4442Card.h>
#include <money/MemberMoneyPosting.h>
#include <money/StoredValueBack.h>
#include <members/MemberRecords.h>

#include <Varnik/TwoDatabasePosting.h>

#include <Tablor/FaultInjection.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRadioButton>
#include <QThread>

namespace {

using namespace checkouttest;

const QString kMemberNo = QStringLiteral("80001");

// A member whose number is cut to a bill's column (50 bytes) by an older
// version, and another member the bill's text could be as well.
struct CutNumberCase {
    const char* name;
    QString number;
    QString alike; // another member the bill's text could be; empty: none
    bool pointsKept = true; // the deposit's points row was kept with the bill
};

const QString kSevens(50, QLatin1Char('7'));

// A hand-tag venue with member 80001, and the bills, deposits and
// settlements of these tests.
class StoredValueBackFixture : public ::testing::Test {
protected:
    void SetMember(double remain, double points)
    {
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=?, fIntegral=?, fxncz=0 where "
                                  "strMemberNumber=?"),
                   {remain, points, kMemberNo}, m_inst.MemberDb());
    }

    // "fRemainMoney|fIntegral" of 80001.
    QString Member()
    {
        return m_inst.Rows(QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where "
                                          "strMemberNumber=?"),
                           {kMemberNo}, m_inst.MemberDb())
            .join(u';');
    }

    // A bill on 001 that comes to `total` (no time charged: it starts now).
    QString Bill(double total)
    {
        const QString bill = m_inst.CheckIn({QStringLiteral("001")});
        m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=?, fzdxf=0 where strkdh=?"),
                   {m_inst.ServerNow(), bill});
        m_inst.AddLine(bill, QStringLiteral("001"), QStringLiteral("餐费"), total, 1, 0, 0, 1);
        return bill;
    }

    // A deposit taken at the desk, `stored` of it from `memberNo`'s stored value.
    void Deposit(const QString& bill, double cash, double stored, const QString& memberNo = kMemberNo)
    {
        DepositInput deposit;
        deposit.key = checkout::NewDepositKey();
        deposit.billNo = bill;
        deposit.cash = cash;
        deposit.storedValue = stored;
        deposit.memberNo = stored > 0 ? memberNo : QString();
        deposit.venueKind = 2;
        deposit.account = 1;
        deposit.operatorName = QStringLiteral("admin");
        deposit.now = m_inst.ServerNow();
        ASSERT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit).outcome, DepositOutcome::Taken);
    }

    // A deposit taken at the desk with `memberNo` on the checkout, who earns
    // its points: cash, bank card and stored value.
    void DepositBy(const QString& bill, const QString& memberNo, double cash, double card, double stored)
    {
        DepositInput deposit;
        deposit.key = checkout::NewDepositKey();
        deposit.billNo = bill;
        deposit.cash = cash;
        deposit.creditCard = card;
        deposit.storedValue = stored;
        deposit.memberNo = memberNo;
        deposit.venueKind = 2;
        deposit.account = 1;
        deposit.operatorName = QStringLiteral("admin");
        deposit.now = m_inst.ServerNow();
        ASSERT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit).outcome, DepositOutcome::Taken);
    }

    // What the dialog would settle `bill` with as `kind`, by `memberNo`:
    // what it owes, in cash.
    CheckoutSettlementInput Input(const QString& bill, int kind = CheckoutSettle, const QString& memberNo = QString())
    {
        CheckoutLoadSettings settings;
        settings.venueKind = 2;
        m_loaded = CheckoutBill();
        checkout::LoadBill(*m_inst.Db(), bill, m_inst.ServerNow(), settings, m_loaded);
        CheckoutSettlementInput input;
        input.billNo = bill;
        input.kind = kind;
        input.memberNo = memberNo;
        input.discountRate = 1.0;
        input.lineStamp = m_loaded.lineStamp;
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : m_loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back({line.item.get(), 1.0});
        }
        CheckoutTotalsInput totals;
        totals.discountRate = 1.0;
        totals.minimumCharge = m_loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        input.paid = m_loaded.paid;
        input.cash = std::max(0.0, money::RoundCents(input.toSettle - input.paid));
        input.change = CheckoutTotals::Change({0, input.cash, 0, 0, 0, input.paid}, input.toSettle);
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = m_inst.ServerNow();
        return input;
    }

    // 20.00 of `number`'s stored value paid into `bill` as an older version
    // kept it: the member whole where its points are kept, its number cut to
    // the column (50 bytes) in the bill and its takings.
    void OlderVersionsDeposit(const QString& bill, const QString& number)
    {
        const QString shortNumber = QStringLiteral("cut");
        const QString kept = platform::CutGbk(number, 50);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?"),
                   {shortNumber, number}, m_inst.MemberDb());
        Deposit(bill, 0, 20, shortNumber);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?"),
                   {number, shortNumber}, m_inst.MemberDb());
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set fkh=? where strkdh=?"), {kept, bill});
        m_inst.Run(QStringLiteral("update tbl_jz_skjl set fkh=? where fkh=?"), {kept, shortNumber});
        m_inst.Run(QStringLiteral("update tbl_jz_DepositPoints set strMemberNumber=? where strkdh=?"), {number, bill});
    }

    // The case's members, with 1000.00 and no points, unless they are there.
    void AddMembers(const CutNumberCase& c)
    {
        for (const QString& number : {c.number, c.alike})
            if (!number.isEmpty()
                && m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=?"),
                                {number}, m_inst.MemberDb())
                       == 0)
                m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, "
                                          "fRemainMoney, fIntegral, fxncz, iMemberGradeID) values (?, '王五', 1000, 0, "
                                          "0, 1)"),
                           {number}, m_inst.MemberDb());
    }

    QStringList Movements(int after)
    {
        return m_inst.Rows(QStringLiteral("select strcz, fChangeMoney, fRemainMoney from tbl_Member_Consume_Record "
                                          "where nMCR_RecordID>? order by nMCR_RecordID"),
                           {after}, m_inst.MemberDb());
    }
    int LastMovement()
    {
        return m_inst.Count(QStringLiteral("select coalesce(max(nMCR_RecordID),0) from tbl_Member_Consume_Record"), {},
                            m_inst.MemberDb());
    }
    // "fRemainChange|fIntegralChange" of the settlement's journal row.
    QString Journal(const QString& bill)
    {
        return m_inst.Rows(QStringLiteral("select fRemainChange, fIntegralChange from tbl_Member_Posting where "
                                          "strPostingKey=? and nState=1"),
                           {checkout::SettlementKey(bill)}, m_inst.MemberDb())
            .join(u';');
    }

    CheckoutInstallation m_inst;
    CheckoutBill m_loaded;
};

class StoredValueBackTest : public StoredValueBackFixture, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
};

// Three rounds of 500.00 paid in from stored value on a bill of 10.00: each
// deposit earned its 500 points, each settlement gives 490.00 and its 490
// points back, so the member ends with the points of the 30.00 spent.
TEST_P(StoredValueBackTest, ThreeRoundsOfADepositEndWithThePointsOfWhatWasSpent)
{
    SetMember(2000, 100);
    const int before = LastMovement();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString bill = Bill(10);
        Deposit(bill, 0, 500);
        platform::MessageBoxScript boxes;
        auto dlg = OpenCheckout(QStringLiteral("001"));
        ASSERT_EQ(dlg->m_strBillNo, bill);
        EXPECT_EQ(dlg->m_fStoredValueBack, 490.0);
        EXPECT_EQ(dlg->m_fChange, 0.0);
        dlg->OnSettle();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueRefundText(490, kMemberNo)});
        EXPECT_EQ(dlg->result(), IDCANCEL);
        // The points go back in the same posting and journal as the money.
        EXPECT_EQ(Journal(bill), QStringLiteral("490.00|-490.00"));
    }
    EXPECT_EQ(Member(), QStringLiteral("1970.00|130.00"));
    QStringList movements;
    for (const char* remain : {"1500.00|1990.00", "1490.00|1980.00", "1480.00|1970.00"}) {
        const QStringList figures = QString::fromLatin1(remain).split(u'|');
        movements << QStringLiteral("消费|500.00|") + figures[0] << QStringLiteral("退款|490.00|") + figures[1];
    }
    EXPECT_EQ(Movements(before), movements);
}

// The same with the deposit in cash or on a bank card, taken with 80001 on
// the checkout: each earned its 500 points, and each settlement, naming no
// member, hands 490.00 back and takes their 490 points back from 80001 in
// its posting.
TEST_P(StoredValueBackTest, ThreeRoundsOfACashOrCardDepositEndWithThePointsOfWhatWasSpent)
{
    for (const bool byCard : {false, true}) {
        SCOPED_TRACE(byCard ? "card" : "cash");
        SetMember(2000, 100);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const QString bill = Bill(10);
            DepositBy(bill, kMemberNo, byCard ? 0 : 500, byCard ? 500 : 0, 0);
            const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
            ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
            EXPECT_EQ(Journal(bill), QStringLiteral("0.00|-490.00"));
            EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fyhk, fkh from tbl_jz_skjl where nskjlsy=(select "
                                                 "max(nskjlsy) from tbl_jz_skjl)")),
                      QStringList{QStringLiteral("-490.00|0.00|")});
        }
        EXPECT_EQ(Member(), QStringLiteral("2000.00|130.00"));
    }
}

// Stored value paid at the checkout earns its points as a deposit of it
// would: 80.00 paid in before and 50.00 more at the checkout on a bill of
// 100.00 give 30.00 back and leave the points of the 100.00 spent.
TEST_P(StoredValueBackTest, StoredValuePaidAtTheCheckoutEarnsAsADepositWould)
{
    SetMember(1000, 0);
    const QString bill = Bill(100);
    Deposit(bill, 0, 80);
    CheckoutSettlementInput input = Input(bill, CheckoutSettle, kMemberNo);
    input.cash = 0;
    input.storedValue = 50;
    input.change = CheckoutTotals::Change({0, 0, 0, 50, 0, input.paid}, input.toSettle);
    const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
    ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
    EXPECT_EQ(settled.storedValueBack, 30.0);
    EXPECT_EQ(Member(), QStringLiteral("900.00|100.00"));
    EXPECT_EQ(Journal(bill), QStringLiteral("-20.00|20.00"));
}

// A deposit's points go back only from the member they went to, at most
// what it earned: 80001's 300.00 in cash and 200.00 taken with no member on
// a bill of 10.00 hand 490.00 back. Settled by another member or by none,
// 80001's 300 points go back from 80001 in the same posting, and no more;
// the other member's stay.
TEST_P(StoredValueBackTest, DepositPointsGoBackFromTheirMemberAndNoMoreThanTheyEarned)
{
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    const QString otherMember = QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where "
                                               "strMemberNumber=?");
    for (const bool byOther : {true, false}) {
        SCOPED_TRACE(byOther ? "another member settles" : "no member settles");
        SetMember(1000, 0);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=7 where strMemberNumber=?"),
                   {other}, m_inst.MemberDb());
        const QString bill = Bill(10);
        DepositBy(bill, kMemberNo, 300, 0, 0);
        DepositBy(bill, QString(), 200, 0, 0);
        EXPECT_EQ(Member(), QStringLiteral("1000.00|300.00"));
        const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(),
                                                              Input(bill, CheckoutSettle, byOther ? other : QString()));
        ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(Member(), QStringLiteral("1000.00|0.00"));
        EXPECT_EQ(m_inst.Rows(otherMember, {other}, m_inst.MemberDb()), QStringList{QStringLiteral("100.00|7.00")});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::DepositPointsNotBackLogLine(bill, kMemberNo, 300)}),
                  0);
    }
}

// 找零 counts cash only: 20.00 of stored value paid in on a bill of 6.00
// gives no change and 14.00 back to the card; with 30.00 handed over on a
// bill of 5.00 the change is the 30.00 and 15.00 goes back to the card. The
// voucher prints the same, the card's line with its member.
TEST_P(StoredValueBackTest, TheChangeShownAndPrintedIsCashOnly)
{
    SetMember(1000, 0);
    m_inst.ClearPrinter();
    struct Step {
        double total, cash, change, back;
    };
    for (const Step& step : {Step{6, 0, 0, 14}, Step{5, 30, 30, 15}}) {
        SCOPED_TRACE(step.total);
        const QString bill = Bill(step.total);
        Deposit(bill, 0, 20);
        platform::MessageBoxScript boxes;
        auto dlg = OpenCheckout(QStringLiteral("001"));
        Type(*dlg, "1140", money::Format(step.cash));
        EXPECT_EQ(dlg->m_fChange, step.change);
        EXPECT_EQ(dlg->m_fStoredValueBack, step.back);
        m_inst.ClearPrinter();
        dlg->OnPrintBill();
        const QString printed = m_inst.Printed();
        EXPECT_TRUE(printed.contains(lobbix::StoredValueBackLine(step.back, kMemberNo))) << printed.toStdString();
        EXPECT_FALSE(printed.contains(QStringLiteral("找零:") + money::Format(step.change + step.back)))
            << printed.toStdString();
        EXPECT_EQ(printed.contains(QStringLiteral("找零:") + money::Format(step.change)), step.change > 0)
            << printed.toStdString();
        dlg->OnSettle();
        EXPECT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("0.00|%1").arg(money::Format(-step.back))});
    }
}

// 20.00 of 80001's stored value on a bill of 10.00, 80001 shown beside the
// 10.00 going back, then deleted after the dialog loaded it: 结账 tells the
// cashier before anything is written and shows it going back as change;
// the next 结账 hands it back in cash.
TEST_P(StoredValueBackTest, AMemberGoneSinceTheLoadIsToldBeforeAnythingIsWritten)
{
    SetMember(1000, 0);
    const QString bill = Bill(10);
    Deposit(bill, 0, 20);
    const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EXPECT_EQ(Edit(*dlg, "1137")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(Edit(*dlg, "1061")->text(), kMemberNo);
    EXPECT_EQ(Edit(*dlg, "1067")->text(), QStringLiteral("980.00"));
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='gone80001' where strMemberNumber=?"),
               {kMemberNo}, m_inst.MemberDb());

    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueMemberGoneText(kMemberNo, 20)});
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(Edit(*dlg, "1137")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(Edit(*dlg, "1136")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);

    boxes.Clear();
    dlg->OnSettle();
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                         "from tbl_jz_skjl)")),
              QStringList{QStringLiteral("-10.00|0.00")});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {lobbix::StoredValueMemberGoneLogLine(bill, kMemberNo, 10)}),
              1);
}

// Each member's points follow its own deposits handed back: 80001's 20.00
// of stored value and 15.00 in cash beside it, of another member or of no
// member, on a bill of 15.00 hand back the 15.00 in cash and 5.00 of the
// stored value. 80001 gives back the 5 points of its 5.00 and the other
// member the 15 of its 15.00, in the one posting of the settlement, settled
// by 80001 or by no member: never below 0 (what is missing is logged), and
// nothing of a member who is gone (logged). When 80001 is gone, its stored
// value goes back in cash and the other member's points still go back.
struct TwoDepositorsCase {
    const char* name;
    bool otherMembersCash; // else the cash was deposited with no member
    bool settledBy80001;   // else with no member on the checkout
    double otherSpentTo;   // the other member's points after its deposit, -1: as it left them
    bool otherGone;        // the other member deleted after its deposit
    bool gone80001;        // 80001 deleted after its deposit
    const char* member;    // 80001 after: fRemainMoney|fIntegral, empty when gone
    const char* otherAfter; // the other member's fIntegral after
    double notBack;        // logged as not taken back, of the member gone
    double shortBy;        // logged as missing, of the other member
};

const TwoDepositorsCase kTwoDepositors[] = {
    {"anotherMembersCash", true, false, -1, false, false, "985.00|115.00", "100.00", 0, 0},
    {"anotherMembersCashSettledBy80001", true, true, -1, false, false, "985.00|115.00", "100.00", 0, 0},
    {"cashOfNoMember", false, false, -1, false, false, "985.00|115.00", "100.00", 0, 0},
    {"cashOfNoMemberSettledBy80001", false, true, -1, false, false, "985.00|115.00", "100.00", 0, 0},
    {"anotherMemberSpentItsPoints", true, false, 5, false, false, "985.00|115.00", "0.00", 0, 10},
    {"anotherMemberGone", true, false, -1, true, false, "985.00|115.00", "115.00", 15, 0},
    {"80001Gone", true, false, -1, false, true, "", "100.00", 5, 0},
};

TEST_P(StoredValueBackTest, EachMembersPointsFollowItsOwnDeposits)
{
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    const QString gone = QStringLiteral("gone");
    const QString otherMember = QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber=? or "
                                               "strMemberNumber=?");
    const auto deleted = [&](const QString& number, bool back) {
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?"),
                   {back ? number : gone + number, back ? gone + number : number}, m_inst.MemberDb());
    };
    for (const TwoDepositorsCase& c : kTwoDepositors) {
        SCOPED_TRACE(c.name);
        SetMember(1000, 100);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=100 where "
                                  "strMemberNumber=?"),
                   {other}, m_inst.MemberDb());
        const QString bill = Bill(15);
        Deposit(bill, 0, 20);
        DepositBy(bill, c.otherMembersCash ? other : QString(), 15, 0, 0);
        EXPECT_EQ(Member(), QStringLiteral("980.00|120.00"));
        if (c.otherSpentTo >= 0)
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=? where strMemberNumber=?"),
                       {c.otherSpentTo, other}, m_inst.MemberDb());
        if (c.otherGone)
            deleted(other, false);
        if (c.gone80001)
            deleted(kMemberNo, false);
        const int pending = m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                                         m_inst.MemberDb());
        const SettlementResult settled = checkout::SettleBill(
            *m_inst.Db(), m_inst.MemberDb(), Input(bill, CheckoutSettle, c.settledBy80001 ? kMemberNo : QString()));
        ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(settled.storedValueBack, c.gone80001 ? 0.0 : 5.0);
        EXPECT_EQ(Member(), QString::fromLatin1(c.member));
        EXPECT_EQ(m_inst.Rows(otherMember, {other, gone + other}, m_inst.MemberDb()),
                  QStringList{QString::fromLatin1(c.otherAfter)});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                               m_inst.MemberDb()),
                  pending);
        const QString notBackOf = c.gone80001 ? kMemberNo : other;
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::DepositPointsNotBackLogLine(bill, notBackOf, c.notBack)}),
                  c.notBack > 0 ? 1 : 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                               {QStringLiteral("账单") + bill + QStringLiteral("退还的押金中%")}),
                  c.notBack > 0 ? 1 : 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::PointsShortLogLine(other, 15, 15 - c.shortBy)}),
                  c.shortBy > 0 ? 1 : 0);
        if (c.otherGone)
            deleted(other, true);
        if (c.gone80001)
            deleted(kMemberNo, true);
    }
}

// Another member's points taken back by a settlement follow its posting:
// the bill's commit refused after the member side (given up at once), the
// program stopped between the commits (given up by the next sweep) or after
// the bill's commit (completed by the sweep). 80001's 20.00 of stored value
// and the other member's 15.00 in cash on a bill of 15.00; the other
// member's 15 points are taken once, whatever the break and the retry.
struct PointsBreakCase {
    const char* name;
    int commit;     // the commit that fails: 2 the bill's, 3 the journal's mark after it
    bool undoFails; // the give-up after it fails too: left pending
    bool settled;   // the bill was settled by the broken run
};

const PointsBreakCase kPointsBreaks[] = {
    {"billRefusedAfterTheMemberSide", 2, false, false},
    {"stoppedBetweenTheCommits", 2, true, false},
    // The mark and its second try.
    {"stoppedAfterTheBillsCommit", 3, false, true},
};

TEST_P(StoredValueBackTest, AnotherMembersPointsFollowTheSettlementsPostingWhereverItBreaks)
{
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    const QString otherPoints = QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber=?");
    const auto bill = [&] {
        SetMember(1000, 100);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=100 where "
                                  "strMemberNumber=?"),
                   {other}, m_inst.MemberDb());
        const QString billNo = Bill(15);
        Deposit(billNo, 0, 20);
        DepositBy(billNo, other, 15, 0, 0);
        return billNo;
    };
    // A clean settlement counts its statements: the last marks the journal,
    // the one before it ends the bill's side.
    {
        const QString clean = bill();
        const CheckoutSettlementInput input = Input(clean);
        tablor::testing::ClearFaults();
        ASSERT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    }
    const int statements = tablor::testing::StatementsRun();
    for (const PointsBreakCase& c : kPointsBreaks) {
        SCOPED_TRACE(c.name);
        const QString billNo = bill();
        const CheckoutSettlementInput input = Input(billNo);
        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(c.commit);
        if (c.settled)
            tablor::testing::FailCommit(c.commit + 1);
        if (c.undoFails)
            tablor::testing::FailStatement(statements);
        const SettlementResult broken = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        EXPECT_EQ(broken.outcome, c.settled ? SettlementOutcome::Settled : SettlementOutcome::Failed)
            << broken.message.toStdString();
        EXPECT_EQ(broken.memberSidePending, c.undoFails);
        // Taken while undecided or decided; given back at once otherwise.
        EXPECT_EQ(m_inst.Rows(otherPoints, {other}, m_inst.MemberDb()),
                  QStringList{c.undoFails || c.settled ? QStringLiteral("100.00") : QStringLiteral("115.00")});

        // Another workstation's sweep decides what is left pending.
        EXPECT_EQ(lobbix::ResolveHalfDonePostings(*m_inst.Db(), *m_inst.MemberDb()), QString());
        EXPECT_EQ(m_inst.Rows(otherPoints, {other}, m_inst.MemberDb()),
                  QStringList{c.settled ? QStringLiteral("100.00") : QStringLiteral("115.00")});

        // Settled again, or found settled: once.
        const SettlementResult retry = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(billNo));
        EXPECT_EQ(retry.outcome, c.settled ? SettlementOutcome::NotOpen : SettlementOutcome::Settled)
            << retry.message.toStdString();
        EXPECT_EQ(m_inst.Rows(otherPoints, {other}, m_inst.MemberDb()), QStringList{QStringLiteral("100.00")});
        EXPECT_EQ(Member(), QStringLiteral("985.00|115.00"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                               m_inst.MemberDb()),
                  0);
    }
}

// Deposits taken before the bill kept their points take back what their
// money earned, a point a unit, and no more: an old cash deposit of 50.00
// on a bill of 10.00 hands 40.00 and 40 points back; an old deposit of
// 20.00 of stored value beside a new one of 10.00 in cash hands back the
// 10.00 in cash and 10.00 of the stored value, with 20 points; the same
// stored value in a row that did not tell its stored part counts as it.
struct OldDepositCase {
    const char* name;
    double oldCash, oldStored; // taken before their points were kept
    double newCash;            // taken now
    bool untoldStoredPart;     // the old deposit's row is there, not telling its stored part
    const char* before;        // fRemainMoney|fIntegral of 80001 before the settlement
    const char* after;
};

const OldDepositCase kOldDeposits[] = {
    {"oldCash", 50, 0, 0, false, "1000.00|150.00", "1000.00|110.00"},
    {"oldStoredValueBesideNewCash", 0, 20, 10, false, "980.00|130.00", "990.00|110.00"},
    {"storedValueRowNotTellingItsPart", 0, 20, 10, true, "980.00|130.00", "990.00|110.00"},
};

TEST_P(StoredValueBackTest, ADepositTakenBeforeItsPointsWereKeptTakesBackWhatItEarned)
{
    for (const OldDepositCase& c : kOldDeposits) {
        SCOPED_TRACE(c.name);
        SetMember(1000, 100);
        const QString bill = Bill(10);
        DepositBy(bill, kMemberNo, c.oldCash, 0, c.oldStored);
        if (c.untoldStoredPart)
            m_inst.Run(QStringLiteral("update tbl_jz_DepositPoints set fStoredIntegral=NULL where strkdh=?"), {bill});
        else
            m_inst.Run(QStringLiteral("delete from tbl_jz_DepositPoints where strkdh=?"), {bill});
        if (c.newCash > 0)
            DepositBy(bill, kMemberNo, c.newCash, 0, 0);
        EXPECT_EQ(Member(), QString::fromLatin1(c.before));
        const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
        ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(Member(), QString::fromLatin1(c.after));
    }
}

// A bill open across the upgrade: deposits taken before their points were
// kept and after, each member's taking back what its own money earned,
// found in the takings of the bill's life, and no more. 80001 and the
// other member hold 100 points each, with their deposits' points on top;
// the bill of 10.00 on 001 hands back what it does not use. Each case
// takes its deposits an hour before the one before it.
enum class Depositor { Member80001, OtherMember, Nobody };

struct PastDeposit {
    Depositor by;
    double cash;
    int secondsBefore;  // taken so long before the case's hour
    bool old;           // its points were not kept
    bool onAnotherBill; // on 002's bill, open meanwhile, not on 001's
};

struct DepositsAcrossTheUpgradeCase {
    const char* name;
    std::vector<PastDeposit> deposits;
    const char* pointsAfter; // 80001's, then the other member's
};

TEST_P(StoredValueBackTest, EachDepositTakenBeforeItsPointsWereKeptTakesBackWhatItsMoneyEarned)
{
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    using D = Depositor;
    const DepositsAcrossTheUpgradeCase cases[] = {
        // 50.00 paid, 40.00 back: 40 points, not only the last deposit's 20.
        {"twoOldDepositsInDifferentSeconds", {{D::Member80001, 30, 400, true, false}, {D::Member80001, 20, 300, true, false}},
         "110.00;100.00"},
        // 60.00 paid, 50.00 back: the other's 10 and 40 of 80001's 50.
        {"anOldDepositBesideAnotherMembersNewOne",
         {{D::Member80001, 50, 400, true, false}, {D::OtherMember, 10, 0, false, false}}, "110.00;100.00"},
        // The other's old 30.00 on 002 is among the takings of 001's life,
        // which then come to more than 001 holds: only its last deposit's
        // member takes back, and the other keeps its points.
        {"anotherBillsOldDepositInTheBillsLife",
         {{D::OtherMember, 30, 500, true, true}, {D::Nobody, 5, 250, false, true}, {D::Member80001, 50, 400, true, false}},
         "110.00;130.00"},
        // The other's kept deposit on 002 is no deposit of 001's: 80001's
        // 50.00 and 20.00 of nobody hand 60.00 back, 80001's 50 points.
        {"anotherBillsKeptDepositInTheBillsLife",
         {{D::OtherMember, 30, 500, false, true}, {D::Nobody, 5, 250, false, true},
          {D::Member80001, 50, 400, true, false}, {D::Nobody, 20, 0, false, false}},
         "100.00;130.00"},
    };
    const QString points = QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber=? or "
                                          "strMemberNumber=? order by case when strMemberNumber=? then 0 else 1 end");
    int hoursBefore = 0;
    for (const DepositsAcrossTheUpgradeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetMember(1000, 100);
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=100 where strMemberNumber=?"), {other},
                   m_inst.MemberDb());
        const QDateTime hour = m_inst.ServerNow().addSecs(-3600 * ++hoursBefore);
        const QString bill = Bill(10);
        const QString otherBill = m_inst.CheckIn({QStringLiteral("002")});
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set dtkdsj=? where strkdh in (?, ?)"),
                   {hour.addSecs(-600), bill, otherBill});
        for (const PastDeposit& deposit : c.deposits) {
            const QString on = deposit.onAnotherBill ? otherBill : bill;
            DepositBy(on,
                      deposit.by == D::Member80001   ? kMemberNo
                      : deposit.by == D::OtherMember ? other
                                                     : QString(),
                      deposit.cash, 0, 0);
            if (deposit.old)
                m_inst.Run(QStringLiteral("delete from tbl_jz_DepositPoints where strkdh=? and nDepositPointsID=(select "
                                          "max(nDepositPointsID) from tbl_jz_DepositPoints)"),
                           {on});
            const QDateTime at = hour.addSecs(-deposit.secondsBefore);
            m_inst.Run(QStringLiteral("update tbl_jz_skjl set dtjzsj=? where nskjlsy=(select max(nskjlsy) from "
                                      "tbl_jz_skjl)"),
                       {at});
            m_inst.Run(QStringLiteral("update tbl_jz_kdjl set dtjzsj=? where strkdh=?"), {at, on});
        }
        const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
        ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(m_inst.Rows(points, {kMemberNo, other, kMemberNo}, m_inst.MemberDb()).join(u';'),
                  QString::fromLatin1(c.pointsAfter));
        const SettlementResult second = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(otherBill));
        ASSERT_EQ(second.outcome, SettlementOutcome::Settled) << second.message.toStdString();
    }
}

// Bills an older version wrote hold the number of a member whose number is
// longer than their column (50 bytes) cut to it: 60 ASCII bytes, 51 bytes
// (a digit and 25 Chinese characters, cut to 49) and 60 bytes of Chinese.
// The checkout finds the one member whose number starts so: the cashier is
// told nothing on loading, sees the member, and the 10.00 the bill does not
// use of its 20.00 goes back to that member's stored value with its points,
// none in cash. Where the bill's text could be another member's too (two
// numbers cut alike, or a member whose whole number is the text), the
// bill's member is not guessed, as the member delete check refuses both:
// its stored value goes back in cash, as for a member no record tells,
// the cashier is told so on loading and the log keeps a line. The points
// go back from the member its deposit's kept row names, and from nobody
// when the bill kept none.
TEST_P(StoredValueBackTest, ABillHoldingAMembersNumberCutToItsColumnFindsThatMember)
{
    const CutNumberCase cases[] = {
        {"Ascii60", QString(60, QLatin1Char('8')), QString()},
        {"Chinese51", QLatin1Char('1') + QString(25, QChar(0x4F1A)), QString()},
        {"Chinese60", QString(30, QChar(0x5458)), QString()},
        {"TwoMembersCutAlike", QString(26, QChar(0x5361)), QString(30, QChar(0x5361))},
        {"CutToAnotherMembersWholeNumber", kSevens + QLatin1Char('1'), kSevens},
        {"CutToAnotherMembersWholeNumberNoPointsKept", kSevens + QLatin1Char('2'), kSevens, false},
    };
    const QString member = QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?");
    const QString lastTakings =
        QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) from tbl_jz_skjl)");
    for (const CutNumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = platform::CutGbk(c.number, 50);
        ASSERT_NE(kept, c.number);
        AddMembers(c);
        const QString bill = Bill(10);
        OlderVersionsDeposit(bill, c.number);
        if (!c.pointsKept)
            m_inst.Run(QStringLiteral("delete from tbl_jz_DepositPoints where strkdh=?"), {bill});
        ASSERT_EQ(m_inst.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh=?"), {bill}), kept);
        ASSERT_EQ(m_inst.Rows(member, {c.number}, m_inst.MemberDb()), QStringList{QStringLiteral("980.00|20.00")});
        const bool uncertain = !c.alike.isEmpty();
        // The member delete check refuses every member the bill could be.
        for (const QString& number : {c.number, c.alike}) {
            if (number.isEmpty())
                continue;
            const int id = m_inst.Count(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"),
                                        {number}, m_inst.MemberDb());
            EXPECT_FALSE(members::MemberDeleteRefusal(m_inst.Db(), *m_inst.MemberDb(), id).isEmpty());
        }

        lobbix::BillStoredValue held;
        QString error;
        ASSERT_TRUE(lobbix::ReadBillStoredValue(*m_inst.Db(), m_inst.MemberDb(), bill, held, error));
        EXPECT_FALSE(held.memberGone);
        EXPECT_EQ(held.member, uncertain ? QString() : c.number);
        EXPECT_EQ(held.memberRemain, uncertain ? 0.0 : 980.0);

        platform::MessageBoxScript boxes;
        auto dlg = OpenCheckout(QStringLiteral("001"));
        ASSERT_EQ(dlg->m_strBillNo, bill);
        EXPECT_EQ(boxes.Texts(), uncertain ? std::vector<QString>{lobbix::StoredValueMemberUnknownText(20)}
                                           : std::vector<QString>{});
        EXPECT_EQ(dlg->m_fStoredValueBack, uncertain ? 0.0 : 10.0);
        if (!uncertain) {
            EXPECT_EQ(Edit(*dlg, "1061")->text(), c.number);
            EXPECT_EQ(Edit(*dlg, "1067")->text(), QStringLiteral("980.00"));
        }
        boxes.Clear();
        dlg->OnSettle();
        EXPECT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
        EXPECT_EQ(boxes.Texts(), uncertain ? std::vector<QString>{}
                                           : std::vector<QString>{lobbix::StoredValueRefundText(10, c.number)});
        // Its points go back from the member its kept row names either way.
        EXPECT_EQ(m_inst.Rows(member, {c.number}, m_inst.MemberDb()),
                  QStringList{!uncertain     ? QStringLiteral("990.00|10.00")
                              : c.pointsKept ? QStringLiteral("980.00|10.00")
                                             : QStringLiteral("980.00|20.00")});
        EXPECT_EQ(m_inst.Rows(lastTakings), QStringList{uncertain ? QStringLiteral("-10.00|0.00")
                                                                  : QStringLiteral("0.00|-10.00")});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberGoneLogLine(bill, kept, 10)}),
                  0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberUnknownLogLine(bill, 10)}),
                  uncertain ? 1 : 0);
        if (uncertain) {
            EXPECT_EQ(m_inst.Rows(member, {c.alike}, m_inst.MemberDb()), QStringList{QStringLiteral("1000.00|0.00")});
        }
    }
}

// Put on account, 找零 shows what was handed over beyond the due, as for a
// paid bill: 20.00 of cash on a bill of 10.00 shows 10.00.
TEST_P(StoredValueBackTest, OnAccountShowsTheChangeOfWhatWasHandedOver)
{
    const QString bill = Bill(10);
    Deposit(bill, 20, 0);
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    ASSERT_EQ(dlg->m_strBillNo, bill);
    dlg->findChild<QRadioButton*>(QStringLiteral("1127"))->setChecked(true);
    EXPECT_EQ(dlg->m_fChange, 10.0);
    EXPECT_EQ(Edit(*dlg, "1136")->text(), QStringLiteral("10.00"));
    dlg->OnSettle();
    EXPECT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, ffkje, fxj from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{QStringLiteral("2|20.00|20.00")});
}

// Points already spent are not taken below 0: what is missing is logged.
TEST_P(StoredValueBackTest, PointsThatAreNoLongerThereAreLoggedNotTakenBelowZero)
{
    SetMember(1000, 0);
    const QString bill = Bill(10);
    Deposit(bill, 0, 500);
    // 460 of the deposit's 500 points redeemed meanwhile.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=40 where strMemberNumber=?"), {kMemberNo},
               m_inst.MemberDb());
    const SettlementResult result = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
    ASSERT_EQ(result.outcome, SettlementOutcome::Settled) << result.message.toStdString();
    EXPECT_EQ(result.storedValueBack, 490.0);
    EXPECT_EQ(Member(), QStringLiteral("990.00|0.00"));
    EXPECT_EQ(Journal(bill), QStringLiteral("490.00|-40.00"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {lobbix::PointsShortLogLine(kMemberNo, 490, 40)}),
              1);
}

// 免费 and 退单 of a bill holding 500.00 of 80001's stored value and 20.00
// of cash: the cashier is told the amount and the member before anything is
// written; the stored value goes back with a 退款 movement and the points it
// earned, the takings count it back, and the cash deposit stays as it is.
struct FreeOrVoid {
    const char* name;
    int kind;
    const char* kindText;
    int state; // nzdzt
};
void PrintTo(const FreeOrVoid& kind, std::ostream* out)
{
    *out << kind.name;
}

class FreeOrVoidTest : public StoredValueBackFixture,
                       public ::testing::WithParamInterface<std::tuple<Engine, FreeOrVoid>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    const FreeOrVoid& Kind() const { return std::get<1>(GetParam()); }

    void Choose(CDlgCflbjz& dlg)
    {
        const char* ids[] = {"1126", "1127", "1128", "1129"};
        dlg.findChild<QRadioButton*>(QLatin1String(ids[Kind().kind]))->setChecked(true);
        dlg.UpdateData(true);
    }
};

TEST_P(FreeOrVoidTest, GivesTheStoredValueBackWithItsPointsAfterTellingTheCashier)
{
    SetMember(1000, 0);
    const QString bill = Bill(30);
    Deposit(bill, 20, 500);
    ASSERT_EQ(Member(), QStringLiteral("500.00|520.00"));
    const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
    const int before = LastMovement();
    const QString question =
        lobbix::StoredValueBackQuestion(QString::fromUtf8(Kind().kindText), 500, kMemberNo);

    // Answered No: nothing is written.
    {
        platform::MessageBoxScript boxes;
        boxes.Answer(IDNO);
        auto dlg = OpenCheckout(QStringLiteral("001"));
        Choose(*dlg);
        dlg->OnSettle();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{question});
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
        EXPECT_EQ(Member(), QStringLiteral("500.00|520.00"));
    }
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Choose(*dlg);
    dlg->OnSettle();
    // The deposit's receipt counted as a print: no question about an unprinted bill.
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{question, lobbix::StoredValueRefundText(500, kMemberNo)}));
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(Member(), QStringLiteral("1000.00|20.00"));
    EXPECT_EQ(Movements(before), QStringList{QStringLiteral("退款|500.00|1000.00")});
    EXPECT_EQ(Journal(bill), QStringLiteral("500.00|-500.00"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, ffkje, fxj, fhyk, fkh from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{QStringLiteral("%1|20.00|20.00|0.00|80001").arg(Kind().state)});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments + 1);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fhyk, fkh from tbl_jz_skjl where nskjlsy=(select "
                                         "max(nskjlsy) from tbl_jz_skjl)")),
              QStringList{QStringLiteral("-500.00|0.00|-500.00|80001")});

    // Nothing more goes back from a bill no longer open.
    const SettlementResult again =
        checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill, Kind().kind));
    EXPECT_EQ(again.outcome, SettlementOutcome::NotOpen);
    EXPECT_EQ(Member(), QStringLiteral("1000.00|20.00"));
}

// 免费 or 退单 of a bill an older version wrote holding a longer member
// number cut to its column (60 ASCII bytes, 51 and 60 bytes of Chinese):
// all of its 20.00 of stored value goes back to that member with its
// points, none in cash and no member told gone. Where the text is also
// another member's whole number, no member is guessed: the cashier is told
// on loading, the screen shows the 20.00 going back in cash, it does so
// and the log keeps a line; neither member's money or points move.
TEST_P(FreeOrVoidTest, ABillHoldingAMembersNumberCutToItsColumnGivesItBackToThatMember)
{
    const CutNumberCase cases[] = {
        {"Ascii60", QString(60, QLatin1Char('7')), QString()},
        {"Chinese51", QLatin1Char('2') + QString(25, QChar(0x4F1A)), QString()},
        {"Chinese60", QString(30, QChar(0x5458)), QString()},
        {"CutToAnotherMembersWholeNumber", kSevens + QLatin1Char('1'), kSevens},
    };
    const QString member = QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?");
    const QString lastTakings =
        QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) from tbl_jz_skjl)");
    for (const CutNumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddMembers(c);
        const bool uncertain = !c.alike.isEmpty();
        const QString bill = Bill(10);
        OlderVersionsDeposit(bill, c.number);
        ASSERT_EQ(m_inst.Rows(member, {c.number}, m_inst.MemberDb()), QStringList{QStringLiteral("980.00|20.00")});

        platform::MessageBoxScript boxes;
        auto dlg = OpenCheckout(QStringLiteral("001"));
        ASSERT_EQ(dlg->m_strBillNo, bill);
        EXPECT_EQ(boxes.Texts(), uncertain ? std::vector<QString>{lobbix::StoredValueMemberUnknownText(20)}
                                           : std::vector<QString>{});
        boxes.Clear();
        Choose(*dlg);
        EXPECT_EQ(dlg->m_fStoredValueBack, uncertain ? 0.0 : 20.0);
        EXPECT_EQ(dlg->m_fChange, uncertain ? 20.0 : 0.0);
        if (!uncertain) {
            EXPECT_EQ(Edit(*dlg, "1061")->text(), c.number);
        }
        dlg->OnSettle();
        EXPECT_EQ(boxes.Texts(),
                  uncertain ? std::vector<QString>{}
                            : (std::vector<QString>{lobbix::StoredValueBackQuestion(QString::fromUtf8(Kind().kindText),
                                                                                     20, c.number),
                                                    lobbix::StoredValueRefundText(20, c.number)}));
        EXPECT_EQ(dlg->result(), IDCANCEL);
        EXPECT_EQ(m_inst.Rows(member, {c.number}, m_inst.MemberDb()),
                  QStringList{uncertain ? QStringLiteral("980.00|20.00") : QStringLiteral("1000.00|0.00")});
        EXPECT_EQ(m_inst.Rows(lastTakings),
                  QStringList{uncertain ? QStringLiteral("-20.00|0.00") : QStringLiteral("0.00|-20.00")});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberGoneLogLine(bill, platform::CutGbk(c.number, 50), 20)}),
                  0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberUnknownLogLine(bill, 20)}),
                  uncertain ? 1 : 0);
        if (uncertain) {
            EXPECT_EQ(m_inst.Rows(member, {c.alike}, m_inst.MemberDb()), QStringList{QStringLiteral("1000.00|0.00")});
        }
    }
}

// 10.00 of cash and 20.00 of 80001's stored value on a bill of 6.00: paid,
// 10.00 goes back as change and 14.00 to the card; chosen 免费 or 退单, the
// screen shows all 20.00 going back to the card and no change, beside the
// member and its balance, and the voucher prints it with the member.
TEST_P(FreeOrVoidTest, ShowsAndPrintsWhatGoesBack)
{
    SetMember(1000, 0);
    const QString bill = Bill(6);
    Deposit(bill, 10, 20);
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EXPECT_EQ(dlg->m_fStoredValueBack, 14.0);
    EXPECT_EQ(dlg->m_fChange, 10.0);
    Choose(*dlg);
    EXPECT_EQ(dlg->m_fStoredValueBack, 20.0);
    EXPECT_EQ(dlg->m_fChange, 0.0);
    EXPECT_EQ(Edit(*dlg, "1137")->text(), QStringLiteral("20.00"));
    EXPECT_EQ(Edit(*dlg, "1136")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(Edit(*dlg, "1061")->text(), kMemberNo);
    EXPECT_EQ(Edit(*dlg, "1067")->text(), QStringLiteral("980.00"));
    m_inst.ClearPrinter();
    dlg->OnPrintBill();
    const QString printed = m_inst.Printed();
    EXPECT_TRUE(printed.contains(QString::fromUtf8(Kind().kindText) == QStringLiteral("免费")
                                     ? QStringLiteral("前台免费凭证")
                                     : QStringLiteral("前台退单凭证")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(lobbix::StoredValueBackLine(20, kMemberNo))) << printed.toStdString();

    // Paid again: the settlement's own figures.
    dlg->findChild<QRadioButton*>(QStringLiteral("1126"))->setChecked(true);
    EXPECT_EQ(dlg->m_fStoredValueBack, 14.0);
    EXPECT_EQ(dlg->m_fChange, 10.0);
    Choose(*dlg);
    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<QString>{lobbix::StoredValueBackQuestion(QString::fromUtf8(Kind().kindText), 20, kMemberNo),
                                    lobbix::StoredValueRefundText(20, kMemberNo)}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                          {kMemberNo}, m_inst.MemberDb()),
              QStringList{QStringLiteral("1000.00")});
}

// 500.00 of the stored value of 80001, deleted since, and 20.00 of cash on a
// bill of 30.00: the cashier was told on loading that it goes back in cash,
// and 免费 or 退单 hands it back in cash; the cash deposit stays on the bill.
TEST_P(FreeOrVoidTest, AGoneMembersStoredValueGoesBackInCashAsTheCashierWasTold)
{
    SetMember(1000, 0);
    const QString bill = Bill(30);
    Deposit(bill, 20, 500);
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='gone80001' where strMemberNumber=?"),
               {kMemberNo}, m_inst.MemberDb());
    const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueMemberGoneText(kMemberNo, 500)});
    boxes.Clear();
    Choose(*dlg);
    EXPECT_EQ(dlg->m_fStoredValueBack, 0.0);
    EXPECT_EQ(dlg->m_fChange, 500.0);
    // The receipt names the cash the screen shows and the drawer hands back.
    m_inst.ClearPrinter();
    dlg->OnPrintBill();
    const QString printed = m_inst.Printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("找零:500.00"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("退回储值卡"))) << printed.toStdString();
    dlg->OnSettle();
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, ffkje, fxj, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{QStringLiteral("%1|20.00|-480.00|500.00").arg(Kind().state)});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments + 1);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj, fhyk from tbl_jz_skjl where nskjlsy=(select "
                                         "max(nskjlsy) from tbl_jz_skjl)")),
              QStringList{QStringLiteral("-500.00|-500.00|0.00")});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {lobbix::StoredValueMemberGoneLogLine(bill, kMemberNo, 500)}),
              1);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                         "strMemberNumber='gone80001'"),
                          {}, m_inst.MemberDb()),
              QStringList{QStringLiteral("500.00")});
}

// With IC member cards, 免费 and 退单 write the member's card with the
// stored value given back, as every path that moves stored value does.
TEST_P(FreeOrVoidTest, WritesTheMembersIcCard)
{
    SimDeviceEnvironment sim;
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 7;
    SetMember(1000, 0);
    const QString bill = Bill(30);
    Deposit(bill, 0, 500);
    sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")},
                 {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
    {
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = kMemberNo;
        card.m_nCardCode = 7;
        card.m_fBalance = 500;
        card.m_fPoints = 500;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Choose(*dlg);
    dlg->OnSettle();
    EXPECT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
    dlg.reset();
    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    EXPECT_EQ(card.m_fBalance, 1000.0f);
    EXPECT_EQ(card.m_fPoints, 0.0f);
    EXPECT_EQ(Member(), QStringLiteral("1000.00|0.00"));
}

// Put on account, the stored value stays on the bill for its settlement.
TEST_P(StoredValueBackTest, OnAccountKeepsTheStoredValueOnTheBill)
{
    SetMember(1000, 0);
    const QString bill = Bill(30);
    Deposit(bill, 0, 500);
    const SettlementResult result =
        checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill, CheckoutOnAccount));
    ASSERT_EQ(result.outcome, SettlementOutcome::Settled);
    EXPECT_EQ(result.storedValueBack, 0.0);
    EXPECT_EQ(Member(), QStringLiteral("500.00|500.00"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fhyk, fkh from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{QStringLiteral("2|500.00|80001")});
}

// Bills whose deposits were taken before the header named the member: the
// deposit's takings row names it, so its stored value goes back to it and
// to no member the cashier enters; where no takings row names one, what it
// does not use is handed back in cash.
TEST_P(StoredValueBackTest, ABillThatNamesNoMemberTakesItFromItsDepositsTakings)
{
    SetMember(1000, 0);
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=300 where strMemberNumber=?"), {other},
               m_inst.MemberDb());

    const QString bill = Bill(10);
    Deposit(bill, 0, 20);
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set fkh='' where strkdh=?"), {bill});
    EXPECT_EQ(lobbix::ReadPaidBefore(*m_inst.Db(), bill).member, kMemberNo);
    // Another member settling it is refused; nothing moves.
    const SettlementResult refused =
        checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill, CheckoutSettle, other));
    EXPECT_EQ(refused.outcome, SettlementOutcome::StoredValueOfAnotherMember);
    EXPECT_EQ(refused.message, kMemberNo);
    // Settled without a member, the 10.00 go back to 80001.
    const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
    ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
    EXPECT_EQ(settled.storedValueBack, 10.0);
    EXPECT_EQ(settled.storedValueMember, kMemberNo);
    EXPECT_EQ(Member(), QStringLiteral("990.00|10.00"));

    // No takings row names a member: the cashier's member gets nothing; cash goes back.
    const QString older = Bill(10);
    Deposit(older, 0, 20);
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set fkh='' where strkdh=?"), {older});
    m_inst.Run(QStringLiteral("update tbl_jz_skjl set fkh='' where fhyk>0"));
    EXPECT_EQ(lobbix::ReadPaidBefore(*m_inst.Db(), older).member, QString());
    const SettlementResult inCash =
        checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(older, CheckoutSettle, other));
    ASSERT_EQ(inCash.outcome, SettlementOutcome::Settled) << inCash.message.toStdString();
    EXPECT_EQ(inCash.storedValueBack, 0.0);
    EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                            {other}, m_inst.MemberDb()),
              300.0);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) from "
                                         "tbl_jz_skjl)")),
              QStringList{QStringLiteral("-10.00|0.00")});

    // A deposit of another member's stored value on such a bill is refused too.
    const QString third = Bill(10);
    Deposit(third, 0, 20);
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set fkh='' where strkdh=?"), {third});
    m_inst.Run(QStringLiteral("update tbl_jz_skjl set fkh='' where fhyk>0"));
    DepositInput deposit;
    deposit.key = checkout::NewDepositKey();
    deposit.billNo = third;
    deposit.storedValue = 5;
    deposit.memberNo = other;
    deposit.venueKind = 2;
    deposit.account = 1;
    deposit.now = m_inst.ServerNow();
    const DepositResult mixed = checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit);
    EXPECT_EQ(mixed.outcome, DepositOutcome::StoredValueOfAnotherMember);
    EXPECT_EQ(lobbix::StoredValueOfAnotherMemberText(mixed.message),
              QStringLiteral("该账单已有储值卡付款，没有记录是哪位会员的，不能使用其他会员的储值卡"));
}

// A bill that names no member tells its stored value's member only when
// every takings row of its last deposit's second and operator names that
// one member: another member's deposit of the same second, or a row naming
// no member, could be the bill's own. Then what the bill does not use goes
// back in cash, the cashier is told when the checkout loads it, the log
// keeps a line, and a later deposit writes no member into its header.
struct UnknownMemberCase {
    const char* name;
    bool ownRowNamesTheMember; // the bill's own takings row names 80001
    bool otherRowNamesAMember; // the other row of that second names another member
};

const UnknownMemberCase kUnknownMemberCases[] = {
    {"ownRowNamesNoneAnotherMembersDeposit", false, true},
    {"anotherMembersDepositOfTheSameSecond", true, true},
    {"aRowOfTheSameSecondNamingNoMember", true, false},
};

TEST_P(StoredValueBackTest, AnUncertainMemberGoesBackInCashTellingTheCashierAndTheLog)
{
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>? order by nMemberID"),
                                      {kMemberNo}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=300 where strMemberNumber=?"), {other},
               m_inst.MemberDb());
    int day = 0;
    for (const UnknownMemberCase& c : kUnknownMemberCases) {
        SCOPED_TRACE(c.name);
        SetMember(1000, 0);
        const QString bill = Bill(10);
        Deposit(bill, 0, 20);
        // The deposit as an older installation kept it, at a second of its own.
        const QDateTime second(QDate(2026, 4, 20 + ++day), QTime(10, 0, 0));
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set fkh='', dtjzsj=? where strkdh=?"), {second, bill});
        m_inst.Run(QStringLiteral("update tbl_jz_skjl set fkh=?, dtjzsj=? where nskjlsy=(select max(nskjlsy) from "
                                  "tbl_jz_skjl)"),
                   {c.ownRowNamesTheMember ? kMemberNo : QString(), second});
        m_inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fhyk, fkh, fyhk, dtjzsj, "
                                  "nzhindex, strdlzh, nxtlbIndex) values (2, '前台收银', 30, ?, ?, ?, 0, ?, 1, 'admin', 2)"),
                   {c.otherRowNamesAMember ? 0 : 30, c.otherRowNamesAMember ? 30 : 0,
                    c.otherRowNamesAMember ? other : QString(), second});
        EXPECT_EQ(lobbix::ReadPaidBefore(*m_inst.Db(), bill).member, QString());

        {
            platform::MessageBoxScript boxes;
            auto dlg = OpenCheckout(QStringLiteral("001"));
            ASSERT_EQ(dlg->m_strBillNo, bill);
            EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueMemberUnknownText(20)});
        }
        // A cash deposit now leaves the header naming no member.
        Deposit(bill, 5, 0);
        EXPECT_EQ(m_inst.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh=?"), {bill}), QString());

        const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill));
        ASSERT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(settled.storedValueBack, 0.0);
        // 80001's points follow its own stored value handed back (10.00), not
        // the 5.00 deposited with no member.
        EXPECT_EQ(Member(), QStringLiteral("980.00|10.00"));
        EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                                {other}, m_inst.MemberDb()),
                  300.0);
        // 15.00 handed back in cash, 10.00 of it the stored value the bill did not use.
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("-15.00|0.00")});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberUnknownLogLine(bill, 10)}),
                  1);
    }
}

// 免费 or 退单 run by a second workstation killed (SIGKILL) just before or
// just after each of its commits: once the workstation is gone, its
// half-done posting is resolved, and settling the bill again gives the
// stored value and its points back exactly once.
class KilledFreeOrVoidTest : public FreeOrVoidTest {
protected:
    std::unique_ptr<QProcess> StartSettler(const QString& bill, const QString& hold)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CHECKOUT_MAIN_CONNECTION"), m_inst.MainConnectionString());
        environment.insert(QStringLiteral("CHECKOUT_MEMBER_CONNECTION"), m_inst.MemberConnectionString());
        environment.insert(QStringLiteral("CHECKOUT_KIND"),
                           Kind().kind == CheckoutFree ? QStringLiteral("free") : QStringLiteral("void"));
        environment.insert(QStringLiteral("CHECKOUT_HOLD"), hold);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixCheckoutSettler"),
                       {bill, QStringLiteral("2"), platform::FormatDateTime(m_inst.ServerNow())});
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        while (!process->canReadLine() && process->waitForReadyRead(20000)) {
        }
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        return process;
    }

    int Pending()
    {
        return m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                            m_inst.MemberDb());
    }
};

TEST_P(KilledFreeOrVoidTest, GivesTheStoredValueBackOnceWhereverItWasKilled)
{
    SetMember(5000, 0);
    bool finished = false;
    int killed = 0;
    for (int commit = 1; commit <= 8 && !finished; ++commit) {
        for (const char* where : {"before-commit", "after-commit"}) {
            const QString hold = QStringLiteral("%1:%2").arg(QLatin1String(where)).arg(commit);
            SCOPED_TRACE(hold.toStdString());
            const QString bill = Bill(30);
            Deposit(bill, 0, 500);
            const QString start = Member();
            const double remain = m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                               "strMemberNumber='80001'"),
                                                {}, m_inst.MemberDb());
            const double points = m_inst.Amount(QStringLiteral("select fIntegral from tbl_Member_Manage where "
                                                               "strMemberNumber='80001'"),
                                                {}, m_inst.MemberDb());
            const QString done = QStringLiteral("%1|%2").arg(money::Format(remain + 500), money::Format(points - 500));
            const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
            const int before = LastMovement();

            std::unique_ptr<QProcess> settler = StartSettler(bill, hold);
            settler->write("go\n");
            ASSERT_TRUE(settler->waitForBytesWritten(10000));
            while (!settler->canReadLine() && settler->waitForReadyRead(20000)) {
            }
            const QByteArray said = settler->readLine().trimmed();
            if (said == "held") {
                ++killed;
                settler->kill();
                ASSERT_TRUE(settler->waitForFinished(20000));
                // The engine lets the dead session's lock go as it notices the death.
                for (int round = 0; round < 100 && Pending() > 0; ++round) {
                    EXPECT_EQ(lobbix::ResolveHalfDonePostings(*m_inst.Db(), *m_inst.MemberDb()), QString());
                    if (Pending() > 0)
                        QThread::msleep(100);
                }
                ASSERT_EQ(Pending(), 0);
            } else {
                // Past its last commit: the posting ran whole.
                EXPECT_EQ(said, QByteArray("settled"));
                settler->closeWriteChannel();
                ASSERT_TRUE(settler->waitForFinished(20000));
                finished = true;
            }
            // Given back once, or not at all and the bill still open.
            const bool open = m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}) == 0;
            EXPECT_EQ(Member(), open ? start : done);
            EXPECT_EQ(Movements(before).size(), open ? 0 : 1);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments + (open ? 0 : 1));

            // This workstation finishes it: once.
            const SettlementResult again =
                checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), Input(bill, Kind().kind));
            EXPECT_EQ(again.outcome, open ? SettlementOutcome::Settled : SettlementOutcome::NotOpen)
                << again.message.toStdString();
            EXPECT_EQ(Member(), done);
            EXPECT_EQ(Movements(before), QStringList{QStringLiteral("退款|500.00|") + money::Format(remain + 500)});
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments + 1);
            EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
                      QStringList{QStringLiteral("%1|0.00").arg(Kind().state)});
            if (finished)
                break;
        }
    }
    EXPECT_TRUE(finished) << "the posting has more commits than the rounds tried";
    // Killed before and after the member side's commit and the bill's, and
    // before the completion's (the posting's last statement).
    EXPECT_GE(killed, 5);
}

const FreeOrVoid kKinds[] = {{"Free", CheckoutFree, "免费", 3}, {"Void", CheckoutVoid, "退单", 4}};

INSTANTIATE_TEST_SUITE_P(Engines, StoredValueBackTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

const auto kKindNames = [](const auto& info) {
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
};
INSTANTIATE_TEST_SUITE_P(Kinds, FreeOrVoidTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kKinds)),
                         kKindNames);
INSTANTIATE_TEST_SUITE_P(Kinds, KilledFreeOrVoidTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kKinds)),
                         kKindNames);

} // namespace
