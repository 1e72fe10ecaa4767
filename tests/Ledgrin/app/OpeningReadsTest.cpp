// The report pages open at once whatever the database does as they read
// their filter lists: behind another desk holding 系统's table locked, the
// window's thread goes on answering while 营业收入, 收银查询 and 库存报表 are
// made and shown, each 系统 list showing 所有系统 alone until the lock goes
// and filled after; behind a connection gone silent the page is made and
// closed without waiting for the read; a read that waits past the busy
// bound, whose connection the server refuses, or whose statement fails,
// says so in Chinese in the list, with no box, and 所有系统 still queries.

#include "../BackOfficeFixture.h"

#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportPage.h>
#include <stock/DlgDybbKcbb.h>

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <ServerRefusalCases.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Varnik/QueryResult.h>

#include <platform/AbandonedWork.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>
#include <platform/RowResult.h>

#include <QComboBox>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::WindowGaps;

using testsupport::Engine;

// Runs the window's events for `milliseconds`.
void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the window's events until `done`, within a generous bound.
bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QComboBox* SystemList(QWidget& page)
{
    return page.findChild<QComboBox*>(QStringLiteral("1008"));
}

QStringList Entries(const QComboBox* combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// The three pages the desk measured, on `context`, each made and shown with
// the window's events handled before the next.
using PageMaker = std::function<std::unique_ptr<reports::CReportPage>(const reports::ReportContext&)>;
const std::vector<std::pair<const char*, PageMaker>>& Pages()
{
    static const std::vector<std::pair<const char*, PageMaker>> pages{
        {"营业收入", [](const reports::ReportContext& c) { return std::make_unique<CDlgDybbYysr>(c); }},
        {"收银查询", [](const reports::ReportContext& c) { return std::make_unique<CDlgDybbSycx>(c); }},
        {"库存报表", [](const reports::ReportContext& c) { return std::make_unique<CDlgDybbKcbb>(c, true); }},
    };
    return pages;
}

class OpeningReadsTest : public ::testing::TestWithParam<Engine> {
protected:
    OpeningReadsTest()
        : m_office(GetParam())
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no database for this engine";
        m_context.mainGlobal = &g_mainGlobal;
        m_context.programFolder = m_office.Installation().Folder();
        testsupport::RunStatement(g_mainGlobal.GetConnection(), QStringLiteral("delete from tbl_dic_xtlb"));
        testsupport::RunStatement(g_mainGlobal.GetConnection(),
                                  QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (1, '客房'), "
                                                 "(2, '洗浴')"));
    }
    void TearDown() override
    {
        // Reads let go end before their database goes.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    }

    // Another desk's session holding `table` whole, as an upgrade's ALTER
    // TABLE does, until it rolls back.
    bool HoldTable(CADODatabase& other, const QString& table)
    {
        if (other.Open(m_office.Installation().MainConnectionString()) != 1)
            return false;
        other.BeginTrans();
        testsupport::RunStatement(&other, QStringLiteral("lock table %1 in access exclusive mode").arg(table));
        return true;
    }

    backoffice::BackOffice m_office;
    reports::ReportContext m_context;
};

using OpeningReadsServerTest = OpeningReadsTest;

// 营业收入, 收银查询 and 库存报表 made and shown while another desk holds
// tbl_dic_xtlb locked (the lock kept for seconds): the window's thread never
// stops for long, each page's 系统 list shows 所有系统 alone while its read
// waits, and once the lock goes each list fills with the venue kinds.
TEST_P(OpeningReadsServerTest, ReportPagesOpenAtOnceBehindALockedSystemsTableAndFillOnceItGoes)
{
    CADODatabase other;
    ASSERT_TRUE(HoldTable(other, QStringLiteral("tbl_dic_xtlb")));
    std::vector<std::unique_ptr<reports::CReportPage>> pages;
    qint64 longest = 0;
    {
        const WindowGaps gaps;
        for (const auto& [name, make] : Pages()) {
            pages.push_back(make(m_context));
            pages.back()->show();
            QCoreApplication::processEvents();
        }
        // The lock held on while the window goes about its business.
        RunEvents(2000);
        longest = gaps.Longest();
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(Pages()[i].first);
        EXPECT_TRUE(platform::OpeningReadsPending(pages[i].get())) << "the read did not wait for the lock";
        EXPECT_EQ(Entries(SystemList(*pages[i])), QStringList{QStringLiteral("所有系统")});
    }
    // Well under the lock's hold: what a busy machine takes to make the pages.
    EXPECT_LT(longest, 1000) << "the window's thread waited for a page's read";

    other.RollbackTrans();
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(Pages()[i].first);
        testsupport::AwaitOpeningReads(pages[i]);
        EXPECT_EQ(Entries(SystemList(*pages[i])),
                  (QStringList{QStringLiteral("所有系统"), QStringLiteral("客房"), QStringLiteral("洗浴")}));
    }
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

// A page made while its read meets a connection gone silent: made and
// shown with the window answering, and closed at once, its read let go
// without waiting; the read ends behind once the network answers.
TEST_P(OpeningReadsServerTest, APageBehindASilentConnectionOpensAndClosesWithoutWaiting)
{
    testsupport::PostgresProxy proxy(m_office.Installation().MainConnectionString());
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString()), 1);
    desk.m_nzhindex = 1;
    reports::ReportContext context = m_context;
    context.mainGlobal = &desk;
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("select * from tbl_dic_xtlb"));
    std::unique_ptr<reports::CReportPage> page;
    qint64 longest = 0;
    {
        const WindowGaps gaps;
        page = std::make_unique<CDlgDybbYysr>(context);
        page->show();
        ASSERT_TRUE(RunUntil([&proxy] { return proxy.Struck() == 1; })) << "the list's read met no silence";
        RunEvents(500);
        longest = gaps.Longest();
    }
    EXPECT_LT(longest, 1000) << "the window's thread waited for the page's read";
    EXPECT_EQ(Entries(SystemList(*page)), QStringList{QStringLiteral("所有系统")});
    EXPECT_TRUE(platform::OpeningReadsPending(page.get()));

    QElapsedTimer closing;
    closing.start();
    page.reset();
    EXPECT_LT(closing.elapsed(), 1000) << "closing the page waited for its read";
    proxy.Resume();
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

