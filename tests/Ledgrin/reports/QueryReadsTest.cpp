// The report pages whose rows come whole (summaries, lists of runs closed
// by their subtotals), page by page: 查询 returns at once and the page says
// it reads while its read waits (its statement held on SQLite, its table
// locked by another session on PostgreSQL), the window answering; once the
// read goes on the list shows what the window's own read of the same query
// gives. A read that fails is told in Chinese and the list says it is
// incomplete, never empty as if there were nothing; an export after the
// read writes the result's rows with no read of its own; a page closed
// while it reads lets the read go.

#include "ReportsFixture.h"

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyxf.h>
#include <customers/DlgDybbHyxfhz.h>
#include <customers/DlgDybbHyxfmx.h>
#include <customers/DlgDybbHyxshz.h>
#include <customers/DlgDybbHyxsmx.h>
#include <customers/MemberReports.h>
#include <reports/DlgDybbBmjs.h>
#include <reports/DlgDybbJstc.h>
#include <reports/DlgDybbQybmhz.h>
#include <reports/DlgDybbSpxh.h>
#include <reports/DlgDybbSpxhhz.h>
#include <reports/DlgDybbTchz.h>
#include <reports/DlgDybbThbb.h>
#include <reports/DlgDybbYYsrrbb.h>
#include <reports/DlgDybbbmhz.h>
#include <reports/DlgXsryhz.h>
#include <reports/RevenueQueries.h>
#include <reports/SalesQueries.h>
#include <stock/DlgDqkchz.h>
#include <stock/DlgDybbKchz.h>
#include <stock/DlgDybbRkhz.h>
#include <stock/DlgDybbSpckhz.h>
#include <stock/StockMoves.h>
#include <stock/StockQueries.h>

#include <DatabaseTest.h>
#include <WindowGaps.h>

#include <platform/AbandonedWork.h>
#include <platform/ExcelExport.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/RowList.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

using namespace reportstest;
using reports::CReportPage;
using reports::ReportRows;

// Runs the window's events until `done`, within a generous bound.
bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs the window's events for a while, as a desk goes on working.
void KeepWorking(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether `sql` reads `table`.
std::function<bool(const QString& sql)> Reads(const char* table)
{
    const QRegularExpression name(QStringLiteral("\\b%1\\b").arg(QLatin1String(table)),
                                  QRegularExpression::CaseInsensitiveOption);
    return [name](const QString& sql) { return sql.contains(name); };
}

// `rows` as `page`'s list shows them: each row's cells up to its columns.
std::vector<QStringList> AsListed(const CReportPage& page, const ReportRows& rows)
{
    const int columns = page.List()->Rows()->ColumnCount();
    std::vector<QStringList> listed;
    for (const reports::ReportRow& row : rows) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells << row.cells.value(column);
        listed.push_back(cells);
    }
    return listed;
}

bool SaysItReads(const CReportPage& page)
{
    const auto* notice = page.findChild<platform::OpeningLoadNotice*>();
    return page.ShowsReading() && notice && notice->ShowsLoading();
}

