// Settlement of bills put on account, end to end through the dialog (a left
// number, the minimum charge, kinds 2, 5 and 3, a never-discount line and a
// member with a grade) with every row asserted and the voucher against its
// golden file; the refusals, the guard against a second settlement, the
// list, and deposits taken and refunded.

#include "BillsFixture.h"
#include "../common/SettlementCases.h"
#include "../devices/SimDeviceEnvironment.h"

#include <bills/DlgCzYjgl.h>
#include <bills/DlgGuaZhangZhangDan.h>
#include <common/BillLock.h>

#include <DatabaseTest.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <bills/Deposits.h>
#include <bills/OnAccountSettlement.h>
#include <money/StoredValueBack.h>
#include <tags/CheckoutDeposit.h>
#include <rooms/RoomCheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <common/PaymentCheck.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

#include <Tablor/FaultInjection.h>

#include <Varnik/TwoDatabasePosting.h>

#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>

namespace {

using namespace billstest;

// Bill G1 on account: 30 paid before; A01 left with 2 persons at a minimum
// of 50, A02 still open; 茶水 20 x 2 and the never-discount 香烟 30 count
// toward the minimum, 按摩 100 is outside it, 果盘 15 is a gift.
void AddOnAccountBill(BillsInstallation& inst, const QString& billNo = QStringLiteral("G1"))
{
    // State 2 in nzdzt marks a bill on account. The 30 stands both in the total paid and in the
    // cash, so a settlement adds to them: in the member test ffkje goes from 30 to 190 and fxj
    // from 30 to 90.
    inst.AddBill(billNo, 2, {30, 0, 30}, "2026-05-01 12:30:00");
    // A01 has already left (state 1). Its 2 persons at 50 give the minimum of 100, and its leaving
    // time of 12:00 has to survive the settlement.
    inst.AddUsage(billNo, QStringLiteral("A01"), 1, 2, 50, "2026-05-01 10:00:00", "2026-05-01 12:00:00");
    // A02 is still open (state 0) and brings no minimum of its own. The 18:00 given here is
    // replaced by the settlement's time when the bill closes the number.
    inst.AddUsage(billNo, QStringLiteral("A02"), 0, 0, 0, "2026-05-01 10:00:00", "2026-05-01 18:00:00");
    inst.AddLine(billNo, {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
    // After price and quantity come a 1, then the flags for gift, outside the minimum and never
    // discounted, in that order. The list total is 20 x 2 + 30 + 100 = 170, the gift of 15 left
    // out.
    inst.AddLine(billNo, {QStringLiteral("A02"), QStringLiteral("香烟"), 30, 1, 1, 0, 0, 1});
    inst.AddLine(billNo, {QStringLiteral("A02"), QStringLiteral("按摩"), 100, 1, 1, 0, 1});
    inst.AddLine(billNo, {QStringLiteral("A01"), QStringLiteral("果盘"), 15, 1, 1, 1});
}

// Runs each test once per engine on an installation holding G1 on account. A fixture object is
// made for each test, so no test sees rows another one wrote.
class OnAccountTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also keeps the test body from running, so an engine that is not
        // available shows as skipped and not as failed. The bill is added after this, as it needs
        // the database.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        AddOnAccountBill(m_inst);
    }

    // Opens the dialog on G1 without showing a window. The bill number has to be set before
    // OnInitDialog, and the opening reads are awaited before the dialog is handed out, because the
    // tests look at its amounts straight away.
    std::unique_ptr<CDlgYgzdJeiZhang> Open()
    {
        auto dlg = std::make_unique<CDlgYgzdJeiZhang>();
        dlg->m_strBillNoArg = QStringLiteral("G1");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        return dlg;
    }

    BillsInstallation m_inst;
};

TEST_P(OnAccountTest, AMemberSettlesTheBillWithEveryRowWritten)
{
    // Stands before the dialog is opened, so a box raised while loading, printing or settling is
    // collected too and fails the check for no boxes further down.
    platform::MessageBoxScript boxes;
    auto dlg = Open();
    // 40 + 30 + 100; the gift of 15 is not in it.
    EXPECT_EQ(dlg->m_fListTotal, 170.0);
    EXPECT_EQ(dlg->m_fMinCharge, 100.0);
    EXPECT_EQ(dlg->m_fPaidBefore, 30.0);
    // Without a member: 40 + 30 under the minimum of 100, plus 100 outside it.
    EXPECT_EQ(dlg->m_fAmountDue, 200.0);
    // Loading the member brings in the grade's rate and computes the totals again, with no further
    // call. The amounts after it therefore differ from those just checked.
    ASSERT_TRUE(dlg->LoadMember(QStringLiteral("80001")));
    EXPECT_EQ(dlg->m_fRate, 0.9);
    // 36 + 30 raised to 100, plus 90.
    EXPECT_EQ(dlg->m_fMinAdjust, 34.0);
    EXPECT_EQ(dlg->m_fAmountDue, 190.0);
    // 1140 is the cash, 1143 the stored value and 1144 the voucher number, which comes back in
    // strdjh. Of the 190 due 30 is paid, so 160 is owed; 100 stored value leaves 60 for the cash,
    // and 40 of the 100 handed over is change.
    Type(*dlg, 1140, QStringLiteral("100"));
    Type(*dlg, 1143, QStringLiteral("100"));
    Type(*dlg, 1144, QStringLiteral("D-77"));
    ASSERT_TRUE(dlg->ComputeChange());
    EXPECT_EQ(dlg->m_fChange, 40.0);

    // Printed before the settlement, from the amounts the dialog holds after ComputeChange.
    dlg->OnPrintBill();
    // The print time is the server's: fixed on SQLite only.
    if (GetParam() == Engine::SQLite)
        ExpectGolden(m_inst.PrintedBytes(), "onaccount-voucher-narrow.prn");
    // One press has to settle without asking anything. The front box in the failure message below
    // is read when the check fails, and then there is at least one, so it is never taken from an
    // empty list.
    dlg->OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    // Rejected does not mean that the bill was refused: the dialog ends this way after a
    // settlement as well. That the bill is settled is shown by the rows below.
    EXPECT_EQ(dlg->result(), int(QDialog::Rejected));
    // The one time the settlement writes everywhere.
    const QString t = m_inst.Rows(QStringLiteral("select dtjzsj from tbl_jz_kdjl")).value(0);
    // On another engine the time is not known beforehand. There t is what the later checks have to
    // go on: each of them inserts it into the expected row, which proves that the header, the
    // numbers, the payment and the member's records carry one and the same time.
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(t, QStringLiteral("2026-05-01 14:00:00"));
    }

    // The header holds the whole bill: 190 due and 190 paid, made up of 90 cash (30 before and 60
    // now) and 100 stored value. The 100 handed over and the 40 change do not appear.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt,fzk,fjzje,ffkje,fxszr,fxj,fdjq,fhyk,fyhk,dtjzsj,strdlzh "
                                         "from tbl_jz_kdjl")),
              QStringList{QStringLiteral("1|0.90|190.00|190.00|0.00|90.00|0.00|100.00|0.00|%1|admin").arg(t)});
    // A01 keeps the time at which it left. A02 was still open and is closed with the settlement's
    // time, not with the 18:00 it was set up with.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname,nztbz,dtjssj from tbl_jz_kdbhsyb order by nkdbhsysy")),
              (QStringList{QStringLiteral("A01|1|2026-05-01 12:00:00"), QStringLiteral("A02|1|%1").arg(t)}));
    // The payment row holds this settlement's share alone: 190 less the 30 paid before is 160, of
    // which 60 is cash after the change and 100 is stored value. The two parts have to add up to
    // ffkje.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nlxbh,strczlx,ffkje,fxj,fdjq,fhyk,fkh,fyhk,strdjh,dtjzsj,nzhindex,"
                                         "strdlzh,nxtlbIndex from tbl_jz_skjl")),
              QStringList{QStringLiteral("2|前台收银|160.00|60.00|0.00|100.00|80001|0.00|D-77|%1|1|admin|2").arg(t)});
    // The rate is stored line by line. The never-discount line and the gift get 1.00 although the
    // member's rate is 0.9.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strxfxmname,fxfzkl from tbl_jz_bkxfb order by nxfjlsy")),
              (QStringList{QStringLiteral("茶水|0.90"), QStringLiteral("香烟|1.00"), QStringLiteral("按摩|0.90"),
                           QStringLiteral("果盘|1.00")}));
    // Points on the money kept: 60 cash, 100 stored value.
    EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage "
                                               "where strMemberNumber='80001'")),
              QStringList{QStringLiteral("1400.00|280.00")});
    // The movement carries the balance after it, 1500 - 100 = 1400, and the settlement's time.
    EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select strMemberNumber,strMemberName,strcz,fChangeMoney,fRemainMoney,"
                                               "dtConsumeTime,nUserID,strdlzh,strdm from tbl_Member_Consume_Record")),
              QStringList{QStringLiteral("80001|张三|消费|100.00|1400.00|%1|1|admin|样板浴场").arg(t)});
    // The member's spending is booked with the whole 190 due, not with the 160 paid now or the 100
    // taken from the card.
    EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select strMemberNumber,strMemberName,strdm,Datexf,fxfje "
                                               "from tbl_member_xfb")),
              QStringList{QStringLiteral("80001|张三|样板浴场|%1|190.00").arg(t)});
}

