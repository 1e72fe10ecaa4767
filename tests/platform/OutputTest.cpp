// Printed pages through the print-preview frame, and Excel workbooks.

#include <OtherUser.h>
#include <ScreenFit.h>
#include <TestSupport.h>

#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPainter>
#include <QPixmapCache>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct DrawnPage {
    int page;
    QRect rect;
};

struct Form : QDialog {
    std::vector<DrawnPage> pages;
    QString title = QStringLiteral("押金单");
};

void DrawForm(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    auto* form = static_cast<Form*>(owner);
    form->pages.push_back({info->m_nCurPage, info->m_rectDraw});
    painter->setFont(PrintPointFont(QStringLiteral("宋体"), 100));
    const QRect row(info->m_rectDraw.left() + 50, 50, info->m_rectDraw.width() - 100, 50);
    painter->drawText(row.adjusted(0, 10, 0, 0), Qt::AlignLeft | Qt::TextSingleLine,
                      QStringLiteral("%1 第%2页").arg(form->title).arg(info->m_nCurPage));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
}

} // namespace

TEST(PrintFrameTest, EveryPageIsDrawnInLogicalUnitsIntoThePdf)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    Form form;
    new CMainPrintFrame(&DrawForm, nullptr, &form, 1, 3);
    ASSERT_EQ(form.pages.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form.pages[i].page, i + 1);
    // An A4 page at 300 logical units per inch, less the printer margins.
    const QRect rect = form.pages[0].rect;
    EXPECT_NEAR(rect.width(), 2480, 200);
    EXPECT_NEAR(rect.height(), 3508, 200);
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_TRUE(capture.Jobs()[0].directPrint);
    const QString pdf = capture.Jobs()[0].pdfPath;
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 3);
    const QString text = testsupport::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("押金单 第1页"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("押金单 第3页"))) << text.toStdString();
}

// A page that could not hold its share asks for one more; the frame draws it
// even past the page count it was given.
void DrawThreeRowsPerPage(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    auto* form = static_cast<Form*>(owner);
    form->pages.push_back({info->m_nCurPage, info->m_rectDraw});
    painter->setFont(PrintPointFont(QStringLiteral("宋体"), 100));
    const int rows = 8;
    const int first = (info->m_nCurPage - 1) * 3;
    for (int row = first; row < std::min(rows, first + 3); ++row)
        painter->drawText(QPoint(100, 100 + 60 * (row - first)), QStringLiteral("第%1行").arg(row));
    info->m_bContinuePrinting = first + 3 < rows;
}

TEST(PrintFrameTest, DrawRoutineThatAsksForMorePagesGetsThem)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    Form form;
    new CMainPrintFrame(&DrawThreeRowsPerPage, nullptr, &form, 1, 1);
    ASSERT_EQ(form.pages.size(), 3u);
    EXPECT_EQ(form.pages[2].page, 3);
    const QString pdf = capture.Jobs()[0].pdfPath;
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 3);
    EXPECT_TRUE(testsupport::PdfText(pdf).contains(QStringLiteral("第7行")));
}

TEST(PrintFrameTest, NoPageCountPrintsOnePageAndPreviewKeepsItsTitle)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    Form form;
    new CMainPrintFrame(&DrawForm, nullptr, &form, 0, 0, QStringLiteral("客房日报表"));
    EXPECT_EQ(form.pages.size(), 1u);
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_FALSE(capture.Jobs()[0].directPrint);
    EXPECT_EQ(capture.Jobs()[0].title, QStringLiteral("客房日报表"));
}

TEST(PrintFrameTest, PreviewClosesWithItsOwner)
{
    auto* form = new Form;
    auto* frame = new CMainPrintFrame(&DrawForm, nullptr, form, 0, 2, QStringLiteral("反打单"));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    QPointer<QPrintPreviewDialog> preview;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(widget))
            preview = dialog;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("反打单"));
    QPointer<CMainPrintFrame> guard(frame);
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview);
    EXPECT_FALSE(guard);
}

// Qt keeps the pictures of a preview's tool bar under names of that
// window's own icons, which no later preview uses: none stays once it closes.
TEST(PrintFrameTest, AClosedPreviewLeavesNoPictureInQtsCache)
{
    Form form;
    auto* frame = new CMainPrintFrame(&DrawForm, nullptr, &form, 0, 1, QStringLiteral("反打单"));
    frame->ShowWindow(SW_SHOW);
    QPointer<QPrintPreviewDialog> preview = testsupport::ShownPreview();
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->grab().isNull());
    // A picture of the cache's from while the preview stood.
    ASSERT_TRUE(QPixmapCache::insert(QStringLiteral("cached while the preview stood"), QPixmap(4, 4)));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
    QPixmap kept;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("cached while the preview stood"), &kept));
}

