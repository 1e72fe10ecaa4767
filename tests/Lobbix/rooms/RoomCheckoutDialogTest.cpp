// The room checkout dialog on the sample venue with a fixed clock: loading a
// bill of several rooms, the exact room number, the settlement with every
// row it writes, its refusals, deposits and pre-authorisations, and the
// single-room checkout.

#include "RoomCheckoutFixture.h"
#include "../common/SettlementCases.h"

#include <rooms/DlgKfMulbjz.h>
#include <rooms/RoomDeposits.h>

#include <tags/BillItem.h>

#include <common/PaymentCheck.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <platform/DialogControls.h>
#include <DatabaseTest.h>
#include <common/BillLock.h>
#include <Tablor/AdoError.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace roomstest;

QStringList ListTexts(CDlgKfMulbjz& dlg)
{
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1189"));
    return testsupport::ListRows(list);
}

QStringList TreeTexts(CDlgKfMulbjz& dlg)
{
    auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("1099"));
    QStringList texts;
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* root = tree->topLevelItem(top);
        texts << root->text(0);
        for (int child = 0; child < root->childCount(); ++child)
            texts << QStringLiteral("  ") + root->child(child)->text(0);
    }
    return texts;
}

QPushButton* Button(CDlgKfMulbjz& dlg, int id)
{
    return dlg.findChild<QPushButton*>(QString::number(id));
}

class RoomCheckoutDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }

    std::unique_ptr<CDlgKfMulbjz> Open(const QString& room)
    {
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = room;
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        return dlg;
    }

    // Types into an edit and leaves it, as the cashier does.
    void Type(CDlgKfMulbjz& dlg, int id, const QString& text)
    {
        Edit(dlg, id)->setText(text);
        dlg.UpdateBalance();
    }

    // Room 101 since 1 May 14:00 with 500 paid in cash: 房费 40 x 1 and
    // 200 x 2 due at 13:30 on 3 May.
    QString OneRoomBill(const Header& header = Paid(500))
    {
        return m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, header);
    }

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// ---- Loading ------------------------------------------------------------------

TEST_F(RoomCheckoutDialog, LoadsEveryRoomOfTheBillWithTheChargesStillDue)
{
    Stay left{QStringLiteral("102"), At(5, 1, 14, 0)};
    Stay unchargedRoom{QStringLiteral("103"), At(5, 1, 14, 0)};
    unchargedRoom.noCharge = 1;
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, left, unchargedRoom}, Paid(500));
    m_inst.Leave(bill, QStringLiteral("102"), At(5, 2, 14, 30));
    m_inst.AuditLine(bill, QStringLiteral("101"), At(5, 1, 14, 0), 200);
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("方便面"), 8, 1, At(5, 2, 21, 0), 0, 1);
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("矿泉水"), 5, 1, At(5, 2, 22, 0), 1);
    m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("果汁"), 12, 1, At(5, 2, 23, 0), 3);

    auto dlg = Open(QStringLiteral("101"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(dlg->m_strBillNo, bill);
    EXPECT_EQ(TreeTexts(*dlg), QStringList({QStringLiteral("所有编号"), QStringLiteral("  101"),
                                            QStringLiteral("  102(已走)"), QStringLiteral("  103")}));
    EXPECT_EQ(ListTexts(*dlg),
              QStringList({
                  // 101: the audit posted 1 May, 40 of overtime and the second night remain.
                  QStringLiteral("房费|40.00|1.00|标准间|2026-05-01 14:00:00|101|admin|"),
                  QStringLiteral("房费|200.00|1.00|标准间|2026-05-01 14:00:00|101|admin|"),
                  // 102 left at 14:30 on 2 May: one night and two overtime hours.
                  QStringLiteral("房费|40.00|2.00|标准间|2026-05-01 14:00:00|102|admin|"),
                  QStringLiteral("房费|200.00|1.00|标准间|2026-05-01 14:00:00|102|admin|"),
                  QStringLiteral("房费|200.00|1.00|消费|2026-05-01 14:00:00|101|admin|"),
                  QStringLiteral("啤酒|10.00|2.00|消费|2026-05-02 20:00:00|101|admin|"),
                  QStringLiteral("方便面|8.00|1.00|消费|2026-05-02 21:00:00|101|admin|"),
                  QStringLiteral("矿泉水|5.00|1.00|赠送|2026-05-02 22:00:00|101|admin|"),
                  QStringLiteral("果汁|12.00|1.00|免费|2026-05-02 23:00:00|103|admin|"),
              }));
    EXPECT_EQ(dlg->m_nChargedRooms, 2) << "103 is not charged by room";
    EXPECT_EQ(dlg->m_lineStamp.count, 5);
    EXPECT_EQ(Edit(*dlg, 1258)->text(), QStringLiteral("520.00")); // 房间费
    EXPECT_EQ(Edit(*dlg, 1259)->text(), QStringLiteral("228.00")); // 消费: gifts and free lines count nowhere
    EXPECT_EQ(Edit(*dlg, 1062)->text(), QStringLiteral("748.00"));
    EXPECT_EQ(Edit(*dlg, 1261)->text(), QStringLiteral("500.00"));
    EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("248.00"));
    EXPECT_EQ(Edit(*dlg, 1103)->text(), QStringLiteral("王五"));
    EXPECT_FALSE(Edit(*dlg, 1033)->isEnabled()) << "the room edit is closed once a bill is loaded";
    EXPECT_TRUE(Button(*dlg, 1054)->isEnabled()) << "101 and 103 are still occupied";
    EXPECT_FALSE(Edit(*dlg, 1269)->isEnabled()) << "no member on the bill";
}