// Settles G1 through the posting itself, without the dialog, then hands it the same input again
// and after that a payment in cash. Both later calls have to stop at the bill's state before any
// money moves.
TEST_P(OnAccountTest, ASecondSettlementFindsTheBillSettledAndChargesNothing)
{
    // The line stamp is taken when the bill is loaded and handed back with the payment, so the
    // settlement can tell whether the bill is still the one the amounts were computed from.
    const bills::OnAccountBill bill = bills::LoadOnAccountBill(*m_inst.Db(), QStringLiteral("G1"));
    bills::OnAccountInput input;
    input.billNo = QStringLiteral("G1");
    input.memberNo = QStringLiteral("80001");
    input.amountDue = 200;
    input.paidBefore = 30;
    // 200 due less 30 paid before, all of it from the stored value. The due is taken as given
    // here: the member's rate is applied by the dialog, not by the posting.
    input.storedValue = 170;
    input.lineStamp = bill.lineStamp;
    input.venueKind = 2;
    input.account = 1;
    input.operatorName = QStringLiteral("admin");
    input.now = kNow;
    ASSERT_EQ(bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome, bills::OnAccountOutcome::Settled);
    EXPECT_EQ(bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome,
              bills::OnAccountOutcome::NotOnAccount);
    // Now without a member and in cash, so it is the bill's own state that has to refuse, not
    // something remembered on the member's side.
    input.memberNo.clear();
    input.storedValue = 0;
    input.cash = 170;
    EXPECT_EQ(bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome,
              bills::OnAccountOutcome::NotOnAccount);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    // 1500 - 170 = 1330. A second charge would have left 1160.
    EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QStringLiteral("1330.00")});
}

// Lets the first statement of the settlement fail, then the second, and so on, with the same input
// each time. After every failure the bill has to be as it was, so that the next try can settle it.
// Once the step lies beyond the last statement nothing fails and the loop ends.
TEST_P(OnAccountTest, BrokenAtAnyStatementLeavesTheBillOnAccountThenSettlesOnce)
{
    const bills::OnAccountBill bill = bills::LoadOnAccountBill(*m_inst.Db(), QStringLiteral("G1"));
    bills::OnAccountInput input;
    input.billNo = QStringLiteral("G1");
    input.amountDue = 200;
    input.paidBefore = 30;
    input.cash = 170;
    input.lineStamp = bill.lineStamp;
    input.venueKind = 2;
    input.account = 1;
    input.operatorName = QStringLiteral("admin");
    input.now = kNow;
    bool settled = false;
    // The 40 is there to end the loop if the bill never settles; the ASSERT after the loop then
    // fails. A settlement that grows to 39 statements or more needs a higher limit.
    for (int step = 1; step < 40 && !settled; ++step) {
        tablor::testing::FailStatement(step);
        const bills::OnAccountOutcome outcome =
            bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome;
        // Cleared before the counts below, which run statements of their own and could otherwise
        // be struck by a fault still waiting.
        tablor::testing::ClearFaults();
        settled = outcome == bills::OnAccountOutcome::Settled;
        if (!settled) {
            // Count returns the single number a query gives, so it serves to read the state as
            // well. G1 is the one bill in this database, so no where clause is needed.
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl")), 2) << step;
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0) << step;
        }
    }
    ASSERT_TRUE(settled);
    // One row after all the broken tries: none of them left a payment that the last one added to.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
}

// The payment row records what the bill still owed (due less paid
// before), the allowance included, as the header's ffkje grows: so the
// cashier query and the takings receipt count 100.00 for a bill of 100
// settled with an allowance of 10 and 90 in cash. The change the dialog
// computed is checked against the payments to the cent.
TEST_P(OnAccountTest, ThePaymentRowRecordsWhatTheBillStillOwed)
{
    // One settlement as the posting receives it, and what it should leave. A null row stands for a
    // refused payment, after which the bill has to be still on account.
    struct Case {
        const char* name;
        double due, paidBefore, allowance, cash, change;
        bills::OnAccountOutcome outcome;
        const char* row; // ffkje|fxj of the payment row
    };
    // The posting wants paid before + allowance + cash to equal due + change. 80 + 20 = 100 holds;
    // a change of 5 on 100 paid and 100 due does not, nor does one of 0.01. The last case falls
    // far short as well, yet expects InvalidAmount: the range of the amounts is tested before the
    // balance.
    const Case cases[] = {
        {"allowance", 100, 0, 10, 90, 0, bills::OnAccountOutcome::Settled, "100.00|90.00"},
        {"paidBefore", 100, 30, 0, 70, 0, bills::OnAccountOutcome::Settled, "70.00|70.00"},
        {"change", 80, 0, 0, 100, 20, bills::OnAccountOutcome::Settled, "80.00|80.00"},
        {"changeNotWhatWasHanded", 100, 0, 0, 100, 5, bills::OnAccountOutcome::Unbalanced, nullptr},
        {"changeOfACent", 100, 0, 0, 100, 0.01, bills::OnAccountOutcome::Unbalanced, nullptr},
        {"dueBeyondAnyAmount", 99999999.995, 0, 0, 10, 0, bills::OnAccountOutcome::InvalidAmount, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bill of its own for each case, since the earlier ones stay in the table, as does G1
        // from SetUp. The queries on the header therefore name the bill, while those on the
        // payments rely on the clearing at the end of the loop.
        const QString billNo = QStringLiteral("R%1").arg(++n);
        // The bill gets no lines, and the input below leaves its line stamp at the default, which
        // the settlement accepts for such a bill.
        m_inst.AddBill(billNo, 2, {c.paidBefore, 0, c.paidBefore});
        bills::OnAccountInput input;
        input.billNo = billNo;
        input.amountDue = c.due;
        input.paidBefore = c.paidBefore;
        input.allowance = c.allowance;
        input.cash = c.cash;
        input.change = c.change;
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = kNow;
        EXPECT_EQ(bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome, c.outcome);
        const QStringList rows = m_inst.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_skjl"));
        if (c.row) {
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0], QString::fromLatin1(c.row));
            // The header's total paid has to reach the due whatever was paid before: for
            // paidBefore it goes from 30 by 70 to 100.00, and for allowance the 10 not collected
            // counts as paid.
            EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {billNo}),
                      QStringList{money::Format(c.due)});
        } else {
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo}), 2);
        }
        // Each case leaves one row at most: clear them for the next.
        m_inst.Run(QStringLiteral("delete from tbl_jz_skjl"));
    }
}

