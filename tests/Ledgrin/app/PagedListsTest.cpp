// Every list of the back office that is read a page at a time, with more
// rows than a page: the list shows a page, and the export (and, on pages
// that print, the printout) holds every row of the query, closing rows
// included, also the rows never scrolled to.

#include "../BackOfficeFixture.h"

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyye.h>
#include <customers/DlgKhHycx.h>
#include <customers/DlgKhSrdx.h>
#include <customers/MemberReports.h>
#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportPage.h>
#include <reports/RevenueQueries.h>
#include <reports/SalesQueries.h>
#include <stock/DlgDybbKcbb.h>
#include <stock/StockQueries.h>
#include <system/DlgSystemLogm.h>

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/PrintFrame.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/StatementObserver.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <QComboBox>
#include <QPrinter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {

using testsupport::At;
using testsupport::Engine;

constexpr int kRows = 450; // more than two pages of 200

const QDateTime kBegin = At("2026-05-10 09:00:00");
const QDateTime kEnd = At("2026-05-11 09:00:00");

void Run(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(db);
    rs.Execute(sql, params);
}

// A moment of the period for row i, later for a later i.
QDateTime Moment(int i)
{
    return kBegin.addSecs(60 + 60 * i);
}

QString Key(int i)
{
    return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
}

QString MomentText(int i)
{
    return platform::FormatDateTime(Moment(i));
}

struct PagedList {
    const char* name;
    // Writes kRows rows of the list.
    std::function<void()> fill;
    // The text of detail row i's first column.
    std::function<QString(int)> firstCell;
    // The page, queried.
    std::function<std::unique_ptr<QWidget>(const customers::CustomerContext&)> open;
    int closingRows; // subtotal and total rows after the detail rows
    bool prints;
};

platform::RowListView* ListOf(QWidget* page)
{
    if (auto* report = qobject_cast<reports::CReportPage*>(page))
        return report->List();
    return page->findChild<platform::RowListView*>();
}

template <class Page>
std::unique_ptr<QWidget> QueriedReport(std::unique_ptr<Page> page)
{
    // Opened as the desk sees it, its filters read, then queried.
    testsupport::AwaitOpeningReads(page);
    page->SetPeriod(kBegin, kEnd);
    page->OnQuery();
    testsupport::ShowFirstPages(page.get());
    return page;
}

// Members named Key(i), of grade 1, with a balance of 5 and `birthday`;
// Key(0) written last, so it is the newest.
void WriteMembers(const QVariant& birthday)
{
    CADODatabase* db = g_memberGlobal.GetConnection();
    db->RunInTransaction([&] {
        for (int i = kRows - 1; i >= 0; --i)
            Run(db,
                QStringLiteral("insert into tbl_Member_Manage (strMemberName, strMemberNumber, strmobphone, "
                               "fRemainMoney, dtAddTime, iMemberGradeID) values (?, ?, '13800000000', 5, ?, 1)"),
                {Key(i), QStringLiteral("M%1").arg(i), birthday});
    });
}

// The customer page `Page`, queried.
template <class Page>
std::unique_ptr<QWidget> QueriedCustomerPage(const customers::CustomerContext& context)
{
    auto page = std::make_unique<Page>(context);
    // Opened as the desk sees it, its filters read, then queried.
    testsupport::AwaitOpeningReads(page);
    page->OnQuery();
    testsupport::ShowFirstPages(page.get());
    return page;
}

const std::vector<PagedList>& Lists()
{
    static const std::vector<PagedList> lists{
        {"revenueBillsBySettleTime",
         [] {
             CADODatabase* db = g_mainGlobal.GetConnection();
             db->RunInTransaction([&] {
                 for (int i = 0; i < kRows; ++i)
                     Run(db,
                         QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, dtjzsj, nzdzt, ffkje, fjzje, "
                                        "nxtlbIndex, nwtyj) values (?, ?, ?, 1, 10, 10, 1, 0)"),
                         {Key(i), Moment(i).addDays(-1), Moment(i)});
             });
         },
         Key,
         [](const customers::CustomerContext& context) {
             auto page = std::make_unique<CDlgDybbYysr>(context.report);
             page->m_cmbState->setCurrentIndex(page->m_cmbState->findText(QStringLiteral("结账")));
             return QueriedReport(std::move(page));
         },
         1, true},
        {"cashierRecords",
         [] {
             CADODatabase* db = g_mainGlobal.GetConnection();
             db->RunInTransaction([&] {
                 for (int i = 0; i < kRows; ++i)
                     Run(db,
                         QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje, fxj, strdjh, dtjzsj, nzhindex, "
                                        "strdlzh, nxtlbIndex) values (?, 10, 10, ?, ?, 1, 'admin', 1)"),
                         {QStringLiteral("前台收银"), Key(i), Moment(i)});
             });
         },
         MomentText,
         [](const customers::CustomerContext& context) {
             return QueriedReport(std::make_unique<CDlgDybbSycx>(context.report));
         },
         2, true},
        {"stockMovements",
         [] {
             CADODatabase* db = g_mainGlobal.GetConnection();
             db->RunInTransaction([&] {
                 for (int i = 0; i < kRows; ++i)
                     Run(db,
                         QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex, strxfxmname, nxfIndex, nxtlbIndex, nczlx, "
                                        "fsl, fsysl, dtsj, nUserid, nczlxi, fcgjg, strdlzh) values (1, ?, 1, 1, ?, 1, "
                                        "0, ?, 1, 0, 2, 'admin')"),
                         {Key(i), QStringLiteral("采购入库"), Moment(i)});
             });
         },
         Key,
         [](const customers::CustomerContext& context) {
             return QueriedReport(std::make_unique<CDlgDybbKcbb>(context.report, true));
         },
         2, true},
        {"memberBalances", [] { WriteMembers(QVariant(QMetaType(QMetaType::QDateTime))); }, Key,
         QueriedCustomerPage<CDlgDybbHyye>, 1, false},
        // The member lists show the newest member first.
        {"memberQuery", [] { WriteMembers(QVariant(QMetaType(QMetaType::QDateTime))); }, Key,
         QueriedCustomerPage<CDlgKhHycx>, 0, false},
        {"birthdays",
         [] {
             // Born on the member database server's day (a leap year holds every day).
             QDateTime today = At("2026-05-10 15:00:00");
             g_memberGlobal.GetServerDate(today);
             WriteMembers(QDateTime(QDate(2000, today.date().month(), today.date().day()), QTime(0, 0)));
         },
         Key, QueriedCustomerPage<CDlgKhSrdx>, 0, false},
    };
    return lists;
}

class PagedListsTest : public ::testing::TestWithParam<std::tuple<Engine, size_t>> {
protected:
    PagedListsTest()
        : m_office(std::get<0>(GetParam()))
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no database for this engine";
        tablor::FixServerClock(At("2026-05-10 15:00:00"));
        m_context.report.mainGlobal = &g_mainGlobal;
        m_context.report.programFolder = m_office.Installation().Folder();
        m_context.report.workstationNow = [] { return At("2026-05-10 15:00:00"); };
        m_context.memberGlobal = &g_memberGlobal;
    }
    // A connection of another desk to the main database, or the member one.
    std::unique_ptr<CADODatabase> AnotherDesk(bool mainDatabase)
    {
        auto other = std::make_unique<CADODatabase>();
        const QString connection = mainDatabase ? m_office.Installation().MainConnectionString()
                                                : m_office.Installation().MemberConnectionString();
        EXPECT_EQ(other->Open(connection), 1);
        return other;
    }
    // `list`'s page, queried, once its result has been read behind the
    // first page: what a test then counts or cuts is its own reads'.
    std::unique_ptr<QWidget> Open(const PagedList& list)
    {
        std::unique_ptr<QWidget> page = list.open(m_context);
        if (auto* report = qobject_cast<reports::CReportPage*>(page.get()))
            report->WaitForQueryRead();
        if (auto* members = qobject_cast<customers::CMemberSmsPage*>(page.get()))
            members->WaitForQueryRead();
        return page;
    }

    backoffice::BackOffice m_office;
    customers::CustomerContext m_context;
};

