// Number-mode checkout: the bill loaded from a typed number, its totals, and
// the settlement postings of the four kinds, with their refusals, a bill
// settled elsewhere meanwhile, member stored value and an interrupted posting.

#include <TestSupport.h>
#include "CheckoutFixture.h"

#include <tags/BillItem.h>
#include <tags/DlgHyjzsr.h>

#include <platform/DialogControls.h>
#include <DatabaseTest.h>
#include <common/BillLock.h>
#include <Tablor/AdoError.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace checkouttest;

QStringList ListTexts(CDlgCflbjz& dlg)
{
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1189"));
    return testsupport::ListRows(list);
}

QStringList TreeTexts(CDlgCflbjz& dlg)
{
    QStringList texts;
    auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("编号区"));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree->topLevelItem(i);
        texts << root->text(0);
        for (int child = 0; child < root->childCount(); ++child)
            texts << QStringLiteral("  ") + root->child(child)->text(0);
    }
    return texts;
}

void ChooseKind(CDlgCflbjz& dlg, int kind)
{
    const char* ids[] = {"1126", "1127", "1128", "1129"};
    dlg.findChild<QRadioButton*>(QLatin1String(ids[kind]))->setChecked(true);
}

const QString kBill = QStringLiteral("select nzdzt,fzk,fjzje,ffkje,fxszr,fxj,fdjq,fhyk,fyhk,dtjzsj,strdlzh,strbz,ndycs "
                                     "from tbl_jz_kdjl where strkdh=?");
const QString kLines = QStringLiteral("select strbhname,strxfxmname,fjg,fsm,nzs,fxfzkl,nybdz,strbmmc,dtjlsj,nzhindex,"
                                      "strdlzh,nxtlbIndex from tbl_jz_bkxfb where strkdh=? order by nxfjlsy");
const QString kPayments = QStringLiteral("select nlxbh,strczlx,ffkje,fxj,fdjq,fhyk,fkh,fyhk,strdjh,dtjzsj,nzhindex,"
                                         "strdlzh,strbz,nxtlbIndex from tbl_jz_skjl");
const QString kNumbers = QStringLiteral("select strbhname,nbhzt,strkdh from tbl_base_bhsz where nxtlbIndex=2 and "
                                        "strbhname in ('001','002') order by strbhname");
const QString kUsage = QStringLiteral("select strbhname,nztbz,dtkssj,dtjssj from tbl_jz_kdbhsyb where strkdh=? "
                                      "order by nkdbhsysy");
const QString kMember = QStringLiteral("select fRemainMoney,fIntegral,fxncz from tbl_Member_Manage "
                                       "where strMemberNumber='80001'");

// Tag 001 carries a minimum charge of 100 per person.
QString PrepareSampleBill(CheckoutInstallation& inst)
{
    inst.Run(QStringLiteral("update tbl_base_bhsz set fzdxf=100 where strbhname='001' and nxtlbIndex=2"));
    return inst.SampleBill();
}

// Everything a posting could have touched, to show that nothing was.
QStringList Snapshot(CheckoutInstallation& inst, const QString& bill)
{
    return inst.Rows(kBill, {bill}) + inst.Rows(kLines, {bill}) + inst.Rows(kPayments) + inst.Rows(kNumbers)
           + inst.Rows(kUsage, {bill}) + inst.Rows(kMember, {}, inst.MemberDb())
           + inst.Rows(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, inst.MemberDb())
           + inst.Rows(QStringLiteral("select count(*) from tbl_member_xfb"), {}, inst.MemberDb());
}

// One time dates every row of the settlement: the fixed 14:00 on SQLite,
// the server's own time on PostgreSQL, three hours after the bill opened.
void ExpectSettledAfterThreeHours(CheckoutInstallation& inst, const QString& at)
{
    const QDateTime settled = platform::ParseDateTime(at);
    const QDateTime opened = platform::ParseDateTime(inst.Start());
    EXPECT_GE(opened.secsTo(settled), 3 * 3600) << at.toStdString();
    EXPECT_LT(opened.secsTo(settled), 3 * 3600 + 120) << at.toStdString();
}

class CheckoutEngineTest : public ::testing::TestWithParam<Engine> {};

