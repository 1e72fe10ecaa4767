// The commission, returns, revenue and analysis pages on the fixture of
// ReportsFixture.h, on both engines, against golden list texts; the bill
// detail, the administrator's bill delete, the revenue summary's windows
// and its progress, and the analysis charts.

#include "ReportsFixture.h"

#include <reports/DlgDybbTbfx.h>
#include <reports/DlgDybbThbb.h>
#include <reports/DlgDybbTchz.h>
#include <reports/DlgDybbYYsrrbb.h>
#include <reports/DlgDybbYysr.h>
#include <reports/DlgDybbZdmx.h>
#include <reports/DlgSjfxSpxh.h>
#include <reports/DlgSjfxyysr.h>
#include <reports/DlgXsryhz.h>
#include <reports/RevenueQueries.h>

#include <Tablor/FaultInjection.h>

#include <platform/ExcelExport.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>
#include <platform/RowList.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace reportstest;

class RevenuePages : public ReportPagesTest {
protected:
    void SetUp() override
    {
        ReportPagesTest::SetUp();
        if (IsSkipped())
            return;
        m_inst.LoadRevenue();
    }
    // A settled bill of venue kind 1 that paid `paid`.
    void AddSettled(const char* number, const char* opened, const char* settled, double paid)
    {
        m_inst.AddBill({number, opened, settled, 1, 1, paid, 0, paid, 0, 0, 0, 0, 0, 0, paid});
    }
};

TEST_P(RevenuePages, SalesCommissionListsTheCommissionLinesByTime)
{
    auto page = Open<CDlgDybbTchz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("sales-commission-all"));
    Choose(page->m_cmbSalesperson, QStringLiteral("S01"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("sales-commission-S01"));
}

TEST_P(RevenuePages, SalespersonSummaryCountsOnlyTheSalespersonsOfTheBaseData)
{
    // The 5.00 of the line without a salesperson code is counted nowhere.
    auto page = Open<CDlgXsryhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("salesperson-summary-all"));
    Choose(page->m_cmbSystem, QStringLiteral("客房"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("salesperson-summary-rooms"));
}

TEST_P(RevenuePages, SalespersonSummaryWithoutSalespersonsShowsOnlyTheZeroTotal)
{
    // Lines with a code that names no salesperson, and lines with none.
    m_inst.Run(QStringLiteral("delete from tbl_base_xsry"));
    m_inst.AddLine({"啤酒", 10.0, 1.0, 0, 1.0, "2026-05-10 18:00:00", "餐饮部", 1, 1, "", 0, "B101", "101",
                    "admin", "S09", 2.0});
    auto page = Open<CDlgXsryhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(page->ListTexts(), (std::vector<QStringList>{{QStringLiteral("总计"), QStringLiteral("0.00")}}));
}

TEST_P(RevenuePages, ReturnedItemsOpenOnThePreviousBusinessDayAndListByVenueKindItemAndTime)
{
    auto page = std::make_unique<CDlgDybbThbb>(m_inst.Context());
    EXPECT_EQ(page->m_dtBegin, At("2026-05-09 09:00:00"));
    EXPECT_EQ(page->m_dtEnd, At("2026-05-10 09:00:00"));
    page->SetPeriod(PeriodBegin(), PeriodEnd());
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("returned-items"));
}

// 全部 and 结账 both list by open time, though the period of 结账 applies to
// the settle time (B103 opened first but settled last).
TEST_P(RevenuePages, RevenueBillsByOpenTimeWhicheverTimeThePeriodAppliesTo)
{
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("revenue-bills-all"));
    Choose(page->m_cmbState, QStringLiteral("结账"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("revenue-bills-settled"));
}