TEST_P(PagedListsTest, ShowsAPageAndExportsAndPrintsEveryRow)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    const std::unique_ptr<QWidget> page = Open(list);
    platform::RowListView* shown = ListOf(page.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_LT(shown->RowCount(), kRows);

    QTemporaryDir folder;
    {
        Sablune::ExportCapture capture(folder.path());
        ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
        ASSERT_EQ(capture.Files().size(), 1u);
        const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
        // Rows from 5: every detail row in order, then the closing rows, then nothing.
        EXPECT_EQ(cells.value(QStringLiteral("A5")).value, list.firstCell(0));
        EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(4 + kRows)).value, list.firstCell(kRows - 1));
        const auto rowWritten = [&cells](int row) {
            for (auto it = cells.begin(); it != cells.end(); ++it)
                if (it.key().mid(1) == QString::number(row))
                    return true;
            return false;
        };
        EXPECT_TRUE(rowWritten(4 + kRows + list.closingRows));
        EXPECT_FALSE(rowWritten(5 + kRows + list.closingRows));
    }
    if (list.prints) {
        auto* report = qobject_cast<reports::CReportPage*>(page.get());
        report->OnQuery();
        platform::PrintCapture capture(folder.path());
        report->OnPrintReport();
        ASSERT_EQ(capture.Jobs().size(), 1u);
        // Each printing list shows row i's moment; a cell may break at its
        // blank, so the texts are compared without blanks.
        const auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
        const QString text = bare(testsupport::PdfText(capture.Jobs().front().pdfPath));
        EXPECT_TRUE(text.contains(bare(MomentText(0))));
        EXPECT_TRUE(text.contains(bare(MomentText(kRows - 1))));
    }
}

// Export and printing read the rows as they go: the list keeps showing what
// it showed, and a second export writes the same rows again.
TEST_P(PagedListsTest, ExportAndPrintLeaveTheListAsItWas)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    const std::unique_ptr<QWidget> page = Open(list);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    if (!report)
        GTEST_SKIP() << "not a report page";
    const std::vector<QStringList> shown = report->ListTexts();
    QTemporaryDir folder;
    Sablune::ExportCapture exports(folder.path());
    report->OnExport();
    report->OnExport();
    EXPECT_EQ(report->ListTexts(), shown);
    ASSERT_EQ(exports.Files().size(), 2u);
    const auto first = testsupport::ReadXlsxSheet(exports.Files()[0]);
    EXPECT_EQ(first.value(QStringLiteral("A%1").arg(4 + kRows)).value, list.firstCell(kRows - 1));
    const auto second = testsupport::ReadXlsxSheet(exports.Files()[1]);
    ASSERT_EQ(second.size(), first.size());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        EXPECT_EQ(second.value(it.key()).value, it->value) << it.key().toStdString();
    if (list.prints) {
        platform::PrintCapture prints(folder.path());
        report->OnPrintReport();
        ASSERT_EQ(prints.Jobs().size(), 1u);
        EXPECT_EQ(report->ListTexts(), shown);
    }
}