TEST_F(RoomCheckoutDialog, LoadingABillRunsAsManyStatementsForWeeksAndRoomsAsForOneNight)
{
    const auto statementsOfLoading = [&](const QString& bill) {
        RoomCheckoutLoadSettings settings;
        settings.venueKind = 1;
        settings.operatorName = QStringLiteral("admin");
        settings.charges = RoomChargeSettings::FromApp(m_inst.App());
        RoomCheckoutBill loaded;
        tablor::testing::ClearFaults();
        roomcheckout::LoadBill(*m_inst.Db(), bill, kNow, settings, loaded);
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        return std::make_pair(statements, loaded.lines.size());
    };
    const QString oneNight = m_inst.CheckIn({{QStringLiteral("101"), At(5, 2, 14, 0)}});
    // Three rooms for three weeks, half of their nights audited.
    const QString weeks = m_inst.CheckIn(
        {{QStringLiteral("102"), At(4, 12, 14, 0)}, {QStringLiteral("103"), At(4, 12, 14, 0)},
         {QStringLiteral("104"), At(4, 12, 14, 0)}});
    for (const char* room : {"102", "103", "104"})
        for (int day = 0; day < 20; day += 2)
            m_inst.AuditLine(weeks, QString::fromLatin1(room), At(4, 12, 14, 0).addDays(day), 200);

    const auto [few, fewLines] = statementsOfLoading(oneNight);
    const auto [many, manyLines] = statementsOfLoading(weeks);
    EXPECT_GT(manyLines, fewLines);
    EXPECT_EQ(many, few);
}

TEST_F(RoomCheckoutDialog, TheLastOccupiedRoomLeavesOnlyWithTheWholeBill)
{
    const QString bill =
        m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, {QStringLiteral("102"), At(5, 1, 14, 0)}});
    m_inst.Leave(bill, QStringLiteral("102"), At(5, 2, 10, 0));
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(dlg->m_strBillNo, bill);
    EXPECT_FALSE(Button(*dlg, 1054)->isEnabled());
    EXPECT_TRUE(Button(*dlg, 1053)->isEnabled());
}

TEST_F(RoomCheckoutDialog, TypingLoadsABillOnlyForTheExactRoom)
{
    // Room 10 beside 101: "10" is a room of its own and the start of another.
    m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                              "nxtlbIndex, strbmmc) values ('10', 1, 30, 168, 88, 0, '', 1, '客房部')"));
    const QString ten = m_inst.CheckIn({{QStringLiteral("10"), At(5, 2, 14, 0)}});
    const QString hundredOne = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});

    auto dlg = Open(QString());
    EXPECT_TRUE(Edit(*dlg, 1033)->isEnabled());
    EXPECT_FALSE(Button(*dlg, 1053)->isEnabled());
    for (const char* typed : {"1", "10"}) {
        Edit(*dlg, 1033)->setText(QString::fromLatin1(typed));
        dlg->OnChangeRoom();
        testsupport::AwaitOpeningReads(*dlg);
        EXPECT_TRUE(dlg->m_strBillNo.isEmpty()) << typed;
    }
    Edit(*dlg, 1033)->setText(QStringLiteral("101"));
    dlg->OnChangeRoom();
    testsupport::AwaitOpeningReads(*dlg);
    EXPECT_EQ(dlg->m_strBillNo, hundredOne);

    // Enter loads the room as typed.
    auto other = Open(QString());
    Edit(*other, 1033)->setText(QStringLiteral("10"));
    other->OnChangeRoom();
    testsupport::AwaitOpeningReads(*other);
    EXPECT_TRUE(other->m_strBillNo.isEmpty());
    emit Edit(*other, 1033)->returnPressed();
    testsupport::AwaitOpeningReads(*other);
    EXPECT_EQ(other->m_strBillNo, ten);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(RoomCheckoutDialog, AVacantRoomLoadsNothingAndSaysNothing)
{
    auto dlg = Open(QStringLiteral("105"));
    EXPECT_TRUE(dlg->m_strBillNo.isEmpty());
    EXPECT_TRUE(Edit(*dlg, 1033)->isEnabled());
    EXPECT_EQ(dlg->RowCount(), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(RoomCheckoutDialog, EnterNeverClosesTheDialog)
{
    OneRoomBill();
    auto dlg = Open(QStringLiteral("101"));
    dlg->show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Edit(*dlg, 1263), &enter);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    dlg->hide();
}

TEST_F(RoomCheckoutDialog, TheKeyboardStartsAtTheCashAndTabPassesTheShownFields)
{
    const QString bill = OneRoomBill();
    auto dlg = Open(QStringLiteral("101"));
    dlg->show();
    EXPECT_EQ(dlg->focusWidget(), Edit(*dlg, 1263));
    for (QLineEdit* edit : dlg->findChildren<QLineEdit*>()) {
        if (edit->isReadOnly()) {
            EXPECT_FALSE(platform::InTabChain(edit)) << edit->objectName().toStdString();
        }
    }
    // Tab walks the payments one after the other.
    for (int id : {1124, 1146}) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(dlg->focusWidget(), &tab);
        EXPECT_EQ(dlg->focusWidget(), Edit(*dlg, id));
    }
    // Enter prints the bill (the default button), never settles it.
    EXPECT_TRUE(Button(*dlg, 1055)->isDefault());
    EXPECT_FALSE(Button(*dlg, 1053)->isDefault());
    Edit(*dlg, 1263)->setFocus();
    Edit(*dlg, 1263)->setText(QStringLiteral("-60"));
    platform::PrintCapture capture(m_inst.Folder() + QStringLiteral("/prints"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Edit(*dlg, 1263), &enter);
    EXPECT_EQ(capture.Jobs().size(), 1u);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    dlg->hide();
}

// A 1366 x 768 screen less a title bar and a task bar (70 pixels).
TEST_F(RoomCheckoutDialog, FitsA1366By768Screen)
{
    OneRoomBill();
    auto dlg = Open(QStringLiteral("101"));
    dlg->show();
    const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
    EXPECT_LE(least.width(), 1366);
    EXPECT_LE(least.height(), 768 - 70);
    EXPECT_LE(dlg->height(), 768 - 70);
    dlg->hide();
}

TEST_F(RoomCheckoutDialog, AnUnreadableCheckoutTimeLoadsNothingAndSaysSo)
{
    OneRoomBill();
    m_inst.App().m_strCheckoutTime = QStringLiteral("十二点");
    auto dlg = Open(QStringLiteral("101"));
    EXPECT_TRUE(dlg->m_strBillNo.isEmpty());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Texts().front().contains(QStringLiteral("不能计算房费")));
}

