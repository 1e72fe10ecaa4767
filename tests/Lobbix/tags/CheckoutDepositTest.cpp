// "预收押金" of the number-mode checkout: a part payment on the open bill,
// with or without a member, checked before anything is printed or written,
// recorded once, its receipt printed last; the bill stays open and the next
// checkout shows the deposit as already paid.

#include "CheckoutFixture.h"

#include <DatabaseHolder.h>
#include <DatabaseTest.h>

#include <Tablor/AdoError.h>
#include <Tablor/StatementObserver.h>

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutDeposit.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>
#include <tags/DlgHyjzsr.h>

#include <billedits/BillEdits.h>

#include <money/MemberMoney.h>
#include <common/BillLock.h>
#include <money/StoredValueBack.h>

#include <platform/Gbk.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>

#include <QPushButton>

#include <functional>
#include <ostream>
#include <thread>

namespace {

using namespace checkouttest;

const QString kHeader = QStringLiteral("select nzdzt,ffkje,fxj,fdjq,fhyk,fyhk,strbz,ndycs from tbl_jz_kdjl where strkdh=?");
const QString kPayments = QStringLiteral("select nlxbh,strczlx,ffkje,fxj,fdjq,fhyk,fkh,fyhk,strdjh,nzhindex,strdlzh,strbz,"
                                         "nxtlbIndex from tbl_jz_skjl order by nskjlsy");
const QString kMember = QStringLiteral("select fRemainMoney,fIntegral,fxncz from tbl_Member_Manage "
                                       "where strMemberNumber='80001'");

class CheckoutDepositTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        m_bill = m_inst.SampleBill();
    }

    QString Printed() const
    {
        QFile printer(m_inst.PrinterPath());
        printer.open(QIODevice::ReadOnly);
        return platform::FromGbk(printer.readAll());
    }

    void EnterMember(CDlgCflbjz& dlg)
    {
        platform::ModalScript modals;
        modals.On<CDlgHyjzsr>([](CDlgHyjzsr& auth) {
            Edit(auth, "1102")->setText(QStringLiteral("80001"));
            Edit(auth, "1028")->setText(QStringLiteral("123456"));
            auth.OnOK();
            return auth.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        dlg.OnManualEntry();
    }

    // Everything a deposit could have touched.
    QStringList Snapshot()
    {
        return m_inst.Rows(kHeader, {m_bill}) + m_inst.Rows(kPayments) + m_inst.Rows(kMember, {}, m_inst.MemberDb())
               + m_inst.Rows(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb())
               + m_inst.Rows(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb());
    }

    CheckoutInstallation m_inst;
    QString m_bill;
};

TEST_P(CheckoutDepositTest, WithoutAMemberTheDepositIsPaidOnTheOpenBill)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    ASSERT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("1094"))->isEnabled());
    Type(*dlg, "1140", QStringLiteral("50"));
    Type(*dlg, "1141", QStringLiteral("10"));
    Type(*dlg, "1142", QStringLiteral("40"));
    Type(*dlg, "1076", QStringLiteral("先付一百"));
    dlg->OnDeposit();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);

    EXPECT_EQ(m_inst.Rows(kHeader, {m_bill}), QStringList{"0|100.00|50.00|10.00|0.00|40.00|先付一百|1"});
    EXPECT_EQ(m_inst.Rows(kPayments), QStringList{"2|前台收银|100.00|50.00|10.00|0.00||40.00||1|admin||2"});
    const QString printed = Printed();
    const QString body = QStringLiteral("前台押金收取凭证\n账单号:%1\n台号:001;002;\n-------------------------------\n"
                                        "合计:100.00\n现金:50.00\n代金券:10.00\n银行卡:40.00\n"
                                        "-------------------------------\n请当面核对金额\n客人签署 GUEST'S SIGNATURE：\n"
                                        "-------------------------------\n收银员：admin\n打印次数：1\n先付一百\n开单时间:%2\n")
                             .arg(m_bill, m_inst.Start());
    EXPECT_TRUE(printed.contains(body)) << printed.toStdString();

    // The next checkout of the number shows the deposit as paid.
    auto again = OpenCheckout(QStringLiteral("002"));
    EXPECT_EQ(again->m_strBillNo, m_bill);
    EXPECT_DOUBLE_EQ(again->m_fPaid, 100.0);
    EXPECT_DOUBLE_EQ(again->m_fChange, 100.0 - again->m_fToSettle);
    EXPECT_EQ(again->m_nPrintCount, 1);
}