TEST_P(CheckoutEngineTest, LoadsTheWholeBillAndSettlesItPaid)
{
    CheckoutInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    platform::MessageBoxScript boxes;
    const QString bill = PrepareSampleBill(inst);
    const QString admin = g_mainGlobal.GetSystemUserName(1);
    const QString S = inst.Start();

    auto dlg = OpenCheckout(QStringLiteral("002"));
    EXPECT_EQ(dlg->m_strBillNo, bill);
    EXPECT_FALSE(Edit(*dlg, "1033")->isEnabled());
    EXPECT_EQ(TreeTexts(*dlg), (QStringList{"所有编号", "  001", "  002"}));
    EXPECT_EQ(ListTexts(*dlg), (QStringList{
                                   "浴资|98.00|0.50|1.00|否||" + S + "|001|",
                                   "浴资|98.00|0.50|1.00|否||" + S + "|002|",
                                   "绿茶|6.00|2.00|1.00|否|消费|" + S + "|001|admin",
                                   "果盘|38.00|1.00|1.00|否|消费|" + S + "|002|admin",
                                   "可乐|6.00|1.00|1.00|否|赠送|" + S + "|001|admin",
                               }));
    EXPECT_EQ(dlg->m_lineStamp.count, 3);
    EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("1054"))->isEnabled());
    // Gross 49 + 49 + 12 + 38; the tea is raised to the minimum of 100.
    EXPECT_DOUBLE_EQ(dlg->m_fTotal, 148.0);
    EXPECT_DOUBLE_EQ(dlg->m_fRoomFee, 98.0);
    EXPECT_DOUBLE_EQ(dlg->m_fMinCharge, 100.0);
    EXPECT_DOUBLE_EQ(dlg->m_fMinAdjust, 88.0);
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 236.0);
    EXPECT_DOUBLE_EQ(dlg->m_fChange, -236.0);
    EXPECT_EQ(dlg->m_strOpenTime, inst.Start());

    Type(*dlg, "1140", QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(dlg->m_fChange, 14.0);
    Type(*dlg, "1076", QStringLiteral("O'Brien's \"tab\"; --"));
    dlg->OnPrintBill();
    EXPECT_EQ(dlg->m_nPrintCount, 1);
    dlg->OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);

    const QString at = inst.SettledAt(bill);
    ExpectSettledAfterThreeHours(inst, at);
    EXPECT_EQ(inst.Rows(kBill, {bill}),
              QStringList{"1|1.00|236.00|236.00|0.00|236.00|0.00|0.00|0.00|" + at + "|" + admin
                          + "|O'Brien's \"tab\"; --|1"});
    EXPECT_EQ(inst.Rows(kPayments),
              QStringList{"2|前台收银|236.00|236.00|0.00|0.00||0.00||" + at + "|1|" + admin + "||2"});
    EXPECT_EQ(inst.Rows(kLines, {bill}), (QStringList{
                                             "001|绿茶|6.00|2.00|0|1.00|0|洗浴部|" + S + "|1|admin|2",
                                             "002|果盘|38.00|1.00|0|1.00|0|洗浴部|" + S + "|1|admin|2",
                                             "001|可乐|6.00|1.00|1|1.00|0|洗浴部|" + S + "|1|admin|2",
                                             "001|浴资|98.00|0.50|0|1.00|0|洗浴部|" + at + "|1|" + admin + "|2",
                                             "002|浴资|98.00|0.50|0|1.00|0|洗浴部|" + at + "|1|" + admin + "|2",
                                         }));
    EXPECT_EQ(inst.Rows(kNumbers), (QStringList{"001|0|", "002|0|"}));
    EXPECT_EQ(inst.Rows(kUsage, {bill}), (QStringList{"001|1|" + S + "|" + at,
                                                      "002|1|" + S + "|" + at}));
    // No member: no member table was touched.
    EXPECT_EQ(inst.Rows(kMember, {}, inst.MemberDb()), QStringList{"1500.00|120.00|0.00"});
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_member_xfb"), {}, inst.MemberDb()), 0);
}