// The lock held past the busy bound: the read gives up within it and the
// list says so in Chinese, the reason after it, in place of the kinds;
// 所有系统 stays chosen and usable; no box.
TEST_P(OpeningReadsServerTest, ALockHeldPastTheBusyBoundIsToldInTheList)
{
    const tablor::BusyWait before = tablor::DatabaseBusyWait();
    tablor::SetDatabaseBusyWait({500, 1500});
    varnik::testing::CloseKeptReadConnections();
    CADODatabase other;
    ASSERT_TRUE(HoldTable(other, QStringLiteral("tbl_dic_xtlb")));
    CDlgDybbSycx page(m_context);
    testsupport::AwaitOpeningReads(page);
    other.RollbackTrans();
    tablor::SetDatabaseBusyWait(before);
    varnik::testing::CloseKeptReadConnections();
    QComboBox* systems = SystemList(page);
    EXPECT_EQ(Entries(systems), (QStringList{QStringLiteral("所有系统"), platform::ReadFailedEntryText()}));
    EXPECT_TRUE(platform::ComboReadFailed(systems));
    EXPECT_EQ(systems->currentIndex(), 0);
    EXPECT_EQ(systems->toolTip(), QStringLiteral("读取失败：读取数据时出错。\n") + tablor::DatabaseBusyText());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Server, OpeningReadsServerTest, ::testing::Values(Engine::PostgreSQL),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// A filter list whose read connection the server refuses, in every way it
// can (a server stopped, starting, full, refusing by its rules, closing or
// never answering): the list says so in Chinese alone in its tip, the
// engine's English goes to the program's log only, and no box is shown.
class RefusedFilterListTest : public ::testing::TestWithParam<testsupport::ServerRefusalCase> {
protected:
    RefusedFilterListTest()
        : m_office(Engine::PostgreSQL)
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
    }
    void TearDown() override
    {
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    }

    backoffice::BackOffice m_office;
};

TEST_P(RefusedFilterListTest, ItsTipTellsTheRefusalInChineseAlone)
{
    const testsupport::ServerRefusalCase& c = GetParam();
    testsupport::PostgresProxy proxy(m_office.Installation().MainConnectionString());
    CGlobal desk;
    // A server that never answers is given up at the connect timeout.
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString() + QLatin1String(testsupport::RefusalConnectTimeout())), 1);
    desk.m_nzhindex = 1;
    reports::ReportContext context;
    context.mainGlobal = &desk;
    context.programFolder = m_office.Installation().Folder();
    testsupport::RefuseAs(proxy, c);
    std::unique_ptr<CDlgDybbSycx> page;
    QString log;
    {
        const testsupport::LogCapture capture;
        page = std::make_unique<CDlgDybbSycx>(context);
        testsupport::AwaitOpeningReads(page);
        log = capture.Text();
    }
    QComboBox* systems = SystemList(*page);
    EXPECT_EQ(Entries(systems), (QStringList{QStringLiteral("所有系统"), platform::ReadFailedEntryText()}));
    const QString tip = systems->toolTip();
    EXPECT_EQ(tip, ReadConnectFailureText(QStringLiteral("读取"),
                                          tablor::OpenRefusalText(c.refusal, false, QString::fromLatin1(c.state))))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QLatin1String(c.engineSays))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QRegularExpression(QStringLiteral("FATAL|127\\.0|refused|[a-z]+ [a-z]+ [a-z]+"))))
        << tip.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.engineSays))) << log.toStdString();
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    page.reset();
}

INSTANTIATE_TEST_SUITE_P(Server, RefusedFilterListTest, ::testing::ValuesIn(testsupport::ServerRefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 系统's statement fails: the list ends in "读取失败…" with the data layer's
// reason as its tip, never an empty list, with no box; 所有系统 stays
// chosen, and 查询 reads the page's rows with it.
TEST_P(OpeningReadsTest, AFilterListThatCannotBeReadSaysSoAndItsFirstEntryStillQueries)
{
    std::unique_ptr<CDlgDybbSycx> page;
    {
        const testsupport::FailingStatements failing(QStringLiteral("select * from tbl_dic_xtlb"));
        page = std::make_unique<CDlgDybbSycx>(m_context);
        testsupport::AwaitOpeningReads(page);
    }
    QComboBox* systems = SystemList(*page);
    EXPECT_EQ(Entries(systems), (QStringList{QStringLiteral("所有系统"), platform::ReadFailedEntryText()}));
    EXPECT_EQ(systems->currentText(), QStringLiteral("所有系统"));
    EXPECT_TRUE(systems->toolTip().startsWith(QStringLiteral("读取失败：读取数据时出错。\n"))) << systems->toolTip().toStdString();
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());

    page->OnQuery();
    testsupport::ShowFirstPages(page);
    page->WaitForQueryRead();
    const auto* rows = page->List()->findChild<platform::ResultList*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->Result(), nullptr);
    EXPECT_EQ(rows->Result()->GetState(), platform::RowResult::State::Complete);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, OpeningReadsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