// The generator turns the engine into the test's suffix, so a failure names the engine and not an
// index.
INSTANTIATE_TEST_SUITE_P(Engines, OnAccountTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// 挂账结账 while the settlement's read of the operator's name fails: a lost
// session at that read (either engine), or on PostgreSQL the project's
// proxy resetting the desk's connection there. The desk is told once that
// nothing was saved, and nothing was: the bill stays on account with no
// payment record. Pressing again settles it once, naming the operator.
class OnAccountOperatorNameTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault>> {
protected:
    // The pair that cannot occur is skipped before the installation is made, so no database is set
    // up for it.
    void SetUp() override
    {
        if (std::get<1>(GetParam()) == NameReadFault::ProxyReset && std::get<0>(GetParam()) != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite database has no network";
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        AddOnAccountBill(m_inst);
    }
    NameReadFault Fault() const { return std::get<1>(GetParam()); }
    // "state|paid|operator" of G1, then the payment records' operators.
    QString State()
    {
        // The where clause yields at most one header, so joining with an empty string merely turns
        // the list into text. The payments may be several and are joined with commas. G1 settled
        // once reads 1|200.00|admin|admin; while there is no payment the text ends in the bar.
        return m_inst.Rows(QStringLiteral("select nzdzt,ffkje,strdlzh from tbl_jz_kdjl where strkdh='G1'")).join(QString())
               + QLatin1Char('|')
               + m_inst.Rows(QStringLiteral("select strdlzh from tbl_jz_skjl order by nskjlsy")).join(QLatin1Char(','));
    }

    BillsInstallation m_inst;
};

TEST_P(OnAccountOperatorNameTest, SettlementWhoseOperatorNameReadFailsSettlesNothingAndTellsSoOnce)
{
    // Made first but armed just before the settlement, so that the opening reads and the change go
    // through undisturbed and the fault falls into OnSettle.
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = QStringLiteral("G1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.m_fAmountDue, 200.0);
    // No member is loaded, so the due stays 200 and 170 in cash settles it exactly.
    Type(dlg, 1140, QStringLiteral("170"));
    ASSERT_TRUE(dlg.ComputeChange());
    const QString before = State();
    broken.Arm();
    dlg.OnSettle();
    // Shows that the settlement did come to the broken read. If it no longer made that read, the
    // rest of the test would say nothing about this failure.
    EXPECT_TRUE(broken.Struck());
    // Comparing the whole list checks the count as well: a second box, or another text, fails
    // here.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_EQ(State(), before);

    // The same dialog is pressed again without loading or typing anew, so it has to have kept the
    // amounts and to work over a connection restored after the loss. The boxes are cleared to
    // judge this press on its own.
    boxes.Clear();
    dlg.OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    EXPECT_EQ(State(), QStringLiteral("1|200.00|admin|admin"));
}

INSTANTIATE_TEST_SUITE_P(Faults, OnAccountOperatorNameTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(NameReadFault::LostSession, NameReadFault::ProxyReset)),
                         [](const auto& info) {
                             // Engine and fault together make the suffix. gtest demands unique
                             // names, and the engine alone would occur twice.
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + NameReadFaultName(std::get<1>(info.param));
                         });

// What is entered in the dialog and the one box expected for it. An empty member means that none
// is loaded.
struct RefusalCase {
    const char* name;
    QString member;
    double stored;
    double cash;
    double voucher;
    const char* message;
};

// The parameter is the case and not the engine, so these run on SQLite alone.
class OnAccountRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OnAccountRefusalTest, RefusesBeforeAnyWrite)
{
    const RefusalCase& c = GetParam();
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    AddOnAccountBill(inst);
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = QStringLiteral("G1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    if (!c.member.isEmpty()) {
        // With the member loaded the due is 190 and 160 is owed; without one it is 200 and 170.
        ASSERT_TRUE(dlg.LoadMember(c.member));
    }
    // All three fields are typed in every case, a 0 where the case has none, so no amount the
    // dialog may have put there takes part.
    Type(dlg, 1143, QString::number(c.stored));
    Type(dlg, 1140, QString::number(c.cash));
    Type(dlg, 1141, QString::number(c.voucher));
    dlg.OnSettle();
    // Exactly one box: the first rule broken is told and the settlement stops there, without a
    // second message for another one.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl")), 2);
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    // Checked in the cases without a member as well; 1500.00 is the balance 80001 starts with in
    // the fixture.
    EXPECT_EQ(inst.MemberRows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QStringLiteral("1500.00")});
}