TEST_P(CheckoutDepositTest, TwoDepositsAddUpAndANothingDepositStillPrints)
{
    platform::MessageBoxScript boxes;
    for (const char* cash : {"30", "0"}) {
        auto dlg = OpenCheckout(QStringLiteral("001"));
        Type(*dlg, "1140", QString::fromLatin1(cash));
        dlg->OnDeposit();
        EXPECT_EQ(dlg->result(), IDCANCEL);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Rows(kHeader, {m_bill}), QStringList{"0|30.00|30.00|0.00|0.00|0.00||2"});
    EXPECT_EQ(m_inst.Rows(kPayments), (QStringList{"2|前台收银|30.00|30.00|0.00|0.00||0.00||1|admin||2",
                                                   "2|前台收银|0.00|0.00|0.00|0.00||0.00||1|admin||2"}));
    EXPECT_TRUE(Printed().contains(QStringLiteral("合计:0.00\n---")));
    EXPECT_TRUE(Printed().contains(QStringLiteral("打印次数：2\n")));
}

TEST_P(CheckoutDepositTest, AMembersDepositMovesOnlyTheDeposit)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg);
    ASSERT_EQ(dlg->m_strMemberNo, QStringLiteral("80001"));
    Type(*dlg, "1143", QStringLiteral("100"));
    Type(*dlg, "1140", QStringLiteral("20"));
    Type(*dlg, "1141", QStringLiteral("5"));
    dlg->OnDeposit();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);

    // Stored value and virtual value fall by the card part; points grow by
    // what was paid (the voucher earns none); the bill's consumption is not
    // the member's yet.
    EXPECT_EQ(m_inst.Rows(kMember, {}, m_inst.MemberDb()), QStringList{"1400.00|240.00|-100.00"});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strMemberNumber,strcz,fChangeMoney,fRemainMoney "
                                         "from tbl_Member_Consume_Record"),
                          {}, m_inst.MemberDb()),
              QStringList{"80001|消费|100.00|1400.00"});
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb()), 0);
    EXPECT_EQ(m_inst.Rows(kHeader, {m_bill}), QStringList{"0|125.00|20.00|5.00|100.00|0.00||1"});
    EXPECT_EQ(m_inst.Rows(kPayments), QStringList{"2|前台收银|125.00|20.00|5.00|100.00|80001|0.00||1|admin||2"});
    EXPECT_TRUE(Printed().contains(QStringLiteral("合计:125.00\n现金:20.00\n代金券:5.00\n会员卡:100.00\n"
                                                  "-------------------------------\n持卡人:张三\n"
                                                  "积分:120.00   储值金额:1500.00\n")))
        << Printed().toStdString();

    // Settled later by the member: the consumption is recorded once, for the bill.
    auto settle = OpenCheckout(QStringLiteral("001"));
    EnterMember(*settle);
    EXPECT_DOUBLE_EQ(settle->m_fPaid, 125.0);
    settle->OnPrintBill();
    settle->OnSettle();
    ASSERT_EQ(settle->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxfje from tbl_member_xfb"), {}, m_inst.MemberDb()),
              QStringList{QString::asprintf("%.2f", settle->m_fToSettle)});
    EXPECT_EQ(m_inst.Value(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {m_bill}),
              settle->m_fToSettle);
}