TEST_P(RevenuePages, RevenueBillsReadAPageAtATimeGiveTheWholeRows)
{
    const auto texts = [](const reports::ReportRows& rows) {
        std::vector<QStringList> cells;
        for (const reports::ReportRow& row : rows)
            cells.push_back(row.cells);
        return cells;
    };
    for (int state : {-1, 1}) {
        const auto whole = texts(reports::RevenueBills(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state));
        for (int pageRows : {1, 2, 3}) {
            reports::RevenueBillPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state, pageRows);
            EXPECT_EQ(texts(reports::AllRows(pages)), whole) << state << " " << pageRows;
        }
        // Read through from the first bill, the 汇总 summed from the bills
        // read; and from where a page left off.
        const reports::RevenueBillPages fresh(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state, 2);
        EXPECT_EQ(texts(reports::AllRows(*fresh.ReadThrough())), whole) << state;
        reports::RevenueBillPages shown(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state, 2);
        auto read = texts(shown.Next());
        for (const QStringList& row : texts(reports::AllRows(*shown.ReadThrough())))
            read.push_back(row);
        EXPECT_EQ(read, whole) << state;
    }
}

// Settled bills out of their settle order: opened before the period,
// opened together (by number then), without an open time (first), and one
// settled after the period (not listed). Every page size, the read-through
// and the page give them in open-time order, with the one total.
TEST_P(RevenuePages, SettledBillsComeByOpenTimeAtAnyPageSizeAndReadThrough)
{
    m_inst.Run(QStringLiteral("delete from tbl_jz_kdjl"));
    AddSettled("S5", "2026-05-10 09:30:00", "2026-05-10 10:00:00", 1);
    AddSettled("S3", "2026-05-09 20:00:00", "2026-05-11 08:00:00", 2);
    AddSettled("S4", "2026-05-10 09:10:00", "2026-05-10 23:00:00", 4);
    AddSettled("S2", "2026-05-10 09:10:00", "2026-05-10 11:00:00", 8);
    AddSettled("S1", "2026-05-01 12:00:00", "2026-05-10 09:00:00", 16);
    AddSettled("S6", "2026-05-10 08:00:00", "2026-05-10 12:00:00", 32);
    AddSettled("S0", "2026-05-10 18:00:00", "2026-05-10 19:00:00", 64);
    AddSettled("S7", "2026-05-10 22:00:00", "2026-05-11 09:00:01", 128);
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set dtkdsj=null where strkdh='S0'"));
    const QStringList order{QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("S6"),
                            QStringLiteral("S2"), QStringLiteral("S4"), QStringLiteral("S5")};
    const QString total = reports::Amount(1 + 2 + 4 + 8 + 16 + 32 + 64);
    const auto firstCells = [](const reports::ReportRows& rows) {
        QStringList cells;
        for (const reports::ReportRow& row : rows)
            cells << row.cells[0];
        return cells;
    };
    const QStringList expected = order + QStringList{QStringLiteral("汇总")};
    for (int pageRows : {1, 2, 3, 200}) {
        reports::RevenueBillPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, 1, pageRows);
        const reports::ReportRows rows = reports::AllRows(pages);
        EXPECT_EQ(firstCells(rows), expected) << pageRows;
        EXPECT_EQ(rows.back().cells[5], total) << pageRows;
    }
    const reports::ReportRows whole = reports::RevenueBills(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, 1);
    EXPECT_EQ(firstCells(whole), expected);
    EXPECT_EQ(whole.back().cells[5], total);

    auto page = Open<CDlgDybbYysr>();
    Choose(page->m_cmbState, QStringLiteral("结账"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    QStringList shown;
    for (const QStringList& row : page->ListTexts())
        shown << row[0];
    EXPECT_EQ(shown, expected);
    const std::unique_ptr<reports::ReportRowStream> read = page->ReadRows();
    const reports::ReportRows readThrough = reports::AllRows(*read);
    EXPECT_EQ(firstCells(readThrough), expected);
    EXPECT_EQ(readThrough.back().cells, whole.back().cells);
    const reports::RevenueBillPages fresh(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, 1);
    const reports::ReportRows fromFirst = reports::AllRows(*fresh.ReadThrough());
    EXPECT_EQ(firstCells(fromFirst), expected);
    EXPECT_EQ(fromFirst.back().cells, whole.back().cells);
}

// Open times another tool stored with a fraction of a second (SQLite keeps
// the text as it was written, where the list shows whole seconds): the
// pages go on from their last bill as it is stored, so at any page size,
// by open time or by settle time, every bill comes once, in the order of
// those times, as the read-through gives them.
TEST_P(RevenuePages, BillsOpenedAtFractionsOfASecondComeOnceAtAnyPageSize)
{
    if (GetParam() != testsupport::Engine::SQLite)
        GTEST_SKIP() << "PostgreSQL keeps the times in whole seconds";
    m_inst.Run(QStringLiteral("delete from tbl_jz_kdjl"));
    const std::pair<const char*, const char*> bills[] = {
        {"F0", "2026-05-10 10:00:00.750"}, {"F1", "2026-05-10 10:00:00.250"}, {"F2", "2026-05-10 10:00:00"},
        {"F3", "2026-05-10 10:00:00.250"}, {"F4", "2026-05-10 10:00:00.500"}, {"F5", "2026-05-10 10:00:01"}};
    for (const auto& [number, opened] : bills) {
        AddSettled(number, "2026-05-10 10:00:00", "2026-05-10 11:00:00", 1);
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set dtkdsj=? where strkdh=?"),
                   {QString::fromLatin1(opened), QString::fromLatin1(number)});
    }
    const QStringList expected{QStringLiteral("F2"), QStringLiteral("F1"), QStringLiteral("F3"), QStringLiteral("F4"),
                               QStringLiteral("F0"), QStringLiteral("F5"), QStringLiteral("汇总")};
    const auto firstCells = [](const reports::ReportRows& rows) {
        QStringList cells;
        for (const reports::ReportRow& row : rows)
            cells << row.cells[0];
        return cells;
    };
    for (int state : {-1, 1}) {
        for (int pageRows : {1, 2, 3}) {
            reports::RevenueBillPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state, pageRows);
            EXPECT_EQ(firstCells(reports::AllRows(pages)), expected) << state << " " << pageRows;
        }
        const reports::RevenueBillPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), 0, state);
        EXPECT_EQ(firstCells(reports::AllRows(*pages.ReadThrough())), expected) << state;
    }
}