// Each case is built to meet its own rule. 100 is less than the 170 owed. 170 of stored value
// would cover the bill exactly, so the missing member is all that is wrong. 1600 exceeds both the
// balance of 1500 and the amount owed, and the balance is what is told. Vouchers of 500 exceed the
// 170 owed.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnAccountRefusalTest,
    ::testing::Values(RefusalCase{"Underpaid", QString(), 0, 100, 0, "账单不平衡，不能打印"},
                      RefusalCase{"StoredValueWithoutMember", QString(), 170, 0, 0, "储值卡支付需要先读取会员卡"},
                      RefusalCase{"AboveTheBalance", QStringLiteral("80001"), 1600, 0, 0, "储值金额不足"},
                      RefusalCase{"VouchersAboveWhatIsOwed", QString(), 0, 0, 500,
                                  "折让、代金券、储值卡和信用卡支付超过应付金额，不能找零"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same payment at every checkout gets the same verdict: the shared
// rule runs inside the number, on-account and room postings before
// anything is read. Due 100; what the number and on-account checkouts give
// back as change the room checkout gives back as cash below 0.
struct SharedPaymentCase {
    // The verdict and the balance are kept apart because the shared rule does not look for
    // underpayment: 50 cash and 40 by card on 100 is Accepted by the rule, and the postings then
    // refuse it as Unbalanced.
    const char* name;
    double paidBefore, allowance, cash, voucher, storedValue, card;
    lobbix::PaymentCheck verdict;
    bool balanced; // the payments cover the due
};

// Against the due of 100, money that is no cash is refused at 120, at 100.01 and at 60 + 50.
// Exactly 100 by card passes, and the 20 in cash beside it goes back as change. The last case adds
// up to the due: 10 + 5 + 40 + 15 + 20 + 10 = 100.
const SharedPaymentCase kSharedPayments[] = {
    {"cardOverpaid", 0, 0, 0, 0, 0, 120, lobbix::PaymentCheck::NonCashAboveOwed, true},
    {"storedValueOneCentOver", 0, 0, 0, 0, 100.01, 0, lobbix::PaymentCheck::NonCashAboveOwed, true},
    {"voucherAndAllowanceOver", 0, 60, 0, 50, 0, 0, lobbix::PaymentCheck::NonCashAboveOwed, true},
    // The card pays part of the bill; the rest of the deposit goes back.
    {"cardOverADeposit", 150, 0, 0, 0, 0, 10, lobbix::PaymentCheck::Accepted, true},
    {"underpaid", 0, 0, 50, 0, 0, 40, lobbix::PaymentCheck::Accepted, false},
    {"cashChange", 0, 0, 150, 0, 0, 0, lobbix::PaymentCheck::Accepted, true},
    {"cardExactlyAndCashChange", 0, 0, 20, 0, 0, 100, lobbix::PaymentCheck::Accepted, true},
    {"depositHandedBack", 150, 0, 0, 0, 0, 0, lobbix::PaymentCheck::Accepted, true},
    {"everyMedium", 10, 5, 40, 15, 20, 10, lobbix::PaymentCheck::Accepted, true},
};

class SharedPaymentRuleTest : public ::testing::TestWithParam<SharedPaymentCase> {};

// Puts one payment into the three checkouts' input types, asks the shared rule about each, and
// runs the number and on-account postings as well. A difference in how one of them maps its fields
// to the rule shows as a differing verdict.
TEST_P(SharedPaymentRuleTest, EveryCheckoutGivesTheSameVerdict)
{
    const SharedPaymentCase& c = GetParam();
    const double change =
        CheckoutTotals::Change({c.allowance, c.cash, c.voucher, c.storedValue, c.card, c.paidBefore}, 100);
    const bool refused = c.verdict != lobbix::PaymentCheck::Accepted;
    // It is never opened, so a payment that passes the rule fails later for another reason. The
    // accepted cases can therefore not expect a certain outcome, just none of those the payment
    // check gives.
    CADODatabase closed; // a posting that passes the rule stops at it

    CheckoutSettlementInput number;
    number.billNo = QStringLiteral("x");
    number.toSettle = 100;
    number.paid = c.paidBefore;
    number.allowance = c.allowance;
    number.cash = c.cash;
    number.voucher = c.voucher;
    number.storedValue = c.storedValue;
    number.creditCard = c.card;
    number.change = change;
    EXPECT_EQ(lobbix::CheckPayment(checkout::PaymentOf(number)), c.verdict);
    const SettlementOutcome numberOutcome = checkout::SettleBill(closed, nullptr, number).outcome;
    // Underpayment is named first, as Unbalanced; a payment that covers the due with too much
    // non-cash gives NonCashOverpaid. No row of the table is both.
    if (!c.balanced || refused) {
        EXPECT_EQ(numberOutcome, !c.balanced ? SettlementOutcome::Unbalanced : SettlementOutcome::NonCashOverpaid);
    } else {
        EXPECT_FALSE(numberOutcome == SettlementOutcome::NonCashOverpaid
                     || numberOutcome == SettlementOutcome::RefundAbovePaid
                     || numberOutcome == SettlementOutcome::Unbalanced);
    }
    // Put on account nothing is paid, so nothing is refused for it.
    number.kind = CheckoutOnAccount;
    // The same payment once more with the kind changed, which is why it comes after the checks
    // above: from here on the input no longer describes a settlement.
    EXPECT_NE(checkout::SettleBill(closed, nullptr, number).outcome, SettlementOutcome::NonCashOverpaid);

    bills::OnAccountInput onAccount;
    onAccount.billNo = QStringLiteral("x");
    onAccount.amountDue = 100;
    onAccount.paidBefore = c.paidBefore;
    onAccount.allowance = c.allowance;
    onAccount.cash = c.cash;
    // Without a member the stored value counts as vouchers: the same money
    // that is no cash, and no member database is needed before the rule.
    onAccount.voucher = money::RoundCents(c.voucher + c.storedValue);
    onAccount.bankCard = c.card;
    onAccount.change = change;
    EXPECT_EQ(lobbix::CheckPayment(bills::PaymentOf(onAccount)), c.verdict);
    using O = bills::OnAccountOutcome;
    const O onAccountOutcome = bills::SettleOnAccount(closed, nullptr, onAccount).outcome;
    if (!c.balanced || refused) {
        EXPECT_EQ(onAccountOutcome, !c.balanced ? O::Unbalanced : O::NonCashOverpaid);
    } else {
        EXPECT_FALSE(onAccountOutcome == O::NonCashOverpaid || onAccountOutcome == O::RefundAbovePaid
                     || onAccountOutcome == O::Unbalanced);
    }

    RoomCheckoutInput room;
    room.total = 100;
    room.paidBefore = c.paidBefore;
    // The vouchers are added to the allowance here. Both are money that is no cash, so the rule
    // sees the same sum: for voucherAndAllowanceOver 60 + 50 = 110.
    room.allowance = c.allowance + c.voucher;
    // The room's cash is net of what is handed back: 150 given on 100 is entered as 100, and a
    // deposit of 150 handed back in part as -50. The max keeps an underpaid case at the cash it
    // was given, 50.
    room.cash = money::RoundCents(c.cash - std::max(0.0, change));
    room.memberPay = c.storedValue;
    room.card = c.card;
    EXPECT_EQ(lobbix::CheckPayment(roomcheckout::PaymentOf(room)), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedPaymentRuleTest, ::testing::ValuesIn(kSharedPayments),
                         [](const auto& info) { return std::string(info.param.name); });

// The table every checkout shares, through the on-account settlement's
// posting and its dialog on both engines: a bill with the case's deposits
// taken at the desk (cash, and 80001's stored value) and one line of its
// total, then put on account.
class OnAccountTable : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }

    // Builds the bill in the order a desk would: open, deposit taken, then put on account. The
    // notes for ExpectWritten() are taken on the way, the points before the deposit, the payments
    // and movements after it.
    QString Bill(const settlementcases::SettlementCase& c)
    {
        const QString bill = QStringLiteral("T%1").arg(++m_bills);
        // Raised by the deposit that is about to be taken from it, so the settlement starts from
        // 1000 in every case: with a deposit of 20 it is set to 1020. It also undoes what the case
        // before left.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=? where strMemberNumber='80001'"),
                   {1000 + c.depositStored}, m_inst.MemberDb());
        // Noted before the deposit, so ExpectWritten() has to add the points the deposit earned.
        m_points = Points();
        m_inst.AddBill(bill, 0, {});
        if (c.depositCash > 0 || c.depositStored > 0) {
            DepositInput deposit;
            deposit.key = checkout::NewDepositKey();
            deposit.billNo = bill;
            deposit.cash = c.depositCash;
            deposit.storedValue = c.depositStored;
            // A deposit in cash alone is taken without a member and earns no points, which is what
            // the sum in ExpectWritten() assumes.
            deposit.memberNo = c.depositStored > 0 ? QStringLiteral("80001") : QString();
            deposit.venueKind = 2;
            deposit.account = 1;
            deposit.operatorName = QStringLiteral("admin");
            deposit.now = kNow;
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do
            // not compile in a function returning a QString.
            EXPECT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit).outcome, DepositOutcome::Taken);
        }
        // The deposit was taken while the bill was open (state 0); now it goes on account without
        // any payment being written.
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=2 where strkdh=?"), {bill});
        m_inst.AddUsage(bill, QStringLiteral("A01"), 1);
        // Never discounted: a member's grade leaves the total as it is.
        m_inst.AddLine(bill, {QStringLiteral("A01"), QStringLiteral("餐费"), c.total, 1, 1, 0, 0, 1});
        // Renamed and not deleted, so the row with its balance and points can be looked at again
        // afterwards. To the settlement the number in the deposit no longer exists. It has to come
        // after the deposit, which needs the member.
        if (c.memberGone)
            RenameMember(QStringLiteral("80001"), QStringLiteral("gone80001"));
        // Both are read after the deposit, which writes a payment and a movement of its own, so
        // that what is newer belongs to the settlement. The coalesce gives 0 when there is no
        // movement yet.
        m_payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        m_lastMovement = m_inst.Count(QStringLiteral("select coalesce(max(nMCR_RecordID),0) from "
                                                     "tbl_Member_Consume_Record"),
                                      {}, m_inst.MemberDb());
        return bill;
    }

    void RenameMember(const QString& from, const QString& to)
    {
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?"), {to, from},
                   m_inst.MemberDb());
    }

    // Looks for the number 80001, so it has to be called while the member bears that name: before
    // Bill() renames it, or after ExpectWritten() has renamed it back.
    double Points()
    {
        return m_inst.Amount(QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"),
                             {}, m_inst.MemberDb());
    }

    // Works out from the case alone what the settlement should have written, and compares the
    // header, the payment, the balance, the points, the movements and the log. A refused case is
    // checked for having left the bill, the payments and the balance alone.
    void ExpectWritten(const settlementcases::SettlementCase& c, const QString& bill)
    {
        // Renamed back first: the reads below, and the update at the start of the next Bill(),
        // look for 80001.
        if (c.memberGone)
            RenameMember(QStringLiteral("gone80001"), QStringLiteral("80001"));
        const auto shown = [](double amount) { return money::Format(amount); };
        const double remain = m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                           "strMemberNumber='80001'"),
                                            {}, m_inst.MemberDb());
        if (!c.accepted) {
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 2);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments);
            EXPECT_EQ(remain, 1000.0);
            return;
        }
        // The header adds the deposit to what the settlement took. What was taken is negative when
        // money goes back: a deposit of 20 in stored value on a bill of 10 leaves fhyk at 20 - 10
        // = 10.00.
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fxj, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
                  QStringList{QStringLiteral("1|%1|%2").arg(shown(c.depositCash + c.DrawerCash()),
                                                            shown(c.depositStored + c.StoredTaken()))});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments + 1);
        // The newest payment row alone, since the deposit and the cases before it have rows too.
        // It holds this settlement's money, below 0 for what was handed back.
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("%1|%2").arg(shown(c.DrawerCash()), shown(c.StoredTaken()))});
        // Starts from the 1000 left after the deposit; 10 going back to the card gives 1010.
        EXPECT_EQ(remain, money::RoundCents(1000 - c.StoredTaken()));
        // Points: what the deposit earned (80001 takes it with stored value
        // only), and what the money the bill keeps of this settlement earns,
        // less what the deposits handed back had earned: the bill's points
        // are those of the money it keeps.
        const double deposited = c.depositStored > 0 ? c.depositCash + c.depositStored : 0.0;
        // The part of the deposits that goes back: what exceeds the total without the cash given
        // now, as too much cash is change and no deposit. A deposit of 20 on a bill of 10 gives
        // 10. The clamp keeps it between nothing and the whole deposit.
        const double handedBack = std::clamp(money::RoundCents(c.PaidBefore() + c.allowance + c.card + c.stored - c.total),
                                             0.0, c.PaidBefore());
        // A member's points move when stored value pays now, or when a member still there gets
        // stored value or part of a deposit that earned points back. Otherwise kept and due are
        // both 0, and a gone member keeps what the deposit earned.
        const bool memberSettles = c.stored > 0 || (!c.memberGone && (c.storedBack > 0 || (deposited > 0 && handedBack > 0)));
        const double kept =
            memberSettles ? std::max(0.0, money::RoundCents(c.total - c.allowance - c.PaidBefore() + handedBack)) : 0.0;
        const double due = memberSettles ? std::min(deposited, handedBack) : 0.0;
        // For 20 of stored value on a bill of 10: the deposit earned 20, nothing new is kept (10 -
        // 20 + 10 = 0) and 10 goes back, so the points end 10 above the start, as much as the bill
        // keeps.
        EXPECT_EQ(Points(), money::RoundCents(m_points + deposited + kept - due));
        QStringList journal;
        // Paying and getting back are two movements, in this order, each with the balance after
        // it. The first shows 1000 less what was paid, the second the final balance: 10 back reads
        // 退款|10.00|1010.00.
        if (c.stored > 0)
            journal << QStringLiteral("消费|%1|%2").arg(shown(c.stored), shown(1000 - c.stored));
        if (c.storedBack > 0)
            journal << QStringLiteral("退款|%1|%2").arg(shown(c.storedBack), shown(1000 - c.StoredTaken()));
        // Movements newer than the one noted in Bill(), which leaves out the deposit's own and
        // those of earlier cases.
        EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select strcz, fChangeMoney, fRemainMoney from "
                                                   "tbl_Member_Consume_Record where nMCR_RecordID>? "
                                                   "order by nMCR_RecordID"),
                                    {m_lastMovement}),
                  journal);
        // What a gone member's stored value exceeds the bill by: 20 on a bill of 10 gives 10. The
        // log line is looked for in the other cases too, where it must not be found.
        const double goneBack = std::max(0.0, money::RoundCents(c.depositStored - c.total));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberGoneLogLine(bill, QStringLiteral("80001"), goneBack)}),
                  c.memberGone ? 1 : 0);
    }

    BillsInstallation m_inst;
    int m_bills = 0;
    // Payments on record when Bill() returned; the tests also use it to show that a refusal added
    // none.
    int m_payments = 0;
    int m_lastMovement = 0;
    double m_points = 0;
};