// A load whose read of the lines or of the header fails is told as a failed
// read and shows nothing of the bill, never a bill with nothing paid (whose
// 结账 would then be refused for new lines); Enter on the room loads it whole.
// While the bill is read the guest's kind and papers and the deposit kept
// are not to be chosen: they are the bill's, and are shown and chosen once
// it is read.
TEST_F(RoomCheckoutDialog, TheGuestFieldsWaitForTheBill)
{
    OneRoomBill();
    const auto guestFields = [](const CDlgKfMulbjz& dlg) {
        std::vector<QWidget*> fields{dlg.findChild<QComboBox*>(QStringLiteral("1245")),
                                     dlg.findChild<QCheckBox*>(QStringLiteral("1270"))};
        for (QRadioButton* kind : dlg.findChildren<QRadioButton*>())
            fields.push_back(kind);
        return fields;
    };
    auto dlg = std::make_unique<CDlgKfMulbjz>();
    dlg->m_strRoom = QStringLiteral("101");
    {
        const testsupport::HeldStatements held(QStringLiteral("select * from tbl_jz_kdjl"), 1);
        dlg->OnInitDialog();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        for (QWidget* field : guestFields(*dlg)) {
            ASSERT_NE(field, nullptr);
            EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
        }
    }
    testsupport::AwaitOpeningReads(*dlg);
    ASSERT_FALSE(dlg->m_strBillNo.isEmpty());
    for (QWidget* field : guestFields(*dlg))
        EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
    EXPECT_TRUE(dlg->findChild<QRadioButton*>(QStringLiteral("1267"))->isEnabled());
}

TEST_F(RoomCheckoutDialog, ABillWhoseReadFailsIsToldAsAFailedReadAndShowsNothing)
{
    const QString bill = OneRoomBill();
    for (const char* read : {"select * from tbl_jz_bkxfb", "select * from tbl_jz_kdjl"}) {
        SCOPED_TRACE(read);
        m_boxes.Clear();
        testsupport::FailFirstStatement fails(QString::fromUtf8(read), true, testsupport::StatementsOf::AnyThread);
        auto dlg = Open(QStringLiteral("101"));
        EXPECT_TRUE(fails.Failed());
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{lobbix::BillReadFailedText(tablor::ConnectionLostText())});
        EXPECT_TRUE(dlg->m_strBillNo.isEmpty());
        EXPECT_EQ(ListTexts(*dlg), QStringList());
        EXPECT_FALSE(Button(*dlg, 1053)->isEnabled()) << "结账 of a bill not read";
        dlg->LoadBill();
        testsupport::AwaitOpeningReads(*dlg);
        EXPECT_EQ(dlg->m_strBillNo, bill);
        EXPECT_EQ(Edit(*dlg, 1261)->text(), QStringLiteral("500.00"));
    }
}

TEST_F(RoomCheckoutDialog, TheOvertimeQuestionIsAskedOncePerBill)
{
    m_inst.App().m_nCstxgn = 1;
    // Both rooms in hourly overtime at 13:30 on 3 May.
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, {QStringLiteral("102"), At(5, 1, 14, 0)}});
    m_boxes.Answer(IDNO);
    auto dlg = Open(QStringLiteral("101"));
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("是否加收加时费?")}));
    EXPECT_EQ(ListTexts(*dlg).size(), 2);
    EXPECT_EQ(Edit(*dlg, 1258)->text(), QStringLiteral("800.00"));
}

// ---- Settlement -----------------------------------------------------------------

TEST_F(RoomCheckoutDialog, SettlementWritesTheRoomsTheBillThePaymentAndTheRoomCharges)
{
    const QString bill = OneRoomBill();
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(Edit(*dlg, 1062)->text(), QStringLiteral("440.00"));
    Type(*dlg, 1065, QStringLiteral("20"));  // 折让
    Type(*dlg, 1263, QStringLiteral("-80")); // 现金: 80 back to the guest
    ASSERT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
    dlg->findChild<QCheckBox*>(QStringLiteral("1208"))->setChecked(true);
    dlg->findChild<QCheckBox*>(QStringLiteral("1260"))->setChecked(true);
    Edit(*dlg, 1076)->setText(QStringLiteral("住得满意"));

    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);

    const QString now = QStringLiteral("2026-05-03 13:30:00");
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nbhzt, strkdh from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1")),
              QStringList({QStringLiteral("3|")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nztbz, dtjssj from tbl_jz_kdbhsyb where strkdh=?"), {bill}),
              QStringList({QStringLiteral("1|") + now}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fjzje, fxszr, ffkje, fxj, fyhk, fySq, fhyk, dtjzsj, nzhindex, "
                                         "strdlzh, fTgfp, strbz, nwtyj, fyj from tbl_jz_kdjl where strkdh=?"),
                          {bill}),
              QStringList({QStringLiteral("1|440.00|20.00|420.00|420.00|0.00|0.00|0.00|%1|1|admin|1|住得满意|0|0.00")
                               .arg(now)}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strczlx, ffkje, fxj, fyhk, fhyk, fkh, fySq, fysqwc, dtjzsj, strdlzh, "
                                         "nxtlbIndex, nlxbh from tbl_jz_skjl")),
              QStringList({QStringLiteral("前台收银|-80.00|-80.00|0.00|0.00||0.00|0.00|%1|admin|1|1").arg(now)}));
    // The room charges as bill lines of room 101, stamped with the checkout time.
    const int room = m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strxfxmname, fjg, fsm, dtjlsj, nzs, strbhname, nbhIndex, strbmmc, "
                                         "nxtlbIndex, fxfzkl, nbjrzdxf from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"),
                          {bill}),
              QStringList({QStringLiteral("房费|40.00|1.00|%1|0|101|%2|客房部|1|1.00|0").arg(now).arg(room),
                           QStringLiteral("房费|200.00|2.00|%1|0|101|%2|客房部|1|1.00|0").arg(now).arg(room)}));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '%房%'")), 0)
        << "a checkout writes no log line";
}