TEST_P(CheckoutDepositTest, RefusalsComeBeforeAnythingIsPrintedOrWritten)
{
    platform::MessageBoxScript boxes;
    const QStringList before = Snapshot();
    {
        // More stored value than the card holds.
        auto dlg = OpenCheckout(QStringLiteral("001"));
        EnterMember(*dlg);
        Type(*dlg, "1143", QStringLiteral("1500.01"));
        dlg->OnDeposit();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("储值金额不足")});
        EXPECT_NE(dlg->result(), IDCANCEL);
    }
    {
        // A text that is no amount.
        boxes.Clear();
        auto dlg = OpenCheckout(QStringLiteral("001"));
        Edit(*dlg, "1140")->setText(QStringLiteral("5O"));
        dlg->OnDeposit();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入一个数字。")});
    }
    {
        // The bill settled at another workstation after this one loaded it.
        boxes.Clear();
        auto dlg = OpenCheckout(QStringLiteral("001"));
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh=?"), {m_bill});
        Type(*dlg, "1140", QStringLiteral("10"));
        dlg->OnDeposit();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该账单已经结账，不能再结")});
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=0 where strkdh=?"), {m_bill});
    }
    {
        // The bill's state could not be read (its session lost): a failure, never a bill settled.
        boxes.Clear();
        auto dlg = OpenCheckout(QStringLiteral("001"));
        EnterMember(*dlg);
        Type(*dlg, "1143", QStringLiteral("10"));
        const testsupport::FailFirstStatement lost(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"));
        dlg->OnDeposit();
        EXPECT_TRUE(lost.Failed());
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::BillReadFailedText(tablor::ConnectionLostText())});
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Printed().isEmpty()) << Printed().toStdString();

    // The whole balance is accepted and leaves nothing on the card.
    boxes.Clear();
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg);
    Type(*dlg, "1143", QStringLiteral("1500"));
    dlg->OnDeposit();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Rows(kMember, {}, m_inst.MemberDb()), QStringList{"0.00|1620.00|-1500.00"});
}

TEST_P(CheckoutDepositTest, F7WithoutABillDoesNothing)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QString());
    EXPECT_FALSE(dlg->findChild<QPushButton*>(QStringLiteral("1094"))->isEnabled());
    dlg->OnDeposit();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(m_inst.Rows(kPayments).isEmpty());
}

// A deposit broken at each commit is taken once or not at all, and pressing
// again takes it once.
TEST_P(CheckoutDepositTest, AMembersDepositBrokenAtEachCommitIsTakenOnce)
{
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("commit " + std::to_string(n));
        platform::MessageBoxScript boxes;
        DepositInput input;
        input.key = checkout::NewDepositKey();
        input.billNo = m_bill;
        input.memberNo = QStringLiteral("80001");
        input.storedValue = 10;
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = m_inst.ServerNow();
        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(n);
        const DepositResult broken = checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        const auto state = [&] {
            return QStringLiteral("%1|%2|%3")
                .arg(m_inst.Value(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"),
                                  {}, m_inst.MemberDb()))
                .arg(m_inst.Value(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {m_bill}))
                .arg(m_inst.Value(QStringLiteral("select count(*) from tbl_jz_skjl")));
        };
        const QString taken = QStringLiteral("%1|%2|%3").arg(1500 - 10 * n).arg(10 * n).arg(n);
        const QString notTaken = QStringLiteral("%1|%2|%3").arg(1500 - 10 * (n - 1)).arg(10 * (n - 1)).arg(n - 1);
        EXPECT_EQ(state(), broken.outcome == DepositOutcome::Taken ? taken : notTaken);
        EXPECT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), input).outcome, DepositOutcome::Taken);
        EXPECT_EQ(state(), taken);
    }
}