// Hands each case straight to the posting, with the change worked out by the function the
// checkouts share.
TEST_P(OnAccountTable, ThePostingSettlesOrRefusesTheSharedTable)
{
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        if (c.RoomsOnly())
            continue;
        SCOPED_TRACE(c.name);
        const QString bill = Bill(c);
        const bills::OnAccountBill loaded = bills::LoadOnAccountBill(*m_inst.Db(), bill);
        // The sum read from the bill has to match the deposits just taken; with another figure the
        // change computed below would be wrong and the case would test something else.
        ASSERT_EQ(loaded.paidBefore, c.PaidBefore());
        bills::OnAccountInput input;
        input.billNo = bill;
        // Named when stored value pays now. If stored value merely goes back, the settlement gets
        // no member and has to find the one of the deposit itself.
        input.memberNo = c.stored > 0 ? QStringLiteral("80001") : QString();
        input.amountDue = c.total;
        input.paidBefore = loaded.paidBefore;
        input.allowance = c.allowance;
        // The table's cash may be below 0, meaning money handed out. That is no cash given by the
        // guest, so it is entered as 0 and comes back as change or stored value.
        input.cash = std::max(0.0, c.cash);
        input.bankCard = c.card;
        input.storedValue = c.stored;
        input.change = CheckoutTotals::Change({c.allowance, input.cash, 0, c.stored, c.card, input.paidBefore}, c.total);
        input.lineStamp = loaded.lineStamp;
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = kNow;
        const bills::OnAccountResult result = bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input);
        // The payments balance by construction, so too much non-cash is the one refusal the table
        // expects. The message is printed to tell which other one came.
        EXPECT_EQ(result.outcome,
                  c.accepted ? bills::OnAccountOutcome::Settled : bills::OnAccountOutcome::NonCashOverpaid)
            << result.message.toStdString();
        if (c.accepted) {
            EXPECT_EQ(result.storedValueBack, c.storedBack);
        }
        ExpectWritten(c, bill);
    }
}

// The same cases typed in at the desk: besides the rows it checks the amounts shown, the printed
// voucher and the boxes the cashier sees.
TEST_P(OnAccountTable, TheDialogSettlesOrRefusesTheSharedTable)
{
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        if (c.RoomsOnly())
            continue;
        SCOPED_TRACE(c.name);
        const QString bill = Bill(c);
        platform::MessageBoxScript boxes;
        CDlgYgzdJeiZhang dlg;
        dlg.m_strBillNoArg = bill;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        // The cashier is told on loading that a gone member's stored value goes back in cash.
        EXPECT_EQ(boxes.Texts(), c.memberGone ? std::vector<QString>{lobbix::StoredValueMemberGoneText(
                                                    QStringLiteral("80001"), c.depositStored)}
                                              : std::vector<QString>{});
        boxes.Clear();
        // Asserted before and after the member is loaded: the line is never discounted, so the
        // grade must not change the due, and the case's amounts go on fitting.
        ASSERT_EQ(dlg.m_fAmountDue, c.total);
        if (c.stored > 0) {
            ASSERT_TRUE(dlg.LoadMember(QStringLiteral("80001")));
        }
        ASSERT_EQ(dlg.m_fAmountDue, c.total);
        // 1065 is the allowance, 1142 the bank card, 1140 and 1143 the cash and the stored value.
        // Unused ones are typed as 0.00.
        Type(dlg, 1065, money::Format(c.allowance));
        Type(dlg, 1140, money::Format(std::max(0.0, c.cash)));
        Type(dlg, 1142, money::Format(c.card));
        Type(dlg, 1143, money::Format(c.stored));
        if (c.accepted) {
            // 找零 is cash only; what goes back to stored value is on its own line.
            ASSERT_TRUE(dlg.ComputeChange());
            // The cash typed in less what stays in the drawer. With no cash typed and a drawer
            // below 0, it is the part of a deposit handed out in cash.
            EXPECT_EQ(dlg.m_fChange, money::RoundCents(std::max(0.0, c.cash) - c.drawer));
            EXPECT_EQ(dlg.m_fStoredValueBack, c.storedBack);
            // With no member entered, the member it goes back to and its balance beside it.
            if (c.stored == 0 && c.storedBack > 0) {
                EXPECT_EQ(testsupport::Edit(dlg, 1061)->text(), QStringLiteral("80001"));
                EXPECT_EQ(testsupport::Edit(dlg, 1067)->text(), QStringLiteral("1000.00"));
            }
            // Emptied first, because the search below would also find the text of the case printed
            // before.
            m_inst.ClearPrinter();
            dlg.OnPrintBill();
            const QString printed = m_inst.Printed();
            EXPECT_TRUE(printed.contains(QStringLiteral("找零:") + money::Format(dlg.m_fChange))) << printed.toStdString();
            // Checks both directions: the line has to be there when stored value goes back and
            // must be missing when none does.
            EXPECT_EQ(printed.contains(QStringLiteral("退回储值卡")), c.storedBack > 0) << printed.toStdString();
            if (c.storedBack > 0) {
                EXPECT_TRUE(printed.contains(lobbix::StoredValueBackLine(c.storedBack, QStringLiteral("80001"))))
                    << printed.toStdString();
            }
            boxes.Clear();
        }
        dlg.OnSettle();
        // An accepted case in which nothing goes back to a card expects no box at all. One that
        // does names the amount, the member and the cash to hand over beside it.
        std::vector<QString> told;
        if (!c.accepted)
            told = {lobbix::PaymentRefusalText(lobbix::PaymentCheck::NonCashAboveOwed)};
        else if (c.storedBack > 0)
            told = {lobbix::StoredValueRefundText(c.storedBack, QStringLiteral("80001"),
                                                  money::RoundCents(std::max(0.0, c.cash) - c.drawer))};
        EXPECT_EQ(boxes.Texts(), told);
        ExpectWritten(c, bill);
    }
}