TEST_P(RevenuePages, TheBillListShowsAPageThenTheRestWithTheTotalOfEveryBillAndExportsThemAll)
{
    // Bills of one venue kind past a page, on top of the fixture's.
    const int extra = 230;
    for (int i = 0; i < extra; ++i) {
        const QByteArray number = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        const QByteArray opened = PeriodBegin().addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        m_inst.AddBill({number.constData(), opened.constData(), opened.constData(), 1, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0,
                        1});
    }
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const int total = extra + 3; // B101, B102, B104 open in the period
    // The 汇总 sums the bills shown, so it follows the last page.
    ASSERT_EQ(page->List()->RowCount(), 200);
    EXPECT_NE(page->ListTexts().back()[0], QStringLiteral("汇总"));
    EXPECT_TRUE(page->FetchMore());
    EXPECT_EQ(page->List()->RowCount(), total + 1);
    const QStringList last = page->ListTexts().back();
    EXPECT_EQ(last[0], QStringLiteral("汇总"));
    EXPECT_EQ(last[5], reports::Amount(100.0 + extra));
    EXPECT_EQ(last[17], reports::Amount(145.0 + extra));
    EXPECT_FALSE(page->FetchMore());

    // Export takes every bill, also those not fetched yet.
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    page->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(5 + total)).value, QStringLiteral("汇总"));
}

