// Every list of the back office that is read a page at a time, with more
// rows than a page: the list shows a page, and the export (and, on pages
// that print, the printout) holds every row of the query, closing rows
// included, also the rows never scrolled to.

#include "../BackOfficeFixture.h"

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyye.h>
#include <customers/DlgKhHycx.h>
#include <customers/DlgKhSrdx.h>
#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportPage.h>
#include <stock/DlgDybbKcbb.h>

#include <TestSupport.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/PrintFrame.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

QTreeWidget* ListOf(QWidget* page)
{
    if (auto* report = qobject_cast<reports::CReportPage*>(page))
        return report->List();
    return page->findChild<QTreeWidget*>();
}

template <class Page>
std::unique_ptr<QWidget> QueriedReport(std::unique_ptr<Page> page)
{
    page->SetPeriod(kBegin, kEnd);
    page->OnQuery();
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
    page->OnQuery();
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

    backoffice::BackOffice m_office;
    customers::CustomerContext m_context;
};

TEST_P(PagedListsTest, ShowsAPageAndExportsAndPrintsEveryRow)
{
    const PagedList& list = Lists()[std::get<1>(GetParam())];
    list.fill();
    const std::unique_ptr<QWidget> page = list.open(m_context);
    QTreeWidget* shown = ListOf(page.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_LT(shown->topLevelItemCount(), kRows);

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
    const std::unique_ptr<QWidget> page = list.open(m_context);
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
    const std::unique_ptr<QWidget> page = list.open(m_context);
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

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Engine, size_t>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + Lists()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Lists, PagedListsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), Lists().size())),
                         CaseName);

} // namespace