// With IC member cards, the on-account settlement writes the card of the
// member whose stored value goes back, as every path that moves stored
// value does: the card ends with the database's balance. A card of another
// member in the reader refuses the settlement before anything is written.
TEST_P(OnAccountTable, TheRefundWritesTheMembersIcCard)
{
    // Declared first and so destroyed last: the simulated reader outlives the card objects and
    // dialogs that use it.
    SimDeviceEnvironment sim;
    // Switches the installation to IC cards, with the code 7 that putCard writes on each card.
    m_inst.App().m_nMemberCardKind = 1;
    m_inst.App().m_nMemberCardCode = 7;
    // Lays an unwritten card in the reader and fills it through the same class that cardBalance
    // reads with, so the test does not depend on where the values lie in the card's memory.
    const auto putCard = [&](const QString& number, float balance) {
        sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")},
                     {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = number;
        card.m_nCardCode = 7;
        card.m_fBalance = balance;
        card.m_fPoints = 0;
        ASSERT_EQ(card.WriteCard(), 1);
        card.Close();
    };
    // Reads with a new object each time, so the balance comes from the card and not from a kept
    // field. A card that cannot be read gives a text that matches no amount.
    const auto cardBalance = [] {
        CIc4442Card card;
        card.Open();
        return card.ReadCard() ? money::Format(card.m_fBalance) : QStringLiteral("<unreadable>");
    };
    // Picked by position, so the next line holds it to its name: a row inserted earlier in the
    // table then stops the test instead of silently running another case.
    const settlementcases::SettlementCase c = settlementcases::kSettlementCases[10]; // 20 from 80001 on 10
    ASSERT_EQ(std::string(c.name), "storedDepositBackToItsMember");
    const QString bill = Bill(c);
    const QString remain = m_inst.MemberRows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                            "strMemberNumber='80001'"))
                               .join(QString());
    // 1020 set by Bill() less the deposit of 20. The member's card below is written with the same
    // 1000, so card and database start out equal.
    ASSERT_EQ(remain, QStringLiteral("1000.00"));

    putCard(QStringLiteral("80002"), 500);
    {
        // In a block of its own, so this dialog and its boxes are gone before the second attempt
        // starts its own.
        platform::MessageBoxScript boxes;
        CDlgYgzdJeiZhang dlg;
        dlg.m_strBillNoArg = bill;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        // Nothing is typed: the deposit of 20 covers the 10, and all that is left to do is give 10
        // back to 80001, whose card is not the one in the reader.
        dlg.OnSettle();
        // The refund names the member whose card it needs.
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueCardNeededText(QStringLiteral("80001"))});
        // The wording is pinned once as a literal. The check before it uses the function on both
        // sides and would follow any change of the text.
        EXPECT_EQ(lobbix::StoredValueCardNeededText(QStringLiteral("80001")),
                  QStringLiteral("非法卡，退回储值卡需要会员80001的卡"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 2);
        // The other member's card has to keep its 500.00 too, not just the bill its state.
        EXPECT_EQ(cardBalance(), QStringLiteral("500.00"));
    }
    putCard(QStringLiteral("80001"), 1000);
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = bill;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueRefundText(10, QStringLiteral("80001"))});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    // Database and card both end at 1000 + 10.
    EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                               "strMemberNumber='80001'")),
              QStringList{QStringLiteral("1010.00")});
    EXPECT_EQ(cardBalance(), QStringLiteral("1010.00"));
}

// 20.00 of 80001's stored value on a bill of 10.00 put on account, and
// 80001 deleted after the dialog loaded it: 结账 tells the cashier before
// anything is written and shows the 10.00 as change; the next 结账 hands it
// back in cash.
TEST_P(OnAccountTable, AMemberGoneSinceTheLoadIsToldBeforeAnythingIsWritten)
{
    // 20 of stored value is paid on a bill of 10, so 10 goes back: to the card while the member
    // exists, in cash once it does not.
    const settlementcases::SettlementCase c = settlementcases::kSettlementCases[10]; // 20 from 80001 on 10
    ASSERT_EQ(std::string(c.name), "storedDepositBackToItsMember");
    const QString bill = Bill(c);
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = bill;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // 1137 shows what goes back to stored value and 1136 the change. The 10.00 has to move from
    // one to the other when the member is gone.
    EXPECT_EQ(testsupport::Edit(dlg, 1137)->text(), QStringLiteral("10.00"));
    RenameMember(QStringLiteral("80001"), QStringLiteral("gone80001"));

    dlg.OnSettle();
    // The box names the whole 20 that 80001 put in, although 10 of it is used by the bill.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::StoredValueMemberGoneText(QStringLiteral("80001"), 20)});
    EXPECT_EQ(testsupport::Edit(dlg, 1137)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(testsupport::Edit(dlg, 1136)->text(), QStringLiteral("10.00"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments);

    // The cashier has been told, so the second press must settle without another box.
    boxes.Clear();
    dlg.OnSettle();
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    // -10.00 in cash is money out of the drawer. fhyk is 0.00, as no stored value moves any more.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                         "from tbl_jz_skjl)")),
              QStringList{QStringLiteral("-10.00|0.00")});
    // The log line holds the 10 handed out, not the 20 named in the box.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {lobbix::StoredValueMemberGoneLogLine(bill, QStringLiteral("80001"), 10)}),
              1);
}

// What was paid before is the bill's: a settlement handed another figure
// is refused, and nothing leaves the drawer.
TEST_P(OnAccountTable, APaidBeforeNotTheBillsIsRefused)
{
    // A bill of 10 on which no deposit is taken, so its own figure for what was paid before is 0.
    const QString bill = Bill({"nothingPaid", 10, 0, 0, 0, 0, 0, 0, 0, 10, true, 0, 10});
    const bills::OnAccountBill loaded = bills::LoadOnAccountBill(*m_inst.Db(), bill);
    bills::OnAccountInput input;
    input.billNo = bill;
    input.amountDue = 10;
    // 100 paid before with 90 change on 10 due balances, so the sums alone would let it pass. The
    // line stamp is current as well, and so NewLines can come from nothing but the figure
    // differing from the bill's.
    input.paidBefore = 100;
    input.change = 90;
    input.lineStamp = loaded.lineStamp;
    input.now = kNow;
    input.account = 1;
    EXPECT_EQ(bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input).outcome, bills::OnAccountOutcome::NewLines);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments);
}

// Two members' deposits on a bill put on account: 80001's 20.00 of stored
// value and 80002's 15.00 in cash on a bill of 15.00, settled with no
// member, hand back the 15.00 in cash and 5.00 of the stored value. Each
// member gives back the points of its own money, in the settlement's one
// posting: 80001 the 5 of its 5.00, 80002 the 15 of its 15.00, never below
// 0 (what is missing is logged). The bill's commit refused after the member
// side gives 80002's points back; settled again, they are taken once.
struct OnAccountTwoDepositors {
    const char* name;
    double otherSpentTo; // 80002's points after its deposit, -1: as it left them
    bool billRefused;    // the first settlement's bill commit fails
    const char* otherAfter;
    // Points 80002 cannot give back. With 5 left of the 15 to return it is 10; 0 expects no log
    // line.
    double shortBy;
};

const OnAccountTwoDepositors kOnAccountTwoDepositors[] = {
    {"eachGivesBackItsOwn", -1, false, "100.00|100.00", 0},
    {"80002SpentItsPoints", 5, false, "100.00|0.00", 10},
    {"billRefusedThenSettled", -1, true, "100.00|100.00", 0},
};