// A form previewed from a dialog that runs modally, as the room checkout
// does: the preview is the dialog's child and takes the mouse while the
// dialog waits open behind it.
TEST(PrintFrameTest, APreviewFromAModalDialogTakesTheMouseWhileTheDialogWaits)
{
    Form form;
    double before = 0;
    double after = 0;
    bool dialogWaits = false;
    QTimer::singleShot(0, &form, [&] {
        const auto closeForm = qScopeGuard([&] { form.reject(); });
        auto* frame = new CMainPrintFrame(&DrawForm, nullptr, &form, 0, 2, QStringLiteral("反打单"));
        frame->ShowWindow(SW_SHOW);
        QPrintPreviewDialog* preview = testsupport::ShownPreview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->parentWidget(), &form);
        QCoreApplication::processEvents();
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        QWidget* zoomIn = testsupport::PreviewButton(*preview, "Zoom in");
        ASSERT_TRUE(pages && zoomIn);
        before = pages->zoomFactor();
        testsupport::ClickAsTheMouseDoes(*zoomIn);
        after = pages->zoomFactor();
        dialogWaits = form.isVisible() && QApplication::activeModalWidget() == preview;
        preview->close();
    });
    RunModal(form);
    EXPECT_GT(after, before) << "the click did not reach the preview";
    EXPECT_TRUE(dialogWaits);
    EXPECT_FALSE(testsupport::ShownPreview());
}

TEST(PrintFrameTest, APreviewFitsASmallScreenWithItsTitleAndTaskBars)
{
    // 1366 x 768 less a task bar of 40 pixels.
    const QSize size = PreviewWindowSize(QRect(0, 0, 1366, 728));
    EXPECT_LE(size.height(), testsupport::kSmallScreenClientArea.height());
    EXPECT_LE(size.width(), testsupport::kSmallScreenClientArea.width());
    // A page's shape where the screen has room.
    EXPECT_EQ(PreviewWindowSize(QRect(0, 0, 1920, 1160)), QSize(900, 1000));
    Form form;
    const QString problem = testsupport::PreviewFitProblem([&] {
        (new CMainPrintFrame(&DrawForm, nullptr, &form, 0, 1, QStringLiteral("押金单")))->ShowWindow(SW_SHOW);
    });
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
}

TEST(PrintFrameTest, DirectPrintWithoutPrinterSaysSoUnderTheSuitesCaption)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    platform::MessageBoxScript boxes;
    Form form;
    new CMainPrintFrame(&DrawForm, nullptr, &form, 1, 1);
    EXPECT_TRUE(form.pages.empty());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("没有可用的打印机。"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
}

// The text layer holds the characters printed, in each face and weight the
// prints use: the ideographs whose glyph a radical or stroke shares come
// back as themselves, not as ⾦ (U+2FA6) and its like, and a space as a space.
struct SearchableFace {
    const char* name;
    const char* face;
    int weight;
};

class PrintedTextTest : public ::testing::TestWithParam<SearchableFace> {};

struct TwinnedForm : QWidget {
    SearchableFace face{};
};

const QString kTwinnedText = QStringLiteral("现金 金额 人日月一十大小口门长见车食鱼户页 K0002");

void DrawTwinnedText(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    const auto* form = static_cast<TwinnedForm*>(owner);
    painter->setFont(PrintPointFont(QString::fromUtf8(form->face.face), 120, form->face.weight));
    DrawFittedText(*painter, QRect(info->m_rectDraw.left() + 50, 100, info->m_rectDraw.width() - 100, 80),
                   Qt::AlignLeft | Qt::AlignVCenter, kTwinnedText);
}