// The export reads and writes off the UI thread: held at its first step
// until a timer of the UI thread has fired a few times, it still writes
// every row; cancelled from its progress dialog, it leaves no file, whole
// or part, in the folder.
TEST_P(PagedListsTest, ExportKeepsTheWindowAnsweringAndItsCancelLeavesNoFile)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    const std::unique_ptr<QWidget> page = Open(list);
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    const QThread* uiThread = QThread::currentThread();
    auto waitFor = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };

    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    {
        std::atomic<int> steps{0}, answeredSteps{0};
        platform::LongTaskWatch watch([&](platform::LongTask&) {
            ++steps;
            const int before = ticks;
            if (QThread::currentThread() != uiThread && waitFor([&] { return ticks >= before + 3; }))
                ++answeredSteps;
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
        EXPECT_GT(steps, 0);
        EXPECT_EQ(answeredSteps, steps);
    }
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(4 + kRows)).value, list.firstCell(kRows - 1));

    QTemporaryDir cancelled;
    Sablune::ExportCapture none(cancelled.path());
    QTimer cancel;
    cancel.setInterval(1);
    QObject::connect(&cancel, &QTimer::timeout, [] { testsupport::PressLongTaskCancel(); });
    cancel.start();
    // A step the work reaches before 取消 is pressed waits for it.
    platform::LongTaskWatch watch([&](platform::LongTask& task) { waitFor([&task] { return task.Cancelled(); }); });
    ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
    EXPECT_TRUE(none.Files().empty());
    EXPECT_EQ(QDir(cancelled.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The entries of `folder`, hidden ones (an export's part file) included.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The boxes shown since the first `before`.
std::vector<QString> BoxesSince(const platform::MessageBoxScript& boxes, size_t before)
{
    const std::vector<QString> texts = boxes.Texts();
    return std::vector<QString>(texts.begin() + std::min(before, texts.size()), texts.end());
}

// Waits until the result `page` shows has been read whole (or its read failed).
void WaitForTheRead(QWidget* page)
{
    if (auto* report = qobject_cast<reports::CReportPage*>(page))
        report->WaitForQueryRead();
    if (auto* members = qobject_cast<customers::CMemberSmsPage*>(page))
        members->WaitForQueryRead();
}

// The boxes of `boxes` that start with `text`.
std::vector<QString> StartingWith(const std::vector<QString>& boxes, const QString& text)
{
    std::vector<QString> found;
    for (const QString& box : boxes)
        if (box.startsWith(text))
            found.push_back(box);
    return found;
}

// The read of the list's result failing behind its first page (its first
// statement there, or its last) fails the export clicked right after 查询
// and the print of that result: no workbook and no PDF, not even in part,
// and one box that says what failed, besides the list's own ("查询失败…").
// The list is left as it was.
TEST_P(PagedListsTest, AResultWhoseReadFailsLeavesNoWorkbookOrPdfAndSaysSoOnce)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    // The statements of the read behind a first page.
    int statements = 0;
    {
        varnik::testing::ResultReadHold hold;
        const std::unique_ptr<QWidget> page = list.open(m_context);
        tablor::testing::ClearFaults();
        hold.Release();
        WaitForTheRead(page.get());
        statements = tablor::testing::StatementsRun();
    }
    ASSERT_GT(statements, 0);

    struct Step {
        const char* name;
        std::function<void(QWidget* page, const QString& folder)> run; // with a capture into `folder`
        QString failure;
        // Run while the result is read; else once its read has failed (the
        // print reads its maker's name first, a statement of its own).
        bool duringTheRead;
    };
    std::vector<Step> steps{
        {"export",
         [](QWidget* page, const QString& folder) {
             Sablune::ExportCapture capture(folder);
             ASSERT_TRUE(QMetaObject::invokeMethod(page, "OnExport"));
         },
         QStringLiteral("导出失败：读取数据时出错。"), true},
    };
    if (list.prints)
        steps.push_back({"print",
                         [](QWidget* page, const QString& folder) {
                             platform::PrintCapture capture(folder);
                             qobject_cast<reports::CReportPage*>(page)->OnPrintReport();
                         },
                         QStringLiteral("打印失败：读取数据时出错。"), false});
    for (const Step& step : steps)
        for (int failing : {1, statements}) {
            SCOPED_TRACE(std::string(step.name) + " failing at " + std::to_string(failing));
            varnik::testing::ResultReadHold hold;
            const std::unique_ptr<QWidget> page = list.open(m_context);
            auto* report = qobject_cast<reports::CReportPage*>(page.get());
            const std::vector<QStringList> shown = report ? report->ListTexts() : std::vector<QStringList>();
            const size_t before = m_office.Boxes().Texts().size();
            QTemporaryDir folder;
            tablor::testing::ClearFaults();
            tablor::testing::FailStatement(failing);
            hold.Release();
            if (!step.duringTheRead) {
                WaitForTheRead(page.get());
                tablor::testing::ClearFaults();
            }
            step.run(page.get(), folder.path());
            WaitForTheRead(page.get());
            tablor::testing::ClearFaults();
            QCoreApplication::processEvents();
            EXPECT_EQ(Entries(folder.path()), QStringList());
            const std::vector<QString> boxes = BoxesSince(m_office.Boxes(), before);
            const std::vector<QString> failed = StartingWith(boxes, step.failure);
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_TRUE(failed[0].contains(QStringLiteral("Injected fault"))) << failed[0].toStdString();
            EXPECT_EQ(StartingWith(boxes, QStringLiteral("查询失败：读取数据时出错。")).size(), boxes.size() - 1);
            if (report) {
                EXPECT_EQ(report->ListTexts(), shown);
            }
        }
}

// Where the read of a list's result is cut behind its first page: a read
// alone on its connection sends its statement whole, the others read a
// cursor's batches.
QString ReadStatementStart(const PagedList& list)
{
    const QByteArray name = list.name;
    if (name == "revenueBillsBySettleTime")
        return QStringLiteral("select b.*, s.strbhname from (");
    if (name == "cashierRecords")
        return QStringLiteral("select coalesce(nxtlbIndex,0), nskjlsy, dtjzsj");
    if (name == "stockMovements")
        return QStringLiteral("select coalesce(nxtlbIndex,0), coalesce(nxfIndex,0), coalesce(nxfxmIndex,0), dtsj");
    return QStringLiteral("FETCH");
}

// The read of a list's result cut off behind its first page as a server
// restart cuts it (its session reset mid-read, on PostgreSQL through a
// proxy of the test's own): the print and the export of that result each
// say once that they failed and leave nothing, and the next 查询's result
// prints whole.
TEST_P(PagedListsTest, AResultCutOffByTheServerIsPrintedAndExportedAsNothingAndSaysSoOnce)
{
    if (std::get<0>(GetParam()) == Engine::SQLite)
        GTEST_SKIP() << "a SQLite database has no server";
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    if (!list.prints)
        GTEST_SKIP() << "the page prints nothing";
    list.fill();
    CGlobal* global = &g_mainGlobal;
    const QString direct = m_office.Installation().MainConnectionString();
    testsupport::PostgresProxy proxy(direct);
    ASSERT_EQ(global->InitGlobal(proxy.ConnectionString()), 1);
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = list.open(m_context);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    ASSERT_NE(report, nullptr);
    proxy.Arm(testsupport::PostgresProxy::Fault::Reset, ReadStatementStart(list));
    hold.Release();
    for (const char* action : {"print", "export"}) {
        SCOPED_TRACE(action);
        const size_t before = m_office.Boxes().Texts().size();
        QTemporaryDir folder;
        if (QByteArray(action) == "print") {
            // As the preview does: a pass to show, then another (a repaint,
            // its print button).
            report->PreparePrint();
            for (int pass = 0; pass < 2; ++pass) {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(folder.filePath(QStringLiteral("pass%1.pdf").arg(pass)));
                reports::PrintReport(*report, printer);
            }
        } else {
            Sablune::ExportCapture capture(folder.path());
            ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(Entries(folder.path()), QStringList());
        const QString failed = QStringLiteral("%1失败：读取数据时出错。\n").arg(QByteArray(action) == "print"
                                                                              ? QStringLiteral("打印")
                                                                              : QStringLiteral("导出"))
                               + tablor::ConnectionLostText();
        const std::vector<QString> boxes = BoxesSince(m_office.Boxes(), before);
        EXPECT_EQ(StartingWith(boxes, failed), std::vector<QString>{failed});
        EXPECT_EQ(StartingWith(boxes, QStringLiteral("查询失败：读取数据时出错。")).size(), boxes.size() - 1);
    }
    proxy.Disarm();
    report->OnQuery();
    QTemporaryDir folder;
    {
        platform::PrintCapture capture(folder.path());
        report->OnPrintReport();
    }
    EXPECT_EQ(Entries(folder.path()).size(), 1);
    global->InitGlobal(direct);
}

// How a report list closes its runs and itself: the column that names a
// closing row, the texts of a run's and of the list's, the amount columns
// that add up, the column that tells a detail row apart, and what another
// desk posts between 查询 and the last scroll (on its own connection): a
// row added to a run the list has, a row of a run it had not, and a row
// not yet shown changed.
struct AddingUpList {
    const char* name; // of Lists()
    int labelColumn;
    QString runLabel; // empty: the list has no runs
    QString totalLabel;
    std::vector<int> amountColumns;
    int identityColumn;
    bool mainDatabase;
    std::function<void(CADODatabase& other)> post;
    std::function<void()> prepare = [] {}; // before the rows are written
};

const std::vector<AddingUpList>& AddingUpLists()
{
    static const std::vector<AddingUpList> lists{
        {"revenueBillsBySettleTime", 0, QString(), QStringLiteral("汇总"), {5, 7, 17}, 0, true,
         [](CADODatabase& other) {
             // A bill opened and settled in the period, and the last bill's payment changed.
             Run(&other,
                 QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, dtjzsj, nzdzt, ffkje, fxj, fjzje, "
                                "nxtlbIndex, nwtyj) values ('NEW1', ?, ?, 1, 7, 7, 7, 1, 0)"),
                 {Moment(5), Moment(6)});
             Run(&other, QStringLiteral("update tbl_jz_kdjl set ffkje=60, fjzje=60 where strkdh=?"), {Key(kRows - 1)});
             Run(&other, QStringLiteral("delete from tbl_jz_kdjl where strkdh=?"), {Key(kRows - 2)});
         }},
        {"cashierRecords", 1, QStringLiteral("单项汇总"), QStringLiteral("合计"), {2, 3}, 0, true,
         [](CADODatabase& other) {
             // admin takes another payment, zhang his first; admin's last one is changed.
             for (const char* login : {"admin", "zhang"})
                 Run(&other,
                     QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje, fxj, strdjh, dtjzsj, nzhindex, strdlzh, "
                                    "nxtlbIndex) values (?, 7, 7, 'NEW', ?, 1, ?, 1)"),
                     {QStringLiteral("前台收银"), Moment(kRows + 1), QString::fromLatin1(login)});
             Run(&other, QStringLiteral("update tbl_jz_skjl set ffkje=60, fxj=60 where strdjh=?"), {Key(kRows - 1)});
             Run(&other, QStringLiteral("delete from tbl_jz_skjl where strdjh=?"), {Key(kRows - 2)});
         }},
        {"stockMovements", 0, QStringLiteral("单项小计"), QStringLiteral("合计"), {3}, 4, true,
         [](CADODatabase& other) {
             // 花生 comes in again, and an item without moves so far; its last move changed.
             for (int item : {1, 2})
                 Run(&other,
                     QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex, strxfxmname, nxfIndex, nxtlbIndex, nczlx, "
                                    "fsl, fsysl, dtsj, nUserid, nczlxi, fcgjg, strdlzh) values (?, '花生', 1, 1, ?, 10, "
                                    "0, ?, 1, 0, 2, 'admin')"),
                     {item, QStringLiteral("采购入库"), Moment(kRows + 1)});
             Run(&other, QStringLiteral("update tbl_kc_bdb set fsl=4 where strxfxmname=?"), {Key(kRows - 1)});
             Run(&other, QStringLiteral("delete from tbl_kc_bdb where strxfxmname=?"), {Key(kRows - 2)});
         },
         [] {
             // Both items at a settlement price of 2, so every move has a value.
             for (int item : {1, 2})
                 Run(g_mainGlobal.GetConnection(),
                     QStringLiteral("insert into tbl_base_xfxm (nxfxmIndex, strxfxmname, strxmjp, strxmbh, nxfIndex, "
                                    "strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, fcgjg) values (?, '花生', "
                                    "'hs', ?, 1, '', 1, 0, 5, 1, 0, 2)"),
                     {item, QStringLiteral("H%1").arg(item)});
         }},
        {"memberBalances", 0, QString(), QStringLiteral("汇总"), {2}, 1, false,
         [](CADODatabase& other) {
             // A member joins at the end of the list; the last member's balance changes.
             Run(&other,
                 QStringLiteral("insert into tbl_Member_Manage (strMemberName, strMemberNumber, strmobphone, "
                                "fRemainMoney, iMemberGradeID) values ('ZNEW', 'MNEW', '13800000000', 7, 1)"),
                 {});
             Run(&other, QStringLiteral("update tbl_Member_Manage set fRemainMoney=60 where strMemberName=?"),
                 {Key(kRows - 1)});
             Run(&other, QStringLiteral("delete from tbl_Member_Manage where strMemberName=?"), {Key(kRows - 2)});
             // Renamed after its row was shown, and before its page was read;
             // moved to a later grade, and to none (a run the list has passed).
             Run(&other, QStringLiteral("update tbl_Member_Manage set strMemberName='ZZZ' where strMemberName=?"),
                 {Key(0)});
             Run(&other, QStringLiteral("update tbl_Member_Manage set strMemberName='A' where strMemberName=?"),
                 {Key(300)});
             Run(&other, QStringLiteral("update tbl_Member_Manage set iMemberGradeID=2 where strMemberName=?"),
                 {Key(250)});
             Run(&other, QStringLiteral("update tbl_Member_Manage set iMemberGradeID=null where strMemberName=?"),
                 {Key(260)});
         }},
    };
    return lists;
}

const PagedList& ListNamed(const char* name)
{
    for (const PagedList& list : Lists())
        if (QByteArray(list.name) == name)
            return list;
    throw std::logic_error(name);
}

// `text` in cents, as the lists show amounts.
qint64 Cents(const QString& text)
{
    return qRound64(text.toDouble() * 100);
}

// `shown` is `expected` row for row; the first row that differs is told.
void ExpectSameRows(const std::vector<QStringList>& shown, const std::vector<QStringList>& expected)
{
    EXPECT_EQ(shown.size(), expected.size());
    for (size_t r = 0; r < std::min(shown.size(), expected.size()); ++r)
        if (shown[r] != expected[r]) {
            ADD_FAILURE() << "row " << r << ": " << shown[r].join(u'|').toStdString() << " where "
                          << expected[r].join(u'|').toStdString() << " was";
            return;
        }
}