// A bill names the member its stored value came from whole, so that what it
// does not use goes back to that member. An older member whose number is
// longer than the bill's column (50 bytes) is refused a stored-value
// deposit, with nothing written, and still pays at the checkout itself; a
// number of 50 bytes is named whole and its stored value goes back to it.
TEST_P(CheckoutDepositTest, StoredValueGoesOnABillOnlyForAMemberItNamesWhole)
{
    struct Number {
        const char* name;
        QString number;
        bool fits;
        const char* tag; // the bill's hand tag
    };
    const Number numbers[] = {
        {"Ascii50", QString(50, QLatin1Char('7')), true, "003"},
        {"Ascii60", QString(60, QLatin1Char('8')), false, "005"},
        {"Chinese51", QString(25, QChar(0x4F1A)) + QLatin1Char('1'), false, "006"}, // "会" x 25 and a digit
        {"Chinese60", QString(30, QChar(0x4F1A)), false, "008"},
    };
    const QString remain = QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?");
    // The bill as the checkout loads it, to be settled as `kind` by `memberNo`.
    CheckoutBill loaded;
    const auto settlement = [&](const QString& bill, int kind, const QString& memberNo) {
        CheckoutSettlementInput input;
        input.billNo = bill;
        input.kind = kind;
        input.memberNo = memberNo;
        input.venueKind = 2;
        input.account = 1;
        input.now = m_inst.ServerNow();
        CheckoutLoadSettings settings;
        settings.venueKind = 2;
        loaded = CheckoutBill();
        checkout::LoadBill(*m_inst.Db(), bill, input.now, settings, loaded);
        input.lineStamp = loaded.lineStamp;
        input.paid = loaded.paid;
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back({line.item.get(), 1.0});
        }
        CheckoutTotalsInput totals;
        totals.minimumCharge = loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        return input;
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.name);
        ASSERT_EQ(platform::GbkLength(n.number) <= 50, n.fits);
        m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                  "fIntegral, fxncz, iMemberGradeID) values (?, '王五', 1000, 0, 0, 1)"),
                   {n.number}, m_inst.MemberDb());
        const QString bill = m_inst.CheckIn({QString::fromLatin1(n.tag)});
        m_inst.AddLine(bill, QString::fromLatin1(n.tag), QStringLiteral("绿茶"), 6, 2);
        const QStringList before = m_inst.Rows(kHeader, {bill}) + m_inst.Rows(kPayments);
        DepositInput input;
        input.key = checkout::NewDepositKey();
        input.billNo = bill;
        input.memberNo = n.number;
        input.storedValue = 20;
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = m_inst.ServerNow();
        const DepositResult deposit = checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), input);
        lobbix::BillStoredValue held;
        QString error;
        ASSERT_TRUE(lobbix::ReadBillStoredValue(*m_inst.Db(), m_inst.MemberDb(), bill, held, error));
        EXPECT_FALSE(held.memberGone);

        if (n.fits) {
            // Named whole: 免费 gives the stored value back to the member.
            EXPECT_EQ(deposit.outcome, DepositOutcome::Taken) << deposit.message.toStdString();
            EXPECT_EQ(held.member, n.number);
            EXPECT_EQ(m_inst.Value(remain, {n.number}, m_inst.MemberDb()), 980.0);
            const SettlementResult freed =
                checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), settlement(bill, CheckoutFree, QString()));
            EXPECT_EQ(freed.outcome, SettlementOutcome::Settled) << freed.message.toStdString();
            EXPECT_EQ(freed.storedValueBack, 20.0);
            EXPECT_EQ(freed.storedValueMember, n.number);
            EXPECT_EQ(m_inst.Value(remain, {n.number}, m_inst.MemberDb()), 1000.0);
            continue;
        }
        EXPECT_EQ(deposit.outcome, DepositOutcome::Failed);
        EXPECT_EQ(deposit.message, lobbix::BillCannotNameMemberText());
        EXPECT_EQ(deposit.message, QStringLiteral("会员编号超过50个字节，账单上记不下，不能在账单上使用该会员"));
        EXPECT_EQ(m_inst.Rows(kHeader, {bill}) + m_inst.Rows(kPayments), before);
        EXPECT_EQ(m_inst.Value(remain, {n.number}, m_inst.MemberDb()), 1000.0);
        EXPECT_TRUE(held.member.isEmpty());

        // The member still pays at the checkout itself, from the balance it has.
        CheckoutSettlementInput paid = settlement(bill, CheckoutSettle, n.number);
        paid.storedValue = paid.toSettle;
        const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), paid);
        EXPECT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
        EXPECT_EQ(m_inst.Value(remain, {n.number}, m_inst.MemberDb()), money::RoundCents(1000.0 - paid.toSettle));
    }
}