TEST_P(PrintedTextTest, PdfTextHoldsTheCharactersPrinted)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    TwinnedForm form;
    form.face = GetParam();
    new CMainPrintFrame(&DrawTwinnedText, nullptr, &form, 1, 1);
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    EXPECT_TRUE(text.contains(kTwinnedText)) << text.toStdString();
    for (char32_t c : text.toUcs4()) {
        EXPECT_FALSE((c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x31C0 && c <= 0x31EF) || c == u'\t')
            << "U+" << std::hex << unsigned(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, PrintedTextTest,
                         ::testing::Values(SearchableFace{"Song", "宋体", QFont::Normal},
                                           SearchableFace{"SongBold", "宋体", QFont::Bold},
                                           SearchableFace{"Hei", "黑体", QFont::Normal},
                                           SearchableFace{"HeiBold", "黑体", QFont::Bold}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file a reader opens after the text layer was put right is whole:
// its pages and objects are where its table says.
TEST(PrintedTextTest, TheRewrittenFileStaysWhole)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    Form form;
    form.title = QStringLiteral("现金日报表");
    new CMainPrintFrame(&DrawForm, nullptr, &form, 1, 3);
    const QString pdf = capture.Jobs().at(0).pdfPath;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(info.exitCode(), 0);
    EXPECT_TRUE(info.readAllStandardError().trimmed().isEmpty());
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 3);
    EXPECT_TRUE(testsupport::PdfText(pdf).contains(QStringLiteral("现金日报表 第3页")));
}

// A print to a PDF file is never written through a link another user put
// at its name: nothing is printed, the file the link names is never made
// and the refusal names the file. A link of the user's own, in a folder of
// their own, is followed: the file it names is written whole, its text
// layer put right.
TEST(PrintedTextTest, APdfFileIsNeverWrittenThroughAnotherUsersLink)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir folder;
    QTemporaryDir own;
    platform::PrintCapture capture(folder.path());
    const QString planted = capture.NextPath();
    const QString victim = own.filePath(QStringLiteral("authorized_keys"));
    ASSERT_TRUE(QFile::link(victim, planted));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(planted));
    platform::MessageBoxScript boxes;
    Form form;
    form.title = QStringLiteral("现金日报表");
    new CMainPrintFrame(&DrawForm, nullptr, &form, 1, 1);
    EXPECT_TRUE(form.pages.empty());
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(testsupport::OwnerOf(planted), long(testsupport::kOtherUserId));
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], platform::RefusedWriteText(planted));
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("打印机无法使用。"));

    const QString mine = own.filePath(QStringLiteral("日报.pdf"));
    ASSERT_TRUE(QFile::link(mine, capture.NextPath()));
    new CMainPrintFrame(&DrawForm, nullptr, &form, 1, 1);
    EXPECT_EQ(form.pages.size(), 1u);
    EXPECT_EQ(testsupport::PdfPageCount(mine), 1);
    EXPECT_TRUE(testsupport::PdfText(mine).contains(QStringLiteral("现金日报表 第1页")));
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

TEST(ExcelExportTest, CellsAreWrittenAsExcelTakesTypedInput)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    {
        Sablune::Application excel;
        ASSERT_TRUE(excel.CreateDispatch(QStringLiteral("Excel.Application")));
        excel.SetVisible(true);
        Sablune::Workbooks books = excel.GetWorkbooks();
        Sablune::Workbook book = books.Add();
        Sablune::Worksheets sheets = book.GetWorksheets();
        Sablune::Worksheet sheet = sheets.Add();
        struct Cell {
            const char* address;
            QString value;
        };
        for (const auto& cell : std::vector<Cell>{
                 {"C1", QStringLiteral("'客房日报表")},
                 {"A3", QStringLiteral("从2026-12-01 00:00:00至2026-12-02 00:00:00")},
                 {"A4", QStringLiteral("房号")},
                 {"A5", QStringLiteral("'0101")},
                 {"B5", QStringLiteral("0101")},
                 {"C5", QStringLiteral("123.45")},
                 {"D5", QStringLiteral("1,234.5")},
                 {"E5", QStringLiteral("=SUM(C5:D5)")},
                 {"F5", QStringLiteral("2026-12-12 08:30:00")},
                 {"AA10", QStringLiteral("张三")},
             }) {
            Sablune::Range range = sheet.GetRange(QString::fromUtf8(cell.address));
            range.SetValue(cell.value);
            range.ReleaseDispatch();
        }
        sheet.GetRange(QStringLiteral("not a cell")).SetValue(QStringLiteral("ignored"));
        EXPECT_TRUE(capture.Files().empty()); // written when the last wrapper goes
    }
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files()[0]);
    auto text = [&](const char* a) { return cells.value(QString::fromUtf8(a)).value; };
    auto kind = [&](const char* a) { return cells.value(QString::fromUtf8(a)).kind; };
    EXPECT_EQ(text("C1"), QStringLiteral("客房日报表"));
    EXPECT_EQ(kind("A3"), 's');
    EXPECT_EQ(text("A5"), QStringLiteral("0101"));
    EXPECT_EQ(kind("A5"), 's');
    EXPECT_EQ(text("B5"), QStringLiteral("101"));
    EXPECT_EQ(kind("B5"), 'n');
    EXPECT_EQ(text("C5"), QStringLiteral("123.45"));
    EXPECT_EQ(text("D5"), QStringLiteral("1234.5"));
    EXPECT_EQ(text("E5"), QStringLiteral("=SUM(C5:D5)")); // never a formula
    EXPECT_EQ(kind("E5"), 's');
    EXPECT_EQ(kind("F5"), 'n');
    EXPECT_NEAR(text("F5").toDouble(), 46368.354166, 1e-5);
    EXPECT_EQ(text("AA10"), QStringLiteral("张三"));
    EXPECT_EQ(cells.size(), 10);
    EXPECT_EQ(testsupport::XlsxSheetCount(capture.Files()[0]), 1);
    // Names, phones and balances: readable by the owner only, whatever the umask.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(capture.Files()[0]).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A sheet written row by row goes to the file as it comes and reads back as