TEST_F(RoomCheckoutDialog, LinesAddedAfterLoadingStopTheSettlement)
{
    const QString bill = OneRoomBill(Paid(440));
    auto dlg = Open(QStringLiteral("101"));
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 1, kNow);
    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("有新的消费进入系统，请重新计算")}));
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nbhzt from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1")), 1);
}

TEST_F(RoomCheckoutDialog, AWalkInLeavesOnlyBalancedAContractGuestMayLeaveAnAmountOpen)
{
    const QString bill = OneRoomBill(Paid(439.99));
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.01"));
    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("账单不平衡，不能结账")}));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);

    m_boxes.Clear();
    dlg->findChild<QRadioButton*>(QStringLiteral("1267"))->setChecked(true); // 协议
    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fjzje, ffkje from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QStringLiteral("1|440.00|439.99")}));
}

TEST_F(RoomCheckoutDialog, ABillWithFreeLinesSettles)
{
    const QString bill = OneRoomBill(Paid(440));
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("果汁"), 12, 1, At(5, 2, 9, 0), 3);
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
}

TEST_F(RoomCheckoutDialog, ALineCountsAtItsOwnDiscountFactor)
{
    const QString bill = OneRoomBill(Paid(440));
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 1, At(5, 2, 9, 0), 0, 0, 0.8);
    auto dlg = Open(QStringLiteral("101"));
    EXPECT_EQ(Edit(*dlg, 1259)->text(), QStringLiteral("8.00"));
    EXPECT_EQ(Edit(*dlg, 1062)->text(), QStringLiteral("448.00"));
}

TEST_F(RoomCheckoutDialog, ARefusedAmountSettlesNothing)
{
    const QString bill = OneRoomBill(Paid(440));
    auto dlg = Open(QStringLiteral("101"));
    Edit(*dlg, 1124)->setText(QStringLiteral("1e3"));
    dlg->OnCheckout();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

// 未退押金: the deposit kept for the guest is the money owed back to the
// guest; the payment record leaves it out until it is refunded. Money the
// guest hands over now is never kept: it is taken now, box ticked or not.
struct DepositCase {
    const char* name;
    const char* cash;
    bool kept;
    const char* header;  // nwtyj|fyj
    const char* payment; // ffkje|fxj
};

void PrintTo(const DepositCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoomCheckoutDeposit : public RoomCheckoutDialog, public ::testing::WithParamInterface<DepositCase> {};

TEST_P(RoomCheckoutDeposit, KeepsOnlyTheMoneyOwedBack)
{
    const DepositCase& c = GetParam();
    const QString bill = OneRoomBill(Paid(440 - QString::fromLatin1(c.cash).toDouble()));
    auto dlg = Open(QStringLiteral("101"));
    Type(*dlg, 1263, QString::fromLatin1(c.cash));
    ASSERT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
    dlg->findChild<QCheckBox*>(QStringLiteral("1270"))->setChecked(c.kept);
    dlg->OnCheckout();
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nwtyj, fyj from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QString::fromUtf8(c.header)}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje, fxj from tbl_jz_skjl")), QStringList({QString::fromUtf8(c.payment)}));
}

INSTANTIATE_TEST_SUITE_P(
    Deposits, RoomCheckoutDeposit,
    ::testing::Values(DepositCase{"CashBackKept", "-100", true, "1|100.00", "0.00|0.00"},
                      DepositCase{"CashPaidIsTakenNowEvenWhenKept", "300", true, "0|0.00", "300.00|300.00"},
                      DepositCase{"CashBackNotKept", "-100", false, "0|0.00", "-100.00|-100.00"},
                      DepositCase{"CashPaidNotKept", "300", false, "0|0.00", "300.00|300.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomCheckoutDialog, APreAuthorisationIsReleasedAndCompleted)
{
    // 300 pre-authorised at check-in and the 140 still owed completed now
    // against 440 due. (A completion above what is owed would go back in
    // cash, which no checkout does with money that is no cash.)
    const QString bill = OneRoomBill(Paid(0, 0, 300));
    auto dlg = Open(QStringLiteral("101"));
    Type(*dlg, 1146, QStringLiteral("140"));
    ASSERT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
    dlg->OnCheckout();
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fySq from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QStringLiteral("440.00")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fySq, fysqwc from tbl_jz_skjl")), QStringList({QStringLiteral("-300.00|440.00")}));
    // 450 completed against the 500 held would hand it back in cash: refused.
    const QString second = m_inst.CheckIn({{QStringLiteral("102"), At(5, 1, 14, 0)}}, Paid(0, 0, 500));
    auto refused = Open(QStringLiteral("102"));
    Type(*refused, 1146, QStringLiteral("450"));
    Type(*refused, 1263, QString::number(refused->m_fTotal - 950, 'f', 2));
    ASSERT_EQ(Edit(*refused, 1264)->text(), QStringLiteral("0.00"));
    refused->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("折让、代金券、储值卡和信用卡支付超过应付金额，不能找零")});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {second}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
}

TEST_F(RoomCheckoutDialog, OneRoomLeavesTheBillStaysOpen)
{
    const QString bill =
        m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, {QStringLiteral("102"), At(5, 1, 14, 0)}});
    auto dlg = Open(QStringLiteral("102"));
    ASSERT_TRUE(Button(*dlg, 1054)->isEnabled());
    dlg->OnSingleCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nztbz, dtjssj from tbl_jz_kdbhsyb where strkdh=? "
                                         "order by strbhname"),
                          {bill}),
              QStringList({QStringLiteral("101|0|2026-05-02 14:00:00"), QStringLiteral("102|1|2026-05-03 13:30:00")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nbhzt from tbl_base_bhsz where strbhname in ('101','102') "
                                         "and nxtlbIndex=1 order by strbhname")),
              QStringList({QStringLiteral("101|1"), QStringLiteral("102|0")}));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    // At the final checkout 102 is charged up to the time it left.
    auto rest = Open(QStringLiteral("101"));
    EXPECT_EQ(rest->RowCount(), 4);
}

// ---- The payment rule the checkouts share --------------------------------------