// ---- The operator's name, read with the posting ------------------------------

// 预收押金 (F7) and 结账 of the number checkout while the posting's read of
// the operator's name fails: a lost session at that read (either engine),
// or on PostgreSQL the project's proxy resetting the desk's connection
// there. The desk is told once that nothing was saved, and nothing was:
// the bill, its payment records and its print count stand, nothing is
// printed. Pressing again posts once, naming the operator in every row.
class CheckoutOperatorNameTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault>> {
protected:
    void SetUp() override
    {
        if (std::get<1>(GetParam()) == NameReadFault::ProxyReset && std::get<0>(GetParam()) != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite database has no network";
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        m_bill = m_inst.SampleBill();
    }
    NameReadFault Fault() const { return std::get<1>(GetParam()); }
    // "state|paid|print count|operator" of the bill, then the payment records' operators.
    QString State()
    {
        return m_inst.Rows(QStringLiteral("select nzdzt,ffkje,ndycs,strdlzh from tbl_jz_kdjl where strkdh=?"), {m_bill})
                   .join(QString())
               + QLatin1Char('|')
               + m_inst.Rows(QStringLiteral("select strdlzh from tbl_jz_skjl order by nskjlsy")).join(QLatin1Char(','));
    }

    CheckoutInstallation m_inst;
    QString m_bill;
};

TEST_P(CheckoutOperatorNameTest, DepositWhoseOperatorNameReadFailsTakesNothingAndTellsSoOnce)
{
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("50"));
    const QString before = State();
    broken.Arm();
    dlg->OnDeposit();
    EXPECT_TRUE(broken.Struck());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(dlg->result(), IDCANCEL);
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(m_inst.Printed().isEmpty()) << m_inst.Printed().toStdString();

    boxes.Clear();
    dlg->OnDeposit();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(State(), QStringLiteral("0|50.00|1|admin|admin"));
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("收银员：admin\n打印次数：1\n"))) << m_inst.Printed().toStdString();
}

TEST_P(CheckoutOperatorNameTest, CheckoutWhoseOperatorNameReadFailsSettlesNothingAndTellsSoOnce)
{
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("148"));
    dlg->OnPrintBill();
    ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    const QString before = State();
    broken.Arm();
    dlg->OnSettle();
    EXPECT_TRUE(broken.Struck());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(dlg->result(), IDCANCEL);
    EXPECT_EQ(State(), before);

    boxes.Clear();
    dlg->OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(State(), QStringLiteral("1|148.00|1|admin|admin"));
}

// ---- The receipt, after the deposit stands ----------------------------------

// 预收押金 (F7) whose step after the deposit fails: the read of the
// receipt's 台号 or the count of its number meets a lost session (either
// engine), the project's proxy resetting the desk's connection or dropping
// the answer there (PostgreSQL), or the bill held by another desk when the
// number is to be counted. The deposit stands once, nothing is printed, and
// one box says the deposit was taken, on which bill, and what did not
// happen: never that nothing was saved, nor to take it again.
enum class AfterDepositFault { LostSession, ProxyReset, ProxyDropAnswer, BillHeld };

struct AfterDepositCase {
    const char* name;
    AfterDepositFault fault;
    // The statement the fault strikes; for BillHeld the one before which
    // the other desk takes the bill.
    const char* statement;
    bool atItsCommit; // the answer to its transaction's commit is dropped instead
    const char* missed; // what did not happen, the box's second line
    int printCount;     // the bill's print count after
};