// the same cells written the usual way; a cell above the row being filled
// is not kept, and a sheet added afterwards comes last.
TEST(ExcelExportTest, ASheetWrittenInRowOrderHoldsWhatTheUsualWayWrites)
{
    const std::vector<QString> typed{QStringLiteral("'0101"), QStringLiteral("0101"), QStringLiteral("123.45"),
                                     QStringLiteral("1,234.5"), QStringLiteral("=SUM(C5:D5)"),
                                     QStringLiteral("2026-12-12 08:30:00"), QStringLiteral(" 张三 "),
                                     QStringLiteral("50%"), QString()};
    const auto write = [&typed](bool inOrder) {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        Sablune::Workbook book = excel.GetWorkbooks().Add();
        Sablune::Worksheets sheets = book.GetWorksheets();
        Sablune::Worksheet sheet = sheets.Add();
        sheet.GetRange(QStringLiteral("C1")).SetValue(QStringLiteral("'客房日报表"));
        if (inOrder)
            sheet.WriteRowsInOrder();
        sheet.GetRange(QStringLiteral("A3")).SetValue(QStringLiteral("从2026-12-01至2026-12-02"));
        for (int row = 5; row < 5 + 3000; ++row)
            for (size_t column = 0; column < typed.size(); ++column)
                sheet.GetRange(QStringLiteral("%1%2").arg(QChar(u'A' + int(column))).arg(row))
                    .SetValue(typed[(column + size_t(row)) % typed.size()]);
        sheet.GetRange(QStringLiteral("A4:B4")).SetValue(QStringLiteral("房号"));
        if (inOrder) {
            EXPECT_EQ(sheets.Add().GetName(), QStringLiteral("Sheet2"));
        }
    };
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    write(false);
    write(true);
    ASSERT_EQ(capture.Files().size(), 2u);
    auto usual = testsupport::ReadXlsxSheet(capture.Files()[0]);
    QString firstSheet;
    const auto inOrder = testsupport::ReadXlsxSheet(capture.Files()[1], 0, &firstSheet);
    EXPECT_EQ(firstSheet, QStringLiteral("Sheet1"));
    EXPECT_EQ(testsupport::XlsxSheetCount(capture.Files()[1]), 2);
    // Row 4 came after row 3004 had begun.
    ASSERT_TRUE(usual.contains(QStringLiteral("B4")));
    usual.remove(QStringLiteral("A4"));
    usual.remove(QStringLiteral("B4"));
    ASSERT_EQ(inOrder.size(), usual.size());
    for (auto it = usual.cbegin(); it != usual.cend(); ++it) {
        ASSERT_EQ(inOrder.value(it.key()).value, it->value) << it.key().toStdString();
        ASSERT_EQ(inOrder.value(it.key()).kind, it->kind) << it.key().toStdString();
    }
    EXPECT_EQ(inOrder.value(QStringLiteral("A6")).value, QStringLiteral(" 张三 "));
    // Only the workbooks stay in the folder, readable by their owner alone.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(capture.Files()[1]).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// An array fills its range row by row, as far as it goes, each value
// taken as typed input, in a sheet written in row order or not.
TEST(ExcelExportTest, AnArrayFillsItsRangeRowByRow)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    for (bool inOrder : {false, true}) {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        Sablune::Workbook book = excel.GetWorkbooks().Add();
        Sablune::Worksheet sheet = book.GetWorksheets().Add();
        sheet.GetRange(QStringLiteral("A4")).SetValue(QStringLiteral("房号"));
        if (inOrder)
            sheet.WriteRowsInOrder();
        sheet.GetRange(QStringLiteral("B4:C4")).SetValue(QStringList{QStringLiteral("姓名"), QStringLiteral("余额")});
        sheet.GetRange(QStringLiteral("A5:C6"))
            .SetValue(QVariantList{QStringLiteral("'0101"), QStringLiteral("+12.5"), QStringLiteral("张三"),
                                   QStringLiteral("7"), QStringLiteral("1,234")});
    }
    ASSERT_EQ(capture.Files().size(), 2u);
    for (const QString& file : capture.Files()) {
        const auto cells = testsupport::ReadXlsxSheet(file);
        EXPECT_EQ(cells.value(QStringLiteral("A4")).value, QStringLiteral("房号"));
        EXPECT_EQ(cells.value(QStringLiteral("C4")).value, QStringLiteral("余额"));
        EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("0101"));
        EXPECT_EQ(cells.value(QStringLiteral("A5")).kind, 's');
        EXPECT_EQ(cells.value(QStringLiteral("B5")).value, QStringLiteral("12.5"));
        EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 'n');
        EXPECT_EQ(cells.value(QStringLiteral("C5")).value, QStringLiteral("张三"));
        EXPECT_EQ(cells.value(QStringLiteral("A6")).value, QStringLiteral("7"));
        EXPECT_EQ(cells.value(QStringLiteral("B6")).value, QStringLiteral("1234"));
        EXPECT_FALSE(cells.contains(QStringLiteral("C6")));
        EXPECT_EQ(cells.size(), 8);
    }
}