// Every run's closing row equals the rows of the run above it, the closing
// row of the list equals all rows and is the last, and no row is shown
// twice; the detail rows shown.
int ExpectAddsUp(const AddingUpList& list, const std::vector<QStringList>& rows)
{
    std::vector<qint64> run(list.amountColumns.size()), total(list.amountColumns.size());
    std::set<QString> shown;
    int detail = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        const QString& label = row[list.labelColumn];
        const bool runCloses = !list.runLabel.isEmpty() && label == list.runLabel;
        const bool listCloses = label == list.totalLabel;
        if (!runCloses && !listCloses) {
            ++detail;
            EXPECT_TRUE(shown.insert(row[list.identityColumn]).second) << "twice: " << row.join(u'|').toStdString();
            for (size_t c = 0; c < list.amountColumns.size(); ++c) {
                run[c] += Cents(row[list.amountColumns[c]]);
                total[c] += Cents(row[list.amountColumns[c]]);
            }
            continue;
        }
        for (size_t c = 0; c < list.amountColumns.size(); ++c)
            EXPECT_EQ(Cents(row[list.amountColumns[c]]), listCloses ? total[c] : run[c])
                << "row " << r << ": " << row.join(u'|').toStdString();
        EXPECT_EQ(listCloses, r + 1 == rows.size()) << "row " << r;
        std::fill(run.begin(), run.end(), 0);
    }
    EXPECT_FALSE(rows.empty() || rows.back()[list.labelColumn] != list.totalLabel);
    return detail;
}

class ReportListsAddUpTest : public PagedListsTest {
protected:
    const AddingUpList& List() const { return AddingUpLists()[std::get<1>(GetParam())]; }
    // A connection of another desk to the list's database.
    std::unique_ptr<CADODatabase> OtherDesk() { return AnotherDesk(List().mainDatabase); }
    // The list prepared, filled and read whole while no other desk posts.
    void ReadQuietList(std::vector<QStringList>& quiet)
    {
        const AddingUpList& list = List();
        list.prepare();
        ListNamed(list.name).fill();
        const std::unique_ptr<QWidget> page = ListNamed(list.name).open(m_context);
        auto* report = qobject_cast<reports::CReportPage*>(page.get());
        ASSERT_NE(report, nullptr);
        report->FetchAll();
        quiet = report->ListTexts();
    }
};

// 查询 shows a page without closing rows; another desk adds, changes,
// renames, moves and deletes rows before the rest of the result is read;
// scrolled to its end the list is the result of 查询's moment, every row
// once with its values of then, none added since, and it adds up.
TEST_P(ReportListsAddUpTest, WhatAnotherDeskChangesAfterTheQueryIsNotInTheList)
{
    const AddingUpList& list = List();
    std::vector<QStringList> quiet;
    ASSERT_NO_FATAL_FAILURE(ReadQuietList(quiet));
    EXPECT_EQ(ExpectAddsUp(list, quiet), kRows);

    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = ListNamed(list.name).open(m_context);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    const std::vector<QStringList> first = report->ListTexts();
    ASSERT_LT(first.size(), size_t(kRows));
    for (const QStringList& row : first)
        EXPECT_NE(row[list.labelColumn], list.totalLabel);

    list.post(*OtherDesk());
    hold.Release();
    while (report->FetchMore()) {
    }
    ExpectSameRows(report->ListTexts(), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// An error escaping a handler on the window's thread while the rest of the
// result is read: its clean-up rolls back that thread's transactions only,
// so the read's snapshot, its reader's own, goes on and the list is whole.
TEST_P(ReportListsAddUpTest, AnErrorEscapingOnTheWindowsThreadLeavesTheReadBehindTheFirstPageAlone)
{
    const AddingUpList& list = List();
    std::vector<QStringList> quiet;
    ASSERT_NO_FATAL_FAILURE(ReadQuietList(quiet));
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = ListNamed(list.name).open(m_context);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    CADODatabase::RollbackThreadTransactions();
    list.post(*OtherDesk());
    hold.Release();
    report->FetchAll();
    ExpectSameRows(report->ListTexts(), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// The read behind the first page cut off: told once, the list holds what
// was read and says it is incomplete, with no closing rows over rows it
// does not show; the next 查询 reads the list whole.
TEST_P(ReportListsAddUpTest, AReadCutOffBehindTheFirstPageIsToldOnceAndTheListSaysItIsIncomplete)
{
    const AddingUpList& list = List();
    list.prepare();
    ListNamed(list.name).fill();
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = ListNamed(list.name).open(m_context);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    ASSERT_NE(report, nullptr);
    const std::vector<QStringList> first = report->ListTexts();

    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    hold.Release();
    report->WaitForQueryRead();
    tablor::testing::ClearFaults();
    while (report->FetchMore()) {
    }
    EXPECT_FALSE(report->FetchMore());
    QCoreApplication::processEvents();
    const std::vector<QStringList> rows = report->ListTexts();
    ASSERT_GT(rows.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), rows.begin()));
    EXPECT_EQ(rows.back().value(0), reports::CReportPage::IncompleteListText());
    for (const QStringList& row : rows)
        EXPECT_NE(row.value(list.labelColumn), list.totalLabel);
    const std::vector<QString> boxes = m_office.Boxes().Texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("查询失败：读取数据时出错。"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Injected fault"))) << boxes[0].toStdString();

    hold.Release();
    report->OnQuery();
    report->FetchAll();
    EXPECT_EQ(ExpectAddsUp(list, report->ListTexts()), kRows);
    EXPECT_EQ(m_office.Boxes().Texts().size(), 1u);
}

// The query of the report list `name` as its page makes it after Lists()'s open.
reports::RowPagesMaker RowPagesOf(const QByteArray& name)
{
    if (name == "revenueBillsBySettleTime")
        return [](CADODatabase& db) { return std::make_unique<reports::RevenueBillPages>(db, kBegin, kEnd, 0, 1); };
    if (name == "cashierRecords")
        return [](CADODatabase& db) {
            return std::make_unique<reports::CashierRecordPages>(db, kBegin, kEnd, QString(), 0);
        };
    if (name == "stockMovements")
        return [](CADODatabase& db) {
            return std::make_unique<stock::StockMovementPages>(db, kBegin, kEnd, stock::StockFilter(), 0, true);
        };
    return [](CADODatabase& db) { return std::make_unique<customers::MemberBalancePages>(db, 0); };
}

bool SameStatement(const tablor::RecordedStatement& a, const tablor::RecordedStatement& b)
{
    return a.sql == b.sql && a.params == b.params;
}

// Every statement run while it lives, on any thread: a list's read runs
// its statements on its own.
class StatementLog {
public:
    StatementLog()
        : m_previous(tablor::SetStatementObserver([this](const QString& sql, const QVariantList& params) {
            const std::lock_guard lock(m_mutex);
            m_statements.push_back({sql, params});
        }))
    {
    }
    ~StatementLog() { tablor::SetStatementObserver(std::move(m_previous)); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    std::vector<tablor::RecordedStatement> Statements() const
    {
        const std::lock_guard lock(m_mutex);
        return m_statements;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<tablor::RecordedStatement> m_statements;
    tablor::StatementObserver m_previous;
};

// 查询 reads the rest of its result behind the first page in the very
// statements its export's read of the same query sends (streamed, not in
// pages), inside the one read snapshot its first page began; so the whole
// result costs its first page and the export's read.
TEST_P(ReportListsAddUpTest, TheRestOfTheResultIsReadInTheStatementsOfTheExportsRead)
{
    const AddingUpList& list = List();
    list.prepare();
    ListNamed(list.name).fill();
    const reports::RowPagesMaker make = RowPagesOf(list.name);
    CGlobal* global = list.mainDatabase ? &g_mainGlobal : &g_memberGlobal;

    std::vector<tablor::RecordedStatement> exported;
    {
        QString error;
        CGlobal::ReadConnection db = global->TakeReadConnection(error);
        ASSERT_NE(db, nullptr) << error.toStdString();
        {
            const StatementLog log;
            {
                const std::unique_ptr<reports::ReportRowStream> rows = reports::ReadThroughAtOneMoment(make, *db);
                reports::AllRows(*rows);
            }
            exported = log.Statements();
        }
        // Handed back as `db` goes.
    }
    ASSERT_FALSE(exported.empty());

    std::vector<tablor::RecordedStatement> listed;
    size_t firstPage = 0;
    {
        const StatementLog log;
        varnik::testing::ResultReadHold hold;
        const std::unique_ptr<varnik::QueryResult> result = reports::QueryPagesResult(global, make);
        result->Start([] {});
        // The reader waits behind the first page.
        ASSERT_TRUE(result->WaitForFirstPage(60000));
        firstPage = log.Statements().size();
        hold.Release();
        ASSERT_TRUE(result->WaitForEnd(60000));
        EXPECT_EQ(result->GetState(), platform::RowResult::State::Complete);
        // Up to the snapshot's end, which may follow the last row.
        const QDeadlineTimer deadline(20000);
        for (listed = log.Statements(); !SameStatement(listed.back(), exported.back()) && !deadline.hasExpired();
             listed = log.Statements())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto begins = [](const std::vector<tablor::RecordedStatement>& statements, size_t from) {
        return std::count_if(statements.begin() + qsizetype(from), statements.end(),
                             [](const tablor::RecordedStatement& statement) {
                                 return statement.sql.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive);
                             });
    };
    EXPECT_EQ(begins(listed, 0), 1) << "one snapshot for the whole result";
    EXPECT_EQ(begins(listed, firstPage), 0);
    ASSERT_LT(firstPage, listed.size());
    const size_t rest = listed.size() - firstPage;
    ASSERT_LE(rest, exported.size());
    for (size_t i = 0; i < rest; ++i)
        EXPECT_TRUE(SameStatement(listed[firstPage + i], exported[exported.size() - rest + i]))
            << listed[firstPage + i].sql.toStdString() << "\n where the export sent\n"
            << exported[exported.size() - rest + i].sql.toStdString();
    // No statement of the rest reads a page of it.
    for (size_t i = firstPage; i < listed.size(); ++i)
        EXPECT_FALSE(listed[i].sql.contains(QLatin1String(" limit "), Qt::CaseInsensitive)) << listed[i].sql.toStdString();
}

// 导出 clicked right after 查询, while the rest of the result is still
// read, after another desk added, changed and deleted rows: the workbook
// holds the rows the screen shows once scrolled to its end, those of
// 查询's moment, its 汇总 (and each run's) included.
TEST_P(ReportListsAddUpTest, AnExportRightAfterTheQueryWritesTheRowsOfTheQuery)
{
    const AddingUpList& list = List();
    std::vector<QStringList> quiet;
    ASSERT_NO_FATAL_FAILURE(ReadQuietList(quiet));
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = ListNamed(list.name).open(m_context);
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    list.post(*OtherDesk());
    hold.Release();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    report->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, quiet);
    report->FetchAll();
    ExpectSameRows(report->ListTexts(), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// Once the result is read, 导出 needs no database: it sends no statement,
// so one that would fail does not, and the workbook holds every row.
TEST_P(ReportListsAddUpTest, AnExportOfAResultReadWholeNeedsNoDatabase)
{
    const AddingUpList& list = List();
    list.prepare();
    ListNamed(list.name).fill();
    const std::unique_ptr<QWidget> page = Open(ListNamed(list.name));
    auto* report = qobject_cast<reports::CReportPage*>(page.get());
    ASSERT_NE(report, nullptr);
    report->FetchAll();
    const std::vector<QStringList> shown = report->ListTexts();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    report->OnExport();
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
    tablor::testing::ClearFaults();
    ASSERT_EQ(capture.Files().size(), 1u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, shown);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

std::string AddingUpCaseName(const ::testing::TestParamInfo<std::tuple<Engine, size_t>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + AddingUpLists()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Lists, ReportListsAddUpTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), AddingUpLists().size())),
                         AddingUpCaseName);

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Engine, size_t>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + Lists()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Lists, PagedListsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), Lists().size())),
                         CaseName);

