// The checkout voucher on the receipt printer: its bytes in the three
// layouts against golden files, the print counter, and the prints that
// must not count.

#include "CheckoutFixture.h"

#include <tags/CheckoutSettlement.h>
#include <tags/DlgHyjzsr.h>

#include <DatabaseTest.h>

#include <Tablor/AdoError.h>

#include <platform/Gbk.h>
#include <platform/ModalRunner.h>
#include <platform/Profile.h>

#include <QDir>
#include <QRadioButton>

#include <functional>

namespace {

using namespace checkouttest;

using testsupport::ReadFile;

void SetPrintType(CheckoutInstallation& inst, int printType)
{
    WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("printType"), QString::number(printType),
                              inst.Folder() + QStringLiteral("/kflbdjprint.ini"));
}

void ChooseKind(CDlgCflbjz& dlg, int kind)
{
    const char* ids[] = {"1126", "1127", "1128", "1129"};
    dlg.findChild<QRadioButton*>(QLatin1String(ids[kind]))->setChecked(true);
}

struct VoucherCase {
    const char* name;
    int printType;
    int kind;
    bool member;
    const char* golden;
};

class CheckoutVoucherTest : public ::testing::TestWithParam<VoucherCase> {};

// The sample bill three hours after check-in on the fixed clock, with a
// remark and, for a paid bill, a member paying part from stored value.
TEST_P(CheckoutVoucherTest, PrintsTheLayoutOfItsKind)
{
    const VoucherCase& c = GetParam();
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    inst.Run(QStringLiteral("update tbl_base_bhsz set fzdxf=100 where strbhname='001' and nxtlbIndex=2"));
    const QString bill = inst.SampleBill();
    // A name longer than any cell is cut on a whole character.
    inst.AddLine(bill, QStringLiteral("002"), QStringLiteral("特级铁观音功夫茶套餐"), 2500.5, 1, 1);
    SetPrintType(inst, c.printType);

    auto dlg = OpenCheckout(QStringLiteral("001"));
    if (c.member) {
        platform::ModalScript modals;
        modals.On<CDlgHyjzsr>([](CDlgHyjzsr& auth) {
            Edit(auth, "1102")->setText(QStringLiteral("80001"));
            Edit(auth, "1028")->setText(QStringLiteral("123456"));
            auth.OnOK();
            return IDOK;
        });
        dlg->OnManualEntry();
        Type(*dlg, "1143", QStringLiteral("500"));
        Type(*dlg, "1140", QStringLiteral("2000"));
        Type(*dlg, "1142", QStringLiteral("100"));
        Type(*dlg, "1141", QStringLiteral("50"));
        Type(*dlg, "1065", QStringLiteral("1.6"));
    }
    ChooseKind(*dlg, c.kind);
    Edit(*dlg, "1076")->setText(QStringLiteral("靠窗的位置"));
    dlg->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->m_nPrintCount, 1);
    EXPECT_EQ(inst.Value(QStringLiteral("select ndycs from tbl_jz_kdjl where strkdh=?"), {bill}), 1);

    // The bill number changes with the day's counter; the golden file holds "BILLNO".
    QByteArray printed = ReadFile(inst.PrinterPath());
    printed.replace(bill.toLatin1(), "BILLNO");
    testsupport::ExpectGoldenBytes(
        printed, testsupport::SourceDir() + QStringLiteral("/tests/Lobbix/tags/golden/") + QString::fromLatin1(c.golden),
        "UPDATE_GOLDEN");
}