// A load whose read of the lines or of the header fails is told as a failed
// read and shows nothing of the bill, never a bill with nothing paid (whose
// 结账 would then be refused for new lines); Enter on the number loads it whole.
TEST_P(CheckoutEngineTest, ABillWhoseReadFailsIsToldAsAFailedReadAndShowsNothing)
{
    CheckoutInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    const QString bill = PrepareSampleBill(inst);
    inst.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=50 where strkdh=?"), {bill});
    for (const char* read : {"select * from tbl_jz_bkxfb", "select * from tbl_jz_kdjl"}) {
        SCOPED_TRACE(read);
        platform::MessageBoxScript boxes;
        testsupport::FailFirstStatement fails(QString::fromUtf8(read), true, testsupport::StatementsOf::AnyThread);
        auto dlg = OpenCheckout(QStringLiteral("002"));
        EXPECT_TRUE(fails.Failed());
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{lobbix::BillReadFailedText(tablor::ConnectionLostText())});
        EXPECT_FALSE(dlg->BillLoaded());
        EXPECT_EQ(ListTexts(*dlg), QStringList());
        dlg->LoadBill();
        testsupport::AwaitOpeningReads(*dlg);
        EXPECT_EQ(dlg->m_strBillNo, bill);
        EXPECT_DOUBLE_EQ(dlg->m_fPaid, 50.0);
    }
}

// A line posted at another workstation after the load: every kind refuses
// and writes nothing until the bill is loaded again.
TEST_P(CheckoutEngineTest, RefusesWhenALineWasAddedBehindItsBack)
{
    CheckoutInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    const QString bill = PrepareSampleBill(inst);
    auto dlg = OpenCheckout(QStringLiteral("001"));
    inst.AddLine(bill, QStringLiteral("002"), QStringLiteral("可乐"), 6, 1);
    const QStringList before = Snapshot(inst, bill);

    for (int kind = 0; kind < 4; ++kind) {
        platform::MessageBoxScript boxes;
        ChooseKind(*dlg, kind);
        Type(*dlg, "1140", QStringLiteral("300"));
        dlg->OnSettle();
        EXPECT_EQ(boxes.Texts(), (std::vector<QString>{"帐单未打印，是否结帐? ", "有新的消费进入系统，请重新计算"}))
            << kind;
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(Snapshot(inst, bill), before);
    }

    // Reopened, the new line is part of the bill and the settlement goes through.
    platform::MessageBoxScript boxes;
    auto again = OpenCheckout(QStringLiteral("001"));
    EXPECT_EQ(again->m_lineStamp.count, 4);
    Type(*again, "1140", QStringLiteral("300"));
    again->OnSettle();
    EXPECT_EQ(again->result(), IDCANCEL);
    EXPECT_EQ(inst.Value(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
}

// Two cashiers load the same bill; the second to settle is refused and
// nothing is posted twice.
TEST_P(CheckoutEngineTest, RefusesABillSettledAtAnotherWorkstationMeanwhile)
{
    CheckoutInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    platform::MessageBoxScript boxes;
    const QString bill = PrepareSampleBill(inst);
    auto first = OpenCheckout(QStringLiteral("001"));
    auto second = OpenCheckout(QStringLiteral("002"));
    Type(*first, "1140", QStringLiteral("236"));
    Type(*second, "1140", QStringLiteral("236"));
    first->OnSettle();
    ASSERT_EQ(first->result(), IDCANCEL);
    const QStringList settled = Snapshot(inst, bill);

    boxes.Clear();
    ChooseKind(*second, CheckoutFree);
    second->OnSettle();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{"帐单未打印，是否结帐? ", "该账单已经结账，不能再结"}));
    EXPECT_EQ(second->result(), 0);
    EXPECT_EQ(Snapshot(inst, bill), settled);
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutEngineTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---------------------------------------------------------------------------
// The other three kinds, at a discount of 0.9 typed by the cashier.

struct KindCase {
    const char* name;
    int kind;
    QStringList header;
    QStringList lines;
};

class CheckoutKindTest : public ::testing::TestWithParam<std::tuple<Engine, KindCase>> {};

TEST_P(CheckoutKindTest, PostsTheKindsRows)
{
    const auto& [engine, c] = GetParam();
    CheckoutInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    platform::MessageBoxScript boxes;
    const QString bill = PrepareSampleBill(inst);
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1116", QStringLiteral("0.9"));
    // 44.10 x 2 + the minimum 100 + 34.20; the payment fields play no part.
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 222.4);
    Type(*dlg, "1140", QStringLiteral("50"));
    dlg->findChild<QCheckBox*>(QStringLiteral("1208"))->setChecked(true);
    Edit(*dlg, "1076")->setText(QStringLiteral("备注'"));
    ChooseKind(*dlg, c.kind);
    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"帐单未打印，是否结帐? "});
    EXPECT_EQ(dlg->result(), IDCANCEL);

    const QString at = inst.SettledAt(bill);
    ExpectSettledAfterThreeHours(inst, at);
    QStringList header = c.header;
    header.replaceInStrings(QStringLiteral("AT"), at);
    QStringList lines = c.lines;
    lines.replaceInStrings(QStringLiteral("AT"), at);
    lines.replaceInStrings(QStringLiteral("START"), inst.Start());
    EXPECT_EQ(inst.Rows(kBill, {bill}), header);
    EXPECT_EQ(inst.Rows(QStringLiteral("select strbhname,strxfxmname,fsm,nzs,fxfzkl,dtjlsj from tbl_jz_bkxfb "
                                       "where strkdh=? order by nxfjlsy"),
                        {bill}),
              lines);
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    EXPECT_EQ(inst.Rows(kNumbers), (QStringList{"001|3|", "002|3|"}));
    EXPECT_EQ(inst.Rows(kUsage, {bill}), (QStringList{"001|1|" + inst.Start() + "|" + at,
                                                      "002|1|" + inst.Start() + "|" + at}));
}