// The lists with a check box per row that show their 查询's result a page
// at a time: the customer centre's member lists, whose 全选 and SMS reach
// the members of that result not shown yet, and the operation log, whose
// 全选 and 删除 reach its entries not shown yet. What another desk changes
// after 查询 (on its own connection) must reach neither the list nor them.
struct CheckedList {
    const char* name;
    bool mainDatabase;
    // Writes kRows rows of the list, and what it needs beside them.
    std::function<void()> fill;
    // The page, queried.
    std::function<std::unique_ptr<QWidget>(const customers::CustomerContext&)> open;
    // Another desk adds, changes, renames, moves to another run and deletes
    // rows of the list, those already shown and those not.
    std::function<void(CADODatabase& other)> post;
};

customers::CMemberSmsPage* MemberPage(QWidget* page)
{
    return qobject_cast<customers::CMemberSmsPage*>(page);
}

CDlgSystemLogm* LogPage(QWidget* page)
{
    return qobject_cast<CDlgSystemLogm*>(page);
}

bool FetchMoreOf(QWidget* page)
{
    if (customers::CMemberSmsPage* members = MemberPage(page))
        return members->FetchMore();
    return LogPage(page)->FetchMore();
}

void WaitForReadOf(QWidget* page)
{
    if (customers::CMemberSmsPage* members = MemberPage(page))
        members->WaitForQueryRead();
    else
        LogPage(page)->WaitForQueryRead();
}

// The texts of every row of `list`, top to bottom.
std::vector<QStringList> TextsOf(const platform::RowListView* list)
{
    return list->AllTexts();
}

// The member database server's day, the birthday list's today.
QDate MemberServerDay()
{
    QDateTime today = At("2026-05-10 15:00:00");
    g_memberGlobal.GetServerDate(today);
    return today.date();
}

// What another desk does to the members after 查询: a member of the grade
// joins, one not shown yet has a new balance and mobile number, one shown
// and one not shown yet are renamed, one not shown yet is moved to another
// grade, one has its birthday moved out of the list's days, and one is
// deleted.
void ChangeMembers(CADODatabase& other)
{
    const QDateTime birthday(QDate(2000, MemberServerDay().month(), MemberServerDay().day()), QTime(0, 0));
    Run(&other,
        QStringLiteral("insert into tbl_Member_Manage (strMemberName, strMemberNumber, strmobphone, fRemainMoney, "
                       "dtAddTime, iMemberGradeID) values ('ZNEW', 'MNEW', '13700000001', 7, ?, 1)"),
        {birthday});
    Run(&other, QStringLiteral("update tbl_Member_Manage set fRemainMoney=60, strmobphone='13700000002' where "
                               "strMemberName=?"),
        {Key(kRows - 1)});
    Run(&other, QStringLiteral("update tbl_Member_Manage set strMemberName='ZZZ' where strMemberName=?"), {Key(0)});
    Run(&other, QStringLiteral("update tbl_Member_Manage set strMemberName='A' where strMemberName=?"), {Key(300)});
    Run(&other, QStringLiteral("update tbl_Member_Manage set iMemberGradeID=2 where strMemberName=?"), {Key(250)});
    Run(&other, QStringLiteral("update tbl_Member_Manage set dtAddTime=? where strMemberName=?"),
        {birthday.addDays(-40), Key(260)});
    Run(&other, QStringLiteral("delete from tbl_Member_Manage where strMemberName=?"), {Key(kRows - 2)});
}

// Grades 1 金卡 and 2 银卡, and the members of ListNamed's lists.
void WriteGradedMembers(const QVariant& birthday)
{
    for (const auto& [grade, name] : {std::pair{1, "金卡"}, std::pair{2, "银卡"}})
        Run(g_memberGlobal.GetConnection(),
            QStringLiteral("insert into tbl_MemberGrade_Manage (nMemberGradeID, strMemberGradeName) values (?, ?)"),
            {grade, QString::fromUtf8(name)});
    WriteMembers(birthday);
}

// The log entries Key(i) on kBegin's day, oldest first, and one on a later day.
void WriteLogEntries()
{
    CADODatabase* db = g_mainGlobal.GetConnection();
    db->RunInTransaction([&] {
        for (int i = 0; i < kRows; ++i)
            Run(db, QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) values (1, ?, ?)"),
                {Moment(i), Key(i)});
        Run(db, QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) values (1, ?, 'outside')"),
            {kBegin.addDays(2)});
    });
}

const std::vector<CheckedList>& CheckedLists()
{
    static const std::vector<CheckedList> lists{
        {"memberQueryOfAGrade", false, [] { WriteGradedMembers(QVariant(QMetaType(QMetaType::QDateTime))); },
         [](const customers::CustomerContext& context) -> std::unique_ptr<QWidget> {
             auto page = std::make_unique<CDlgKhHycx>(context);
             testsupport::Choose(page->Combo(), QStringLiteral("金卡"));
             page->OnQuery();
             testsupport::ShowFirstPages(page.get());
             return page;
         },
         ChangeMembers},
        {"birthdays", false,
         [] { WriteGradedMembers(QDateTime(QDate(2000, MemberServerDay().month(), MemberServerDay().day()), QTime(0, 0))); },
         QueriedCustomerPage<CDlgKhSrdx>, ChangeMembers},
        {"operationLog", true, WriteLogEntries,
         [](const customers::CustomerContext&) -> std::unique_ptr<QWidget> {
             auto page = std::make_unique<CDlgSystemLogm>();
             page->m_dtStart = page->m_dtEnd = kBegin.date();
             page->UpdateData(false);
             page->OnQuery();
             testsupport::ShowFirstPages(page.get());
             return page;
         },
         [](CADODatabase& other) {
             // An entry written in the day; one not shown yet changed, one
             // moved to another account, one to another day, one deleted.
             Run(&other, QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) values (1, ?, 'later')"),
                 {Moment(5)});
             Run(&other, QStringLiteral("update tbl_system_logm set strsj='changed' where strsj=?"), {Key(300)});
             Run(&other, QStringLiteral("update tbl_system_logm set nzhindex=2 where strsj=?"), {Key(270)});
             Run(&other, QStringLiteral("update tbl_system_logm set Datecz=? where strsj=?"),
                 {kBegin.addDays(3), Key(260)});
             Run(&other, QStringLiteral("delete from tbl_system_logm where strsj=?"), {Key(kRows - 2)});
         }},
    };
    return lists;
}

