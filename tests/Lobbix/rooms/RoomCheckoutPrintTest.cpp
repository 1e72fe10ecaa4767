// The page forms of the room checkout: the quotas and pages of each form,
// and the printed bill, room-charge sheet and chosen lines read back from
// the PDF the print frame makes.

#include "RoomCheckoutFixture.h"

#include <rooms/DlgKfMulbjz.h>
#include <rooms/RoomCheckoutPrint.h>

#include <common/AppContext.h>

#include <DatabaseTest.h>

#include <Tablor/AdoError.h>

#include <platform/PrintFrame.h>
#include <platform/Profile.h>

#include <ScreenFit.h>

#include <platform/ModalRunner.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <TestSupport.h>
#include <gtest/gtest.h>

namespace {

using namespace roomstest;

// ---- Pages ----------------------------------------------------------------------

struct PagesCase {
    // Names the case in failure output and also becomes the suffix of the generated test, so it
    // must be unique and hold only letters, digits and underscores.
    const char* name;
    int kind;
    int printType;
    int rows;
    // Expected row count of each page in order. Its length is the expected page count and its
    // numbers must add up to rows, since the test checks both.
    std::vector<int> rowsPerPage;
};

// GoogleTest finds this overload by argument lookup and prints the case by name. Without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const PagesCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoomPrintPages : public ::testing::TestWithParam<PagesCase> {};

// Walks the pages in order, carrying the row the next page must start at. A gap, an overlap or a
// lost tail therefore fails, as well as a wrong quota.
TEST_P(RoomPrintPages, EveryRowOnceOnThePageOfItsQuota)
{
    const PagesCase& c = GetParam();
    const RoomPrintQuota quota = roomprint::QuotaOf(c.kind, c.printType);
    const int pages = roomprint::PageCount(c.rows, quota);
    // Fatal on a mismatch, because the loop below indexes rowsPerPage by page number and would
    // read past its end if there were more pages than expected.
    ASSERT_EQ(pages, int(c.rowsPerPage.size()));
    int next = 0;
    for (int page = 1; page <= pages; ++page) {
        const RoomPrintRows rows = roomprint::PageRows(page, c.rows, quota);
        EXPECT_EQ(rows.first, next) << "page " << page;
        EXPECT_EQ(rows.count, c.rowsPerPage[size_t(page - 1)]) << "page " << page;
        // For BillTwentyRows this runs 0, 7, 18, 20: the pages hold rows 0 to 6, 7 to 17 and 18 to
        // 19.
        next = rows.first + rows.count;
    }
    EXPECT_EQ(next, c.rows);
}

// The first page of a bill has its own quota, which depends on the print type: 7 rows for type 0,
// 9 for type 4, 14 for type 3. Later pages take up to 11 in the cases here. The edges are covered
// too: a bill without rows still has one page, 7 rows fill the first page without opening a
// second, and an eighth row does open it.
INSTANTIATE_TEST_SUITE_P(
    Forms, RoomPrintPages,
    ::testing::Values(PagesCase{"BillTwentyRows", RoomPrintBill, 0, 20, {7, 11, 2}},
                      PagesCase{"BillTwentyRowsType4", RoomPrintBill, 4, 20, {9, 11}},
                      PagesCase{"BillTwentyRowsType3", RoomPrintBill, 3, 20, {14, 6}},
                      PagesCase{"BillFiveRows", RoomPrintBill, 0, 5, {5}},
                      PagesCase{"BillFiveRowsType4", RoomPrintBill, 4, 5, {5}},
                      PagesCase{"BillFiveRowsType3", RoomPrintBill, 3, 5, {5}},
                      PagesCase{"BillNoRows", RoomPrintBill, 0, 0, {0}},
                      PagesCase{"BillFirstPageFull", RoomPrintBill, 0, 7, {7}},
                      PagesCase{"BillOneMore", RoomPrintBill, 0, 8, {7, 1}},
                      PagesCase{"RoomSheetTwentyOneRows", RoomPrintRoomSheet, 0, 21, {10, 11}},
                      PagesCase{"ChosenLinesTwelveRows", RoomPrintChosenLines, 3, 12, {10, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Printed forms ----------------------------------------------------------------

class RoomCheckoutPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test works on a
        // half-made installation.
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        // Made only after Make has succeeded, since the folder for the captured PDFs lies inside
        // the installation's own folder. That is why the member is a pointer and not a plain
        // object.
        m_capture = std::make_unique<platform::PrintCapture>(m_inst.Folder() + QStringLiteral("/prints"));
    }

    // Writes both settings on each call, so leaving out the second argument turns the preview off
    // again. It may be called before or after the dialog is opened, as long as it comes before
    // printing.
    void SetPrintType(int printType, int preview = 0)
    {
        const QString path = m_inst.Folder() + QStringLiteral("/kflbdjprint.ini");
        WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("printType"), QString::number(printType), path);
        WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("preview"), QString::number(preview), path);
    }

    // Brings the dialog up without a modal loop: the room is set first because initialisation
    // works from it, and the opening reads are waited for so that the caller sees a loaded bill.
    // Stays, lines and payments a test needs must be in the database before this call.
    std::unique_ptr<CDlgKfMulbjz> Open(const QString& room)
    {
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = room;
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        return dlg;
    }

    // Gives a marker text instead of indexing past the end when the job was not made, so a test
    // expecting certain words fails with a readable message.
    QString Printed(int job = 0)
    {
        if (int(m_capture->Jobs().size()) <= job)
            return QStringLiteral("<not printed>");
        return testsupport::PdfText(m_capture->Jobs()[size_t(job)].pdfPath);
    }

    // Members are destroyed in reverse order, so the print capture goes before the installation
    // whose folder it writes to.
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<platform::PrintCapture> m_capture;
};

// The room comes to 440 and the beer to 20, so 460 is owed against 500 paid in. The 40 left over
// goes back as cash, entered as a negative amount.
TEST_F(RoomCheckoutPrint, TheBillShowsTheCashGivenBackAndTheContractCompany)
{
    m_inst.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) values "
                              "('X01', '星光公司', '', '', '', '')"));
    Header header = Paid(500);
    header.guestKind = 2;
    // Takes the highest company key, that of the row inserted above, rather than assuming a fixed
    // number.
    header.company = m_inst.Count(QStringLiteral("select max(nxydwsy) from tbl_base_xydw"));
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, header);
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    SetPrintType(0);
    auto dlg = Open(QStringLiteral("101"));
    Edit(*dlg, 1263)->setText(QStringLiteral("-40"));
    // The balance is worked out explicitly after the amount is set, so that printing starts from
    // the new figures.
    dlg->UpdateBalance();

    dlg->OnPrintBill();
    // The streamed text is evaluated only when the assertion fails, which means there is a box;
    // front() is therefore not called on an empty list.
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    ASSERT_EQ(m_capture->Jobs().size(), 1u);
    EXPECT_TRUE(m_capture->Jobs().front().directPrint);
    EXPECT_EQ(m_capture->Jobs().front().pageCount, 1);
    const QString text = Printed();
    // 460.00(500.00) is the amount kept with the amount paid in behind it: 500 less the 40
    // refunded.
    for (const QString& expected :
         {QStringLiteral("样板酒店[结帐单]"), QStringLiteral("No.:"), QStringLiteral("协议(星光公司)"),
          QStringLiteral("460.00(500.00)"), QStringLiteral("现金退款"), QStringLiteral("40.00"),
          QStringLiteral("啤酒"), QStringLiteral("20.00"), QStringLiteral("宾客签署:"),
          QStringLiteral("操作员:admin"), QStringLiteral("欢迎再次光临"), QStringLiteral("第1页 2026-05-03 13:30:00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("现金 "))) << "cash back is shown as a refund";
    EXPECT_EQ(dlg->PrintData().billNo, bill);
}

// The bill prints its member's balance and its company as they are: when
// either cannot be read, nothing is printed and one box says why, never a
// bill without them.
TEST_F(RoomCheckoutPrint, ABillWhoseMemberOrCompanyCannotBeReadIsNotPrinted)
{
    Header header = Paid(500);
    header.memberNo = QStringLiteral("80001");
    header.guestKind = 2; // printed whatever its balance
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, header);
    SetPrintType(0);
    for (const char* statement : {"select fkh, nxydwsy from tbl_jz_kdjl", "select fRemainMoney from tbl_Member_Manage"}) {
        // A new dialog for each statement, so the second failure does not start from what the
        // first attempt left behind.
        auto dlg = Open(QStringLiteral("101"));
        m_boxes.Clear();
        // Set up only after the dialog has finished opening, so the failure hits the read made for
        // printing and not one of the opening reads. The Failed() check below proves the statement
        // really was run; otherwise the test could pass without exercising the failure.
        testsupport::FailFirstStatement lost(QString::fromLatin1(statement));
        dlg->OnPrintBill();
        EXPECT_TRUE(lost.Failed()) << statement;
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{PrintReadFailedText(tablor::ConnectionLostText())})
            << statement;
        EXPECT_TRUE(m_capture->Jobs().empty()) << statement;
    }
}