// Sets both members to known balances, takes the two deposits, settles the bill with no member
// named, and checks that each member's points fall by that member's share of the refund.
TEST_P(OnAccountTable, EachDepositorsPointsGoBackFromThatMember)
{
    const QString memberRow = QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where "
                                             "strMemberNumber=?");
    // The updates below would change no row, and raise no error, if the fixture had no 80002.
    ASSERT_EQ(m_inst.MemberRows(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='80002'")),
              QStringList{QStringLiteral("1")});
    for (const OnAccountTwoDepositors& c : kOnAccountTwoDepositors) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, as the one before changed both members.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000, fIntegral=100 where "
                                  "strMemberNumber='80001'"),
                   {}, m_inst.MemberDb());
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100, fIntegral=100 where "
                                  "strMemberNumber='80002'"),
                   {}, m_inst.MemberDb());
        // Made here and not through Bill(), which takes a single deposit, but numbered with the
        // same counter so that no bill number occurs twice.
        const QString bill = QStringLiteral("T%1").arg(++m_bills);
        m_inst.AddBill(bill, 0, {});
        for (const auto& [member, cash, stored] :
             {std::tuple{QStringLiteral("80001"), 0.0, 20.0}, std::tuple{QStringLiteral("80002"), 15.0, 0.0}}) {
            DepositInput deposit;
            deposit.key = checkout::NewDepositKey();
            deposit.billNo = bill;
            deposit.cash = cash;
            deposit.storedValue = stored;
            deposit.memberNo = member;
            deposit.venueKind = 2;
            deposit.account = 1;
            deposit.operatorName = QStringLiteral("admin");
            deposit.now = kNow;
            ASSERT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit).outcome, DepositOutcome::Taken);
        }
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=2 where strkdh=?"), {bill});
        m_inst.AddUsage(bill, QStringLiteral("A01"), 1);
        m_inst.AddLine(bill, {QStringLiteral("A01"), QStringLiteral("餐费"), 15, 1, 1, 0, 0, 1});
        // After the deposits: 80001 has 1000 - 20 = 980 and 100 + 20 points; 80002 paid in cash,
        // so its balance stays and its points go to 115.
        ASSERT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80001")}), QStringList{QStringLiteral("980.00|120.00")});
        ASSERT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80002")}), QStringList{QStringLiteral("100.00|115.00")});
        // Done after the deposit, as if the points had been spent in the meantime; -1 leaves them
        // alone.
        if (c.otherSpentTo >= 0)
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=? where strMemberNumber='80002'"),
                       {c.otherSpentTo}, m_inst.MemberDb());

        const bills::OnAccountBill loaded = bills::LoadOnAccountBill(*m_inst.Db(), bill);
        ASSERT_EQ(loaded.paidBefore, 35.0);
        bills::OnAccountInput input;
        input.billNo = bill;
        input.amountDue = 15;
        input.paidBefore = loaded.paidBefore;
        // 35 paid on 15 due: the whole 20 is handed in as change. Splitting it into 15 in cash and
        // 5 for 80001's card is left to the settlement, which reports the 5 in storedValueBack.
        input.change = CheckoutTotals::Change({0, 0, 0, 0, 0, input.paidBefore}, 15);
        input.lineStamp = loaded.lineStamp;
        input.venueKind = 2;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = kNow;
        if (c.billRefused) {
            tablor::testing::ClearFaults();
            // The member side commits first and the bill second, so failing the second commit
            // leaves the member's part done and the bill's not. The faults are cleared just
            // before, so that the counting starts with this settlement.
            tablor::testing::FailCommit(2);
            const bills::OnAccountResult refused = bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input);
            tablor::testing::ClearFaults();
            EXPECT_EQ(refused.outcome, bills::OnAccountOutcome::Failed) << refused.message.toStdString();
            // The member side had committed, and was given up.
            EXPECT_EQ(m_inst.MemberRows(QStringLiteral("select nState from tbl_Member_Posting where strPostingKey=?"),
                                        {bills::OnAccountKey(bill)}),
                      QStringList{QString::number(TwoDatabasePosting::Undone)});
            // The bill is still on account and both members stand where they did before the try,
            // so the same input can be used again below.
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 2);
            EXPECT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80001")}),
                      QStringList{QStringLiteral("980.00|120.00")});
            EXPECT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80002")}),
                      QStringList{QStringLiteral("100.00|115.00")});
        }
        const bills::OnAccountResult result = bills::SettleOnAccount(*m_inst.Db(), m_inst.MemberDb(), input);
        ASSERT_EQ(result.outcome, bills::OnAccountOutcome::Settled) << result.message.toStdString();
        EXPECT_EQ(result.storedValueBack, 5.0);
        // 980 + 5 = 985 and 120 - 5 = 115: 80001 loses points for its own 5 and none for the 15 of
        // 80002.
        EXPECT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80001")}), QStringList{QStringLiteral("985.00|115.00")});
        EXPECT_EQ(m_inst.MemberRows(memberRow, {QStringLiteral("80002")}), QStringList{QString::fromLatin1(c.otherAfter)});
        // Asked for and taken: in the second case 15 and 5. In the others the line would say 15
        // and 15, and is expected not to be there.
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::PointsShortLogLine(QStringLiteral("80002"), 15, 15 - c.shortBy)}),
                  c.shortBy > 0 ? 1 : 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                               {QStringLiteral("账单") + bill + QStringLiteral("退还的押金中%")}),
                  0);
        // No posting may be left in state 0, not even after the refused try, whose row has to have
        // been brought to an end.
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                               m_inst.MemberDb()),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OnAccountTable, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// 最低消费调整 follows the rate both ways: one number of 2 persons at a
// minimum of 50, 茶水 60 x 2 counted toward it.
struct MinimumStep {
    // A rate as it is typed in, and the adjustment and the due expected for it.
    const char* rate;
    double minAdjust;
    double amountDue;
};

// The lines come to 120 and the minimum to 2 x 50 = 100, so the rate decides whether anything is
// missing: 0.5 gives 60 and needs 40, 0.8 gives 96 and needs 4, while 1 and 0.9 give 120 and 108
// and need nothing.
TEST(OnAccountMinimumTest, TheAdjustmentIsClearedWhenTheMinimumStopsApplying)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.AddBill(QStringLiteral("G2"), 2, {}, "2026-05-01 12:30:00");
    inst.AddUsage(QStringLiteral("G2"), QStringLiteral("A01"), 0, 2, 50);
    inst.AddLine(QStringLiteral("G2"), {QStringLiteral("A01"), QStringLiteral("茶水"), 60, 2});
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = QStringLiteral("G2");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.m_fMinAdjust, 0.0);

    // The rates cross the minimum back and forth, all in one dialog. An adjustment left over from
    // the step before would show in the second and fourth step, where it has to be 0 again.
    const MinimumStep steps[] = {{"0.5", 40, 100}, {"1", 0, 120}, {"0.8", 4, 100}, {"0.9", 0, 108}};
    for (const MinimumStep& step : steps) {
        SCOPED_TRACE(step.rate);
        Type(dlg, 1116, QString::fromLatin1(step.rate));
        ASSERT_TRUE(dlg.ComputeTotals());
        EXPECT_EQ(dlg.m_fMinAdjust, step.minAdjust);
        // The field is checked beside the member, since both have to be cleared.
        EXPECT_EQ(testsupport::Edit(dlg, 1064)->text(), money::Format(step.minAdjust));
        EXPECT_EQ(dlg.m_fAmountDue, step.amountDue);
    }

    // The voucher prints the adjustment the amount due holds.
    Type(dlg, 1140, QStringLiteral("200"));
    // The last rate was 0.9, so the due is 108 and the 200 in cash covers it.
    dlg.OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(inst.Printed().contains(QStringLiteral("最低消费调整:0.00"))) << inst.Printed().toStdString();
}

TEST(OnAccountBillTest, AMissingHeaderRefusesTheBill)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    AddOnAccountBill(inst);
    platform::MessageBoxScript boxes;
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = QStringLiteral("G1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // Deleted after the dialog has loaded the bill, so it is the settlement's own look at the
    // header that has to notice.
    inst.Run(QStringLiteral("delete from tbl_jz_kdjl"));
    Type(dlg, 1140, QStringLiteral("200"));
    dlg.OnSettle();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("该账单已经不存在"));
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    // A02, the number still open, must not have been closed for a bill that was refused.
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where nztbz=0")), 1);
}