class CheckedListsTest : public PagedListsTest {
protected:
    const CheckedList& List() const { return CheckedLists()[std::get<1>(GetParam())]; }
    // A connection of another desk to the list's database.
    std::unique_ptr<CADODatabase> OtherDesk() { return AnotherDesk(List().mainDatabase); }
    // The list's page queried on a quiet database, scrolled to its end.
    std::vector<QStringList> QuietList()
    {
        const std::unique_ptr<QWidget> page = List().open(m_context);
        while (FetchMoreOf(page.get())) {
        }
        return TextsOf(ListOf(page.get()));
    }
};

// 查询 shows a page; another desk changes rows before the rest of the
// result is read; scrolled to its end the list is the one a quiet 查询
// gave: every row of 查询's moment once, as it was then, none added since.
TEST_P(CheckedListsTest, WhatAnotherDeskChangesAfterTheQueryIsNotInTheList)
{
    List().fill();
    const std::vector<QStringList> quiet = QuietList();
    ASSERT_GE(quiet.size(), size_t(kRows));

    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    platform::RowListView* list = ListOf(page.get());
    ASSERT_LT(list->RowCount(), kRows);
    List().post(*OtherDesk());
    hold.Release();
    while (FetchMoreOf(page.get())) {
    }
    EXPECT_EQ(TextsOf(list), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// The read behind the first page cut off: told once, the list holds what
// was read and ends in the row that says it is incomplete; the next 查询
// reads the list whole.
TEST_P(CheckedListsTest, AReadCutOffBehindTheFirstPageIsToldOnceAndTheListSaysItIsIncomplete)
{
    List().fill();
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    platform::RowListView* list = ListOf(page.get());
    const std::vector<QStringList> first = TextsOf(list);

    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    hold.Release();
    WaitForReadOf(page.get());
    tablor::testing::ClearFaults();
    while (FetchMoreOf(page.get())) {
    }
    EXPECT_FALSE(FetchMoreOf(page.get()));
    QCoreApplication::processEvents();
    const std::vector<QStringList> rows = TextsOf(list);
    ASSERT_GT(rows.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), rows.begin()));
    EXPECT_EQ(rows.back().value(0), platform::ResultList::IncompleteText());
    const std::vector<QString> boxes = m_office.Boxes().Texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("查询失败：读取数据时出错。"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Injected fault"))) << boxes[0].toStdString();

    QMetaObject::invokeMethod(page.get(), "OnQuery");
    while (FetchMoreOf(page.get())) {
    }
    EXPECT_GE(list->RowCount(), kRows);
    EXPECT_NE(TextsOf(list).back().value(0), platform::ResultList::IncompleteText());
    EXPECT_EQ(m_office.Boxes().Texts().size(), 1u);
}

std::string CheckedCaseName(const ::testing::TestParamInfo<std::tuple<Engine, size_t>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + CheckedLists()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Lists, CheckedListsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), CheckedLists().size())),
                         CheckedCaseName);

class CheckedMemberListsTest : public CheckedListsTest {};

// 全选 with most members not shown yet, after another desk changed them:
// the numbers an SMS goes to are those of the members of 查询's moment, the
// same as after a quiet 查询, none of a member who joined since and none
// changed since.
TEST_P(CheckedMemberListsTest, CheckAllReachesTheMembersOfTheQueryAsTheyWere)
{
    List().fill();
    QStringList quiet;
    {
        const std::unique_ptr<QWidget> page = List().open(m_context);
        MemberPage(page.get())->OnSelectAll();
        quiet = MemberPage(page.get())->CheckedNumbers();
    }
    ASSERT_EQ(quiet.size(), kRows);

    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    customers::CMemberSmsPage* members = MemberPage(page.get());
    List().post(*OtherDesk());
    hold.Release();
    members->OnSelectAll();
    EXPECT_LT(members->List()->RowCount(), kRows);
    EXPECT_EQ(members->CheckedNumbers(), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// 导出 clicked right after 查询, while the rest of the result is still
// read, after another desk changed the members: the workbook holds the
// members the list shows once scrolled to its end, as they were at 查询;
// and, that result read, a second 导出 sends no statement.
TEST_P(CheckedMemberListsTest, AnExportRightAfterTheQueryWritesTheMembersOfTheQuery)
{
    List().fill();
    const std::vector<QStringList> quiet = QuietList();
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    customers::CMemberSmsPage* members = MemberPage(page.get());
    List().post(*OtherDesk());
    hold.Release();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    members->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, quiet);

    members->WaitForQueryRead();
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    members->OnExport();
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
    tablor::testing::ClearFaults();
    ASSERT_EQ(capture.Files().size(), 2u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().back()), 5, quiet);
    while (FetchMoreOf(page.get())) {
    }
    EXPECT_EQ(TextsOf(members->List()), quiet);
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

INSTANTIATE_TEST_SUITE_P(Lists, CheckedMemberListsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Values(size_t(0), size_t(1))),
                         CheckedCaseName);

class OperationLogTest : public CheckedListsTest {};

// 全选 and 删除 with most entries not shown yet, after another desk wrote,
// changed, moved and deleted entries: exactly the entries of 查询's result
// go, the one moved to another day since included; the entry written
// since and the one outside the day stay.
TEST_P(OperationLogTest, CheckAllAndDeleteReachTheEntriesOfTheQuery)
{
    List().fill();
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    CDlgSystemLogm* log = LogPage(page.get());
    List().post(*OtherDesk());
    hold.Release();
    log->OnCheckAll();
    m_office.Boxes().Answer(IDYES);
    log->OnDelete();
    EXPECT_EQ(log->List()->RowCount(), 0);
    EXPECT_FALSE(log->FetchMore());
    EXPECT_EQ(backoffice::Column(QStringLiteral("select strsj from tbl_system_logm order by nrzsy")),
              (QStringList{QStringLiteral("outside"), QStringLiteral("later"), QStringLiteral("删除历史日志！")}));
}

// 全选 and 删除 when the rest of the result could not be read: the question
// names the entries read, which alone go, and says the others stay; the
// list then shows the day's entries that stay, as they are, not an empty
// list that looks as if the whole day went.
TEST_P(OperationLogTest, DeleteAfterAFailedReadAsksAboutTheEntriesReadAndShowsWhatStays)
{
    List().fill();
    varnik::testing::ResultReadHold hold;
    const std::unique_ptr<QWidget> page = List().open(m_context);
    CDlgSystemLogm* log = LogPage(page.get());
    ASSERT_EQ(log->List()->RowCount(), CDlgSystemLogm::kPageRows);
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    hold.Release();
    log->WaitForQueryRead();
    tablor::testing::ClearFaults();

    log->OnCheckAll();
    const QString question = CDlgSystemLogm::PartReadDeleteQuestion(CDlgSystemLogm::kPageRows);
    EXPECT_EQ(question, QStringLiteral("查询结果没有全部读出，只会删除已读出的200条日志，没有读出的日志不会删除。\n"
                                       "是否真的删除这200条日志?"));
    m_office.Boxes().SetHandler(
        [&](const platform::RecordedMessageBox& box) { return box.text == question ? IDYES : IDOK; });
    log->OnDelete();
    std::vector<QString> told = m_office.Boxes().Texts();
    // The read's failure is told as it always is; the question follows it.
    told.erase(std::remove_if(told.begin(), told.end(),
                              [](const QString& text) { return text.startsWith(QStringLiteral("查询失败：")); }),
               told.end());
    EXPECT_EQ(told, std::vector<QString>{question});

    QStringList stay;
    for (int i = CDlgSystemLogm::kPageRows; i < kRows; ++i)
        stay << Key(i);
    const QStringList left = stay + QStringList{QStringLiteral("outside"), QStringLiteral("删除历史日志！")};
    EXPECT_EQ(backoffice::Column(QStringLiteral("select strsj from tbl_system_logm order by nrzsy")), left);
    // The list shows the day as it stands, the delete's own entry not yet.
    while (log->FetchMore()) {
    }
    QStringList shown;
    for (const QStringList& row : TextsOf(log->List()))
        shown << row.value(2);
    EXPECT_EQ(shown, stay);
}