// 1,000.00 of 80001's stored value paid in on a bill of 476.00: balanced
// with no cash typed, the bill printed before 结账 shows no cash refund,
// the 524.00 going back to the card on a line of its own with the member,
// and the card's balance after it.
TEST_F(RoomCheckoutPrint, StoredValueGoingBackIsPrintedApartFromCashWithTheBalanceAfterIt)
{
    // Sets the card's balance as it stands after the 1,000 was taken from it. With 524 going back,
    // the bill must show 500 + 524 = 1024.00.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=500 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    Header header;
    header.paidMember = 1000;
    header.memberNo = QStringLiteral("80001");
    Stay stay{QStringLiteral("103"), At(5, 1, 14, 0)};
    // Keeps room charges off the bill, so the meal of 476 is the whole amount and 1000 - 476
    // leaves exactly 524.
    stay.noCharge = 1;
    const QString bill = m_inst.CheckIn({stay}, header);
    m_inst.AddLine(bill, QStringLiteral("103"), QStringLiteral("餐费"), 476, 1, At(5, 2, 19, 0));
    SetPrintType(0);
    auto dlg = Open(QStringLiteral("103"));
    EXPECT_EQ(dlg->m_fBalance, 0.0);
    EXPECT_EQ(dlg->m_fStoredValueBack, 524.0);
    dlg->OnPrintBill();
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    const QString text = Printed();
    for (const QString& expected : {QStringLiteral("退回储值卡"), QStringLiteral("524.00"), QStringLiteral("退回会员"),
                                    QStringLiteral("卡上余额"), QStringLiteral("1024.00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("现金退款"))) << text.toStdString();
    // The refund has a line of its own with a positive amount, so the same sum must not turn up as
    // a negative payment as well.
    EXPECT_FALSE(text.contains(QStringLiteral("-524.00"))) << text.toStdString();
}

TEST_F(RoomCheckoutPrint, AnUnbalancedWalkInBillIsNotPrinted)
{
    // No header is given, so nothing is paid in against the room charges and the bill stays open.
    // The contract guest of the other tests may print in that state; this one gets a message and
    // no print job.
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    auto dlg = Open(QStringLiteral("101"));
    dlg->OnPrintBill();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("账单不平衡，不能打印")}));
    EXPECT_TRUE(m_capture->Jobs().empty());
}

