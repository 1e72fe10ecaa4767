// The stock report pages on the moves of StockFixture.h, posted through
// the stock settings' posting, on both engines, against golden list texts
// (golden/<page>.txt). The moves, in the period 2026-05-10 09:00 to
// 2026-05-11 09:00 (both ends included):
//
// - 啤酒: purchase 10 at 3.00, purchase return 2 at 3.00, issue 5,
//   goods back 1;
// - 可乐: purchase 2 at 5.00 at the period start, purchase 3 at 6.00, scrap
//   4 at the period end;
// - 毛巾 (洗浴, 用品): issue 10;
// - 花生: recipe consumption 2 written by the front desk;
// - outside the period: 啤酒 purchase 100, 可乐 issue 7.

#include "StockFixture.h"

#include <stock/DlgDqkchz.h>
#include <stock/DlgDybbKcbb.h>
#include <stock/DlgDybbKchz.h>
#include <stock/DlgDybbRkhz.h>
#include <stock/DlgDybbSpckhz.h>
#include <stock/StockQueries.h>

#include <Tablor/ADORecordset.h>

#include <platform/ExcelExport.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>
#include <platform/RowList.h>

#include <reports/DlgDybbTbfx.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <set>

namespace {

using namespace stocktest;

// Runs each stock report page as a desk would and compares its list, export, print or chart with
// fixed texts. SetUp posts the fixture's moves, Open builds a page with the shared period already
// set, and a test then picks filters, calls OnQuery and waits in ShowFirstPages before it reads
// ListTexts. Whole lists go against golden files, single rows against texts joined with a bar. The
// paging tests also add raw rows and compare the pages with WholeMovements or with the
// read-through.
class StockReports : public StockOffice {
protected:
    void SetUp() override
    {
        StockOffice::SetUp();
        // A skip in the base SetUp returns only from that function, so without this test LoadMoves
        // would still run for an engine that was skipped.
        if (IsSkipped())
            return;
        LoadMoves();
    }
    // Builds a page on the fixture's context, passing further arguments such as the movement
    // page's flag on to its constructor. The period is set here, so a test that wants another one
    // calls SetPeriod again before OnQuery.
    template <class Page, class... Args>
    std::unique_ptr<Page> Open(Args... args)
    {
        auto page = std::make_unique<Page>(m_context, args...);
        page->SetPeriod(PeriodBegin(), PeriodEnd());
        // As the desk sees it once open: its filters read.
        testsupport::AwaitOpeningReads(page);
        return page;
    }
};

} // namespace

TEST_P(StockReports, TheStockAfterEachMoveIsTheCountItLeft)
{
    // Moves outside the report period count here too: 啤酒 gains 10 - 2 - 5 + 1 = 4 inside it and
    // 100 outside, which makes 114 from a start of 10.
    EXPECT_DOUBLE_EQ(StockOf(1), 114.0);
    // 可乐 gets 2 + 3 - 4 inside the period and loses 7 outside, a net of -6, so 14 is left from a
    // start of 20.
    EXPECT_DOUBLE_EQ(StockOf(2), 14.0);
    EXPECT_DOUBLE_EQ(StockOf(3), 0.0); // the front desk's row moved no stock here
    EXPECT_DOUBLE_EQ(StockOf(4), 90.0);
}

TEST_P(StockReports, MovementsOfStockInNetReturnsPerItem)
{
    // No kind is chosen, so the page's opening choice applies, which lists the purchases and
    // purchase returns. With true a quantity of ten reads 10; with false quantities carry two
    // decimals, as WholeMovements writes them.
    auto page = Open<CDlgDybbKcbb>(true);
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("movements-in"));
}