const KindCase kKindCases[] = {
    {"OnAccount", CheckoutOnAccount,
     {"2|0.90|222.40|0.00|0.00|0.00|0.00|0.00|0.00|AT|admin|备注'|0"},
     {"001|绿茶|2.00|0|0.90|START", "002|果盘|1.00|0|0.90|START",
      "001|可乐|1.00|1|1.00|START", "001|浴资|0.50|0|0.90|AT", "002|浴资|0.50|0|0.90|AT"}},
    {"Free", CheckoutFree,
     {"3|0.90|222.40|0.00|0.00|0.00|0.00|0.00|0.00|AT|admin|备注'|0"},
     {"001|绿茶|2.00|3|0.90|START", "002|果盘|1.00|3|0.90|START",
      "001|可乐|1.00|1|1.00|START", "001|浴资|0.50|3|0.90|AT", "002|浴资|0.50|3|0.90|AT"}},
    {"Void", CheckoutVoid,
     {"4|0.90|222.40|0.00|0.00|0.00|0.00|0.00|0.00|AT|admin|备注'|0"},
     {"001|绿茶|2.00|0|1.00|START", "002|果盘|1.00|0|1.00|START",
      "001|可乐|1.00|1|1.00|START"}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CheckoutKindTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kKindCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------
// Loading only the bill of the number typed.

struct TypingCase {
    const char* name;
    const char* typed;
    bool enter;
    const char* billOf; // the number whose bill loads, or empty
};

class CheckoutTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(CheckoutTypingTest, LoadsOnlyTheBillOfTheWholeNumber)
{
    const TypingCase& c = GetParam();
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    for (const char* number : {"1", "12"})
        inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                                "nxtlbIndex, strbmmc, strXmmc) values (?, 4, 15, 98, 68, 0, '', 2, '洗浴部', '浴资')"),
                 {QString::fromLatin1(number)});
    QMap<QString, QString> bills;
    for (const char* number : {"1", "12", "001", "101"})
        bills[QString::fromLatin1(number)] = inst.CheckIn({QString::fromLatin1(number)});

    CDlgCflbjz dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    QLineEdit* edit = Edit(dlg, "1033");
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    if (c.enter)
        QTest::keyClick(edit, Qt::Key_Return);
    testsupport::AwaitOpeningReads(dlg);
    const QString expected = *c.billOf ? bills.value(QString::fromLatin1(c.billOf)) : QString();
    EXPECT_EQ(dlg.m_strBillNo, expected);
    EXPECT_EQ(edit->isEnabled(), expected.isEmpty());
    EXPECT_TRUE(dlg.isVisible() || dlg.result() == 0);
}