TEST_P(RevenuePages, BillDetailListsTheLinesByNumberAndTime)
{
    CDlgDybbZdmx detail(&m_inst.Global());
    detail.m_strBillNo = QStringLiteral("B002");
    detail.FillList();
    testsupport::AwaitOpeningReads(detail);
    std::vector<QStringList> rows;
    for (int r = 0; r < detail.List()->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << detail.List()->topLevelItem(r)->text(c);
        rows.push_back(cells);
    }
    ExpectGolden(rows, QStringLiteral("bill-detail-B002"));
}

TEST_P(RevenuePages, TheAdministratorDeletesABillAfterConfirmingWithItsLinesInOneTransaction)
{
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ASSERT_EQ(page->List()->Text(0, 0), QStringLiteral("B101"));
    page->List()->SetCurrentRow(0);

    m_boxes.SetDefaultAnswer(IDNO);
    page->OnDeleteBill();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh='B101'")), 1);

    m_boxes.SetDefaultAnswer(IDYES);
    page->OnDeleteBill();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh='B101'")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh='B101'")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_xfthlb where strkdh='B101'")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where strkdh='B101'")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {QStringLiteral("删除账单B101")}),
              1);
    // The list and its 汇总 follow.
    const auto rows = page->ListTexts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back()[5], QStringLiteral("0.00"));
}

TEST_P(RevenuePages, ABillDeleteBrokenAtItsLastStatementLeavesEverything)
{
    // The log insert fails: the header and lines stay.
    m_inst.Run(QStringLiteral("drop table tbl_system_logm"));
    EXPECT_EQ(reports::DeleteBill(m_inst.Global(), QStringLiteral("B101")), reports::DeleteBillOutcome::Failed);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh='B101'")), 1);
    EXPECT_GT(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh='B101'")), 0);
}

TEST_P(RevenuePages, OnlyTheAdministratorDeletesAndTheTotalRowIsNoBill)
{
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    m_boxes.SetDefaultAnswer(IDYES);
    page->List()->SetCurrentRow(page->List()->RowCount() - 1);
    page->OnDeleteBill();
    m_inst.Global().m_nzhindex = 2;
    page->List()->SetCurrentRow(0);
    page->OnDeleteBill();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 4);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// 删除 acts on the row chosen, whatever the list has read so far: the last
// bill of a first page, shown before any 汇总, is a bill and is deleted once
// confirmed; the 汇总 row, once the list has read it, is known by what it
// is, not by its place, and neither 删除 nor a double-click takes it for a
// bill (no box, nothing deleted, no detail opened).
TEST_P(RevenuePages, DeleteActsOnTheRowChosenAndTheTotalRowIsKnownByWhatItIs)
{
    // Bills of one venue kind past a page, on top of the fixture's.
    const int extra = 230;
    for (int i = 0; i < extra; ++i) {
        const QByteArray number = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        const QByteArray opened = PeriodBegin().addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        m_inst.AddBill({number.constData(), opened.constData(), opened.constData(), 1, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0,
                        1});
    }
    const int bills = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl"));
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ASSERT_EQ(page->List()->RowCount(), 200);
    const int lastShown = page->List()->RowCount() - 1;
    const QString bill = page->List()->Text(lastShown, 0);
    ASSERT_NE(bill, QStringLiteral("汇总"));
    EXPECT_FALSE(page->List()->IsClosing(lastShown));
    page->List()->SetCurrentRow(lastShown);
    m_boxes.SetDefaultAnswer(IDYES);
    page->OnDeleteBill();
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], QStringLiteral("确定要删除账单%1及其消费明细吗？").arg(bill));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), bills - 1);

    // The list as it stands after the delete, read to its 汇总.
    testsupport::ShowFirstPages(page);
    page->FetchAll();
    const int totalRow = page->List()->RowCount() - 1;
    ASSERT_EQ(page->List()->Text(totalRow, 0), QStringLiteral("汇总"));
    EXPECT_TRUE(page->List()->IsClosing(totalRow));
    for (int row = 0; row < totalRow; ++row)
        ASSERT_FALSE(page->List()->IsClosing(row)) << row;
    m_boxes.Clear();
    page->List()->SetCurrentRow(totalRow);
    page->OnDeleteBill();
    platform::ModalScript modal;
    int details = 0;
    modal.On<CDlgDybbZdmx>([&details](CDlgDybbZdmx&) {
        ++details;
        return IDCANCEL;
    });
    page->OnDblclkList();
    EXPECT_EQ(details, 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), bills - 1);
    // A bill's row still opens its detail.
    page->List()->SetCurrentRow(0);
    page->OnDblclkList();
    EXPECT_EQ(details, 1);
}

TEST_P(RevenuePages, RevenueSummaryCountsABillSettledOnABoundaryOnce)
{
    auto page = std::make_unique<CDlgDybbYYsrrbb>(m_inst.Context());
    page->SetPeriod(At("2026-05-10 00:00:00"), At("2026-05-11 00:00:00"));
    std::vector<int> progress;
    QObject::connect(page.get(), &CDlgDybbYYsrrbb::statusProgress, [&](int percent) { progress.push_back(percent); });
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("revenue-summary-days"));
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_FALSE(page->m_progress->isVisible());

    page->m_radioMonth->click();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("revenue-summary-month"));
}

TEST_P(RevenuePages, RevenueSummaryRefusesAStartAfterTheEnd)
{
    auto page = std::make_unique<CDlgDybbYYsrrbb>(m_inst.Context());
    page->SetPeriod(At("2026-05-12 00:00:00"), At("2026-05-11 00:00:00"));
    page->OnQuery();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("请设置正确的时间段"));
    EXPECT_EQ(page->List()->RowCount(), 0);
}

TEST_P(RevenuePages, TheRevenueAnalysisChartsEveryVenueKindInEveryChosenPeriod)
{
    CDlgSjfxyysr page(m_inst.Context());
    page.SetPeriod(1, PeriodBegin(), PeriodEnd());
    page.SetPeriod(2, PeriodEnd(), PeriodEnd().addDays(1));
    page.OnAnalyse();
    auto* bars = qobject_cast<QBarSeries*>(page.Chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3); // 所有系统, 客房, 洗浴
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("所有系统"));
    EXPECT_EQ(bars->barSets()[0]->at(0), 100.0);
    EXPECT_EQ(bars->barSets()[0]->at(1), 80.0); // settled at the start of period 2 only
    EXPECT_EQ(bars->barSets()[1]->at(0), 100.0);
    EXPECT_EQ(bars->barSets()[2]->at(1), 80.0);
}

TEST_P(RevenuePages, TheGoodsAnalysisChartsQuantityAndSalesOfTheCheckedItems)
{
    CDlgSjfxSpxh page(m_inst.Context());
    testsupport::AwaitOpeningReads(page);
    page.SetPeriod(1, PeriodBegin(), PeriodEnd());
    page.PeriodBox(2)->setChecked(false);
    page.OnAnalyse();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("请选择消费项目"));
    ASSERT_EQ(page.m_List->topLevelItemCount(), 2);
    page.m_List->topLevelItem(0)->setCheckState(0, Qt::Checked);
    page.OnAnalyse();
    auto* bars = qobject_cast<QBarSeries*>(page.Chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("啤酒(数量)"));
    EXPECT_EQ(bars->barSets()[0]->at(0), 9.0); // 7 of the sales fixture and 2 with a commission
    EXPECT_EQ(bars->barSets()[1]->at(0), 92.0);
}

// The bars of the chart's first series, by set: what an analysis shows.
std::vector<std::vector<double>> Bars(reports::CAnalysisPage& page)
{
    std::vector<std::vector<double>> values;
    if (auto* bars = qobject_cast<QBarSeries*>(page.Chart()->series().value(0)))
        for (QBarSet* set : bars->barSets()) {
            values.emplace_back();
            for (int i = 0; i < set->count(); ++i)
                values.back().push_back(set->at(i));
        }
    return values;
}

// An analysis whose read fails on its way (its last statement) says so in
// one box with the data layer's reason, and its chart stays as the last
// analysis left it: not drawn from the figures read before the failure.
TEST_P(RevenuePages, AnAnalysisWhoseReadFailsSaysSoOnceAndKeepsItsChart)
{
    // The statements counted are the program's: no opening read runs among them.
    CDlgSjfxyysr revenue(m_inst.Context());
    testsupport::AwaitOpeningReads(revenue);
    revenue.SetPeriod(1, PeriodBegin(), PeriodEnd());
    CDlgSjfxSpxh goods(m_inst.Context());
    testsupport::AwaitOpeningReads(goods);
    goods.SetPeriod(1, PeriodBegin(), PeriodEnd());
    goods.PeriodBox(2)->setChecked(false);
    goods.m_List->topLevelItem(0)->setCheckState(0, Qt::Checked);
    struct Case {
        const char* name;
        reports::CAnalysisPage* page;
        std::function<void()> analyse;
    };
    const Case cases[] = {{"revenue", &revenue, [&] { revenue.OnAnalyse(); }},
                          {"goods", &goods, [&] { goods.OnAnalyse(); }}};
    for (const Case& c : cases) {
        tablor::testing::ClearFaults();
        c.analyse();
        const int statements = tablor::testing::StatementsRun();
        const std::vector<std::vector<double>> shown = Bars(*c.page);
        ASSERT_FALSE(shown.empty()) << c.name;
        const size_t before = m_boxes.Boxes().size();
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(statements);
        c.analyse();
        tablor::testing::ClearFaults();
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1) << c.name;
        const QString box = m_boxes.Boxes().back().text;
        EXPECT_TRUE(box.startsWith(QStringLiteral("分析失败：读取数据时出错。\n"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("Injected fault"))) << box.toStdString();
        EXPECT_EQ(Bars(*c.page), shown) << c.name;
    }
}

// A print pass runs off the UI thread and reads its rows through a
// connection of its own, as export does: with the window's connection
// given up once 打印 has prepared the print, the pass still lists every
// bill and the total, and no message comes.
TEST_P(RevenuePages, ThePrintPassReadsItsRowsThroughAConnectionOfItsOwn)
{
    auto page = Open<CDlgDybbYysr>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const QStringList listed = page->ListTexts().front();
    page->PreparePrint();
    m_inst.Db()->Cancel();
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("bills.pdf")));
    reports::PrintReport(*page, printer);
    const QString text = testsupport::PdfText(printer.outputFileName());
    EXPECT_TRUE(text.contains(listed[0])) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("汇总"))) << text.toStdString();
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, RevenuePages, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });

// ---- windows --------------------------------------------------------------------------

TEST(RevenueWindows, MonthsRunFromTheFirstOfTheMonthAtTheBusinessDayStart)
{
    const auto windows = reports::RevenueWindows(reports::PeriodKind::Month, QDate(2024, 1, 20), QDate(2024, 3, 5),
                                                 QTime(9, 0));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].key, QStringLiteral("202401"));
    EXPECT_EQ(windows[1].start, At("2024-02-01 09:00:00"));
    EXPECT_EQ(windows[2].end, At("2024-04-01 09:00:00"));
}

TEST(RevenueWindows, YearsAndDaysHaveTheirKeys)
{
    const auto years = reports::RevenueWindows(reports::PeriodKind::Year, QDate(2023, 6, 1), QDate(2024, 2, 1),
                                               QTime(9, 0));
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[1].key, QStringLiteral("2024"));
    EXPECT_EQ(years[1].end, At("2025-01-01 09:00:00"));
    const auto days = reports::RevenueWindows(reports::PeriodKind::Day, QDate(2024, 2, 28), QDate(2024, 3, 1),
                                              QTime(9, 0));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1].key, QStringLiteral("20240229"));
}