const VoucherCase kVoucherCases[] = {
    {"NarrowPaidWithMember", 1, CheckoutSettle, true, "voucher-narrow-paid-member.bin"},
    {"WideOnAccount", 2, CheckoutOnAccount, false, "voucher-wide-on-account.bin"},
    {"PlainFree", 0, CheckoutFree, false, "voucher-plain-free.bin"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, CheckoutVoucherTest, ::testing::ValuesIn(kVoucherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class CheckoutPrintCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_bill = m_inst.SampleBill();
        m_dlg = OpenCheckout(QStringLiteral("001"));
    }
    int StoredCount()
    {
        return int(m_inst.Value(QStringLiteral("select ndycs from tbl_jz_kdjl where strkdh=?"), {m_bill}));
    }

    CheckoutInstallation m_inst;
    QString m_bill;
    std::unique_ptr<CDlgCflbjz> m_dlg;
};

TEST_F(CheckoutPrintCountTest, EachVoucherPrintedCountsOnce)
{
    platform::MessageBoxScript boxes;
    Type(*m_dlg, "1140", QStringLiteral("148"));
    m_dlg->OnPrintBill();
    m_dlg->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_dlg->m_nPrintCount, 2);
    EXPECT_EQ(Edit(*m_dlg, "1228")->text(), QStringLiteral("2"));
    EXPECT_EQ(StoredCount(), 2);
    const QString printed = platform::FromGbk(ReadFile(m_inst.PrinterPath()));
    EXPECT_TRUE(printed.contains(QStringLiteral("打印次数：1\n")));
    EXPECT_TRUE(printed.contains(QStringLiteral("打印次数：2\n")));
    // Printed, the settlement no longer asks.
    m_dlg->OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_dlg->result(), IDCANCEL);
}

TEST_F(CheckoutPrintCountTest, AVoucherThePrinterDidNotTakeIsNotCounted)
{
    platform::MessageBoxScript boxes;
    Type(*m_dlg, "1140", QStringLiteral("148"));
    m_inst.App().m_strReceiptPort = m_inst.Folder() + QStringLiteral("/switched-off/lp0");
    m_dlg->OnPrintBill();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"凭证没有打印出来，请检查打印机"});
    EXPECT_EQ(m_dlg->m_nPrintCount, 0);
    EXPECT_EQ(StoredCount(), 0);
    // The settlement still asks, as nothing was printed.
    boxes.Clear();
    boxes.Answer(IDNO);
    m_dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"帐单未打印，是否结帐? "});
}

TEST_F(CheckoutPrintCountTest, AnUnbalancedPaidBillIsNotPrinted)
{
    platform::MessageBoxScript boxes;
    Type(*m_dlg, "1140", QStringLiteral("147.99"));
    m_dlg->OnPrintBill();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"账单不平衡，不能打印"});
    EXPECT_EQ(m_dlg->m_nPrintCount, 0);
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_TRUE(ReadFile(m_inst.PrinterPath()).isEmpty());
    // Exactly covered, it prints.
    boxes.Clear();
    Type(*m_dlg, "1140", QStringLiteral("148"));
    m_dlg->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(StoredCount(), 1);
}

// ---------------------------------------------------------------------------
// The number a voucher prints is its bill's count taken first: a count that
// cannot be written prints nothing and is not lost, and no number is
// printed twice, by this desk or by another's dialog opened before; on
// both engines.

class VoucherNumberTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "engine not available";
        m_bill = m_inst.SampleBill();
    }
    void TearDown() override { tablor::testing::ClearFaults(); }
    int StoredCount()
    {
        return int(m_inst.Value(QStringLiteral("select ndycs from tbl_jz_kdjl where strkdh=?"), {m_bill}));
    }
    QString Printed() { return platform::FromGbk(ReadFile(m_inst.PrinterPath())); }
    std::unique_ptr<CDlgCflbjz> Desk()
    {
        auto dlg = OpenCheckout(QStringLiteral("001"));
        Type(*dlg, "1140", QStringLiteral("148"));
        return dlg;
    }

    CheckoutInstallation m_inst;
    QString m_bill;
};