const TypingCase kTypingCases[] = {
    {"PrefixOfALongerNumberWaits", "1", false, ""},
    {"PrefixLoadsOnEnter", "1", true, "1"},
    {"LongerNumberLoadsItsOwnBill", "12", false, "12"},
    {"WholeNumberLoadsAtItsLastKey", "001", false, "001"},
    {"PartOfANumberLoadsNothing", "00", true, ""},
    {"VacantNumberLoadsNothing", "003", true, ""},
    {"RoomOfAnotherVenueKindLoadsNothing", "106", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Typing, CheckoutTypingTest, ::testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Members, single numbers and failures (SQLite).

class CheckoutMemberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_bill = PrepareSampleBill(m_inst);
    }

    // "手动录入" with the member's number and password.
    void EnterMember(CDlgCflbjz& dlg, const QString& number, const QString& password)
    {
        platform::ModalScript modals;
        modals.On<CDlgHyjzsr>([&](CDlgHyjzsr& auth) {
            Edit(auth, "1102")->setText(number);
            Edit(auth, "1028")->setText(password);
            auth.OnOK();
            return auth.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        dlg.OnManualEntry();
    }

    CheckoutInstallation m_inst;
    QString m_bill;
};

TEST_F(CheckoutMemberTest, StoredValuePaysTheBillAtTheGradesDiscount)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg, QStringLiteral("80001"), QStringLiteral("123456"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dlg->m_strMemberName, QStringLiteral("张三"));
    EXPECT_EQ(dlg->m_strMemberGrade, QStringLiteral("金卡"));
    EXPECT_DOUBLE_EQ(dlg->m_fDiscountRate, 0.9);
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 222.4);
    EXPECT_DOUBLE_EQ(dlg->m_fStoredValue, 222.4);
    EXPECT_DOUBLE_EQ(dlg->m_fChange, 0.0);
    dlg->OnPrintBill();
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());

    const QString at = QStringLiteral("2026-05-01 14:00:00");
    CADODatabase* member = m_inst.MemberDb();
    EXPECT_EQ(m_inst.Rows(kMember, {}, member), QStringList{"1277.60|342.40|-222.40"});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nMemberID,strMemberNumber,strMemberName,strcz,fChangeMoney,"
                                         "fRemainMoney,dtConsumeTime,nUserID,strdlzh,strdm "
                                         "from tbl_Member_Consume_Record"),
                          {}, member),
              QStringList{"1|80001|张三|消费|222.40|1277.60|" + at + "|1|admin|" + m_inst.App().m_strVenueName});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nMemberID,strMemberNumber,strMemberName,strdm,strxsry,Datexf,fxfje "
                                         "from tbl_member_xfb"),
                          {}, member),
              QStringList{"1|80001|张三|" + m_inst.App().m_strVenueName + "||" + at + "|222.40"});
    EXPECT_EQ(m_inst.Rows(kPayments),
              QStringList{"2|前台收银|222.40|0.00|0.00|222.40|80001|0.00||" + at + "|1|admin||2"});
}

TEST_F(CheckoutMemberTest, PointsCountWhatWasPaidNotTheChange)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg, QStringLiteral("80001"), QStringLiteral("123456"));
    Type(*dlg, "1143", QStringLiteral("0"));
    Type(*dlg, "1140", QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(dlg->m_fChange, 77.6);
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL);
    // 120 + 222.40 kept in cash; no stored-value movement, one consumption row.
    EXPECT_EQ(m_inst.Rows(kMember, {}, m_inst.MemberDb()), QStringList{"1500.00|342.40|0.00"});
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb()), 0);
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb()), 1);
    EXPECT_EQ(m_inst.Value(QStringLiteral("select fxj from tbl_jz_kdjl where strkdh=?"), {m_bill}), 222.4);
}

TEST_F(CheckoutMemberTest, WrongPasswordLoadsNoMember)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg, QStringLiteral("80001"), QStringLiteral("654321"));
    EnterMember(*dlg, QString(), QString());
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{"认证信息不正确", "请输入卡号"}));
    EXPECT_TRUE(dlg->m_strMemberNo.isEmpty());
    EXPECT_DOUBLE_EQ(dlg->m_fDiscountRate, 1.0);
}