TEST_F(RoomCheckoutPrint, ChosenLinesAreNumberedFromZeroWithTheirSubtotal)
{
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("方便面"), 8, 1, At(5, 2, 21, 0));
    // Preview is on here, which is why the job checked below must not be a direct print.
    SetPrintType(0, 1);
    auto dlg = Open(QStringLiteral("101"));
    // Nothing is ticked yet: the dialog must ask for a choice and make no job.
    dlg->OnPrintSelected();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("请选择需要打印的项目")}));
    EXPECT_TRUE(m_capture->Jobs().empty());

    // Rows 2 and 4: the first room charge is row 0.
    auto* list = dlg->findChild<QTreeWidget*>(QStringLiteral("1189"));
    ASSERT_EQ(list->topLevelItemCount(), 4);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    list->topLevelItem(3)->setCheckState(0, Qt::Checked);
    // Drops the message of the first attempt before printing again.
    m_boxes.Clear();
    dlg->OnPrintSelected();
    ASSERT_EQ(m_capture->Jobs().size(), 1u);
    EXPECT_EQ(m_capture->Jobs().front().title, QStringLiteral("客房结账"));
    EXPECT_FALSE(m_capture->Jobs().front().directPrint);
    // The two ticked lines are 400.00 for two nights and 8.00 for the noodles.
    EXPECT_DOUBLE_EQ(dlg->m_fSelectedTotal, 408);
    const std::vector<QStringList>& rows = dlg->PrintData().rows;
    ASSERT_EQ(rows.size(), 2u);
    // Numbering follows the printed rows and not the list: the line at list index 1 prints as 0
    // and the one at index 3 as 1. Only the first six columns are compared: number, item, price,
    // quantity, amount, room.
    EXPECT_EQ(rows[0].mid(0, 6), QStringList({"0", "房费", "200.00", "2.00", "400.00", "101"}));
    EXPECT_EQ(rows[1].mid(0, 6), QStringList({"1", "方便面", "8.00", "1.00", "8.00", "101"}));
    const QString text = Printed();
    EXPECT_TRUE(text.contains(QStringLiteral("样板酒店[消费单]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("小计"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("408.00"))) << text.toStdString();
}

TEST_F(RoomCheckoutPrint, TheRoomChargeSheetHoldsEveryRoomChargeAndNothingElse)
{
    const QString bill =
        m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, {QStringLiteral("102"), At(5, 2, 14, 0)}});
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    auto dlg = Open(QStringLiteral("101"));
    // 101: overtime and two nights; 102: one night and overtime.
    ASSERT_EQ(dlg->m_nChargedRooms, 2);
    dlg->OnPrintRoomSheet();
    ASSERT_EQ(m_capture->Jobs().size(), 1u);
    QStringList items;
    // Pairs the item name with the room number. Overtime and nights are separate rows under the
    // same name, so each room appears twice, and the beer must be absent.
    for (const QStringList& row : dlg->PrintData().rows)
        items << row.value(1) + QLatin1Char('/') + row.value(5);
    EXPECT_EQ(items, QStringList({"房费/101", "房费/101", "房费/102", "房费/102"}));
    const QString text = Printed();
    EXPECT_TRUE(text.contains(QStringLiteral("样板酒店[房费单]"))) << text.toStdString();
}

