// The registration form and the deposit slip: pages and carried rows, the
// texts of each layout, the 320.00 balance and the room and price texts.

#include "RoomsFixture.h"

#include <rooms/DlgKfysyj.h>
#include <rooms/RoomPrintForms.h>

#include <common/AppContext.h>

#include <DatabaseTest.h>

#include <Tablor/AdoError.h>

#include <platform/PrintFrame.h>
#include <platform/Money.h>
#include <platform/Profile.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace roomstest;

// Builds the two-room bill that the text and paging tests share. The second room is a copy of the
// first, so the two differ only in number and price, and a test that needs another case changes
// the returned copy.
RoomPrintData TwoRooms(int printType)
{
    RoomPrintData data;
    data.venueName = QStringLiteral("示例酒店");
    data.billNo = QStringLiteral("2026061201000001");
    data.serialNo = QStringLiteral("L20260100000007");
    CRoomRegItem first;
    first.m_strRoomNo = QStringLiteral("8101");
    first.m_fPrice = 380.0;
    first.m_strGuestName = QStringLiteral("赵六");
    first.m_strIdType = QStringLiteral("身份证");
    first.m_strIdNumber = QStringLiteral("110101199006120018");
    first.m_strAddress = QStringLiteral("北京市东城区");
    first.m_dtStart = At("2026-06-11 14:30:00");
    first.m_dtEnd = At("2026-06-13 12:00:00");
    CRoomRegItem second = first;
    second.m_strRoomNo = QStringLiteral("8102");
    second.m_fPrice = 280.0;
    data.rooms = {first, second};
    // One rate mode name per room, matched by position. Code that adds a room has to add a name
    // too, as the short-page test does.
    data.rateModeNames = {QStringLiteral("豪华间"), QStringLiteral("标准间")};
    data.guestKindName = QStringLiteral("协议");
    data.companyName = QStringLiteral("某公司");
    // These three amounts make up the expected balance: 500.00 advance plus 200.00 paid less the
    // 380.00 total is 320.00.
    data.advance = 500.0;
    data.paid = 200.0;
    data.total = 380.0;
    data.checkoutTime = QStringLiteral("12:00:00");
    data.operatorName = QStringLiteral("admin");
    data.printType = printType;
    data.printedAt = At("2026-06-12 15:00:00");
    return data;
}

TEST(RoomPrintTextsTest, RoomsPricesKindAndBalance)
{
    RoomPrintData data = TwoRooms(0);
    EXPECT_EQ(roomprint::RoomsText(data), QStringLiteral("8101;8102;"));
    EXPECT_EQ(roomprint::PricesText(data), QStringLiteral("380.00;280.00;"));
    EXPECT_EQ(roomprint::GuestKindText(data), QStringLiteral("协议(某公司)"));
    EXPECT_DOUBLE_EQ(roomprint::DepositBalance(data), 320.0);
    // Without a company the brackets go as well, leaving only the kind of guest.
    data.companyName.clear();
    EXPECT_EQ(roomprint::GuestKindText(data), QStringLiteral("协议"));
    // 100.00 + 200.00 - 380.00 gives -80.00. A balance owed by the guest keeps its sign and is not
    // cut off at zero.
    data.advance = 100.0;
    EXPECT_EQ(money::Format(roomprint::DepositBalance(data)), QStringLiteral("-80.00"));
    // The checkout time is held as 12:00:00, but this notice shows it without seconds. The four
    // leading spaces belong to the expected text.
    EXPECT_EQ(roomprint::Layout2Notice(data),
              QStringLiteral("    本酒店采用12:00结账制,请按时结账,超过15:00退房加收半天房费;超过17:00退房按全天计费。"));
}

TEST(RoomPrintTextsTest, PagesOfTheRegistrationForm)
{
    // A page takes eleven rows, so the twelfth room starts a second page, and an empty list needs
    // no page at all.
    EXPECT_EQ(roomprint::RegistrationPageCount(0), 0);
    EXPECT_EQ(roomprint::RegistrationPageCount(11), 1);
    EXPECT_EQ(roomprint::RegistrationPageCount(12), 2);
    // The arguments are where the rows start and the page height. Plenty of height still gives no
    // more than eleven rows, while a shorter page gives fewer.
    EXPECT_EQ(roomprint::RegistrationRowsThatFit(200, 3400), 11);
    EXPECT_EQ(roomprint::RegistrationRowsThatFit(200, 600), 5);
    EXPECT_EQ(roomprint::RegistrationRowsThatFit(200, 300), 1);
}