TEST_P(VoucherNumberTest, ACountThatCannotBeWrittenPrintsNothingAndNoNumberRepeats)
{
    platform::MessageBoxScript boxes;
    const auto deskA = Desk();
    const auto deskB = Desk();
    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(1);
    deskA->OnPrintBill();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("凭证没有打印：打印次数不能记下。\nInjected fault")))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(ReadFile(m_inst.PrinterPath()).isEmpty());
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(deskA->m_nPrintCount, 0);

    boxes.Clear();
    deskA->OnPrintBill();
    deskB->OnPrintBill(); // loaded when nothing was printed yet
    deskA->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(StoredCount(), 3);
    EXPECT_EQ(deskA->m_nPrintCount, 3);
    EXPECT_EQ(deskB->m_nPrintCount, 2);
    const QString printed = Printed();
    for (int number = 1; number <= 3; ++number)
        EXPECT_EQ(printed.count(QStringLiteral("打印次数：%1\n").arg(number)), 1) << number;
}

// The cashier's name is part of the voucher's read: when it cannot be read
// the print fails with that one box, nothing printed and nothing counted.
TEST_P(VoucherNumberTest, AVoucherWhoseCashierCannotBeReadIsNotPrintedNorCounted)
{
    platform::MessageBoxScript boxes;
    const auto desk = Desk();
    {
        const testsupport::FailingStatements makerRead(QStringLiteral("select strdlzh from tbl_system_zhm"));
        desk->OnPrintBill();
    }
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("打印失败：读取数据时出错。\nInjected fault")))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(ReadFile(m_inst.PrinterPath()).isEmpty());
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(desk->m_nPrintCount, 0);
}

// What the voucher prints is read before its number is counted: its 台号
// read on a lost session, or the account at the desk removed meanwhile (its
// 收银员), prints nothing, counts nothing and shows one box, never a voucher
// with a blank 台号 or 收银员; once mended the next voucher has them.
TEST_P(VoucherNumberTest, AVoucherWhoseValuesCannotBeReadIsNotPrintedNorCounted)
{
    const QString moveAccount = QStringLiteral("update tbl_system_zhm set nzhindex=? where nzhindex=?");
    struct Case {
        const char* name;
        std::function<void(CDlgCflbjz&)> print; // prints with the value unreadable
        QString told;
    };
    const Case cases[] = {
        {"TableNumbersReadLost",
         [](CDlgCflbjz& desk) {
             const testsupport::FailFirstStatement lost(QStringLiteral("select strbhname from tbl_jz_kdbhsyb"));
             desk.OnPrintBill();
             EXPECT_TRUE(lost.Failed());
         },
         PrintReadFailedText(tablor::ConnectionLostText())},
        {"AccountRemoved",
         [&](CDlgCflbjz& desk) {
             m_inst.Run(moveAccount, {101, 1});
             desk.OnPrintBill();
             m_inst.Run(moveAccount, {1, 101});
         },
         PrintReadFailedText(CGlobal::OperatorGoneText())},
        // A failed read of the bill's member is no member missing.
        {"MemberReadLost",
         [](CDlgCflbjz& desk) {
             platform::ModalScript modals;
             modals.On<CDlgHyjzsr>([](CDlgHyjzsr& auth) {
                 Edit(auth, "1102")->setText(QStringLiteral("80001"));
                 Edit(auth, "1028")->setText(QStringLiteral("123456"));
                 auth.OnOK();
                 return IDOK;
             });
             desk.OnManualEntry();
             const testsupport::FailFirstStatement lost(
                 QStringLiteral("select * from tbl_Member_Manage where strMemberNumber=?"));
             desk.OnPrintBill();
             EXPECT_TRUE(lost.Failed());
         },
         PrintReadFailedText(tablor::ConnectionLostText())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MessageBoxScript boxes;
        const auto desk = Desk();
        c.print(*desk);
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{c.told});
        EXPECT_TRUE(ReadFile(m_inst.PrinterPath()).isEmpty()) << Printed().toStdString();
        EXPECT_EQ(StoredCount(), 0);
        EXPECT_EQ(desk->m_nPrintCount, 0);
    }
    platform::MessageBoxScript boxes;
    Desk()->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(StoredCount(), 1);
    for (const QString& line : {QStringLiteral("台号:001;002;\n"), QStringLiteral("收银员：admin\n打印次数：1\n")})
        EXPECT_TRUE(Printed().contains(line)) << line.toStdString() << "\n" << Printed().toStdString();
}