// One page: a table its read needs (held or locked by the test), whether
// that is the member database's, how the page opens on the fixture's
// period, and what the window's own read of its query gives for the
// period and filters the page shows.
struct PageCase {
    const char* name;
    const char* table;
    bool memberDatabase;
    std::function<std::unique_ptr<CReportPage>(const customers::CustomerContext&)> open;
    std::function<ReportRows(const CReportPage& page, CADODatabase& main, CADODatabase& member)> expected;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

template <class Page>
std::function<std::unique_ptr<CReportPage>(const customers::CustomerContext&)> OnTheReports()
{
    return [](const customers::CustomerContext& context) {
        auto page = std::make_unique<Page>(context.report);
        page->SetPeriod(PeriodBegin(), PeriodEnd());
        return std::unique_ptr<CReportPage>(std::move(page));
    };
}

template <class Page>
std::function<std::unique_ptr<CReportPage>(const customers::CustomerContext&)> OnTheMembers()
{
    return [](const customers::CustomerContext& context) {
        auto page = std::make_unique<Page>(context);
        page->SetPeriod(PeriodBegin(), PeriodEnd());
        return std::unique_ptr<CReportPage>(std::move(page));
    };
}

using Main = CADODatabase;
using Member = CADODatabase;

const PageCase kCases[] = {
    {"departmentSettlement", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbBmjs>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::DepartmentSettlement(db, p.m_dtBegin, p.m_dtEnd, QString());
     }},
    {"technicianCommission", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbJstc>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::TechnicianCommission(db, p.m_dtBegin, p.m_dtEnd, QString());
     }},
    {"companyDepartmentSummary", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbQybmhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::CompanyDepartmentSummary(db, p.m_dtBegin, p.m_dtEnd);
     }},
    {"goodsDetail", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbSpxh>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::GoodsDetail(db, p.m_dtBegin, p.m_dtEnd, {0, -1});
     }},
    {"goodsSummary", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbSpxhhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::GoodsSummary(db, p.m_dtBegin, p.m_dtEnd, {0, -1});
     }},
    {"salesCommission", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbTchz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::SalesCommission(db, p.m_dtBegin, p.m_dtEnd, 0, std::nullopt);
     }},
    {"returnedItems", "tbl_jz_xfthlb", false, OnTheReports<CDlgDybbThbb>(),
     [](const CReportPage& p, Main& db, Member&) { return reports::ReturnedItems(db, p.m_dtBegin, p.m_dtEnd); }},
    {"revenueSummary", "tbl_jz_kdjl", false,
     [](const customers::CustomerContext& context) {
         auto page = std::make_unique<CDlgDybbYYsrrbb>(context.report);
         page->SetPeriod(At("2026-05-10 00:00:00"), At("2026-05-11 00:00:00"));
         return std::unique_ptr<CReportPage>(std::move(page));
     },
     [](const CReportPage& p, Main& db, Member&) {
         return reports::RevenueSummary(db,
                                        reports::RevenueWindows(reports::PeriodKind::Day, p.m_dtBegin.date(),
                                                                p.m_dtEnd.date(),
                                                                reports::ShiftStartTime(QStringLiteral("09:00:00"))),
                                        0, -1);
     }},
    {"departmentSummary", "tbl_jz_bkxfb", false, OnTheReports<CDlgDybbbmhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::DepartmentSummary(db, p.m_dtBegin, p.m_dtEnd, QString());
     }},
    {"salespersonSummary", "tbl_jz_bkxfb", false, OnTheReports<CDlgXsryhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return reports::SalespersonSummary(db, p.m_dtBegin, p.m_dtEnd, 0);
     }},
    {"cardTransactions", "tbl_Member_Consume_Record", true, OnTheMembers<CDlgDybbHyxf>(),
     [](const CReportPage& p, Main&, Member& db) {
         return customers::CardTransactions(db, p.m_dtBegin, p.m_dtEnd, 0, std::nullopt);
     }},
    {"memberSpendingSummary", "tbl_member_xfb", true, OnTheMembers<CDlgDybbHyxfhz>(),
     [](const CReportPage& p, Main&, Member& db) {
         return customers::SpendingSummary(db, p.m_dtBegin, p.m_dtEnd, customers::SpendingGroup::Member);
     }},
    {"memberSpendingDetail", "tbl_member_xfb", true, OnTheMembers<CDlgDybbHyxfmx>(),
     [](const CReportPage& p, Main&, Member& db) {
         return customers::SpendingDetail(db, p.m_dtBegin, p.m_dtEnd, customers::SpendingGroup::Member);
     }},
    {"memberSalesSummary", "tbl_member_xfb", true, OnTheMembers<CDlgDybbHyxshz>(),
     [](const CReportPage& p, Main&, Member& db) {
         return customers::SpendingSummary(db, p.m_dtBegin, p.m_dtEnd, customers::SpendingGroup::Salesperson);
     }},
    {"memberSalesDetail", "tbl_member_xfb", true, OnTheMembers<CDlgDybbHyxsmx>(),
     [](const CReportPage& p, Main&, Member& db) {
         return customers::SpendingDetail(db, p.m_dtBegin, p.m_dtEnd, customers::SpendingGroup::Salesperson);
     }},
    {"currentStock", "tbl_base_xfxm", false, OnTheReports<CDlgDqkchz>(),
     [](const CReportPage&, Main& db, Member&) { return stock::CurrentStock(db, {0, -1}); }},
    {"stockSummary", "tbl_kc_bdb", false, OnTheReports<CDlgDybbKchz>(),
     [](const CReportPage& p, Main& db, Member&) { return stock::StockSummary(db, p.m_dtBegin, p.m_dtEnd, {0, 0}); }},
    {"stockInSummary", "tbl_kc_bdb", false, OnTheReports<CDlgDybbRkhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return stock::StockInSummary(db, p.m_dtBegin, p.m_dtEnd, {0, -1});
     }},
    {"stockOutSummary", "tbl_kc_bdb", false, OnTheReports<CDlgDybbSpckhz>(),
     [](const CReportPage& p, Main& db, Member&) {
         return stock::StockOutSummary(db, p.m_dtBegin, p.m_dtEnd, {0, -1});
     }},
};

const PageCase& Case(const char* name)
{
    for (const PageCase& c : kCases)
        if (QLatin1String(c.name) == QLatin1String(name))
            return c;
    return kCases[0];
}

// The report fixture's sales, bills and returns, with stock moves and
// member movements and spending of the same period, on one installation.
class PagesInstallation {
public:
    bool Make(Engine engine)
    {
        if (!m_inst.Make(engine))
            return false;
        m_inst.LoadSales();
        m_inst.LoadRevenue();
        if (m_member.InitGlobal(m_inst.MemberConnectionString()) != 1) {
            ADD_FAILURE() << "cannot open the member database";
            return false;
        }
        LoadStock();
        LoadMembers();
        m_context.report = m_inst.Context();
        m_context.memberGlobal = &m_member;
        return true;
    }

    ReportsInstallation& Reports() { return m_inst; }
    CADODatabase& Main() { return *m_inst.Db(); }
    CADODatabase& Member() { return *m_member.GetConnection(); }
    const customers::CustomerContext& Context() const { return m_context; }

private:
    void LoadStock()
    {
        m_inst.Run(QStringLiteral("insert into tbl_base_xfxm (nxfxmIndex, strxfxmname, strxmjp, strxmbh, nxfIndex, "
                                  "strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, fcgjg) values (3, '花生', 'hs', "
                                  "'03', 1, '', 1, 0, 10, 1, 0, 4), (4, '毛巾', 'mj', '04', 2, '', 2, 0, 5, 1, 100, "
                                  "1.5)"));
        using Op = stock::StockOperation;
        const auto post = [this](int item, Op operation, double quantity, double price, const char* time) {
            const stock::StockMoveResult result =
                stock::PostStockMove(Main(), {item, operation, quantity, price}, {1, QStringLiteral("admin"), At(time)});
            EXPECT_EQ(result.outcome, stock::StockMoveOutcome::Done) << result.error.toStdString();
        };
        post(3, Op::PurchaseIn, 12, 4.0, "2026-05-10 10:00:00");
        post(3, Op::GoodsOut, 5, 0, "2026-05-10 12:00:00");
        post(4, Op::GoodsOut, 10, 0, "2026-05-10 15:00:00");
        post(4, Op::PurchaseIn, 20, 1.5, "2026-05-11 09:00:01");
    }
    void LoadMembers()
    {
        const auto run = [this](const QString& sql, const QVariantList& params) {
            CADORecordset rs(&Member());
            EXPECT_EQ(rs.Open(sql, params), 1) << sql.toStdString();
        };
        // Movements count for members still on file.
        const auto member = [this](const char* name, const char* number, double balance) {
            CADORecordset rs(&Member());
            rs.Open(QStringLiteral("select * from tbl_Member_Manage where nMemberID=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("strMemberName"), QString::fromUtf8(name));
            rs.SetField(QStringLiteral("strMemberNumber"), QString::fromUtf8(number));
            rs.SetField(QStringLiteral("fRemainMoney"), balance);
            rs.SetField(QStringLiteral("iMemberGradeID"), 1);
            EXPECT_EQ(rs.Update(), 1);
            return rs.FieldInt(QStringLiteral("nMemberID"));
        };
        const auto movement = [&](int id, const char* name, const char* number, const char* kind, double amount,
                                  double balance, const char* time) {
            run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, "
                               "strcz, fChangeMoney, fRemainMoney, dtConsumeTime, strdlzh, strdm) values (?, ?, ?, ?, "
                               "?, ?, ?, 'admin', '总店')"),
                {id, QString::fromUtf8(number), QString::fromUtf8(name), QString::fromUtf8(kind), amount, balance,
                 At(time)});
        };
        const auto spending = [&](const char* number, const char* name, const char* salesperson, const char* time,
                                  double amount) {
            run(QStringLiteral("insert into tbl_member_xfb (nMemberID, strMemberNumber, strMemberName, strdm, "
                               "strxsry, Datexf, fxfje) values (0, ?, ?, '总店', ?, ?, ?)"),
                {QString::fromUtf8(number), QString::fromUtf8(name), QString::fromUtf8(salesperson), At(time),
                 amount});
        };
        const int zhang = member("张三", "0001", 200);
        const int li = member("李四", "0002", 50.5);
        movement(zhang, "张三", "0001", "冲值", 200, 300, "2026-05-10 09:00:00");
        movement(zhang, "张三", "0001", "消费", -100, 200, "2026-05-10 12:00:00");
        movement(li, "李四", "0002", "消费", -20, 50.5, "2026-05-10 13:00:00");
        spending("0001", "张三", "S01", "2026-05-10 10:00:00", 30);
        spending("0002", "李四", "S02", "2026-05-10 11:00:00", 20.5);
        spending("0001", "张三", "S02", "2026-05-10 12:00:00", 10);
        spending("0003", "王五", "S01", "2026-05-11 09:00:01", 4);
    }