// Waits on the work's thread, at most a while, until `done`.
bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// A long task's work runs on a thread of its own while the UI thread's
// timers go on firing, and what it throws reaches the caller.
TEST(LongTaskTest, WorkRunsOffTheUiThreadWhileItsTimersFire)
{
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    std::thread::id worker;
    bool answered = false;
    const auto outcome = platform::RunLongTask(nullptr, QStringLiteral("正在导出……"), [&](platform::LongTask&) {
        worker = std::this_thread::get_id();
        answered = WaitFor([&ticks] { return ticks >= 3; });
    });
    EXPECT_EQ(outcome, platform::LongTaskOutcome::Finished);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(answered);
    EXPECT_THROW(platform::RunLongTask(nullptr, QString(), [](platform::LongTask&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

// 取消 reaches what waits where it cannot look at the task (a read waiting
// on the server) through the hooks in force: at once on 取消, at once for a
// hook made after it, and never once the hook is gone.
TEST(LongTaskTest, CancelCallsTheHooksInForceOnly)
{
    int stops = 0;
    int gone = 0;
    platform::LongTaskOutcome outcome = platform::RunLongTask(nullptr, QString(), [&](platform::LongTask& task) {
        { const platform::LongTaskCancelHook before(&task, [&gone] { ++gone; }); }
        const platform::LongTaskCancelHook hook(&task, [&stops] { ++stops; });
        platform::RunOnUiThread([] { EXPECT_TRUE(testsupport::PressLongTaskCancel()); });
        EXPECT_EQ(stops, 1);
        const platform::LongTaskCancelHook after(&task, [&stops] { ++stops; });
        EXPECT_EQ(stops, 2);
    });
    EXPECT_EQ(outcome, platform::LongTaskOutcome::Cancelled);
    EXPECT_EQ(gone, 0);
    const platform::LongTaskCancelHook none(nullptr, [&stops] { ++stops; });
    EXPECT_EQ(stops, 2);
}

// A box the work asks for while its progress dialog stands, before or after
// the dialog has shown, takes the operator's keys: the work waits for it.
TEST(LongTaskTest, ABoxTheWorkAsksForIsAnswered)
{
    for (const int askAfterMs : {0, 600}) {
        SCOPED_TRACE(askAfterMs);
        bool answeredByKey = false;
        platform::RunLongTask(nullptr, QString(), [&](platform::LongTask&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(askAfterMs));
            platform::RunOnUiThread([&] {
                QDialog box;
                box.setModal(true);
                QTimer::singleShot(200, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
                // Ends the box if the key never reached it, so the test fails instead of hanging.
                QTimer::singleShot(5000, &box, [&box] { box.done(QDialog::Accepted); });
                answeredByKey = box.exec() == QDialog::Rejected;
            });
        });
        EXPECT_TRUE(answeredByKey);
    }
}

// A workbook whose writing is cancelled, from its own progress dialog or
// by the task it is written in, leaves nothing in the folder, not even a
// part of itself; the next one is written whole.
TEST(ExcelExportTest, ACancelledWorkbookLeavesNoFile)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    const auto fill = [](Sablune::Worksheet sheet, bool inOrder) {
        if (inOrder)
            sheet.WriteRowsInOrder();
        for (int row = 1; row <= 5000; ++row)
            for (const char* column : {"A", "B", "C"})
                sheet.GetRange(QStringLiteral("%1%2").arg(QLatin1String(column)).arg(row))
                    .SetValue(QStringLiteral("会员%1").arg(row));
    };
    {
        // Written when released, under a dialog whose 取消 is pressed before
        // the writing is done.
        QTimer press;
        press.setInterval(1);
        QObject::connect(&press, &QTimer::timeout, [] { testsupport::PressLongTaskCancel(); });
        press.start();
        platform::LongTaskWatch watch([](platform::LongTask& task) { WaitFor([&task] { return task.Cancelled(); }); });
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        fill(excel.GetWorkbooks().Add().GetWorksheets().Add(), false);
    }
    // Written as it goes inside a task that is cancelled before the end.
    const auto outcome = platform::RunLongTask(nullptr, QString(), [&fill](platform::LongTask& task) {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        Sablune::Workbook book = excel.GetWorkbooks().Add();
        fill(book.GetWorksheets().Add(), true);
        task.Cancel();
    });
    EXPECT_EQ(outcome, platform::LongTaskOutcome::Cancelled);
    EXPECT_TRUE(capture.Files().empty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    platform::RunLongTask(nullptr, QString(), [&fill](platform::LongTask&) {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        fill(excel.GetWorkbooks().Add().GetWorksheets().Add(), true);
    });
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.size(), 15000);
    EXPECT_EQ(cells.value(QStringLiteral("C5000")).value, QStringLiteral("会员5000"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

// An export killed while it wrote its file leaves the hidden file the
// library was writing; the next export removes exactly such files, and
// only those no live export holds (another program's, say) and that are
// not just being made. Nothing else of the folder is touched.
TEST(ExcelExportTest, TheNextExportRemovesWhatAKilledOneLeft)
{
    QTemporaryDir folder;
    const auto make = [&](const QString& entry, qint64 secondsAgo) {
        QFile file(folder.filePath(entry));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << entry.toStdString();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    };
    const qint64 old = platform::kLeftoverCopyAgeSeconds + 5;
    const QStringList leftovers = {QStringLiteral(".Book-20261201-093000-1.xlsx.part"),
                                   QStringLiteral(".Book-20261201-093000-12.xlsx.part"),
                                   QStringLiteral(".Book-20261201-093000-2.xlsx.0123456789abcdef.part")};
    const QStringList kept = {
        QStringLiteral("Book-20261201-093000-1.xlsx"),        // a finished export
        QStringLiteral("Book-20261201-093000-1.xlsx.part"),   // no dot
        QStringLiteral(".book-20261201-093000-1.xlsx.part"),  // other case
        QStringLiteral(".Book-20261201-093000-1.XLSX.PART"),
        QStringLiteral(".Book-mine.xlsx.part"),               // a person's names
        QStringLiteral(".Book-20261201-093000-1.xlsx.part.keep"),
        QStringLiteral(".Book-2026121-093000-1.xlsx.part"),
        QStringLiteral(".Book-20261201-093000-.xlsx.part"),
        QStringLiteral(".Book-20261201-093000-3.xlsx.part"),  // held by a live export
        QStringLiteral(".Book-20261201-093000-1.xlsx.part\n"), // one character more
        QStringLiteral(".Book-20261201-093000-2.xlsx.0123456789ABCDEF.part"),
        QStringLiteral(".Book-20261201-093000-2.xlsx.0123456789abcde.part"),
        QStringLiteral(".Book-20261201-093000-2.xlsx.0123456789abcdef.part\n"),
    };
    for (const QString& entry : leftovers + kept)
        make(entry, old);
    make(QStringLiteral(".Book-20261201-093001-1.xlsx.part"), 0); // just made
    QDir(folder.path()).mkpath(QStringLiteral(".Book-20261201-093000-4.xlsx.part"));
    make(QStringLiteral("outside"), old);
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("outside")),
                            folder.filePath(QStringLiteral(".Book-20261201-093000-5.xlsx.part"))));
    const int live = ::open(QFile::encodeName(folder.filePath(QStringLiteral(".Book-20261201-093000-3.xlsx.part"))).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    const auto unlock = qScopeGuard([live] { ::close(live); });

    QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        Sablune::ExportCapture capture(folder.path());
        {
            Sablune::Application excel;
            excel.CreateDispatch(QStringLiteral("Excel.Application"));
            excel.GetWorkbooks().Add().GetWorksheets().Add().GetRange(QStringLiteral("A1")).SetValue(QStringLiteral("x"));
        }
        ASSERT_EQ(capture.Files().size(), 1u);
        before << QFileInfo(capture.Files().front()).fileName();
    }
    for (const QString& entry : leftovers)
        before.removeAll(entry);
    before.sort();
    QStringList after = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    after.sort();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral(".Book-20261201-093000-5.xlsx.part"))).isSymLink());
}