// ---- output, on SQLite -------------------------------------------------------------------

class RevenueOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(Engine::SQLite))
            GTEST_SKIP() << "no database";
        m_inst.LoadSales();
        m_inst.LoadRevenue();
    }
    ReportsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RevenueOutput, RevenueSummaryPrintsItsPeriodKindTitleInLandscapeThroughItsLayout)
{
    CDlgDybbYYsrrbb page(m_inst.Context());
    page.SetPeriod(At("2026-05-10 00:00:00"), At("2026-05-11 00:00:00"));
    page.m_radioMonth->click();
    page.OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    page.OnPrintReport();
    EXPECT_TRUE(page.PrintLandscape());
    const QString text = testsupport::PdfText(capture.Jobs().at(0).pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("营业收入月报表")));
    EXPECT_TRUE(text.contains(QStringLiteral("202605")));
    EXPECT_FALSE(text.contains(QStringLiteral("时段:")));

    Sablune::ExportCapture exports(folder.path());
    page.OnExport();
    const auto cells = testsupport::ReadXlsxSheet(exports.Files().at(0));
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("营业月报汇总表"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("202605"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 'n');
}

TEST_F(RevenueOutput, RevenueSummaryChartTakesTheTickedColumnsOfTheCheckedRows)
{
    CDlgDybbYYsrrbb page(m_inst.Context());
    page.SetPeriod(At("2026-05-10 00:00:00"), At("2026-05-11 00:00:00"));
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    page.SetRowChecked(0, true);
    for (int box = 1127; box <= 1134; ++box)
        page.SeriesBox(box)->setChecked(box == 1134);
    platform::ModalScript modal;
    QStringList names, values;
    QString title;
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& chart) {
        names = chart.m_arrSeriesNames;
        values = chart.m_arrValues;
        title = chart.m_strTitle;
        return IDCANCEL;
    });
    page.OnMakeChart();
    EXPECT_EQ(names, QStringList({QStringLiteral("付款金额"), QStringLiteral("结账金额")}));
    EXPECT_EQ(values, QStringList({QStringLiteral("100.00"), QStringLiteral("145.00")}));
    EXPECT_EQ(title, QStringLiteral("营业收入日报分析表(2026-05-10至2026-05-11)"));
}

// The revenue bill list printed to a PDF keeps its bill numbers (the front
// desk's, and older ones with a letter in front), room numbers, times and
// amounts whole in the PDF's text, as pdftotext reads it back.
TEST_F(RevenueOutput, RevenueBillsPrintWholeBillNumbersTimesAndAmounts)
{
    const QStringList numbers = {QStringLiteral("2026051001000001"), QStringLiteral("K000000000000002"),
                                 QStringLiteral("2026051002000103")};
    for (int i = 0; i < numbers.size(); ++i) {
        const QByteArray number = numbers[i].toLatin1();
        m_inst.AddBill({number.constData(), "2026-05-10 10:00:00", "2026-05-10 23:59:59", 1, 1, 12345678.9, 0,
                        12345678.9, 0, 0, 0, 0, 0, 0, 12345678.9, "zhang", ""});
    }
    CDlgDybbYysr page(m_inst.Context());
    page.SetPeriod(PeriodBegin(), PeriodEnd());
    page.OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    page.OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs().at(0).pdfPath);
    for (const QString& number : numbers)
        EXPECT_TRUE(text.contains(number)) << number.toStdString() << "\n" << text.toStdString();
    for (const char* other : {"B101", "A01", "101;102"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(other))) << other << "\n" << text.toStdString();
    // A time may wrap at its space, a number never.
    EXPECT_TRUE(text.contains(QStringLiteral("23:59:59"))) << text.toStdString();
    EXPECT_TRUE(text.contains(reports::Amount(12345678.9))) << text.toStdString();
}

} // namespace