TEST_P(StockReports, MovementsOfStockOutWithTwoDecimals)
{
    auto page = Open<CDlgDybbKcbb>(false);
    Choose(page->m_cmbKind, QStringLiteral("商品出库"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("movements-out"));
}

TEST_P(StockReports, MovementsOfRecipeConsumptionListTheFrontDesksRows)
{
    auto page = Open<CDlgDybbKcbb>(true);
    // The kind must be set before OnQuery. This one finds the 花生 row that the front desk wrote,
    // which left the stock count alone but still belongs in the report.
    Choose(page->m_cmbKind, QStringLiteral("标量出库"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("movements-recipe"));
}

TEST_P(StockReports, MovementsOfOneVenueKindAndNoMatchLeaveOnlyTheTotal)
{
    auto page = Open<CDlgDybbKcbb>(true);
    Choose(page->m_cmbSystem, QStringLiteral("洗浴"));
    // The type list depends on the venue kind, so it has to be filled again and its read awaited
    // before its entries are counted.
    page->OnSystemChanged();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page->m_cmbType->count(), 2); // 全部类型 and 用品, no charge entry
    Choose(page->m_cmbKind, QStringLiteral("商品出库"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    auto rows = page->ListTexts();
    // One move gives three rows: the move itself, its 单项小计 and the 合计. The amount is 10 at 1.50,
    // so 15.00 stands in both the first and the last.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].join(u'|'),
              QStringLiteral("毛巾|10|1.50|15.00|2026-05-10 15:00:00|商品出库|admin|洗浴"));
    EXPECT_EQ(rows[2].join(u'|'), QStringLiteral("合计|||15.00||||"));
    Choose(page->m_cmbKind, QStringLiteral("商品入库"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    rows = page->ListTexts();
    // 洗浴 has no purchase in the period. With no move there is no item to close, so no 单项小计 appears
    // and the 合计 stands alone at 0.00.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].join(u'|'), QStringLiteral("合计|||0.00||||"));
}

namespace {

// Keeps only the cell texts of each row and drops its key, so rows from the paged and the streamed
// reader compare directly with rows built by hand.
std::vector<QStringList> Texts(const reports::ReportRows& rows)
{
    std::vector<QStringList> texts;
    for (const reports::ReportRow& row : rows)
        texts.push_back(row.cells);
    return texts;
}

// The movement rows the long way: every move of the period in one
// statement, each valued on its own, a 单项小计 where the item changes.
std::vector<QStringList> WholeMovements(CADODatabase& db, const QString& typeCondition, const QVariantList& extra)
{
    // Every move is valued at its item's fcgjg, not at the price it was posted with. Both 可乐
    // purchases, made at 5.00 and 6.00, therefore count at 5.50 in the movement list. An item
    // missing from the table would be valued at 0, since the map's operator[] inserts a zero.
    std::map<int, double> prices;
    CADORecordset items(&db);
    EXPECT_TRUE(items.Open(QStringLiteral("select nxfxmIndex, fcgjg from tbl_base_xfxm")));
    for (; !items.IsEOF(); items.MoveNext())
        prices[items.FieldInt(0)] = items.FieldFloat(1);
    std::vector<QStringList> rows;
    double run = 0.0, total = 0.0;
    // Stands for no item yet. It keeps a subtotal from being written before the first move, and
    // still being -1 after the loop means there were no moves at all.
    int previous = -1;
    // Writes the subtotal of the run that just ended and sets the sum back to zero for the next
    // item; the grand total is kept apart and goes on growing.
    const auto close = [&] {
        rows.push_back({QStringLiteral("单项小计"), {}, {}, reports::Amount(run), {}, {}, {}, {}});
        run = 0.0;
    };
    CADORecordset rs(&db);
    // The values must stand in the order of the question marks: the two ends of the period first,
    // then whatever typeCondition asks for, since its text is put in after them.
    QVariantList params{PeriodBegin(), PeriodEnd()};
    params << extra;
    // The condition replaces %1 right behind the 0, so it must be empty or begin with a space and
    // "and". The type sorts before the item, and nkcbdIndex comes last so that moves of one item
    // at the same time have a fixed order.
    EXPECT_TRUE(rs.Open(QStringLiteral("select * from tbl_kc_bdb where dtsj>=? and dtsj<=? and nczlxi=0%1 "
                                       "order by nxtlbIndex,nxfIndex,nxfxmIndex,dtsj,nkcbdIndex")
                            .arg(typeCondition),
                        params));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int item = rs.FieldInt(QStringLiteral("nxfxmIndex"));
        // Only a change of item closes a run, not a change of type. An item whose rows end one
        // type and begin the next therefore gets one subtotal over both.
        if (previous != -1 && item != previous)
            close();
        previous = item;
        const double price = prices[item];
        const double quantity = rs.FieldFloat(QStringLiteral("fsl"));
        rows.push_back({rs.FieldString(QStringLiteral("strxfxmname")), reports::Amount(quantity),
                        reports::Amount(price), reports::Amount(price * quantity),
                        reports::Moment(rs.FieldODT(QStringLiteral("dtsj"))), rs.FieldString(QStringLiteral("nczlx")),
                        rs.FieldString(QStringLiteral("strdlzh")),
                        rs.FieldInt(QStringLiteral("nxtlbIndex")) == 1 ? QStringLiteral("客房") : QStringLiteral("洗浴")});
        run += price * quantity;
        total += price * quantity;
    }
    // The loop closes a run only when the next item turns up, so the last run is closed here.
    // Without moves this is passed over and only the 合计 row is returned.
    if (previous != -1)
        close();
    rows.push_back({QStringLiteral("合计"), {}, {}, reports::Amount(total), {}, {}, {}, {}});
    return rows;
}

} // namespace

TEST_P(StockReports, MovementsShowAPageAndPageOnToEveryRunsSubtotal)
{
    // 450 purchases of three items in shuffled times with ties; some of
    // 可乐's rows carry type 小吃, so its run goes on from 酒水 into 小吃.
    const char* names[] = {"啤酒", "可乐", "花生"};
    const int types[] = {1, 1, 2};
    // Since 7 and 300 share no factor, i and i + 300 are the only pairs at the same minute. Both
    // have the same item and type but different quantities: 0 and 300 are both 啤酒 at 09:00, with
    // 0.25 and 6.25. Swapped ties would therefore show in the texts, and only the row index can
    // order them.
    for (int i = 0; i < 450; ++i) {
        const int item = i % 3;
        // Every fifth i of 可乐 is stored as type 2. In the sort order its type 2 rows follow
        // directly on its type 1 rows, before 花生, so the item stays one run across the change of
        // type.
        const int type = item == 1 && i % 5 == 0 ? 2 : types[item];
        const QByteArray time =
            PeriodBegin().addSecs(60 * ((i * 7) % 300)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        AddForeignMove(item + 1, names[item], type, 1, 0, "商品入库", i % 7 + 0.25, time.constData());
    }
    // Read after the inserts and before the page is opened, this is the full list that the page
    // must reach once all its pages are fetched.
    const auto whole = WholeMovements(Db(), {}, {});
    // The fixture's 4 purchases and returns of 啤酒 and 可乐 too; three runs.
    ASSERT_EQ(whole.size(), 454u + 3 + 1);

    auto page = Open<CDlgDybbKcbb>(false);
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    // The 合计 sums the moves shown, so it follows the last page.
    const int shown = page->List()->RowCount();
    // A first page holds 200 moves plus the subtotals of the runs that end on it, three at most.
    // Here 啤酒 has 150 + 2 moves, so the page ends inside the run of 可乐 and that subtotal has to
    // wait for a later page.
    EXPECT_GE(shown, 200);
    EXPECT_LE(shown, 200 + 3);
    EXPECT_NE(page->ListTexts().back()[0], QStringLiteral("合计"));
    page->FetchAll();
    EXPECT_EQ(page->ListTexts(), whole);

    // Any page size gives the same rows, also with a type chosen.
    const struct {
        int type;
        QString condition;
    } filters[] = {{-1, {}}, {2, QStringLiteral(" and nxfIndex=?")}};
    // The value -1 stands for all types and adds no condition. With type 2 chosen, 可乐 keeps only
    // its rows of that type, so its subtotal must shrink to them as well.
    for (const auto& filter : filters) {
        QVariantList extra;
        if (filter.type != -1)
            extra << filter.type;
        const auto expected = WholeMovements(Db(), filter.condition, extra);
        // With one move a page, every tie and every end of a run falls on a page edge, so the sums
        // and the place in the order must carry over. Sizes 2 and 7 cut the runs elsewhere, and
        // 200 fills a page as the list does.
        for (int pageRows : {1, 2, 7, 200}) {
            stock::StockMovementPages pages(Db(), PeriodBegin(), PeriodEnd(), {0, filter.type}, 0, false, pageRows);
            EXPECT_EQ(Texts(reports::AllRows(pages)), expected) << filter.type << " " << pageRows;
        }
        // Read through as export and print read it: the same rows.
        const stock::StockMovementPages pages(Db(), PeriodBegin(), PeriodEnd(), {0, filter.type}, 0, false);
        // ReadThrough is asked of a const object that has fetched no page, so the stream has to
        // start at the first move on its own.
        const std::unique_ptr<reports::ReportRowStream> rows = pages.ReadThrough();
        EXPECT_EQ(Texts(reports::AllRows(*rows)), expected) << filter.type;
    }
}

// Move times another tool stored with a fraction of a second (SQLite keeps
// the text as it was written, where the list shows whole seconds): the
// pages go on from their last move as it is stored, so at any page size
// every move comes once, as the read-through gives them.
TEST_P(StockReports, MovesAtFractionsOfASecondComeOnceAtAnyPageSize)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "PostgreSQL keeps the times in whole seconds";
    const char* fractions[] = {".750", ".250", "", ".250", ".500", ".999", ""};
    for (const char* fraction : fractions) {
        // The row goes in at the whole second and is then given its fraction by an update of the
        // highest nkcbdIndex, which is the row just added. Nothing may be inserted between the two
        // steps.
        AddForeignMove(1, "啤酒", 1, 1, 0, "商品入库", 1, "2026-05-10 10:30:00");
        Run(QStringLiteral("update tbl_kc_bdb set dtsj=? where nkcbdIndex=(select max(nkcbdIndex) from tbl_kc_bdb)"),
            {QStringLiteral("2026-05-10 10:30:00") + QString::fromLatin1(fraction)});
    }
    const stock::StockMovementPages whole(Db(), PeriodBegin(), PeriodEnd(), {}, 0, false);
    const std::unique_ptr<reports::ReportRowStream> rows = whole.ReadThrough();
    const auto expected = Texts(reports::AllRows(*rows));
    for (int pageRows : {1, 2, 3}) {
        stock::StockMovementPages pages(Db(), PeriodBegin(), PeriodEnd(), {}, 0, false, pageRows);
        const reports::ReportRows read = reports::AllRows(pages);
        EXPECT_EQ(Texts(read), expected) << pageRows;
        std::set<qint64> keys;
        int atTheSecond = 0;
        for (const reports::ReportRow& row : read) {
            // Rows with key 0 are left out of the check for repeats, as several rows may carry it.
            // Any other key must turn up once in a read; insert reports false for a second one.
            if (row.key != 0) {
                EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key << " at " << pageRows;
            }
            if (row.cells.value(4) == QStringLiteral("2026-05-10 10:30:00"))
                ++atTheSecond;
        }
        // Equal texts alone could hide a loss on both sides, so the moves shown at 10:30:00 are
        // also counted against the seven that were added.
        EXPECT_EQ(atTheSecond, int(std::size(fractions))) << pageRows;
    }
}

TEST_P(StockReports, SummaryCountsEachClassNetAndListsTheLastItemFirst)
{
    auto page = Open<CDlgDybbKchz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("summary-all"));
}

TEST_P(StockReports, SummaryOfOneTypeTestsTheType)
{
    auto page = Open<CDlgDybbKchz>();
    Choose(page->m_cmbSystem, QStringLiteral("客房"));
    page->OnSystemChanged();
    // Data 0 is the entry a change of venue kind leaves selected, so the type has to be chosen
    // after OnSystemChanged and not before it.
    EXPECT_EQ(page->m_cmbType->currentData().toInt(), 0);
    Choose(page->m_cmbType, QStringLiteral("小吃"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const auto rows = page->ListTexts();
    ASSERT_EQ(rows.size(), 1u);
    // 花生 had only recipe consumption in the period, so 2.00 stands in that column and the others
    // read 0.00. The first and last balance columns stay empty in the list, and this report adds
    // no total row.
    EXPECT_EQ(rows[0].join(u'|'), QStringLiteral("花生||0.00|0.00|2.00|"));
}

TEST_P(StockReports, StockInSummaryValuesAtTheMovesPricesAndAtTheSettlementPrice)
{
    auto page = Open<CDlgDybbRkhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    // The two values differ for 可乐: 2 at 5.00 and 3 at 6.00 make 28.00 at the moves' prices, while
    // 5 at the item's 5.50 make 27.50.
    ExpectGolden(*page, QStringLiteral("stock-in-all"));
}

TEST_P(StockReports, StockOutSummarySplitsIssuesAndRecipeConsumption)
{
    auto page = Open<CDlgDybbSpckhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("stock-out-all"));
}

TEST_P(StockReports, CurrentStockValuesEveryItem)
{
    auto page = Open<CDlgDqkchz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("current-all"));
    Choose(page->m_cmbType, QStringLiteral("用品"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const auto rows = page->ListTexts();
    ASSERT_EQ(rows.size(), 2u);
    // The count is the stock as it stands, 90 at 1.50 giving 135.00. With a single item of the
    // type, the 汇总 row repeats that amount.
    EXPECT_EQ(rows[0].join(u'|'), QStringLiteral("毛巾|90.00|1.50|135.00"));
    EXPECT_EQ(rows[1].join(u'|'), QStringLiteral("汇总|||135.00"));
}

TEST_P(StockReports, AnEmptyPeriodGivesOnlyTheTotals)
{
    const QDateTime day = At("2026-06-01 09:00:00");
    auto in = Open<CDlgDybbRkhz>();
    // Open has already set the fixture's period, so the empty day replaces it before the query
    // runs.
    in->SetPeriod(day, day.addDays(1));
    in->OnQuery();
    testsupport::ShowFirstPages(in);
    ASSERT_EQ(in->ListTexts().size(), 1u);
    EXPECT_EQ(in->ListTexts()[0].join(u'|'), QStringLiteral("汇总|||0.00||0.00"));
    auto summary = Open<CDlgDybbKchz>();
    summary->SetPeriod(day, day.addDays(1));
    summary->OnQuery();
    testsupport::ShowFirstPages(summary);
    // Unlike the stock-in summary, which keeps a 汇总 row of zeros, this report has no total, so an
    // empty period leaves no row at all.
    EXPECT_TRUE(summary->ListTexts().empty());
}

TEST_P(StockReports, SummaryExportCarriesNothingInAndWritesEachClosingBalance)
{
    auto page = Open<CDlgDybbKchz>();
    page->OnQuery();
    // Declared before the capture so that it is destroyed after it: QTemporaryDir deletes its
    // folder with all files when it goes out of scope.
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    page->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("库存汇总表"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).value,
              QStringLiteral("日期时段:2026-05-10 09:00:00至2026-05-11 09:00:00"));
    EXPECT_EQ(cells.value(QStringLiteral("F4")).value, QStringLiteral("本期结存"));
    // Row 5 is the last item the query found: 毛巾, out 10.
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("毛巾"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("B5")).value, QStringLiteral("0"));
    // The closing balance starts from the 0 carried in and not from the stock on hand, so 10 out
    // of nothing gives -10 although 90 are left.
    EXPECT_EQ(cells.value(QStringLiteral("F5")).value, QStringLiteral("-10"));
    // 啤酒: in 8, out 4.
    EXPECT_EQ(cells.value(QStringLiteral("A8")).value, QStringLiteral("啤酒"));
    EXPECT_EQ(cells.value(QStringLiteral("F8")).value, QStringLiteral("4"));
    EXPECT_EQ(cells.value(QStringLiteral("F8")).kind, 'n');
}

TEST_P(StockReports, MovementExportKeepsTimesAndNamesAsText)
{
    auto page = Open<CDlgDybbKcbb>(true);
    page->OnQuery();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    page->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("库存报表"));
    // The summary's export writes its period into A3; this one leaves the cell out, yet its
    // headings still stand in row 4 and its moves start in row 5.
    EXPECT_FALSE(cells.contains(QStringLiteral("A3")));
    EXPECT_EQ(cells.value(QStringLiteral("H4")).value, QStringLiteral("系统"));
    EXPECT_EQ(cells.value(QStringLiteral("E5")).value, QStringLiteral("2026-05-10 10:00:00"));
    // A time is written as a string so that the sheet shows it exactly as the list does, while the
    // quantity in B stays a number.
    EXPECT_EQ(cells.value(QStringLiteral("E5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 'n');
}

TEST_P(StockReports, MovementReportPrintsPortraitWithItsSubtotals)
{
    auto page = Open<CDlgDybbKcbb>(true);
    page->OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    page->OnPrintReport();
    EXPECT_FALSE(page->PrintLandscape());
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("库存报表")));
    EXPECT_TRUE(text.contains(QStringLiteral("单项小计")));
    EXPECT_TRUE(text.contains(QStringLiteral("合计")));
}

// An export and a print write the list's result, the moves of 查询's
// moment with their groups and sums: what another desk posts after 查询
// (one more move of an item already listed, the first of an item that was
// not) is in neither, until the next 查询, whose list, file and paper hold
// it, each 单项小计 the sum of its item's rows and 合计 of all of them.
TEST_P(StockReports, MovementExportAndPrintWriteTheListOfTheQueryAndTheNextQueryTakesWhatWasPostedSince)
{
    auto page = Open<CDlgDybbKcbb>(true);
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const std::vector<QStringList> shown = page->ListTexts();
    // 8 of 啤酒 at 3.00 make 24.00 and 5 of 可乐 at 5.50 make 27.50, together 51.50. This sum tells
    // the old list from the new one, which adds 3.00 and 8.00 to reach 62.50.
    ASSERT_EQ(shown.back()[3], QStringLiteral("51.50"));
    // A connection of its own plays the other desk, so the posting does not pass through the open
    // page.
    CADODatabase desk;
    ASSERT_EQ(desk.Open(g_mainGlobal.ConnectionString()), 1);
    // The time lies inside the report period. Otherwise the next query would not find the two
    // moves, and the test could not tell a kept result from a filtered one.
    const stock::StockMoveDesk account{1, QStringLiteral("admin"), At("2026-05-10 16:00:00")};
    for (const stock::StockMoveEntry& move : {stock::StockMoveEntry{1, stock::StockOperation::PurchaseIn, 1, 3.0},
                                         stock::StockMoveEntry{3, stock::StockOperation::PurchaseIn, 2, 4.0}})
        ASSERT_EQ(stock::PostStockMove(desk, move, account).outcome, stock::StockMoveOutcome::Done);
    desk.Close();

    QTemporaryDir folder;
    {
        // The block ends this capture before the print starts. The sheet's rows are compared from
        // row 5, below the headings, with the list as it was shown before the posting.
        Sablune::ExportCapture capture(folder.path());
        page->OnExport();
        ASSERT_EQ(capture.Files().size(), 1u);
        testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, shown);
    }
    {
        platform::PrintCapture capture(folder.path());
        page->OnPrintReport();
        ASSERT_EQ(capture.Jobs().size(), 1u);
        const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
        EXPECT_TRUE(text.contains(QStringLiteral("51.50")));
        EXPECT_FALSE(text.contains(QStringLiteral("62.50")));
    }

    // The list 查询 makes now, the long way: a page at a time with its
    // grouped sums.
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    page->FetchAll();
    const std::vector<QStringList> rows = page->ListTexts();
    // In order: three moves of 啤酒 and their subtotal, two of 可乐 and theirs, one of 花生 and its own,
    // then the 合计. That puts the subtotals checked below at 3 and 8.
    ASSERT_EQ(rows.size(), 3u + 1 + 2 + 1 + 1 + 1 + 1);
    EXPECT_EQ(rows[3], (QStringList{QStringLiteral("单项小计"), {}, {}, QStringLiteral("27.00"), {}, {}, {}, {}}));
    EXPECT_EQ(rows[8][0], QStringLiteral("单项小计"));
    EXPECT_EQ(rows[8][3], QStringLiteral("8.00"));
    EXPECT_EQ(rows.back()[3], QStringLiteral("62.50"));
    {
        Sablune::ExportCapture capture(folder.path());
        page->OnExport();
        ASSERT_EQ(capture.Files().size(), 1u);
        testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, rows);
    }
    platform::PrintCapture capture(folder.path());
    page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    for (const char* told : {"花生", "27.00", "8.00", "62.50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(told))) << told;
    EXPECT_FALSE(text.contains(QStringLiteral("51.50")));
}

TEST_P(StockReports, StockInChartTakesTheCheckedRowsAndTickedSeries)
{
    auto page = Open<CDlgDybbRkhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    platform::ModalScript modal;
    QString title;
    QStringList labels, names, values;
    // The handler stands in for the user and has to be registered before OnMakeChart opens the
    // dialog. It copies the members out, as the dialog is not reached again after the call.
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& dialog) {
        title = dialog.m_strTitle;
        labels = dialog.m_arrRowLabels;
        names = dialog.m_arrSeriesNames;
        values = dialog.m_arrValues;
        return IDOK;
    });
    page->OnMakeChart();
    // With no row checked the page shows a message and opens no chart, so the handler has not run
    // yet.
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgDybbTbfx")), 0);
    ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
    EXPECT_EQ(m_office.Boxes().Boxes().front().text, QStringLiteral("请选择需要分析的项"));
    page->OnSelectAll();
    // Unticking one series leaves only 标量小计, so there is one value for each label. Selecting all
    // rows also takes the 汇总 row, whose 51.50 becomes a point of its own.
    page->SeriesBox(1096)->setChecked(false);
    page->OnMakeChart();
    EXPECT_EQ(title, QStringLiteral("入库汇总分析表(2026-05-10 09:00:00至2026-05-11 09:00:00)"));
    EXPECT_EQ(labels, QStringList({QStringLiteral("啤酒"), QStringLiteral("可乐"), QStringLiteral("汇总")}));
    EXPECT_EQ(names, QStringList({QStringLiteral("标量小计")}));
    EXPECT_EQ(values, QStringList({QStringLiteral("24.00"), QStringLiteral("27.50"), QStringLiteral("51.50")}));
}

TEST_P(StockReports, CurrentStockChartHasNoPeriodAndNeedsASeries)
{
    auto page = Open<CDlgDqkchz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    page->OnSelectAll();
    platform::ModalScript modal;
    QString title;
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& dialog) {
        title = dialog.m_strTitle;
        return IDOK;
    });
    page->OnMakeChart();
    EXPECT_EQ(title, QStringLiteral("当前库存汇总分析表"));
    page->SeriesBox(1096)->setChecked(false);
    page->SeriesBox(1097)->setChecked(false);
    page->OnMakeChart();
    // The count stays at 1 from the first chart: with both series unticked the second call ends in
    // the message box, although all rows are still checked.
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgDybbTbfx")), 1);
    ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
    EXPECT_EQ(m_office.Boxes().Boxes().front().text, QStringLiteral("请选择需要分析的项"));
}

// Every test above runs once for each engine, and the engine's name becomes part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, StockReports, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });
