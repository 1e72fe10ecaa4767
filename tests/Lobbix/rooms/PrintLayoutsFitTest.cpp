// Every printed form of the front desk, filled with the longest value each
// of its fields holds (16-digit bill numbers, full times, the largest typed
// amount, long names), prints every text whole: nothing is clipped by its
// cell or by the edge of the paper.

#include "RoomsFixture.h"

#include <bills/BillPages.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/RoomCheckoutPrint.h>
#include <rooms/RoomPrintForms.h>

#include <PrintRecorder.h>

#include <platform/AmountParser.h>
#include <platform/Money.h>
#include <platform/PrintFrame.h>

#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sixteen digits. The bill number also serves as the member number in Checkout() and as the text
// that is too wide for its cell in PrintRecorderTest, so its length matters in both places.
const QString kBillNo = QStringLiteral("2026121101000001");
// Printed as it stands and also parsed back with "yyyy-MM-dd HH:mm:ss". In any other shape
// fromString would return an invalid QDateTime, and the forms that take a date would be tested
// without one.
const QString kTime = QStringLiteral("2026-12-31 23:59:59");
const QString kRoom = QStringLiteral("8888888888");
const QString kName = QStringLiteral("长长的名称长长的名称");
const QString kIdNumber = QStringLiteral("11010119900612001X");
const QString kLongText = QStringLiteral("长长的备注长长的备注长长的备注长长的备注长长的备注长长的备注");
// Negative on purpose: the minus sign makes the printed text one character longer than the same
// amount above zero.
constexpr double kAmount = -money::kLargestTypedAmount;

// Goes through money::Format so that table cells filled here as text and the search at the end of
// the test use the same spelling of the amount.
QString Amount()
{
    return money::Format(kAmount);
}

// One form under test. The name becomes the suffix of the test's name, so it must be unique and
// hold only characters googletest accepts there. The recorder is told to draw the given number of
// pages through the draw function.
struct Layout {
    const char* name;
    int pages;
    std::function<void(QPainter&, CPrintInfo&)> draw;
};

// googletest finds this by argument lookup and prints the name when a case fails; without it the
// message would show the raw bytes of the struct.
void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

bills::DailyReportPrintData DailyReport()
{
    bills::DailyReportPrintData data;
    data.venueName = kName;
    data.period = QStringLiteral("时间段:%1至%2").arg(kTime, kTime);
    // Layouts() gives this report two pages as a fixed number, so a different row count here may
    // need a different page count there. A row has 14 cells: five leading texts, eight amounts and
    // the rate name.
    for (int row = 0; row < 30; ++row)
        data.rows.push_back({QStringLiteral("9999"), kBillNo, kRoom, kTime, kName, Amount(), Amount(), Amount(),
                             Amount(), Amount(), Amount(), Amount(), Amount(), QStringLiteral("钟点房")});
    data.printTime = kTime;
    data.operatorName = kName;
    return data;
}

bills::DepositFormData DepositForm()
{
    bills::DepositFormData data;
    data.venueName = kName;
    data.room = kRoom;
    data.guestName = kName;
    data.idNumber = kIdNumber;
    // Handed over as a number, so the form does its own formatting, unlike the daily report, whose
    // amounts arrive as finished text.
    data.amount = kAmount;
    data.remark = kLongText;
    data.footer = kLongText;
    data.operatorName = kName;
    data.printTime = kTime;
    return data;
}

// The kind and the print type are set before the rows are built because HasRemarkColumn() is asked
// about this same, partly filled structure.
RoomCheckoutPrintData Checkout(int kind, int printType)
{
    RoomCheckoutPrintData data;
    data.kind = kind;
    data.printType = printType;
    data.venueName = kName;
    data.billNo = kBillNo;
    // Two ten-character names and the brackets make 22 characters, longer than either name alone.
    data.guestKind = QStringLiteral("%1(%2)").arg(kName, kName);
    data.remark = kLongText;
    data.total = data.paidTotal = data.discount = data.cash = data.card = kAmount;
    data.preAuthCompleted = data.memberPay = data.memberRemain = data.roomCharge = data.selectedTotal = kAmount;
    data.memberNo = kBillNo;
    for (int row = 0; row < 20; ++row) {
        // Seven cells, with the remark as an eighth only for forms that have that column. The cell
        // count has to agree with what the form draws for its kind and print type.
        QStringList texts{QStringLiteral("9999"), kName, Amount(), QStringLiteral("99999.99"), Amount(), kRoom, kTime};
        if (roomprint::HasRemarkColumn(data))
            texts << kLongText;
        data.rows.push_back(texts);
    }
    data.operatorName = kName;
    data.footer = kLongText;
    data.printTime = kTime;
    return data;
}

// Serves both the registration form (print type 0) and the deposit slips (0 to 3). Its amounts are
// positive, so the negative text of Amount() is not among its values and the closing check of the
// test has to find the bill number instead.
RoomPrintData Registration(int printType)
{
    RoomPrintData data;
    data.venueName = kName;
    data.billNo = kBillNo;
    data.serialNo = QStringLiteral("L20261299999999");
    CRoomRegItem room;
    room.m_strRoomNo = kRoom;
    room.m_fPrice = money::kLargestTypedAmount;
    room.m_strGuestName = kName;
    room.m_strIdType = QStringLiteral("身份证");
    room.m_strIdNumber = kIdNumber;
    room.m_strAddress = kLongText;
    room.m_strPhone = QStringLiteral("13999999999");
    room.m_strDeptName = kName;
    room.m_dtStart = QDateTime::fromString(kTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    room.m_dtEnd = room.m_dtStart;
    // Three rooms and three rate mode names: the two lists run side by side and must keep the same
    // length.
    data.rooms.assign(3, room);
    data.rateModeNames.assign(3, kName);
    data.guestKindName = kName;
    data.companyName = kName;
    data.total = data.paid = data.advance = data.cash = data.bankCard = data.preAuth = money::kLargestTypedAmount;
    data.remark = kLongText;
    data.checkoutTime = QStringLiteral("12:00:00");
    data.footer1 = kLongText;
    data.operatorName = kName;
    data.printType = printType;
    data.printedAt = room.m_dtStart;
    return data;
}

// googletest builds this list while it registers the tests, before any SetUp has run. What needs
// the sample venue must therefore happen inside a draw function; that is why the two dialogs are
// created there and not here.
std::vector<Layout> Layouts()
{
    std::vector<Layout> layouts{
        {"DailyReport", 2,
         [](QPainter& p, CPrintInfo& i) { bills::DrawDailyReportPage(p, i, DailyReport()); }},
        {"DepositForm", 1, [](QPainter& p, CPrintInfo& i) { bills::DrawDepositForm(p, i, DepositForm()); }},
        {"RegistrationForm", 1,
         [](QPainter& p, CPrintInfo& i) { roomprint::DrawRegistrationPage(p, i, Registration(0)); }},
    };
    // Indexed by print type, so the order of the names must follow the loop below.
    static const char* const slipNames[] = {"DepositSlip0", "DepositSlip1", "DepositSlip2", "DepositSlip3"};
    for (int type = 0; type <= 3; ++type)
        layouts.push_back({slipNames[type], 1, [type](QPainter& p, CPrintInfo& i) {
                               // The type is captured by value, since the loop variable is gone by
                               // the time the recorder calls this.
                               roomprint::DrawDepositSlipPage(p, i, Registration(type));
                           }});
    struct Form {
        const char* name;
        int kind;
        int printType;
    };
    // The bill comes three times, as print types 0, 3 and 4; the other kinds are drawn with type 0
    // only.
    static const Form forms[] = {
        {"CheckoutBill", RoomPrintBill, 0},         {"CheckoutBillCompact", RoomPrintBill, 3},
        {"CheckoutBillNarrow", RoomPrintBill, 4},   {"RoomChargeSheet", RoomPrintRoomSheet, 0},
        {"ChosenLines", RoomPrintChosenLines, 0},   {"ResettledLines", RoomPrintResettle, 0},
    };
    // The two reports drawn from their dialogs on the sample venue.
    layouts.push_back({"CashierReport", 1, [](QPainter& p, CPrintInfo& i) {
                           CDlgKfcxPrintReport dialog;
                           dialog.m_dtStart = dialog.m_dtEnd =
                               QDateTime::fromString(kTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                           dialog.m_fCash = dialog.m_fCard = dialog.m_fPreAuth = dialog.m_fPreAuthCompleted = kAmount;
                           // The callback gets its dialog as a plain pointer. A local object is
                           // enough because the drawing is finished before the lambda returns.
                           CDlgKfcxPrintReport::DrawPageCallback(&p, &i, 0, &dialog);
                       }});
    // No value is set here: the table shows what the sample venue holds, which is why the test
    // leaves it out of the search for the widest values.
    layouts.push_back({"RoomStatusTable", 1, [](QPainter& p, CPrintInfo& i) {
                           CDlgKfFtb dialog;
                           CDlgKfFtb::DrawPageCallback(&p, &i, 0, &dialog);
                       }});
    for (const Form& form : forms) {
        const RoomCheckoutPrintData data = Checkout(form.kind, form.printType);
        // The page count follows from the 20 rows and the quota of the form, so it adapts when
        // either changes.
        const int pages = roomprint::PageCount(int(data.rows.size()), roomprint::QuotaOf(form.kind, form.printType));
        layouts.push_back({form.name, pages, [data](QPainter& p, CPrintInfo& i) { DrawRoomCheckoutPage(p, i, data); }});
    }
    return layouts;
}

class PrintLayoutsFitTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        // Without an installation the dialogs would have nothing to read, so the case is skipped
        // rather than failed. The desk's clock stands at the same last second of the year as
        // kTime.
        if (!m_desk.Make(testsupport::Engine::SQLite, testsupport::At("2026-12-31 23:59:59")))
            GTEST_SKIP();
    }
    roomstest::RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(PrintLayoutsFitTest, TheLongestValuesPrintWhole)
{
    testsupport::PrintRecorder recorder;
    recorder.Draw(GetParam().draw, GetParam().pages);
    // The clipped texts themselves are joined into the failure message, one per line, so a failing
    // form names the values that did not fit.
    EXPECT_TRUE(recorder.CutTexts().isEmpty()) << recorder.CutTexts().join(QLatin1Char('\n')).toStdString();
    // Something reached the paper, the widest values where the form has them.
    EXPECT_FALSE(recorder.Texts().empty());
    if (QString::fromLatin1(GetParam().name) != QLatin1String("RoomStatusTable")) {
        // Either value will do because not each form gets both: the deposit form and the cashier
        // report are given no bill number, while the registration data holds no negative amount.
        EXPECT_TRUE(recorder.HasText(kBillNo) || recorder.HasText(Amount()));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PrintLayoutsFitTest, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The recorder itself tells a text that fits from one its cell clips.
TEST(PrintRecorderTest, ReportsAClippedTextOnly)
{
    testsupport::PrintRecorder recorder;
    recorder.Draw([](QPainter& painter, CPrintInfo&) {
        painter.setFont(PrintPointFont(QStringLiteral("宋体"), 100));
        painter.drawText(QRect(100, 100, 2000, 100), Qt::AlignLeft, QStringLiteral("fits"));
        // The same 16 digits, font and cell height as a normal line, but only 100 wide: the one
        // text here that must be reported as cut.
        painter.drawText(QRect(100, 300, 100, 100), Qt::AlignHCenter, kBillNo);
        // DrawFittedText has to make the number fit into 250 and must reach the recorder as a
        // single whole text, or the count of three below fails.
        DrawFittedText(painter, QRect(100, 500, 250, 100), Qt::AlignHCenter, kBillNo);
    });
    // Stops the test here on a wrong count, since the indexes below would otherwise read past the
    // end. Texts are expected in the order they were drawn.
    ASSERT_EQ(recorder.Texts().size(), 3u);
    EXPECT_FALSE(recorder.Texts()[0].cut);
    EXPECT_TRUE(recorder.Texts()[1].cut);
    EXPECT_FALSE(recorder.Texts()[2].cut);
}

} // namespace