// The bill of 440 with what was paid before; the dialog refuses what every
// other checkout refuses, in the same words, and writes nothing.
struct DialogPaymentCase {
    const char* name;
    int guestKind;
    double paidBefore;
    const char* cash;
    const char* card;
    const char* allowance;
    const char* box; // the one box, or empty when it settles
};

const DialogPaymentCase kDialogPayments[] = {
    {"posBackAsCash", 0, 0, "-40", "480", "0", "折让、代金券、储值卡和信用卡支付超过应付金额，不能找零"},
    {"allowanceBackAsCash", 0, 0, "-10", "0", "450", "折让、代金券、储值卡和信用卡支付超过应付金额，不能找零"},
    // POS pays part of the bill; the rest of the deposit goes back.
    {"posOverADeposit", 0, 500, "-70", "10", "0", ""},
    {"cashBackAboveTheDeposit", 4, 100, "-150", "0", "0", "退还的现金超过已交金额，不能结账"},
    {"underpaidWalkIn", 0, 0, "400", "0", "0", "账单不平衡，不能结账"},
    {"depositHandedBack", 0, 500, "-60", "0", "0", ""},
    {"posExactly", 0, 0, "0", "440", "0", ""},
};

class RoomCheckoutDialogPayment : public RoomCheckoutDialog,
                                  public ::testing::WithParamInterface<DialogPaymentCase> {};

TEST_P(RoomCheckoutDialogPayment, FollowsTheSharedRule)
{
    const DialogPaymentCase& c = GetParam();
    Header header = Paid(c.paidBefore);
    header.guestKind = c.guestKind;
    const QString bill = OneRoomBill(header);
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(dlg->m_fTotal, 440.0);
    Edit(*dlg, 1263)->setText(QString::fromLatin1(c.cash));
    Edit(*dlg, 1124)->setText(QString::fromLatin1(c.card));
    Edit(*dlg, 1065)->setText(QString::fromLatin1(c.allowance));
    dlg->OnCheckout();
    const bool settles = QByteArray(c.box).isEmpty();
    EXPECT_EQ(m_boxes.Texts(), settles ? std::vector<QString>{} : std::vector<QString>{QString::fromUtf8(c.box)});
    EXPECT_EQ(dlg->result(), settles ? IDOK : 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), settles ? 1 : 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), settles ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Payments, RoomCheckoutDialogPayment, ::testing::ValuesIn(kDialogPayments),
                         [](const auto& info) { return std::string(info.param.name); });

// The table every checkout shares, through the dialog on both engines: a
// bill of room 103 with the case's consumption, member 80001's. Before 结账
// the dialog and the printed bill show what goes back to stored value on
// its own line, the cash as cash only and the card's balance after it.
class RoomCheckoutDialogTable : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        m_capture = std::make_unique<platform::PrintCapture>(m_inst.Folder() + QStringLiteral("/prints"));
    }

    void RenameMember(const QString& from, const QString& to)
    {
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?"), {to, from},
                   m_inst.MemberDb());
    }

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<platform::PrintCapture> m_capture;
};

TEST_P(RoomCheckoutDialogTable, SettlesOrRefusesTheSharedTable)
{
    const auto shown = [](double amount) { return money::Format(amount); };
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000 where strMemberNumber='80001'"), {},
                   m_inst.MemberDb());
        Header header = Paid(c.depositCash, 0, c.hold);
        header.paidMember = c.depositStored;
        header.memberNo = QStringLiteral("80001");
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        stay.noCharge = 1;
        const QString bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), c.total, 1, At(5, 2, 19, 0));
        const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        if (c.memberGone)
            RenameMember(QStringLiteral("80001"), QStringLiteral("gone80001"));

        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = QStringLiteral("103");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        ASSERT_EQ(dlg->m_fTotal, c.total);
        // The cashier is told on loading that a gone member's stored value goes back in cash.
        EXPECT_EQ(m_boxes.Texts(), c.memberGone ? std::vector<QString>{lobbix::StoredValueMemberGoneText(
                                                      QStringLiteral("80001"), c.depositStored)}
                                                : std::vector<QString>{});
        m_boxes.Clear();
        const std::pair<int, double> typed[] = {
            {1263, c.cash}, {1124, c.card}, {1065, c.allowance}, {1146, c.preAuth}, {1269, c.stored}};
        for (const auto& [id, amount] : typed)
            Edit(*dlg, id)->setText(shown(amount));
        if (c.accepted) {
            ASSERT_TRUE(dlg->UpdateBalance());
            EXPECT_EQ(dlg->m_fBalance, 0.0);
            EXPECT_EQ(dlg->m_fStoredValueBack, c.storedBack);
            EXPECT_EQ(Edit(*dlg, 1271)->text(), shown(c.storedBack));
            EXPECT_EQ(Edit(*dlg, 1264)->text(), shown(0));
            if (c.CashPart() != c.cash) {
                // Cash typed back beyond its part: 现金 takes the cash part,
                // the cashier is told both parts, and nothing is printed yet.
                const size_t jobs = m_capture->Jobs().size();
                dlg->OnPrintBill();
                EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{lobbix::CashAndStoredValueBackText(
                                               c.CashBack(), c.storedBack, QStringLiteral("80001"))});
                EXPECT_EQ(m_capture->Jobs().size(), jobs);
                EXPECT_EQ(Edit(*dlg, 1263)->text(), shown(c.CashPart()));
                EXPECT_EQ(Edit(*dlg, 1271)->text(), shown(c.storedBack));
                EXPECT_EQ(Edit(*dlg, 1264)->text(), shown(0));
                m_boxes.Clear();
            }
            dlg->OnPrintBill();
            ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
            const RoomCheckoutPrintData& printed = dlg->PrintData();
            EXPECT_EQ(printed.cash, c.DrawerCash());
            EXPECT_EQ(printed.memberPay, c.stored);
            EXPECT_EQ(printed.storedValueBack, c.storedBack);
            EXPECT_EQ(printed.storedValueMember, c.storedBack > 0 ? QStringLiteral("80001") : QString());
            // The card's balance as read, or the one it holds after the refund.
            if (!c.memberGone) {
                EXPECT_EQ(printed.memberRemain, c.storedBack > 0 ? money::RoundCents(1000 - c.StoredTaken()) : 1000.0);
            }
        }
        dlg->OnCheckout();
        if (c.memberGone)
            RenameMember(QStringLiteral("gone80001"), QStringLiteral("80001"));
        if (!c.accepted) {
            EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{lobbix::PaymentRefusalText(
                                           lobbix::PaymentCheck::NonCashAboveOwed)});
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);
            EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                   "strMemberNumber='80001'"),
                                    {}, m_inst.MemberDb()),
                      1000.0);
            // The refused bill leaves the room to the next case.
            m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=4 where strkdh=?"), {bill});
            continue;
        }
        // The box names the cash the screen, the bill and the takings name.
        const QString back = lobbix::StoredValueRefundText(c.storedBack, QStringLiteral("80001"), c.CashBack());
        EXPECT_EQ(m_boxes.Texts(), back.isEmpty() ? std::vector<QString>{} : std::vector<QString>{back});
        EXPECT_EQ(dlg->result(), IDOK);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("%1|%2").arg(shown(c.DrawerCash()), shown(c.StoredTaken()))});
        EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                               "strMemberNumber='80001'"),
                                {}, m_inst.MemberDb()),
                  money::RoundCents(1000 - c.StoredTaken()));
    }
}