// The hidden file an export writes is made new, under a name with a
// random part no one can tell in advance, and is the program user's alone
// from its first byte; the finished workbook is theirs too, owner-only.
TEST(ExcelExportTest, ThePartFileIsNewOwnerOnlyAndNamedAtRandom)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    const mode_t previousMask = ::umask(0);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    QStringList seen;
    {
        platform::LongTaskWatch watch([&](platform::LongTask&) {
            for (const QString& entry : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
                if (entry.endsWith(QStringLiteral(".part")) && !seen.contains(entry)) {
                    seen << entry;
                    EXPECT_EQ(testsupport::ModeOf(folder.filePath(entry)), 0600) << entry.toStdString();
                    EXPECT_EQ(testsupport::OwnerOf(folder.filePath(entry)), long(::geteuid()));
                }
        });
        for (int book = 0; book < 2; ++book) {
            Sablune::Application excel;
            excel.CreateDispatch(QStringLiteral("Excel.Application"));
            Sablune::Worksheet sheet = excel.GetWorkbooks().Add().GetWorksheets().Add();
            for (int row = 1; row <= 5000; ++row)
                sheet.GetRange(QStringLiteral("A%1").arg(row)).SetValue(QStringLiteral("会员%1").arg(row));
        }
    }
    ASSERT_EQ(capture.Files().size(), 2u);
    ASSERT_EQ(seen.size(), 2);
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.(Book-[0-9]{8}-[0-9]{6}-[0-9]+\\.xlsx)\\.[0-9a-f]{16}\\.part")));
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch match = shape.match(seen[i]);
        ASSERT_TRUE(match.hasMatch()) << seen[i].toStdString();
        EXPECT_EQ(match.captured(1), QFileInfo(capture.Files()[size_t(i)]).fileName());
        EXPECT_EQ(testsupport::ModeOf(capture.Files()[size_t(i)]), 0600);
        EXPECT_EQ(testsupport::OwnerOf(capture.Files()[size_t(i)]), long(::geteuid()));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// Something another user put at the name the next workbook would take, a
// link or a file of theirs, stays as it is and the link is never written
// through: the workbook takes the next number instead.
TEST(ExcelExportTest, AFileOrLinkAtTheWorkbooksNameStaysAndTheWorkbookTakesTheNextNumber)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir folder;
    QTemporaryDir own;
    Sablune::ExportCapture capture(folder.path());
    const auto exportOne = [] {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        excel.GetWorkbooks().Add().GetWorksheets().Add().GetRange(QStringLiteral("A1")).SetValue(QStringLiteral("张三"));
    };
    exportOne();
    ASSERT_EQ(capture.Files().size(), 1u);
    static const QRegularExpression numbered(QStringLiteral("-([0-9]+)\\.xlsx$"));
    const int number = numbered.match(capture.Files()[0]).captured(1).toInt();
    ASSERT_GT(number, 0);
    // The next two numbers, for every second the export may be stamped with.
    const QString victim = own.filePath(QStringLiteral("authorized_keys"));
    QStringList planted;
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 30; ++second) {
        const QString stamp = now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString link = folder.filePath(QStringLiteral("Book-%1-%2.xlsx").arg(stamp).arg(number + 1));
        const QString file = folder.filePath(QStringLiteral("Book-%1-%2.xlsx").arg(stamp).arg(number + 2));
        ASSERT_TRUE(QFile::link(victim, link));
        QFile theirs(file);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write("theirs");
        theirs.close();
        ASSERT_TRUE(testsupport::GiveToAnotherUser(link));
        ASSERT_TRUE(testsupport::GiveToAnotherUser(file));
        planted << link << file;
    }

    exportOne();

    ASSERT_EQ(capture.Files().size(), 2u);
    const QString written = capture.Files()[1];
    EXPECT_FALSE(planted.contains(written)) << written.toStdString();
    EXPECT_EQ(numbered.match(written).captured(1).toInt(), number + 3);
    EXPECT_EQ(testsupport::OwnerOf(written), long(::geteuid()));
    EXPECT_EQ(testsupport::ModeOf(written), 0600);
    EXPECT_EQ(testsupport::ReadXlsxSheet(written).value(QStringLiteral("A1")).value, QStringLiteral("张三"));
    EXPECT_FALSE(QFileInfo::exists(victim));
    for (const QString& path : planted) {
        EXPECT_EQ(testsupport::OwnerOf(path), long(testsupport::kOtherUserId)) << path.toStdString();
        if (!QFileInfo(path).isSymLink()) {
            EXPECT_EQ(testsupport::ReadFile(path), QByteArray("theirs"));
        }
    }
}