INSTANTIATE_TEST_SUITE_P(Lists, OperationLogTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Values(size_t(2))),
                         CheckedCaseName);

// A PostgreSQL server with room for a given number of the back office's
// sessions: a role's connection limit, so the shared test cluster stays
// open to every other test.
class PagedListsOnALimitedServerTest : public PagedListsTest {
protected:
    void SetUp() override
    {
        PagedListsTest::SetUp();
        if (IsSkipped())
            return;
        m_main = m_office.Installation().MainConnectionString();
        m_member = m_office.Installation().MemberConnectionString();
        const auto settings = tablor::ConnectionString::Parse(m_main);
        ASSERT_TRUE(settings.has_value());
        static std::atomic<int> roles{0};
        m_role = QStringLiteral("limited_%1_%2").arg(QCoreApplication::applicationPid()).arg(++roles);
        m_password = QStringLiteral("Pw%1").arg(QDateTime::currentMSecsSinceEpoch());
        ::Run(g_mainGlobal.GetConnection(),
            QStringLiteral("create role %1 login password '%2' connection limit 2").arg(m_role, m_password), {});
        for (CGlobal* global : {&g_mainGlobal, &g_memberGlobal})
            ::Run(global->GetConnection(),
                QStringLiteral("grant all on all tables in schema public to %1; "
                               "grant all on all sequences in schema public to %1")
                    .arg(m_role),
                {});
        m_roleCreated = true;
    }
    void TearDown() override
    {
        if (!m_roleCreated)
            return;
        // Back on the owner's connections, the role's privileges and the role go.
        g_mainGlobal.InitGlobal(m_main);
        g_memberGlobal.InitGlobal(m_member);
        for (CGlobal* global : {&g_memberGlobal, &g_mainGlobal})
            ::Run(global->GetConnection(), QStringLiteral("drop owned by %1").arg(m_role), {});
        ::Run(g_mainGlobal.GetConnection(), QStringLiteral("drop role %1").arg(m_role), {});
    }
    // Room for `sessions` sessions, then the back office's two contexts
    // logging in as the limited role.
    void OpenWithRoomFor(int sessions)
    {
        ::Run(g_mainGlobal.GetConnection(), QStringLiteral("alter role %1 connection limit %2").arg(m_role).arg(sessions),
              {});
        ASSERT_EQ(g_mainGlobal.InitGlobal(AsRole(m_main)), 1) << g_mainGlobal.GetConnection()->LastOpenError().toStdString();
        ASSERT_EQ(g_memberGlobal.InitGlobal(AsRole(m_member)), 1);
    }
    // `connection` logging in as the limited role.
    QString AsRole(const QString& connection) const
    {
        QString text = connection;
        const auto settings = tablor::ConnectionString::Parse(connection);
        text.replace(QStringLiteral("User ID=") + settings->Value(QStringLiteral("User ID")),
                     QStringLiteral("User ID=") + m_role);
        text.replace(QStringLiteral("Password=") + settings->Value(QStringLiteral("Password")),
                     QStringLiteral("Password=") + m_password);
        return text;
    }

    QString m_main, m_member, m_role, m_password;
    bool m_roleCreated = false;
};

// With room for the window's two sessions and no third, 查询 reads nothing
// through the window's connection (it belongs to the window's thread): it
// fails, saying that the server is full and what to set, and its list says
// it is incomplete; the export and the print of that result each say once
// that they could not connect and leave no file. Each 查询 says it again:
// nothing of it is kept by the process, so the cases hold in any order and
// in one process.
TEST_P(PagedListsOnALimitedServerTest, WithNoSessionLeftTheQueryFailsSayingTheServerIsFullAndNothingIsWritten)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    OpenWithRoomFor(2);
    const std::unique_ptr<QWidget> page = Open(list);
    platform::RowListView* shown = ListOf(page.get());
    ASSERT_EQ(shown->RowCount(), 1);
    EXPECT_EQ(shown->Text(0, 0), platform::ResultList::IncompleteText());

    QTemporaryDir folder;
    {
        Sablune::ExportCapture capture(folder.path());
        ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
        EXPECT_TRUE(capture.Files().empty());
    }
    if (list.prints) {
        platform::PrintCapture capture(folder.path());
        qobject_cast<reports::CReportPage*>(page.get())->OnPrintReport();
    }
    EXPECT_EQ(Entries(folder.path()), QStringList());
    ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnQuery"));
    WaitForTheRead(page.get());
    testsupport::ShowFirstPages(page.get());
    QCoreApplication::processEvents();

    // The server with no session left, in the programs' words alone (the
    // server's go to the log).
    const QString full = tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false);
    const std::vector<QString> boxes = m_office.Boxes().Texts();
    for (const QString& box : boxes)
        EXPECT_TRUE(box.endsWith(QStringLiteral("失败：连接不上数据库。\n") + full)) << box.toStdString();
    EXPECT_EQ(StartingWith(boxes, QStringLiteral("查询失败")).size(), 2u);
    EXPECT_EQ(StartingWith(boxes, QStringLiteral("导出失败")).size(), 1u);
    EXPECT_EQ(StartingWith(boxes, QStringLiteral("打印失败")).size(), list.prints ? 1u : 0u);
    EXPECT_EQ(boxes.size(), list.prints ? 4u : 3u);
}

// With room for one session more than the window's two, the list's result
// is read through that one, each run of rows (a grade's members, a
// cashier's payments, an item's moves) on the same connection, and the
// export and the print write every row of it.
TEST_P(PagedListsOnALimitedServerTest, WithRoomForOneSessionMoreTheExportAndPrintReadEveryRowThroughIt)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    OpenWithRoomFor(3);
    const std::unique_ptr<QWidget> page = Open(list);
    QTemporaryDir folder;
    {
        Sablune::ExportCapture capture(folder.path());
        ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "OnExport"));
        ASSERT_EQ(capture.Files().size(), 1u);
        const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
        EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(4 + kRows)).value, list.firstCell(kRows - 1));
    }
    if (list.prints) {
        platform::PrintCapture capture(folder.path());
        qobject_cast<reports::CReportPage*>(page.get())->OnPrintReport();
        ASSERT_EQ(capture.Jobs().size(), 1u);
        EXPECT_TRUE(QFile::exists(capture.Jobs().front().pdfPath));
    }
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

class SessionsOfABackOfficeTest : public PagedListsOnALimitedServerTest {};

// The result a report page's list shows.
const platform::RowResult* ShownResult(const reports::CReportPage& page)
{
    const auto* rows = page.List()->findChild<platform::ResultList*>();
    return rows ? rows->Result() : nullptr;
}

// Waits, within a bound, until the page's 查询 has been read and let go of
// its connection.
bool QueryReadWithin(const reports::CReportPage& page, int milliseconds)
{
    const auto* rows = page.List()->findChild<platform::ResultList*>();
    return rows && rows->WaitForRead(milliseconds);
}

// Statements on `table`, whichever statement of a page's read comes first.
std::function<bool(const QString&)> On(const QString& table)
{
    return [table](const QString& sql) { return sql.contains(table, Qt::CaseInsensitive); };
}

// 打印 of `page` into `folder`: true when it printed one job whose text
// holds `maker` as its 制表人.
bool PrintsWithMaker(reports::CReportPage& page, const QString& folder, const QString& maker)
{
    platform::PrintCapture capture(folder);
    page.OnPrintReport();
    return capture.Jobs().size() == 1
           && testsupport::PdfText(capture.Jobs().front().pdfPath).contains(QStringLiteral("制表人:") + maker);
}