void PrintTo(const AfterDepositCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kNumbersRead = "select strbhname from tbl_jz_kdbhsyb";
const char* const kCount = "update tbl_jz_kdjl set ndycs";
const char* const kNumbersNotRead = "凭证没有打印：台号没有读出来（与数据库的连接中断）。";
const char* const kNotCounted = "凭证没有打印：打印次数没有记下（与数据库的连接中断）。";

const AfterDepositCase kAfterDepositCases[] = {
    {"NumbersReadLost", AfterDepositFault::LostSession, kNumbersRead, false, kNumbersNotRead, 0},
    {"NumbersReadReset", AfterDepositFault::ProxyReset, kNumbersRead, false, kNumbersNotRead, 0},
    {"NumbersReadAnswerDropped", AfterDepositFault::ProxyDropAnswer, kNumbersRead, false, kNumbersNotRead, 0},
    {"CountLost", AfterDepositFault::LostSession, kCount, false, kNotCounted, 0},
    {"CountReset", AfterDepositFault::ProxyReset, kCount, false, kNotCounted, 0},
    {"CountAnswerDropped", AfterDepositFault::ProxyDropAnswer, kCount, false, kNotCounted, 0},
    {"CountCommitAnswerDropped", AfterDepositFault::ProxyDropAnswer, kCount, true,
     "凭证没有打印：与数据库的连接中断，不能确定打印次数是否已经记下（编号可能空出一个，不会重复）。", 1},
    {"BillHeldAtTheCount", AfterDepositFault::BillHeld, kNumbersRead, false,
     "凭证没有打印：打印次数没有记下（数据库正忙）。", 0},
};

// Runs `action` once, just before the first statement this thread runs from
// now whose text begins with `start`; the observer it replaces is still told
// of every statement after it.
class BeforeStatement {
public:
    BeforeStatement(const QString& start, std::function<void()> action)
        : m_action(std::move(action))
    {
        const std::thread::id desk = std::this_thread::get_id();
        m_previous =
            tablor::SetStatementObserver([this, start, desk](const QString& sql, const QVariantList& params) {
                if (!m_fired && std::this_thread::get_id() == desk
                    && sql.trimmed().startsWith(start, Qt::CaseInsensitive)) {
                    m_fired = true;
                    m_action();
                }
                if (m_previous)
                    m_previous(sql, params);
            });
    }
    ~BeforeStatement() { tablor::SetStatementObserver(std::move(m_previous)); }
    BeforeStatement(const BeforeStatement&) = delete;
    BeforeStatement& operator=(const BeforeStatement&) = delete;

    bool Fired() const { return m_fired; }

private:
    std::function<void()> m_action;
    tablor::StatementObserver m_previous;
    bool m_fired = false;
};

class AfterDepositTest : public ::testing::TestWithParam<std::tuple<Engine, AfterDepositCase>> {
protected:
    void SetUp() override
    {
        const auto& [engine, c] = GetParam();
        const bool proxied = c.fault == AfterDepositFault::ProxyReset || c.fault == AfterDepositFault::ProxyDropAnswer;
        if (proxied && engine != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite database has no network";
        if (!m_inst.Make(engine))
            GTEST_SKIP() << "no database for this engine";
        m_bill = m_inst.SampleBill();
        if (proxied) {
            m_proxy = std::make_unique<testsupport::PostgresProxy>(m_inst.MainConnectionString());
            ASSERT_EQ(m_inst.Db()->Open(m_proxy->ConnectionString()), 1);
        }
    }
    // The desk's own connection again, once the fault has struck.
    void Reconnect()
    {
        if (!m_proxy)
            return;
        m_inst.Db()->Close();
        m_proxy.reset();
        ASSERT_EQ(m_inst.Db()->Open(m_inst.MainConnectionString()), 1);
    }

    CheckoutInstallation m_inst;
    QString m_bill;
    std::unique_ptr<testsupport::PostgresProxy> m_proxy;
};

TEST_P(AfterDepositTest, TheDepositStandsOnceAndTheDeskIsToldWhatDidNotHappen)
{
    using Fault = testsupport::PostgresProxy::Fault;
    const auto& [engine, c] = GetParam();
    const QString statement = QString::fromLatin1(c.statement);
    const testsupport::BusyWaitForTest busyWait(400, 2000);
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("50"));

    testsupport::FailFirstStatement lost(statement, c.fault == AfterDepositFault::LostSession);
    if (m_proxy && !c.atItsCommit)
        m_proxy->Arm(c.fault == AfterDepositFault::ProxyReset ? Fault::Reset : Fault::DropAnswer, statement);
    CADODatabase otherDesk;
    std::unique_ptr<testsupport::SqliteDatabaseHolder> held;
    BeforeStatement before(statement, [&] {
        if (c.atItsCommit)
            m_proxy->Arm(Fault::DropAnswer, QStringLiteral("COMMIT"));
        if (c.fault != AfterDepositFault::BillHeld)
            return;
        // Another desk holds the bill: the whole database on SQLite, its row on PostgreSQL.
        if (engine == Engine::SQLite) {
            held = std::make_unique<testsupport::SqliteDatabaseHolder>(m_inst.MainConnectionString(), 10000);
            return;
        }
        ASSERT_EQ(otherDesk.Open(m_inst.MainConnectionString()), 1);
        otherDesk.BeginTrans();
        tablor::Execute(otherDesk, QStringLiteral("update tbl_jz_kdjl set strbz=strbz where strkdh=?"), {m_bill});
    });
    dlg->OnDeposit();
    EXPECT_TRUE(before.Fired());
    held.reset();
    if (otherDesk.IsOpen())
        otherDesk.RollbackTrans();
    if (c.fault == AfterDepositFault::LostSession) {
        EXPECT_TRUE(lost.Failed());
    }
    if (m_proxy) {
        EXPECT_EQ(m_proxy->Struck(), 1);
    }
    Reconnect();

    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("押金50.00元已经收取，记在账单%1上，不需要重新收取。\n").arg(m_bill)
                                   + QString::fromUtf8(c.missed)});
    for (const QString& text : boxes.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("没有保存任何内容"))) << text.toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt,ffkje,fxj,ndycs from tbl_jz_kdjl where strkdh=?"), {m_bill}),
              QStringList{QStringLiteral("0|50.00|50.00|%1").arg(c.printCount)});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl")),
              QStringList{QStringLiteral("前台收银|50.00")});
    EXPECT_TRUE(m_inst.Printed().isEmpty()) << m_inst.Printed().toStdString();

    // The next print of the bill takes the next number, never one printed before.
    boxes.Clear();
    auto next = OpenCheckout(QStringLiteral("001"));
    Type(*next, "1140", QStringLiteral("98"));
    next->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("台号:001;002;"))) << m_inst.Printed().toStdString();
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("打印次数：%1\n").arg(c.printCount + 1)))
        << m_inst.Printed().toStdString();
}