// 结账 with cash typed back beyond the cash part, on deposits of 10.00 cash
// and 20.00 of 80001's stored value on a bill of 10.00, and on 1,000.00 of
// stored value on a bill of 476.00: 现金 becomes the cash part, the cashier
// is told both parts and nothing is written; the next 结账 settles what the
// screen shows, and its box names the same cash. The cash part typed
// settles at once.
struct TypedCashCase {
    const char* name;
    double total, depositCash, depositStored;
    const char* typed;
    const char* cashPart; // 现金 once 结账 has read it
    const char* told;     // what the first 结账 tells; empty when it settles
    const char* settled;  // the box after 结账
    const char* takings;  // fxj|fhyk of the settlement's takings row
};

const TypedCashCase kTypedCash[] = {
    {"cashTenStoredTwentyTypedTwenty", 10, 10, 20, "-20", "-10.00", "现金退 10.00 元，10.00 元退回会员80001的储值卡",
     "现金退 10.00 元，10.00 元退回会员80001的储值卡", "-10.00|-10.00"},
    {"cashTenStoredTwentyTypedFifteen", 10, 10, 20, "-15", "-10.00", "现金退 10.00 元，10.00 元退回会员80001的储值卡",
     "现金退 10.00 元，10.00 元退回会员80001的储值卡", "-10.00|-10.00"},
    {"cashTenStoredTwentyTypedTheCashPart", 10, 10, 20, "-10", "-10.00", "",
     "现金退 10.00 元，10.00 元退回会员80001的储值卡", "-10.00|-10.00"},
    {"storedDeposit1000On476Typed524", 476, 0, 1000, "-524", "0.00", "现金退 0.00 元，524.00 元退回会员80001的储值卡",
     "524.00元退回会员80001的储值卡，不退现金", "0.00|-524.00"},
    {"storedDeposit1000On476NoCashTyped", 476, 0, 1000, "0", "0.00", "", "524.00元退回会员80001的储值卡，不退现金",
     "0.00|-524.00"},
};

TEST_P(RoomCheckoutDialogTable, TheCashTypedIsTheCashHandedBack)
{
    for (const TypedCashCase& c : kTypedCash) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000 where strMemberNumber='80001'"), {},
                   m_inst.MemberDb());
        Header header = Paid(c.depositCash);
        header.paidMember = c.depositStored;
        header.memberNo = QStringLiteral("80001");
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        stay.noCharge = 1;
        const QString bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), c.total, 1, At(5, 2, 19, 0));
        const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = QStringLiteral("103");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        Edit(*dlg, 1263)->setText(QString::fromLatin1(c.typed));

        dlg->OnCheckout();
        if (*c.told) {
            EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.told)});
            EXPECT_EQ(dlg->result(), 0);
            EXPECT_EQ(Edit(*dlg, 1263)->text(), QString::fromLatin1(c.cashPart));
            EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);
            EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                   "strMemberNumber='80001'"),
                                    {}, m_inst.MemberDb()),
                      1000.0);
            m_boxes.Clear();
            dlg->OnCheckout();
        }
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.settled)});
        EXPECT_EQ(dlg->result(), IDOK);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QString::fromLatin1(c.takings)});
    }
}

// 未退押金 on deposits of 20.00 cash and 20.00 of 80001's stored value on a
// bill of 10.00: no cash leaves the drawer at the checkout. With the box
// ticked, a refund typed in 现金 (-30.00, or its cash part -20.00) becomes
// 0.00 before anything is printed or written, and the cashier is told the
// deposit kept and the stored value going back; 0.00 typed settles at once;
// ticked after the refund was typed, 现金 turns 0.00 with the tick. The
// screen, the printed bill, the box after 结账 and the takings name no cash
// handed out, the 20.00 kept and the 10.00 back to the card; 退押金 then
// pays the 20.00 once.
struct KeptDepositCase {
    const char* name;
    const char* typed;
    bool tickedFirst;
    bool corrected; // the first 打印账单 sets 现金 to 0.00 and tells the parts
};

const KeptDepositCase kKeptDeposits[] = {
    {"typedThirty", "-30", true, true},
    {"typedTheRefundsCashPart", "-20", true, true},
    {"typedTheCashHandedOut", "0", true, false},
    {"tickedAfterTypingThirty", "-30", false, false},
};