    ReportsInstallation m_inst;
    CGlobal m_member;
    customers::CustomerContext m_context;
};

// One installation for every case of a suite: the reads write nothing.
class PageQueryReads : public ::testing::TestWithParam<PageCase> {
protected:
    static void Make(Engine engine)
    {
        s_pages = std::make_unique<PagesInstallation>();
        if (!s_pages->Make(engine))
            s_pages.reset();
    }
    static void TearDownTestSuite() { s_pages.reset(); }

    void SetUp() override
    {
        if (!s_pages)
            GTEST_SKIP() << "no database for this engine";
    }
    void TearDown() override
    {
        // Reads let go end before the next case.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    }

    // The case's page, open, its filters read.
    std::unique_ptr<CReportPage> Open()
    {
        std::unique_ptr<CReportPage> page = GetParam().open(s_pages->Context());
        testsupport::AwaitOpeningReads(page);
        return page;
    }
    // What the window's own read gives for the page's period and filters.
    std::vector<QStringList> Expected(const CReportPage& page)
    {
        return AsListed(page, GetParam().expected(page, s_pages->Main(), s_pages->Member()));
    }
    // Every row the page's list shows once its read has been shown.
    static std::vector<QStringList> Shown(CReportPage& page)
    {
        EXPECT_TRUE(RunUntil([&] { return !page.ShowsReading(); })) << "the page still says it reads";
        page.FetchAll();
        return page.ListTexts();
    }

    static inline std::unique_ptr<PagesInstallation> s_pages;
    platform::MessageBoxScript m_boxes;
};

class PageQueryReadsOnSQLite : public PageQueryReads {
protected:
    static void SetUpTestSuite() { Make(Engine::SQLite); }
};

// 查询 returns at once and the page says it reads while the read's
// statement is held, the window answering and the list showing nothing of
// it; let go, the list shows what the window's own read gives.
TEST_P(PageQueryReadsOnSQLite, TheQueryReturnsAtOnceSayingItReadsAndShowsWhatTheWindowsReadGives)
{
    std::unique_ptr<CReportPage> page = Open();
    {
        testsupport::HeldStatements held(Reads(GetParam().table), 1);
        const testsupport::WindowGaps gaps;
        page->OnQuery();
        EXPECT_TRUE(SaysItReads(*page));
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000)) << "the read never came to " << GetParam().table;
        KeepWorking(50);
        EXPECT_TRUE(SaysItReads(*page));
        EXPECT_EQ(page->List()->RowCount(), 0);
        EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";
    }
    const std::vector<QStringList> shown = Shown(*page);
    EXPECT_FALSE(SaysItReads(*page));
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown, Expected(*page));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();
}