// The export folder reached through a link another account put on its
// way (a shared folder's "exports" pointing into a folder of the program
// user's that no one else enters) is never followed: no workbook and no
// part file is made there.
TEST(ExcelExportTest, AnExportFolderBehindAnotherAccountsLinkIsNeverFollowed)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir shared;
    QTemporaryDir own;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString folder = shared.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QFile::link(own.path(), folder));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(folder));
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    platform::MessageBoxScript boxes;
    {
        Sablune::ExportCapture capture(folder);
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        excel.GetWorkbooks().Add().GetWorksheets().Add().GetRange(QStringLiteral("A1")).SetValue(QStringLiteral("张三"));
        excel.ReleaseDispatch();
        EXPECT_TRUE(capture.Files().empty());
    }
    platform::SetReporter(previous);
    EXPECT_EQ(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], platform::RefusedWriteText(folder));
}

// 取消 pressed while the workbook is compressed ends the compression: the
// library's blocks are dropped from then on, and no file is left.
TEST(ExcelExportTest, ACancelDuringTheCompressionLeavesNoFile)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    int steps = 0;
    const auto outcome = platform::RunLongTask(nullptr, QString(), [&](platform::LongTask&) {
        // Fewer cells than a step of their own: the one step is the compression's start.
        platform::LongTaskWatch watch([&steps](platform::LongTask& task) {
            ++steps;
            task.Cancel();
        });
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        Sablune::Worksheet sheet = excel.GetWorkbooks().Add().GetWorksheets().Add();
        for (int row = 1; row <= 1000; ++row)
            sheet.GetRange(QStringLiteral("A%1").arg(row)).SetValue(QStringLiteral("会员%1").arg(row));
    });
    EXPECT_EQ(outcome, platform::LongTaskOutcome::Cancelled);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(capture.Files().empty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The clean-up takes only the user's own leftovers: a file named as an
// export's leftover that another user put there stays.
TEST(ExcelExportTest, TheCleanUpLeavesAnotherUsersFile)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir folder;
    const QStringList names = {QStringLiteral(".Book-20261201-093000-1.xlsx.part"),
                               QStringLiteral(".Book-20261201-093000-2.xlsx.0123456789abcdef.part")};
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        ASSERT_TRUE(testsupport::GiveToAnotherUser(folder.filePath(name)));
    }
    EXPECT_TRUE(Sablune::RemoveLeftoverExports(folder.path()).isEmpty());
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
}