TEST_F(CheckoutMemberTest, RefusalsComeBeforeAnyWrite)
{
    auto dlg = OpenCheckout(QStringLiteral("001"));
    {
        platform::MessageBoxScript boxes;
        EnterMember(*dlg, QStringLiteral("80002"), QStringLiteral("123456"));
    }
    const QStringList before = Snapshot(m_inst, m_bill);
    struct Step {
        const char* field;
        const char* value;
        std::vector<QString> boxes;
    };
    // 80002 holds 620.50: one cent more than the balance, then cash short of
    // the due; neither asks about the unprinted bill first.
    const Step steps[] = {
        {"1143", "620.51", {"储值金额不足"}},
        {"1143", "10", {"账单不平衡，不能结账"}},
    };
    for (const Step& step : steps) {
        platform::MessageBoxScript boxes;
        Type(*dlg, "1140", QStringLiteral("0"));
        Type(*dlg, step.field, QString::fromLatin1(step.value));
        dlg->OnSettle();
        EXPECT_EQ(boxes.Texts(), step.boxes) << step.value;
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(Snapshot(m_inst, m_bill), before);
    }
}

// Whatever statement of a member settlement fails, the bill stays open and
// both databases unchanged; once nothing fails it is posted exactly once.
TEST_F(CheckoutMemberTest, InterruptedMemberSettlementLeavesBothDatabasesUnchanged)
{
    auto dlg = OpenCheckout(QStringLiteral("001"));
    {
        platform::MessageBoxScript boxes;
        EnterMember(*dlg, QStringLiteral("80001"), QStringLiteral("123456"));
        dlg->OnPrintBill();
    }
    const QStringList before = Snapshot(m_inst, m_bill);
    int failures = 0;
    for (int n = 1; n < 200 && dlg->result() == 0; ++n) {
        platform::MessageBoxScript boxes;
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(n);
        dlg->OnSettle();
        tablor::testing::ClearFaults();
        if (dlg->result() == 0) {
            ++failures;
            EXPECT_EQ(Snapshot(m_inst, m_bill), before) << "statement " << n;
        }
    }
    EXPECT_GT(failures, 10);
    ASSERT_EQ(dlg->result(), IDCANCEL);
    tablor::testing::ClearFaults();
    EXPECT_EQ(m_inst.Value(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {m_bill}), 1);
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=? and nzs=0 and strxfxmname='浴资'"),
                           {m_bill}),
              2);
    EXPECT_EQ(m_inst.Rows(kMember, {}, m_inst.MemberDb()), QStringList{"1277.60|342.40|-222.40"});
    EXPECT_EQ(m_inst.Value(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb()), 1);
}

TEST_F(CheckoutMemberTest, FailedCommitOfTheBillLeavesItOpen)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("236"));
    const QStringList before = Snapshot(m_inst, m_bill);
    tablor::testing::FailCommit(1);
    dlg->OnSettle();
    tablor::testing::ClearFaults();
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(Snapshot(m_inst, m_bill), before);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(CheckoutMemberTest, OneNumberLeavesAndIsChargedToItsOwnEnd)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("002"));
    dlg->OnSingleCheckout();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Rows(kNumbers), (QStringList{"001|1|" + m_bill, "002|0|"}));

    // Ten hours later the bill is settled: 002 keeps its end at 14:00.
    tablor::AdvanceServerClock(10 * 3600);
    auto rest = OpenCheckout(QStringLiteral("001"));
    EXPECT_FALSE(rest->findChild<QPushButton*>(QStringLiteral("1054"))->isEnabled());
    EXPECT_EQ(TreeTexts(*rest), (QStringList{"所有编号", "  001", "  002(已走)"}));
    EXPECT_EQ(ListTexts(*rest).mid(0, 2), (QStringList{"浴资|98.00|1.00|1.00|否||2026-05-01 11:00:00|001|",
                                                       "浴资|98.00|0.50|1.00|否||2026-05-01 11:00:00|002|"}));
    Type(*rest, "1140", QStringLiteral("1000"));
    rest->OnSettle();
    EXPECT_EQ(rest->result(), IDCANCEL);
    EXPECT_EQ(m_inst.Rows(kUsage, {m_bill}), (QStringList{"001|1|2026-05-01 11:00:00|2026-05-02 00:00:00",
                                                          "002|1|2026-05-01 11:00:00|2026-05-01 14:00:00"}));
    EXPECT_EQ(m_inst.Rows(kNumbers), (QStringList{"001|0|", "002|0|"}));
}