// Enter from the cash field goes to the dialog's default button, as Qt's dialogs do it. This
// checks which button that is, and that pressing Enter neither closes the dialog nor writes a
// payment.
TEST(OnAccountKeyboardTest, StartsAtTheCashAndAStrayEnterSettlesNothing)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    AddOnAccountBill(inst);
    platform::MessageBoxScript boxes;
    // Catches whatever the Enter key might print, so that no print leaves the test.
    platform::PrintCapture capture(inst.Folder() + QStringLiteral("/prints"));
    CDlgYgzdJeiZhang dlg;
    dlg.m_strBillNoArg = QStringLiteral("G1");
    // Shown for real, unlike in the other tests, because the focus and the default button are what
    // is checked.
    dlg.show();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.focusWidget(), dlg.findChild<QLineEdit*>(QStringLiteral("1140")));
    EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("1093"))->isDefault());
    Type(dlg, 1140, QStringLiteral("200"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent to the field and not to the dialog, so it takes the way of a real key press: the line
    // edit passes Enter on to its parent.
    QApplication::sendEvent(dlg.findChild<QLineEdit*>(QStringLiteral("1140")), &enter);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    dlg.hide();
}

// Four bills of which two fit: 3000 has another prefix and 2026C is already settled (state 1).
// Then one of the two is opened, settled behind the list's back, and finally made unreadable.
TEST(OnAccountListTest, ListsByPrefixAndOpensOnlyABillStillOnAccount)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    inst.AddBill(QStringLiteral("2026A"), 2, {}, "2026-05-01 12:00:00", 0, -1, "2026-05-01 11:00:00");
    // Its time is exactly the end of the range asked for below, which has to be included. It is
    // listed first as the later of the two, although its other time, 10:00, is the earlier one.
    inst.AddBill(QStringLiteral("2026B"), 2, {}, "2026-05-02 09:00:00", 0, -1, "2026-05-01 10:00:00");
    inst.AddBill(QStringLiteral("3000"), 2, {}, "2026-05-01 12:00:00");
    inst.AddBill(QStringLiteral("2026C"), 1, {}, "2026-05-01 12:00:00");
    CDlgGuaZhangZhangDan dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.m_strBillPrefix = QStringLiteral("2026");
    // Copies the members into the controls, in MFC's sense of false, so the query finds the range
    // and the prefix there.
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{QStringLiteral("2026B|2026-05-02 09:00:00|0.00|admin|2026-05-01 10:00:00"),
                           QStringLiteral("2026A|2026-05-01 12:00:00|0.00|admin|2026-05-01 11:00:00")}));
    dlg.OnSettle();
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("请选择账单"));
    // The second row is 2026A, as the order checked above shows.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    // Stands in for the settlement dialog: it checks that the selected bill's number was passed
    // on, and leaves without settling, so 2026A is still on account afterwards.
    modal.On<CDlgYgzdJeiZhang>([](CDlgYgzdJeiZhang& d) {
        EXPECT_EQ(d.m_strBillNoArg, QStringLiteral("2026A"));
        return IDCANCEL;
    });
    dlg.OnSettle();
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgYgzdJeiZhang")), 1);
    // The list is not queried again and still shows the bill. OnSettle has to ask the database for
    // the state, and the count of dialogs opened stays at 1.
    inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='2026A'"));
    dlg.OnSettle();
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("该帐单已经结帐"));
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgYgzdJeiZhang")), 1);

    // A bill whose state cannot be read is told so, never as settled.
    inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=2 where strkdh='2026A'"));
    {
        // Fails the very read of the state, named by its text, and for the length of this block.
        // The bill is back on account, so a message that it is settled would be untrue.
        const testsupport::FailFirstStatement lost(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"));
        dlg.OnSettle();
        // Without this the test could pass over a changed statement text that the fault no longer
        // matches.
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(boxes.Boxes().back().text, lobbix::BillReadFailedText(tablor::ConnectionLostText()));
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgYgzdJeiZhang")), 1);
}

// ---- Deposits ------------------------------------------------------------------------

class DepositTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    // Who takes the deposit and when. The time is handed in, so the rows can be compared with a
    // fixed 14:00:00 on every engine, unlike those stamped by the server.
    bills::DepositDesk Desk() { return {2, 1, QStringLiteral("admin"), kNow}; }
    BillsInstallation m_inst;
};

TEST_P(DepositTest, TakeAndRefundWriteTheirPaymentRecordsAndARefundHappensOnce)
{
    ASSERT_EQ(bills::TakeDeposit(*m_inst.Db(), {QStringLiteral("A01"), QStringLiteral("王五"), QStringLiteral("110"),
                                                 200, QStringLiteral("钥匙")},
                                 Desk())
                  .outcome,
              bills::DepositOutcome::Done);
    // The table holds the one deposit just taken, so this reads its key.
    const int id = m_inst.Count(QStringLiteral("select nyjsy from tbl_cz_yjgl"));
    ASSERT_EQ(bills::RefundDeposit(*m_inst.Db(), id, Desk()).outcome, bills::DepositOutcome::Done);
    // The refund's state is kept in the deposit's own row: nZt is 1 afterwards, which is what a
    // second call runs into.
    EXPECT_EQ(bills::RefundDeposit(*m_inst.Db(), id, Desk()).outcome, bills::DepositOutcome::AlreadyRefunded);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strfjh,strName,strZj,fyjje,Dtsj,strbz,nzhindex,strdlzh,nZt "
                                         "from tbl_cz_yjgl")),
              QStringList{QStringLiteral("A01|王五|110|200.00|2026-05-01 14:00:00|钥匙|1|admin|1")});
    // The refund adds a row with the amount below 0 and leaves the first as it was, so the two sum
    // to 0. A third row would mean that the second refund had been paid out.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nlxbh,strczlx,ffkje,fxj,fyhk,dtjzsj,nzhindex,strdlzh,nxtlbIndex,"
                                         "fySq,fysqwc from tbl_jz_skjl order by nskjlsy")),
              (QStringList{QStringLiteral("2|收取押金|200.00|200.00|0.00|2026-05-01 14:00:00|1|admin|2|0.00|0.00"),
                           QStringLiteral("2|退还押金|-200.00|-200.00|0.00|2026-05-01 14:00:00|1|admin|2|0.00|0.00")}));
}

// A deposit writes its own row and a payment record. Failing one statement after the other shows
// that neither stays without the other; the loop ends once the step lies beyond the last
// statement.
TEST_P(DepositTest, ATakeBrokenAtAnyStatementLeavesNeitherRow)
{
    bool taken = false;
    for (int step = 1; step < 20 && !taken; ++step) {
        tablor::testing::FailStatement(step);
        taken = bills::TakeDeposit(*m_inst.Db(), {QStringLiteral("A01"), QString(), QString(), 50, QString()}, Desk())
                    .outcome
                == bills::DepositOutcome::Done;
        // Cleared first, or the counts below could be hit by the fault themselves.
        tablor::testing::ClearFaults();
        if (!taken) {
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_cz_yjgl")), 0) << step;
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0) << step;
        }
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DepositTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// Walks through the deposit screen in one go: three deposits taken, one amount refused, the list
// with its total, and a refund with the ways it can be turned down.
TEST(DepositScreenTest, TheListTotalsNewestFirstAndTheDialogRefusesWhatItMust)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.SetPrintSetting("preview", 1);
    platform::MessageBoxScript boxes;
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    CDlgCzYjgl dlg;
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.StateCombo()->currentText(), QStringLiteral("押金列表"));
    EXPECT_FALSE(dlg.InEntryMode());
    for (const char* amount : {"100", "200", "50.5"}) {
        dlg.OnStartTake();
        ASSERT_TRUE(dlg.InEntryMode());
        Type(dlg, 1302, QStringLiteral("A01"));
        Type(dlg, 1069, QString::fromLatin1(amount));
        dlg.OnConfirmTake();
        EXPECT_FALSE(dlg.InEntryMode());
    }
    // A refused amount takes nothing.
    dlg.OnStartTake();
    Type(dlg, 1069, QStringLiteral("-5"));
    dlg.OnConfirmTake();
    // The screen stays in entry mode so the amount can be corrected, and has to be left by
    // cancelling before the list is used again.
    EXPECT_TRUE(dlg.InEntryMode());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    dlg.OnCancelTake();
    // One slip for each of the three deposits taken and none for the refused amount.
    ASSERT_EQ(capture.Jobs().size(), 3u);
    EXPECT_EQ(capture.Jobs()[0].title, QStringLiteral("押金单"));
    // Still the last deposit taken: neither the refused -5 nor the cancelling has replaced it.
    EXPECT_EQ(dlg.FormData().amount, 50.5);

    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    const QStringList rows = ListRows(dlg.List());
    // Three deposits and the total, 100 + 200 + 50.5 = 350.50, which is a row of the list like the
    // others.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("A01|||50.50|2026-05-01 14:00:00||收取|admin")));
    EXPECT_EQ(rows[3], QStringLiteral("合计|||350.50||||"));

    dlg.OnRefund();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("请选择需要退取的押金"));
    // The total row can be selected but is no deposit, so the refund has to turn it down before
    // asking.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(3));
    dlg.OnRefund();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("该条目不能退取押金"));
    // The newest deposit, 50.50. The answer is set beforehand because the question comes up inside
    // OnRefund.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    boxes.Answer(IDYES);
    dlg.OnRefund();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("是否退回押金"));
    // From the list not refreshed, the same deposit again.
    dlg.OnRefund();
    testsupport::AwaitOpeningReads(&dlg);
    // The row still looks refundable, as the list was not queried again, so the refusal has to
    // come from the deposit's state in the database.
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("该押金已经退取"));
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl where strczlx='退还押金'")), 1);
}

} // namespace