// ---- A bill merged away between the deposit and its receipt -----------------

// 预收押金 (F7) on tag 001's bill while another desk merges that bill into
// tag 003's, in the instant between the deposit and its receipt: before
// the receipt's 台号 is read, or after it and before its number is counted.
// The deposit stands once on the bill merged away, which is part of 003's
// now; nothing prints (no empty 台号, no number not counted) and one box
// says so.
struct MergeCase {
    const char* name;
    bool afterNumbers; // the merge comes after the 台号 was read
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

const MergeCase kMergeCases[] = {
    {"BeforeTheNumbersAreRead", false},
    {"BeforeTheNumberIsCounted", true},
};

// The sample bill (tags 001 and 002) and tag 003's bill, with another
// desk that merges the first into the second.
class MergedBillTest {
protected:
    bool Make(Engine engine)
    {
        if (!m_inst.Make(engine))
            return false;
        m_bill = m_inst.SampleBill();
        m_into = m_inst.CheckIn({QStringLiteral("003")});
        EXPECT_EQ(m_otherDesk.Open(m_inst.MainConnectionString()), 1);
        return true;
    }
    // Another desk merges tag 001's bill into tag 003's.
    void MergeElsewhere()
    {
        const BillEditResult merged = billedits::Merge(
            m_otherDesk, {QStringLiteral("003"), QStringLiteral("001"), 2, 1, m_inst.ServerNow()});
        EXPECT_EQ(merged.outcome, BillEditOutcome::Done) << merged.message.toStdString();
    }