TEST_F(RoomCheckoutPrint, ALongBillRunsOverItsPages)
{
    // 18 drinks at 1.00 join the two room charge rows, making 20 rows. The bill is 440 + 18 = 458,
    // the amount typed below to balance it.
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, Paid(0));
    for (int i = 0; i < 18; ++i)
        m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("饮料%1").arg(i), 1, 1, At(5, 2, 8, i));
    auto dlg = Open(QStringLiteral("101"));
    Edit(*dlg, 1263)->setText(QStringLiteral("458"));
    dlg->UpdateBalance();
    // Set after the dialog is open, so the test also shows that the type in force at printing
    // decides the layout. Twenty rows of type 4 split into 9 and 11, two pages, where type 0 would
    // need three.
    SetPrintType(4);
    dlg->OnPrintBill();
    ASSERT_EQ(m_capture->Jobs().size(), 1u);
    EXPECT_EQ(m_capture->Jobs().front().pageCount, 2);
    // Counts the pages in the PDF itself as well, so the number reported by the job is checked
    // against the file.
    EXPECT_EQ(testsupport::PdfPageCount(m_capture->Jobs().front().pdfPath), 2);
    const QString text = Printed();
    EXPECT_TRUE(text.contains(QStringLiteral("饮料17"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第2页"))) << text.toStdString();
}

// An item name of two million characters, as another tool may write one
// straight into SQLite: the bill prints as with a short one, the name cut
// in its cell, and the line keeps it whole.
TEST_F(RoomCheckoutPrint, ALongItemNameIsPrintedCut)
{
    const QString name = QStringLiteral("饮料") + QString(2'000'000, u'x');
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, Paid(0));
    m_inst.AddLine(bill, QStringLiteral("101"), name, 10, 1, At(5, 2, 8, 0));
    auto dlg = Open(QStringLiteral("101"));
    // 440 for the room and 10 for the line, so that the bill balances and can print.
    Edit(*dlg, 1263)->setText(QStringLiteral("450"));
    dlg->UpdateBalance();
    SetPrintType(0);
    dlg->OnPrintBill();
    ASSERT_EQ(m_capture->Jobs().size(), 1u);
    const QString text = Printed();
    // The cell wraps the name after its Han characters.
    EXPECT_TRUE(text.contains(QStringLiteral("饮料"))) << text.toStdString();
    // The cut mark must directly follow the last x kept, which shows that the name was shortened
    // visibly and did not merely run out of the cell.
    EXPECT_TRUE(text.contains(QStringLiteral("xxx") + QChar(platform::kDisplayCutMark))) << text.toStdString();
    // The two Han characters take up part of the allowed length, so a run of x as long as the
    // whole limit would mean the cut came too late.
    EXPECT_FALSE(text.contains(QString(platform::kDisplayLineLength, u'x'))) << text.size();
    EXPECT_LT(text.size(), 20'000);
    // The stored name must still be 2,000,002 characters long. SQLite's length counts characters
    // and QString counts UTF-16 units; the two agree here because each character of the name takes
    // one unit.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select length(strxfxmname) from tbl_jz_bkxfb where strkdh=? and "
                                          "strxfxmname like '饮料%'"),
                           {bill}),
              name.size());
}

// ---- The bill's preview from the checkout as the clerk runs it -------------------

// 打印账单 in the modal checkout with previews on: the preview opens over
// the checkout, a click zooms it, its print button prints the bill to the
// file chosen in the print dialog, and the checkout waits open behind it.
TEST(RoomCheckoutPreview, FromTheModalCheckoutAClickZoomsAndPrintingToAFileWritesTheBill)
{
    RoomsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    // A contract guest's bill prints while an amount is left open.
    inst.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) values "
                            "('X01', '星光公司', '', '', '', '')"));
    Header header = Paid(100);
    header.guestKind = 2;
    header.company = inst.Count(QStringLiteral("select max(nxydwsy) from tbl_base_xydw"));
    const QString bill = inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, header);
    inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    const QString settings = inst.Folder() + QStringLiteral("/kflbdjprint.ini");
    WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("preview"), QStringLiteral("1"), settings);
    const QString pdf = inst.Folder() + QStringLiteral("/账单.pdf");

    CDlgKfMulbjz checkout;
    checkout.m_strRoom = QStringLiteral("101");
    // Both start at zero, so if the steps below stop early, the check that the zoom grew fails
    // too.
    double before = 0;
    double after = 0;
    bool checkoutWaits = false;
    // RunModal blocks until the checkout closes, so the clerk's steps are queued beforehand and
    // run inside its event loop.
    QTimer::singleShot(0, &checkout, [&] {
        // A failed ASSERT in a lambda only leaves the lambda. The guard closes the checkout on
        // every way out, without which RunModal would go on waiting and the test would hang.
        const auto closeCheckout = qScopeGuard([&] { checkout.reject(); });
        testsupport::AwaitOpeningReads(checkout);
        auto* printBill = checkout.findChild<QPushButton*>(QStringLiteral("1055"));
        ASSERT_TRUE(printBill);
        testsupport::ClickAsTheMouseDoes(*printBill);
        QPrintPreviewDialog* preview = testsupport::ShownPreview();
        ASSERT_TRUE(preview) << "打印账单 opened no preview; "
                             << (boxes.Boxes().empty() ? "" : boxes.Texts().front().toStdString());
        // Lets pending events run before the zoom is read, so that the opening layout of the
        // preview is not mistaken for the effect of the click.
        QCoreApplication::processEvents();
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        QWidget* zoomIn = testsupport::PreviewButton(*preview, "Zoom in");
        QWidget* print = testsupport::PreviewButton(*preview, "Print");
        ASSERT_TRUE(pages && zoomIn && print);
        before = pages->zoomFactor();
        testsupport::ClickAsTheMouseDoes(*zoomIn);
        after = pages->zoomFactor();
        // Sampled with the preview open and again after printing; both must find the checkout
        // visible.
        checkoutWaits = checkout.isVisible();

        // The print dialog, on the file the clerk names in it.
        preview->printer()->setOutputFileName(pdf);
        // The print dialog runs its own event loop inside the click on Print, so the press on OK
        // has to be queued before that click.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no print dialog";
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            testsupport::ClickAsTheMouseDoes(*ok);
        });
        testsupport::ClickAsTheMouseDoes(*print);
        checkoutWaits = checkoutWaits && checkout.isVisible();
    });
    RunModal(checkout);

    EXPECT_GT(after, before) << "the click did not reach the preview";
    EXPECT_TRUE(checkoutWaits);
    // Fatal, because the text check below needs the file.
    ASSERT_TRUE(QFileInfo::exists(pdf)) << "the bill was not printed to the file";
    const QString text = testsupport::PdfText(pdf);
    for (const QString& expected : {QStringLiteral("样板酒店[结帐单]"), QStringLiteral("啤酒"), QStringLiteral("20.00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(checkout.PrintData().billNo, bill);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
}

} // namespace