// A read that fails is told once in Chinese with the data layer's reason,
// and the list says it is incomplete instead of showing no rows.
TEST_P(PageQueryReadsOnSQLite, AReadThatFailsIsToldInChineseAndTheListSaysItIsIncomplete)
{
    std::unique_ptr<CReportPage> page = Open();
    {
        const testsupport::FailingStatements failing(Reads(GetParam().table));
        page->OnQuery();
        EXPECT_TRUE(RunUntil([&] { return !page->ShowsReading(); }));
        page->WaitForQueryRead();
    }
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const QString told = m_boxes.Boxes().front().text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("查询失败：读取数据时出错。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Injected fault"))) << told.toStdString();
    ASSERT_EQ(page->List()->RowCount(), 1);
    EXPECT_TRUE(page->List()->Rows()->IsNote(0));
    EXPECT_EQ(page->List()->Text(0, 0), CReportPage::IncompleteListText());
    EXPECT_FALSE(SaysItReads(*page));
}

INSTANTIATE_TEST_SUITE_P(Pages, PageQueryReadsOnSQLite, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

class PageQueryReadsOnPostgreSQL : public PageQueryReads {
protected:
    static void SetUpTestSuite() { Make(Engine::PostgreSQL); }
};

// Another session holds the table the read needs: 查询 returns at once and
// the page says it reads while the read waits for the lock, the window
// answering; once the lock goes the list shows what the window's own read
// gives.
TEST_P(PageQueryReadsOnPostgreSQL, TheQueryReturnsAtOnceBehindALockAndShowsTheResultOnceItGoes)
{
    const PageCase& c = GetParam();
    std::unique_ptr<CReportPage> page = Open();
    const QString connection = c.memberDatabase ? s_pages->Reports().MemberConnectionString()
                                                : s_pages->Reports().MainConnectionString();
    CADODatabase holder;
    ASSERT_EQ(holder.Open(connection), 1);
    CADODatabase watcher;
    ASSERT_EQ(watcher.Open(connection), 1);
    holder.BeginTrans();
    testsupport::RunStatement(&holder,
                              QStringLiteral("lock table %1 in access exclusive mode").arg(QLatin1String(c.table)));
    {
        const testsupport::WindowGaps gaps;
        page->OnQuery();
        EXPECT_TRUE(SaysItReads(*page));
        ASSERT_TRUE(RunUntil([&] { return testsupport::LockWaitedFor(&watcher); })) << "no read waited for the table";
        EXPECT_TRUE(SaysItReads(*page));
        EXPECT_EQ(page->List()->RowCount(), 0);
        EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";
    }
    holder.RollbackTrans();
    const std::vector<QStringList> shown = Shown(*page);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown, Expected(*page));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();
}