TEST_P(RoomCheckoutDialogTable, AKeptDepositIsNamedAsKeptAndNoCashLeavesTheDrawer)
{
    const QString kept = QStringLiteral("押金 20.00 元未退，10.00 元退回会员80001的储值卡");
    for (const KeptDepositCase& c : kKeptDeposits) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1000 where strMemberNumber='80001'"), {},
                   m_inst.MemberDb());
        Header header = Paid(20);
        header.paidMember = 20;
        header.memberNo = QStringLiteral("80001");
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        stay.noCharge = 1;
        const QString bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), 10, 1, At(5, 2, 19, 0));
        const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = QStringLiteral("103");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        auto* keep = dlg->findChild<QCheckBox*>(QStringLiteral("1270"));
        if (c.tickedFirst)
            keep->setChecked(true);
        Edit(*dlg, 1263)->setText(QString::fromLatin1(c.typed));
        ASSERT_TRUE(dlg->UpdateBalance());
        if (!c.tickedFirst)
            keep->setChecked(true);
        EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
        EXPECT_EQ(Edit(*dlg, 1272)->text(), QStringLiteral("20.00"));
        EXPECT_EQ(Edit(*dlg, 1271)->text(), QStringLiteral("10.00"));

        const size_t jobs = m_capture->Jobs().size();
        dlg->OnPrintBill();
        if (c.corrected) {
            EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{kept});
            EXPECT_EQ(m_capture->Jobs().size(), jobs);
            m_boxes.Clear();
            dlg->OnPrintBill();
        }
        ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
        EXPECT_EQ(Edit(*dlg, 1263)->text(), QStringLiteral("0.00"));
        EXPECT_EQ(Edit(*dlg, 1272)->text(), QStringLiteral("20.00"));
        EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("0.00"));
        const RoomCheckoutPrintData& printed = dlg->PrintData();
        EXPECT_EQ(printed.cash, 0.0);
        EXPECT_EQ(printed.depositKept, 20.0);
        EXPECT_EQ(printed.storedValueBack, 10.0);
        ASSERT_EQ(m_capture->Jobs().size(), jobs + 1);
        const QString page = testsupport::PdfText(m_capture->Jobs().back().pdfPath);
        for (const QString& expected : {QStringLiteral("押金未退"), QStringLiteral("20.00"), QStringLiteral("退回储值卡"),
                                        QStringLiteral("10.00")})
            EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n" << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("现金退款"))) << page.toStdString();
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);

        dlg->OnCheckout();
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{kept});
        EXPECT_EQ(dlg->result(), IDOK);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("0.00|-10.00")});
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select nwtyj, fyj from tbl_jz_kdjl where strkdh=?"), {bill}),
                  QStringList{QStringLiteral("1|20.00")});
        EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                               "strMemberNumber='80001'"),
                                {}, m_inst.MemberDb()),
                  1010.0);

        // 退押金 pays the 20.00, once.
        for (const DepositRefundOutcome expected : {DepositRefundOutcome::Refunded,
                                                    DepositRefundOutcome::AlreadyReturned})
            EXPECT_EQ(roomdeposit::Refund(*m_inst.Db(), bill, 1, 1, QStringLiteral("admin"), kNow), expected);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj from tbl_jz_skjl where strdjh=?"), {bill}),
                  QStringList{QStringLiteral("-20.00")});
    }
}

// 20.00 of 80001's stored value on a bill of 10.00, and 80001 deleted after
// the dialog loaded it: 结账 tells the cashier before anything is written
// and shows the 10.00 going back in cash; typed, it settles in cash.
TEST_P(RoomCheckoutDialogTable, AMemberGoneSinceTheLoadIsToldBeforeAnythingIsWritten)
{
    Header header;
    header.paidMember = 20;
    header.memberNo = QStringLiteral("80001");
    Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
    stay.noCharge = 1;
    const QString bill = m_inst.CheckIn({stay}, header);
    m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), 10, 1, At(5, 2, 19, 0));
    const int payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
    auto dlg = std::make_unique<CDlgKfMulbjz>();
    dlg->m_strRoom = QStringLiteral("103");
    dlg->OnInitDialog();
    testsupport::AwaitOpeningReads(*dlg);
    ASSERT_EQ(Edit(*dlg, 1271)->text(), QStringLiteral("10.00"));
    RenameMember(QStringLiteral("80001"), QStringLiteral("gone80001"));

    dlg->OnCheckout();
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<QString>{lobbix::StoredValueMemberGoneText(QStringLiteral("80001"), 20)});
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(Edit(*dlg, 1271)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(Edit(*dlg, 1264)->text(), QStringLiteral("-10.00"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), payments);

    m_boxes.Clear();
    Edit(*dlg, 1263)->setText(QStringLiteral("-10"));
    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                         "from tbl_jz_skjl)")),
              QStringList{QStringLiteral("-10.00|0.00")});
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {lobbix::StoredValueMemberGoneLogLine(bill, QStringLiteral("80001"), 10)}),
              1);
}