// A desktop with no spreadsheet program: the export says where its file is,
// since nothing opens it.
TEST(ExcelExportTest, WhenNoProgramOpensTheWorkbookTheBoxSaysWhereItIs)
{
    QTemporaryDir folder;
    // The desktop's file types name no program for a workbook.
    const QString bin = folder.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile xdgMime(bin + QStringLiteral("/xdg-mime"));
    ASSERT_TRUE(xdgMime.open(QIODevice::WriteOnly));
    xdgMime.write("#!/bin/sh\nexit 0\n");
    xdgMime.close();
    xdgMime.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    Sablune::SetExportFolder(folder.path() + QStringLiteral("/导出"));
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        Sablune::SetExportFolder(QString());
    });
    platform::MessageBoxScript boxes;
    {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        excel.SetVisible(true);
        Sablune::Workbook book = excel.GetWorkbooks().Add();
        book.GetWorksheets().Add().GetRange(QStringLiteral("A1")).SetValue(QStringLiteral("客房日报表"));
    }
    const QStringList written = QDir(folder.path() + QStringLiteral("/导出")).entryList({QStringLiteral("*.xlsx")});
    ASSERT_EQ(written.size(), 1);
    const QString file = folder.path() + QStringLiteral("/导出/") + written.front();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(file)) << boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("没有打开Excel文件的程序")));
}

TEST(ExcelExportTest, OnlyExcelStartsAndAnEmptyWorkbookStillOpens)
{
    Sablune::Application other;
    EXPECT_FALSE(other.CreateDispatch(QStringLiteral("Word.Application")));
    EXPECT_EQ(other.GetWorkbooks().Add().GetWorksheets().GetCount(), 0);

    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    {
        Sablune::Application excel;
        excel.CreateDispatch(QStringLiteral("Excel.Application"));
        Sablune::Workbook book = excel.GetWorkbooks().Add();
    }
    ASSERT_EQ(capture.Files().size(), 1u);
    EXPECT_EQ(testsupport::XlsxSheetCount(capture.Files()[0]), 1);
}