TEST_F(CheckoutMemberTest, NoToTheUnprintedQuestionWritesNothing)
{
    platform::MessageBoxScript boxes;
    boxes.Answer(IDNO);
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Type(*dlg, "1140", QStringLiteral("236"));
    const QStringList before = Snapshot(m_inst, m_bill);
    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"帐单未打印，是否结帐? "});
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(Snapshot(m_inst, m_bill), before);
}

} // namespace

namespace {

using namespace checkouttest;

// Member authentication against the stored hash ("123456" for every sample card).
struct AuthCase {
    const char* name;
    const char* storedPassword; // nullptr: NULL column; "HASH": the sample's hash
    const char* typed;
    bool accepted;
};

class CheckoutMemberAuthTest : public ::testing::TestWithParam<AuthCase> {};

TEST_P(CheckoutMemberAuthTest, ChecksThePasswordAgainstTheStoredHash)
{
    const AuthCase& c = GetParam();
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    if (!c.storedPassword)
        inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberPassword=NULL where strMemberNumber='80002'"),
                 {}, inst.MemberDb());
    else if (QByteArray(c.storedPassword) != "HASH")
        inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberPassword=? where strMemberNumber='80002'"),
                 {QString::fromUtf8(c.storedPassword)}, inst.MemberDb());

    CDlgHyjzsr auth;
    Edit(auth, "1102")->setText(QStringLiteral("80002"));
    Edit(auth, "1028")->setText(QString::fromUtf8(c.typed));
    auth.OnOK();
    EXPECT_EQ(auth.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(boxes.Texts(), c.accepted ? std::vector<QString>{} : std::vector<QString>{"认证信息不正确"});
    if (c.accepted) {
        EXPECT_EQ(auth.m_strCardNo, QStringLiteral("80002"));
    }
}

const AuthCase kAuthCases[] = {
    {"RightPassword", "HASH", "123456", true},
    {"WrongPassword", "HASH", "123457", false},
    {"EmptyPasswordForAHashedCard", "HASH", "", false},
    {"HashTextTypedAsPassword", "HASH", "$argon2id$", false},
    {"QuoteTyped", "HASH", "' or '1'='1", false},
    {"CardWithoutPasswordEmptyTyped", "", "", true},
    {"CardWithoutPasswordSomethingTyped", "", "123456", false},
    {"NullPasswordNeverMatches", nullptr, "", false},
};

INSTANTIATE_TEST_SUITE_P(Auth, CheckoutMemberAuthTest, ::testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keyboard: an empty dialog waits for the number; a loaded bill starts
// at the cash, Tab passes the shown fields (the print count among them) and
// Enter prints, never settles.
TEST(CheckoutKeyboardTest, StartsAtTheFirstTypedFieldAndEnterNeverSettles)
{
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    const QString bill = PrepareSampleBill(inst);
    {
        auto empty = OpenCheckout(QString());
        empty->show();
        EXPECT_EQ(empty->focusWidget(), Edit(*empty, "1033"));
        empty->hide();
    }
    auto dlg = OpenCheckout(QStringLiteral("002"));
    dlg->show();
    EXPECT_EQ(dlg->focusWidget(), Edit(*dlg, "1140"));
    for (const char* id : {"1228", "1071"})
        EXPECT_FALSE(platform::InTabChain(Edit(*dlg, id))) << id;
    EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("1093"))->isDefault());
    EXPECT_FALSE(dlg->findChild<QPushButton*>(QStringLiteral("1053"))->isDefault());
    platform::PrintCapture capture(inst.Folder() + QStringLiteral("/prints"));
    QTest::keyClick(Edit(*dlg, "1140"), Qt::Key_Return);
    EXPECT_EQ(inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_TRUE(dlg->isVisible());
    // It fits a 1366 x 768 screen less a title bar and a task bar.
    const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
    EXPECT_LE(least.width(), 1366);
    EXPECT_LE(least.height(), 768 - 70);
    dlg->hide();
}

} // namespace