// A room bill an older version wrote holds the number of a member whose
// number is longer than its column (50 bytes) cut to it: 60 ASCII bytes,
// 51 bytes (a digit and 25 Chinese characters, cut to 49) and 60 bytes of
// Chinese, with 20.00 of the member's stored value on a bill of 10.00. The
// checkout finds the one member whose number starts so: nothing is told on
// loading, the 10.00 goes back to that member's stored value and the
// printed bill names the member whole. Where the text could be another
// member's too (two numbers cut alike, or a member whose whole number is
// the text) the member is not guessed: the cashier is told so on loading,
// as for a member no record tells, the checkout names no member, and the
// 10.00 is handed back in cash; neither member's money or points move.
TEST_P(RoomCheckoutDialogTable, ABillHoldingAMembersNumberCutToItsColumnFindsThatMember)
{
    struct Case {
        const char* name;
        QString number;
        QString alike; // another member whose number is cut alike; empty: none
    };
    const Case cases[] = {
        {"Ascii60", QString(60, QLatin1Char('8')), QString()},
        {"Chinese51", QLatin1Char('1') + QString(25, QChar(0x4F1A)), QString()},
        {"Chinese60", QString(30, QChar(0x5458)), QString()},
        {"TwoMembersCutAlike", QString(26, QChar(0x5361)), QString(30, QChar(0x5361))},
        {"CutToAnotherMembersWholeNumber", QString(50, QLatin1Char('7')) + QLatin1Char('1'),
         QString(50, QLatin1Char('7'))},
    };
    const QString remain = QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?");
    const QString figures =
        QStringLiteral("select fRemainMoney, fIntegral from tbl_Member_Manage where strMemberNumber=?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        for (const QString& number : {c.number, c.alike}) {
            if (!number.isEmpty())
                m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, "
                                          "fRemainMoney, fIntegral, fxncz, iMemberGradeID) values (?, '王五', 1000, 0, "
                                          "0, 1)"),
                           {number}, m_inst.MemberDb());
        }
        const bool uncertain = !c.alike.isEmpty();
        Header header;
        header.paidMember = 20;
        header.memberNo = platform::CutGbk(c.number, 50);
        Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
        stay.noCharge = 1;
        const QString bill = m_inst.CheckIn({stay}, header);
        m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), 10, 1, At(5, 2, 19, 0));
        ASSERT_EQ(m_inst.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh=?"), {bill}), header.memberNo);

        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = QStringLiteral("103");
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        ASSERT_EQ(dlg->m_fTotal, 10.0);
        EXPECT_EQ(m_boxes.Texts(), uncertain ? std::vector<QString>{lobbix::StoredValueMemberUnknownText(20)}
                                           : std::vector<QString>{});
        m_boxes.Clear();
        EXPECT_EQ(Edit(*dlg, 1271)->text(), uncertain ? QStringLiteral("0.00") : QStringLiteral("10.00"));
        EXPECT_EQ(Edit(*dlg, 1336)->text(), uncertain ? QString() : c.number);
        if (uncertain)
            Edit(*dlg, 1263)->setText(QStringLiteral("-10"));
        dlg->OnPrintBill();
        ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
        if (!uncertain) {
            EXPECT_EQ(dlg->PrintData().memberNo, c.number);
            EXPECT_EQ(dlg->PrintData().storedValueMember, c.number);
            EXPECT_EQ(dlg->PrintData().memberRemain, 1010.0);
        }
        dlg->OnCheckout();
        EXPECT_EQ(dlg->result(), IDOK) << (m_boxes.Boxes().empty() ? "" : m_boxes.Texts().back().toStdString());
        EXPECT_EQ(m_boxes.Texts(), uncertain ? std::vector<QString>{}
                                           : std::vector<QString>{lobbix::StoredValueRefundText(10, c.number)});
        EXPECT_EQ(m_inst.Amount(remain, {c.number}, m_inst.MemberDb()), uncertain ? 1000.0 : 1010.0);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{uncertain ? QStringLiteral("-10.00|0.00") : QStringLiteral("0.00|-10.00")});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                               {lobbix::StoredValueMemberUnknownLogLine(bill, 10)}),
                  uncertain ? 1 : 0);
        if (uncertain) {
            EXPECT_EQ(m_inst.Rows(figures, {c.alike}, m_inst.MemberDb()), QStringList{QStringLiteral("1000.00|0.00")});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomCheckoutDialogTable, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// 客房结账 while the settlement's read of the operator's name fails: a
// lost session at that read (either engine), or on PostgreSQL the
// project's proxy resetting the desk's connection there. The desk is told
// once that nothing was saved, and nothing was: the bill stays open with
// no payment record. Pressing again settles it once, naming the operator.
class RoomCheckoutOperatorNameTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault>> {
protected:
    void SetUp() override
    {
        if (std::get<1>(GetParam()) == NameReadFault::ProxyReset && std::get<0>(GetParam()) != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite database has no network";
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    NameReadFault Fault() const { return std::get<1>(GetParam()); }
    // "state|operator" of the bill, then the payment records' operators.
    QString State(const QString& bill)
    {
        return m_inst.Rows(QStringLiteral("select nzdzt,strdlzh from tbl_jz_kdjl where strkdh=?"), {bill}).join(QString())
               + QLatin1Char('|')
               + m_inst.Rows(QStringLiteral("select strdlzh from tbl_jz_skjl order by nskjlsy")).join(QLatin1Char(','));
    }

    RoomsInstallation m_inst;
};

TEST_P(RoomCheckoutOperatorNameTest, CheckoutWhoseOperatorNameReadFailsSettlesNothingAndTellsSoOnce)
{
    Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
    stay.noCharge = 1;
    const QString bill = m_inst.CheckIn({stay}, Paid(100));
    m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), 100, 1, At(5, 2, 19, 0));
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    auto dlg = std::make_unique<CDlgKfMulbjz>();
    dlg->m_strRoom = QStringLiteral("103");
    dlg->OnInitDialog();
    testsupport::AwaitOpeningReads(*dlg);
    ASSERT_EQ(dlg->m_strBillNo, bill);
    ASSERT_TRUE(dlg->UpdateBalance());
    ASSERT_EQ(dlg->m_fBalance, 0.0);
    const QString before = State(bill);
    broken.Arm();
    dlg->OnCheckout();
    EXPECT_TRUE(broken.Struck());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(dlg->result(), IDOK);
    EXPECT_EQ(State(bill), before);

    boxes.Clear();
    dlg->OnCheckout();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(State(bill), QStringLiteral("1|admin|admin"));
}

INSTANTIATE_TEST_SUITE_P(Faults, RoomCheckoutOperatorNameTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(NameReadFault::LostSession, NameReadFault::ProxyReset)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + NameReadFaultName(std::get<1>(info.param));
                         });

// After an error box the cash field takes the keyboard back with its text
// selected: typing 476 makes 476.
TEST_F(RoomCheckoutDialog, TheCashSelectsItsTextAgainAfterAnErrorBox)
{
    const QString bill = OneRoomBill(Paid(0));
    auto dlg = Open(QStringLiteral("101"));
    dlg->show();
    QLineEdit* cash = Edit(*dlg, 1263);
    ASSERT_EQ(dlg->focusWidget(), cash);
    dlg->OnCheckout();
    ASSERT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("账单不平衡，不能结账")});
    EXPECT_EQ(cash->text(), QStringLiteral("0.00"));
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(cash, &back);
    QTest::keyClicks(cash, QStringLiteral("440"));
    EXPECT_EQ(cash->text(), QStringLiteral("440"));
    m_boxes.Clear();
    dlg->OnCheckout();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    dlg->hide();
}

} // namespace