// A back office holds at most six sessions: its two contexts' own and four
// read connections. With room for six and no seventh, three pages of the
// main database and one of the member database read at once, three of
// them held before their statements, while the fourth's 打印 reads its
// 制表人: each reads through a connection of its own, none waits for
// another (the fourth is read whole and printed while the others are
// held), the six are all the server sees, and once they go on every list
// is read whole, nothing refused.
TEST_P(SessionsOfABackOfficeTest, FourPagesAndAPrintReadingAtOnceHoldSixSessions)
{
    for (const char* name : {"revenueBillsBySettleTime", "cashierRecords", "stockMovements", "memberBalances"})
        ListNamed(name).fill();
    OpenWithRoomFor(2 + CGlobal::kServerReadConnections);
    auto revenue = std::make_unique<CDlgDybbYysr>(m_context.report);
    revenue->m_cmbState->setCurrentIndex(revenue->m_cmbState->findText(QStringLiteral("结账")));
    auto stock = std::make_unique<CDlgDybbKcbb>(m_context.report, true);
    auto balances = std::make_unique<CDlgDybbHyye>(m_context);
    auto cashier = std::make_unique<CDlgDybbSycx>(m_context.report);
    const std::vector<reports::CReportPage*> pages{revenue.get(), stock.get(), balances.get(), cashier.get()};
    {
        testsupport::HeldStatements revenueHeld(On(QStringLiteral("tbl_jz_kdjl")), 1);
        testsupport::HeldStatements stockHeld(On(QStringLiteral("tbl_kc_bdb")), 1);
        testsupport::HeldStatements balancesHeld(On(QStringLiteral("tbl_Member_Manage")), 1);
        for (reports::CReportPage* page : {pages[0], pages[1], pages[2]}) {
            page->SetPeriod(kBegin, kEnd);
            page->OnQuery();
        }
        for (const testsupport::HeldStatements* held : {&revenueHeld, &stockHeld, &balancesHeld})
            ASSERT_TRUE(held->WaitUntilHeld(1, 30000));

        cashier->SetPeriod(kBegin, kEnd);
        cashier->OnQuery();
        ASSERT_TRUE(QueryReadWithin(*cashier, 120000)) << "the cashier's page waited for another page's read";
        ASSERT_EQ(ShownResult(*cashier)->GetState(), platform::RowResult::State::Complete);
        QTemporaryDir folder;
        EXPECT_TRUE(PrintsWithMaker(*cashier, folder.path(), QStringLiteral("admin")));
        for (reports::CReportPage* page : {pages[0], pages[1], pages[2]})
            EXPECT_EQ(ShownResult(*page)->GetState(), platform::RowResult::State::Reading);
        EXPECT_EQ(testsupport::ReadCount(g_mainGlobal.GetConnection(),
                                         QStringLiteral("select count(*) from pg_stat_activity where usename = "
                                                        "current_user and application_name = ?"),
                                         {testsupport::ProcessSessionName()}),
                  2 + CGlobal::kServerReadConnections);
    }
    for (reports::CReportPage* page : pages) {
        page->FetchAll();
        const std::vector<QStringList> rows = page->ListTexts();
        EXPECT_GT(rows.size(), size_t(kRows));
        EXPECT_NE(rows.back().value(0), reports::CReportPage::IncompleteListText());
    }
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

class PageBesidePageTest : public PagedListsTest {};

// A small page's 查询 and 打印 while another page reads a long period (its
// read held before its first statement, as long as the test wants): the
// small page's list is read whole and printed with its 制表人 while the long
// page has read nothing yet, and the back office holds no more read
// connections than the program may (on PostgreSQL, no more sessions than
// its two contexts' own and those); once let go the long page reads whole.
TEST_P(PageBesidePageTest, ASmallPagesQueryAndPrintEndWhileAnotherPageReadsALongPeriod)
{
    for (const char* name : {"revenueBillsBySettleTime", "cashierRecords"})
        ListNamed(name).fill();
    auto revenue = std::make_unique<CDlgDybbYysr>(m_context.report);
    revenue->m_cmbState->setCurrentIndex(revenue->m_cmbState->findText(QStringLiteral("结账")));
    auto cashier = std::make_unique<CDlgDybbSycx>(m_context.report);
    {
        testsupport::HeldStatements held(On(QStringLiteral("tbl_jz_kdjl")), 1);
        revenue->SetPeriod(kBegin.addDays(-1000), kEnd);
        revenue->OnQuery();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));

        cashier->SetPeriod(kBegin, kEnd);
        cashier->OnQuery();
        ASSERT_TRUE(QueryReadWithin(*cashier, 120000)) << "the small page waited for the long page's read";
        cashier->FetchAll();
        const std::vector<QStringList> rows = cashier->ListTexts();
        EXPECT_EQ(rows.size(), size_t(kRows + 2));
        EXPECT_NE(rows.back().value(0), reports::CReportPage::IncompleteListText());
        QTemporaryDir folder;
        EXPECT_TRUE(PrintsWithMaker(*cashier, folder.path(), QStringLiteral("admin")));

        EXPECT_EQ(ShownResult(*revenue)->GetState(), platform::RowResult::State::Reading);
        EXPECT_EQ(revenue->List()->RowCount(), 0);
        EXPECT_LE(varnik::testing::ReadConnectionsHeld(), CGlobal::kServerReadConnections);
        if (std::get<0>(GetParam()) == Engine::PostgreSQL) {
            EXPECT_LE(testsupport::ReadCount(g_mainGlobal.GetConnection(),
                                             QStringLiteral("select count(*) from pg_stat_activity where datname in "
                                                            "(current_database(), ?) and application_name = ? and "
                                                            "backend_type = 'client backend'"),
                                             {tablor::ConnectionString::Parse(
                                                  m_office.Installation().MemberConnectionString())
                                                  ->Value(QStringLiteral("Initial Catalog"))
                                                  .toLower(),
                                              testsupport::ProcessSessionName()}),
                      2 + CGlobal::kServerReadConnections);
        }
    }
    revenue->FetchAll();
    const std::vector<QStringList> rows = revenue->ListTexts();
    EXPECT_EQ(rows.size(), size_t(kRows + 1));
    EXPECT_NE(rows.back().value(0), reports::CReportPage::IncompleteListText());
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

// A day's page's 查询 and 打印 while four pages read long periods (their
// reads held at their first statements, as long as the test wants): the
// long pages hold all but one of the read connections the program may
// (the fourth waits for one, saying so), and the day's page, a small read
// as its print's 制表人 is, takes the last: its list is read whole and
// printed with its 制表人 while no long page has read a row. Once let go,
// every long page reads whole; no box is shown.
TEST_P(PageBesidePageTest, ADaysPagesQueryAndPrintEndWhileFourPagesReadLongPeriods)
{
    for (const char* name : {"revenueBillsBySettleTime", "cashierRecords"})
        ListNamed(name).fill();
    constexpr int kLongPages = 4;
    std::vector<std::unique_ptr<CDlgDybbYysr>> revenue;
    auto cashier = std::make_unique<CDlgDybbSycx>(m_context.report);
    {
        testsupport::HeldStatements held(On(QStringLiteral("tbl_jz_kdjl")), kLongPages);
        for (int page = 0; page < kLongPages; ++page) {
            revenue.push_back(std::make_unique<CDlgDybbYysr>(m_context.report));
            revenue.back()->m_cmbState->setCurrentIndex(revenue.back()->m_cmbState->findText(QStringLiteral("结账")));
            revenue.back()->SetPeriod(kBegin.addDays(-300), kEnd);
            revenue.back()->OnQuery();
        }
        // On a server the long pages take all but one of the program's read
        // connections; on SQLite each reads on a connection of its own.
        const bool onServer = std::get<0>(GetParam()) == Engine::PostgreSQL;
        ASSERT_TRUE(held.WaitUntilHeld(onServer ? CGlobal::kServerReadConnections - 1 : kLongPages, 30000));

        cashier->SetPeriod(kBegin, kEnd);
        cashier->OnQuery();
        ASSERT_TRUE(QueryReadWithin(*cashier, 120000)) << "the day's page waited for the long pages' reads";
        cashier->FetchAll();
        const std::vector<QStringList> rows = cashier->ListTexts();
        EXPECT_EQ(rows.size(), size_t(kRows + 2));
        EXPECT_NE(rows.back().value(0), reports::CReportPage::IncompleteListText());
        QTemporaryDir folder;
        EXPECT_TRUE(PrintsWithMaker(*cashier, folder.path(), QStringLiteral("admin")));

        for (const auto& page : revenue) {
            EXPECT_EQ(ShownResult(*page)->GetState(), platform::RowResult::State::Reading);
            EXPECT_EQ(page->List()->RowCount(), 0);
        }
        if (onServer) {
            EXPECT_LE(varnik::testing::ReadConnectionsHeld(), CGlobal::kServerReadConnections);
        }
    }
    for (const auto& page : revenue) {
        page->FetchAll();
        const std::vector<QStringList> rows = page->ListTexts();
        EXPECT_EQ(rows.size(), size_t(kRows + 1));
        EXPECT_NE(rows.back().value(0), reports::CReportPage::IncompleteListText());
    }
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>());
}

INSTANTIATE_TEST_SUITE_P(Lists, PageBesidePageTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Values(size_t(0))),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Lists, SessionsOfABackOfficeTest,
                         ::testing::Combine(::testing::Values(Engine::PostgreSQL), ::testing::Values(size_t(0))),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Lists, PagedListsOnALimitedServerTest,
                         ::testing::Combine(::testing::Values(Engine::PostgreSQL),
                                            ::testing::Range(size_t(0), Lists().size())),
                         CaseName);

} // namespace