// Vouchers and deposit receipts share the bill's print count: each takes
// its number first, so two desks (dialogs opened before any print) never
// print a number twice, whichever of them prints which.
TEST_P(VoucherNumberTest, VouchersAndDepositReceiptsOfTwoDesksNeverPrintANumberTwice)
{
    platform::MessageBoxScript boxes;
    const auto deskA = Desk();
    const auto deskB = Desk();
    const auto depositA = OpenCheckout(QStringLiteral("001"));
    const auto depositB = OpenCheckout(QStringLiteral("002"));
    Type(*depositA, "1140", QStringLiteral("10"));
    Type(*depositB, "1140", QStringLiteral("20"));
    deskA->OnPrintBill();
    depositB->OnDeposit();
    deskB->OnPrintBill();
    depositA->OnDeposit();
    deskA->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(StoredCount(), 5);
    const QString printed = Printed();
    for (int number = 1; number <= 5; ++number)
        EXPECT_EQ(printed.count(QStringLiteral("打印次数：%1\n").arg(number)), 1) << number;
    EXPECT_EQ(printed.count(QStringLiteral("前台押金收取凭证")), 2);
}

// A deposit receipt the printer did not take gives its number back: the
// deposit stands, the desk is told so, the count does not move, and the
// next print takes it.
TEST_P(VoucherNumberTest, ADepositReceiptThePrinterDidNotTakeGivesItsNumberBack)
{
    platform::MessageBoxScript boxes;
    const auto deposit = OpenCheckout(QStringLiteral("001"));
    Type(*deposit, "1140", QStringLiteral("10"));
    m_inst.App().m_strReceiptPort = m_inst.Folder() + QStringLiteral("/switched-off/lp0");
    deposit->OnDeposit();
    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("押金10.00元已经收取，记在账单%1上，不需要重新收取。\n"
                                                  "凭证没有打印出来，请检查打印机")
                                       .arg(m_bill)});
    EXPECT_EQ(deposit->result(), IDCANCEL);
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(m_inst.Value(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {m_bill}), 10.0);

    boxes.Clear();
    m_inst.UseReceiptFile();
    Desk()->OnPrintBill();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_TRUE(Printed().contains(QStringLiteral("打印次数：1\n")));
}

// The count's commit delivered but its answer lost on the way back (the
// project's proxy drops it): nothing is printed, the desk is told that it
// is not known whether the count was kept, never that it could not be,
// and the next voucher leaves that number out rather than print it twice.
TEST_P(VoucherNumberTest, AVoucherWhoseCountAnswerIsLostIsToldAsNotKnownAndNoNumberRepeats)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a SQLite database has no network";
    testsupport::PostgresProxy proxy(m_inst.MainConnectionString());
    ASSERT_EQ(m_inst.Db()->Open(proxy.ConnectionString()), 1);
    platform::MessageBoxScript boxes;
    {
        const auto desk = Desk();
        proxy.Arm(testsupport::PostgresProxy::Fault::DropAnswer, QStringLiteral("COMMIT"));
        desk->OnPrintBill();
        EXPECT_EQ(proxy.Struck(), 1);
        ASSERT_EQ(boxes.Texts(), std::vector<QString>{checkout::PrintCountUnknownText()});
        EXPECT_EQ(boxes.Texts().front(),
                  QStringLiteral("凭证没有打印：与数据库的连接中断，不能确定打印次数是否已经记下。请重新打印"
                                 "（编号可能空出一个，不会重复）。"));
        EXPECT_TRUE(ReadFile(m_inst.PrinterPath()).isEmpty());
        EXPECT_EQ(StoredCount(), 1);

        boxes.Clear();
        desk->OnPrintBill();
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
        EXPECT_EQ(StoredCount(), 2);
        EXPECT_TRUE(Printed().contains(QStringLiteral("打印次数：2\n")));
        EXPECT_FALSE(Printed().contains(QStringLiteral("打印次数：1\n")));
    }
    m_inst.Db()->Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, VoucherNumberTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