// A page too short for eleven rows carries the rest onto the next page.
TEST(RoomPrintTextsTest, ShortPageCarriesItsRowsOver)
{
    RoomPrintData data = TwoRooms(0);
    // Grows both lists together from two to eleven entries, which would fit on one page of full
    // height.
    while (data.rooms.size() < 11) {
        data.rooms.push_back(data.rooms.back());
        data.rateModeNames.push_back(QStringLiteral("标准间"));
    }
    QImage image(1200, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    std::vector<int> pages;
    CPrintInfo info;
    info.m_rectDraw = QRect(0, 0, 1200, 900);
    // Plays the part of the print loop. Pages count from 1, the flag is cleared before each page,
    // and drawing sets it again while rows remain. The limit of 20 ends the test if the flag never
    // drops.
    for (info.m_nCurPage = 1;; ++info.m_nCurPage) {
        info.m_bContinuePrinting = false;
        roomprint::DrawRegistrationPage(painter, info, data);
        pages.push_back(info.m_nCurPage);
        if (!info.m_bContinuePrinting || info.m_nCurPage > 20)
            break;
    }
    // Works out where the rows start: a margin of 50, one line in each of the two heading fonts,
    // then another 50. It is measured, not written as a fixed number, because line heights depend
    // on the fonts installed.
    const int perPage = roomprint::RegistrationRowsThatFit(
        50 + QFontMetrics(PrintPointFont(QStringLiteral("宋体"), 112)).size(Qt::TextSingleLine, QStringLiteral("高度")).height()
            + QFontMetrics(PrintPointFont(QStringLiteral("宋体"), 70)).size(Qt::TextSingleLine, QStringLiteral("高度")).height()
            + 50,
        900);
    // If all eleven rows fitted, nothing would be carried over and the page count below would
    // prove nothing.
    ASSERT_LT(perPage, 11);
    // Rounds up: with 5 rows to a page, (11 + 4) / 5 gives 3 pages.
    EXPECT_EQ(int(pages.size()), (11 + perPage - 1) / perPage);
}

// Prints through the real dialog against a SQLite desk and reads the captured PDF back as text.
class RoomPrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, At("2026-06-12 14:00:00")));
        // Twelve rooms on one bill are one more than a registration page holds, so 1201, the last,
        // falls on the second page.
        for (int i = 0; i < 12; ++i) {
            const QString room = QStringList{"101", "102", "103", "105", "106", "201", "202", "203", "206", "301", "302",
                                             "1201"}[i];
            // Only the first room costs 380.00, so a price list in room order has to begin with
            // 380.00;280.00;.
            m_desk.Occupy(QStringLiteral("B1"), room, At("2026-06-11 14:30:00"), At("2026-06-13 12:00:00"),
                          i == 0 ? 380.0 : 280.0, 1);
        }
        m_desk.Run(QStringLiteral("update tbl_jz_kdjl set ffkje=200 where strkdh='B1'"));
    }

    // Prints one form for room 101 and returns its text, leaving the page count and the
    // direct-print flag in the members. Unless exactly one job was captured it returns a marker
    // and leaves those members as they were.
    QString PrintKind(const char* printType, bool registration)
    {
        // The layout number goes into the settings file before the dialog is created, so it is in
        // place whenever the dialog reads it.
        WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("printType"), QString::fromLatin1(printType),
                                  m_desk.Folder() + QStringLiteral("/kflbdjprint.ini"));
        // The folder and the PDF in it vanish on return, so the page count and the text must be
        // taken before then.
        QTemporaryDir folder;
        platform::PrintCapture capture(folder.path());
        CDlgKfysyj dlg;
        dlg.m_strRoomNo = QStringLiteral("101");
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        if (registration)
            dlg.OnPrintRegistration();
        else
            dlg.OnPrintDeposit();
        if (capture.Jobs().size() != 1)
            return QStringLiteral("<no job>");
        m_pages = testsupport::PdfPageCount(capture.Jobs()[0].pdfPath);
        m_direct = capture.Jobs()[0].directPrint;
        return testsupport::PdfText(capture.Jobs()[0].pdfPath);
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
    int m_pages = 0;
    bool m_direct = false;
};

TEST_F(RoomPrintDialogTest, TwelveRoomsPrintOnTwoPagesNumberedFromZero)
{
    const QString text = PrintKind("0", true);
    EXPECT_EQ(m_pages, 2);
    EXPECT_TRUE(m_direct); // no preview unless preview=1
    EXPECT_TRUE(text.contains(QStringLiteral("示例酒店[登记单]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第2页"))) << text.toStdString();
    // Looks for 1201 only after the page mark. If the mark is missing, the search starts from -1,
    // the last character, finds nothing, and -1 > -1 fails the check.
    const int second = text.indexOf(QStringLiteral("第1页"));
    EXPECT_GT(text.indexOf(QStringLiteral("1201"), second), second);
}

TEST_F(RoomPrintDialogTest, DepositSlipLayoutsCarryTheirTexts)
{
    const QString zero = PrintKind("0", false);
    EXPECT_TRUE(zero.contains(QStringLiteral("380.00;280.00;"))) << zero.toStdString();
    EXPECT_TRUE(zero.contains(QStringLiteral("流水号:"))) << zero.toStdString();
    EXPECT_TRUE(zero.contains(QStringLiteral("本酒店采用12:00:00结账制")));

    // Layout 2 leaves out the price list that layout 0 prints.
    const QString two = PrintKind("2", false);
    EXPECT_FALSE(two.contains(QStringLiteral("380.00;280.00;")));
    // The check-in time of the first room, and the notice from the settings.
    EXPECT_TRUE(two.contains(QStringLiteral("2026-06-11 14:30:00"))) << two.toStdString();
    EXPECT_TRUE(two.contains(QStringLiteral("超过15:00退房加收半天房费"))) << two.toStdString();
    EXPECT_TRUE(two.contains(QStringLiteral("从哪里来")));
    // Each deposit slip that prints logs one serial number, so the two slips above leave two
    // lines.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '使用流水号%'")), 2);
}

// The forms print the company the bill names: when the bill cannot be
// read for it, nothing is printed, one box says why, and no serial is taken
// for a slip that did not print.
TEST_F(RoomPrintDialogTest, AFormWhoseBillCannotBeReadIsNotPrinted)
{
    for (const bool registration : {true, false}) {
        // Box texts pile up across passes, so they are cleared to let each form be checked for
        // exactly one box.
        m_boxes.Clear();
        // Created anew in each pass, so both forms meet the failed read. The Failed check below
        // proves that the statement was really reached.
        testsupport::FailFirstStatement lost(QStringLiteral("select nxydwsy from tbl_jz_kdjl"));
        EXPECT_EQ(PrintKind("0", registration), QStringLiteral("<no job>")) << registration;
        EXPECT_TRUE(lost.Failed());
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{PrintReadFailedText(tablor::ConnectionLostText())})
            << registration;
    }
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '使用流水号%'")), 0);
}

} // namespace