    CheckoutInstallation m_inst;
    CADODatabase m_otherDesk;
    QString m_bill;
    QString m_into;
};

class MergeBeforeReceiptTest : public ::testing::TestWithParam<std::tuple<Engine, MergeCase>>, protected MergedBillTest {
protected:
    void SetUp() override
    {
        if (!Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
};

class MergedVoucherTest : public ::testing::TestWithParam<Engine>, protected MergedBillTest {
protected:
    void SetUp() override
    {
        if (!Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
};

TEST_P(MergeBeforeReceiptTest, TheDepositStandsOnTheBillItIsPartOfAndNoReceiptPrints)
{
    const bool afterNumbers = std::get<1>(GetParam()).afterNumbers;
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("50"));
    const std::thread::id desk = std::this_thread::get_id();
    bool numbersRead = false;
    bool merged = false;
    const tablor::StatementObserver previous =
        tablor::SetStatementObserver([&](const QString& sql, const QVariantList&) {
            if (merged || std::this_thread::get_id() != desk)
                return;
            const bool numbers = sql.startsWith(QString::fromLatin1(kNumbersRead));
            numbersRead = numbersRead || numbers;
            if (afterNumbers ? numbersRead && sql.startsWith(QStringLiteral("BEGIN")) : numbers) {
                merged = true;
                MergeElsewhere();
            }
        });
    dlg->OnDeposit();
    tablor::SetStatementObserver(previous);
    EXPECT_TRUE(merged);

    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("押金50.00元已经收取，记在账单%1上，不需要重新收取。\n"
                                                  "凭证没有打印：账单%1已经并入账单%2。")
                                       .arg(m_bill, m_into)});
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_TRUE(m_inst.Printed().isEmpty()) << m_inst.Printed().toStdString();
    // Taken once, on the bill that holds both tags now; no print counted.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strkdh,ffkje,fxj,ndycs from tbl_jz_kdjl")),
              QStringList{QStringLiteral("%1|50.00|50.00|0").arg(m_into)});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl")),
              QStringList{QStringLiteral("前台收银|50.00")});
}

// A voucher (打印) of a bill merged away since the checkout showed it prints
// nothing and counts nothing, and says where the bill went.
TEST_P(MergedVoucherTest, AVoucherOfABillMergedAwayIsNotPrinted)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("148"));
    MergeElsewhere();
    dlg->OnPrintBill();
    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("凭证没有打印：账单%1已经并入账单%2。").arg(m_bill, m_into)});
    EXPECT_TRUE(m_inst.Printed().isEmpty()) << m_inst.Printed().toStdString();
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strkdh,ndycs from tbl_jz_kdjl")),
              QStringList{QStringLiteral("%1|0").arg(m_into)});
}

// 预收押金 and 结账 of a bill another desk merged away since the checkout
// showed it take nothing and say which bill holds it now.
TEST_P(MergedVoucherTest, ADepositOrSettlementOfABillMergedAwaySaysWhereItWent)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("148"));
    MergeElsewhere();
    const QStringList before = m_inst.Rows(QStringLiteral("select strkdh,ffkje,fxj,nzdzt from tbl_jz_kdjl"));

    dlg->OnDeposit();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("账单%1已经并入账单%2，没有收取押金。请在账单%2上收取押金。")
                                                      .arg(m_bill, m_into)});
    boxes.Clear();
    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{QStringLiteral("帐单未打印，是否结帐? "),
                                                   QStringLiteral("账单%1已经并入账单%2，没有结账。请在账单%2上结账。")
                                                       .arg(m_bill, m_into)}));
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strkdh,ffkje,fxj,nzdzt from tbl_jz_kdjl")), before);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

INSTANTIATE_TEST_SUITE_P(Merges, MergeBeforeReceiptTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kMergeCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Engines, MergedVoucherTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

INSTANTIATE_TEST_SUITE_P(Faults, AfterDepositTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kAfterDepositCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Faults, CheckoutOperatorNameTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(NameReadFault::LostSession, NameReadFault::ProxyReset)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + NameReadFaultName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutDepositTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