// One page of each library, and the page with a progress bar.
INSTANTIATE_TEST_SUITE_P(Pages, PageQueryReadsOnPostgreSQL,
                         ::testing::Values(Case("departmentSettlement"), Case("revenueSummary"),
                                           Case("stockSummary"), Case("memberSpendingSummary")),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

class PageQueryReadOnSQLite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pages = std::make_unique<PagesInstallation>();
        if (!s_pages->Make(Engine::SQLite))
            s_pages.reset();
    }
    static void TearDownTestSuite() { s_pages.reset(); }
    void SetUp() override
    {
        if (!s_pages)
            GTEST_SKIP() << "no database";
    }
    void TearDown() override { EXPECT_TRUE(platform::WaitForAbandonedWork(60000)); }

    static inline std::unique_ptr<PagesInstallation> s_pages;
    platform::MessageBoxScript m_boxes;
};

// 部门结算 of a day of more lines than a page: the list shows a page, and
// 导出 after the read writes every row of the result, closing rows
// included, while the database refuses every statement: no read of its own.
TEST_F(PageQueryReadOnSQLite, AnExportAfterTheReadWritesEveryRowOfTheResultWithNoReadOfItsOwn)
{
    const QDateTime day = At("2026-05-12 09:00:00");
    s_pages->Main().RunInTransaction([&] {
        for (int i = 0; i < 250; ++i)
            s_pages->Reports().AddLine({i % 2 ? "啤酒" : "可乐", 10.0 + i % 3, 1.0 + i % 4, 0, 1.0,
                                        "2026-05-12 10:00:00", i % 3 ? "餐饮部" : "客房部"});
    });
    const ReportRows expected = reports::DepartmentSettlement(s_pages->Main(), day, day.addDays(1), QString());
    ASSERT_GT(expected.size(), size_t(CReportPage::kPageRows));

    auto page = std::make_unique<CDlgDybbBmjs>(s_pages->Context().report);
    testsupport::AwaitOpeningReads(page);
    page->SetPeriod(day, day.addDays(1));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    page->WaitForQueryRead();
    EXPECT_EQ(page->List()->RowCount(), CReportPage::kPageRows);

    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    {
        const testsupport::FailingStatements refused([](const QString&) { return true; });
        page->OnExport();
    }
    ASSERT_EQ(capture.Files().size(), 1u);
    std::vector<QStringList> rows = AsListed(*page, expected);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, rows);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();
}

// 营业收入日报表 shows its bar while its read waits and takes the read's
// progress once it is read; a page closed while its read is held lets the
// read go without waiting for it, and nothing is told.
TEST_F(PageQueryReadOnSQLite, TheRevenueSummarysBarFollowsItsReadAndAPageClosedWhileReadingLetsItGo)
{
    auto page = std::make_unique<CDlgDybbYYsrrbb>(s_pages->Context().report);
    testsupport::AwaitOpeningReads(page);
    page->SetPeriod(At("2026-05-10 00:00:00"), At("2026-05-11 00:00:00"));
    std::vector<int> progress;
    QObject::connect(page.get(), &CDlgDybbYYsrrbb::statusProgress, [&](int percent) { progress.push_back(percent); });
    {
        testsupport::HeldStatements held(Reads("tbl_jz_kdjl"), 1);
        page->OnQuery();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        KeepWorking(20);
        EXPECT_TRUE(page->m_progress->isVisibleTo(page.get()));
        EXPECT_TRUE(progress.empty());
    }
    ASSERT_TRUE(RunUntil([&] { return !page->ShowsReading(); }));
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_EQ(page->m_progress->value(), 100);
    EXPECT_FALSE(page->m_progress->isVisibleTo(page.get()));

    {
        testsupport::HeldStatements held(Reads("tbl_jz_kdjl"), 1);
        page->OnQuery();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        const testsupport::WindowGaps gaps;
        page.reset();
        QCoreApplication::processEvents();
        EXPECT_LT(gaps.Longest(), 2000) << "closing the page waited for its read";
    }
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();
}

} // namespace
