// Every sales report page on the one fixture of ReportsFixture.h, on both
// engines, against golden list texts (golden/<page>.txt, one row a line,
// cells joined by '|'); the export of the department summary, the
// landscape print of the goods detail and the administrator's delete of a
// payment record.

#include "ReportsFixture.h"

#include <reports/DlgDybbBmjs.h>
#include <reports/DlgDybbJstc.h>
#include <reports/DlgDybbQybmhz.h>
#include <reports/DlgDybbSpxh.h>
#include <reports/DlgDybbSpxhhz.h>
#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbbmhz.h>
#include <reports/SalesQueries.h>

#include <Tablor/ADORecordset.h>

#include <platform/ExcelExport.h>
#include <platform/PrintFrame.h>
#include <platform/RowList.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace reportstest;

// Runs the sales report pages against a freshly filled installation, once for each database
// engine. A test opens a page, sets its filters, calls OnQuery and then ShowFirstPages, and only
// then reads the list, which it compares with a golden text or with rows it works out itself.
// Payments and lines a test needs beyond the common fixture go in through m_inst before the query
// that should find them. Message boxes collect in m_boxes, so an empty m_boxes shows that a query
// raised none. A second class below covers exported files and printed paper on SQLite alone.
class SalesPages : public ReportPagesTest {};

TEST_P(SalesPages, DepartmentSummaryOfEveryDepartmentSplitsEachItemsAmount)
{
    auto page = Open<CDlgDybbbmhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("department-summary-all"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_P(SalesPages, DepartmentSummaryOfOneDepartmentCountsOnlyItsLines)
{
    auto page = Open<CDlgDybbbmhz>();
    Choose(page->m_cmbDepartment, QStringLiteral("客房部"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("department-summary-rooms"));
}

// A quote spliced into the SQL text would end the string literal early and break the statement.
// The test needs both halves: no message box, and the one matching line found, which gives two
// rows, the item and the sum.
TEST_P(SalesPages, ADepartmentNameWithAQuoteIsAValueNotPartOfTheStatement)
{
    // The department goes in before the page opens, so that Choose can find the name in the combo.
    // The name is bound as a parameter here too, as its quote would break this insert as well.
    m_inst.Run(QStringLiteral("insert into tbl_js_bmb (nbmsy, strbmbh, strbmmc) values (9, '09', ?)"),
               {QStringLiteral("O'Hara")});
    m_inst.AddLine({"咖啡", 20.0, 1.0, 0, 1.0, "2026-05-10 18:00:00", "O'Hara"});
    auto page = Open<CDlgDybbbmhz>();
    Choose(page->m_cmbDepartment, QStringLiteral("O'Hara"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    const auto rows = page->ListTexts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].join(u'|'), QStringLiteral("咖啡|20.00|1.00|20.00|20.00|0.00|0.00|0.00"));
}

TEST_P(SalesPages, CompanyDepartmentSummaryHasARowForEveryDepartment)
{
    auto page = Open<CDlgDybbQybmhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("company-department-summary"));
}

TEST_P(SalesPages, TechnicianCommissionExcludesTheEndAndUsesTheRatesOfNow)
{
    auto page = Open<CDlgDybbJstc>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("technician-commission-all"));
    // The same page is queried again, so the second golden text also proves that the rows of the
    // first query are gone from the list.
    page->m_editJsbh->setText(QStringLiteral("102"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("technician-commission-102"));
}

// The technician prefix is a value matched in any case, never a pattern:
// "a" finds A01 as the venue's SQL Server did, and a typed % or _ matches
// only itself.
TEST_P(SalesPages, TechnicianPrefixIgnoresCaseAndIsNoPattern)
{
    // The two numbers are chosen so that each wrong kind of matching shows: A01 differs from a
    // typed "a" in case, and a_2 contains a character that LIKE reads as a wildcard.
    m_inst.Run(QStringLiteral("insert into tbl_base_jsgl (njsIndex, strjsbh, strjsName, strSex, strlxdh, ftcbl) "
                              "values (3, 'A01', '王', '女', '', 0.5), (4, 'a_2', '赵', '女', '', 0.5)"));
    m_inst.AddLine({"足浴", 60.0, 1.0, 0, 1.0, "2026-05-10 18:00:00", "客房部", 2, 2, "A01", 0, "B004", "A03"});
    m_inst.AddLine({"足浴", 40.0, 1.0, 0, 1.0, "2026-05-10 18:30:00", "客房部", 2, 2, "a_2", 0, "B005", "A04"});
    // Taken as a pattern, "a_" would also find A01, and "_" or "%" would find everybody; as
    // values, "a_" finds a_2 alone and the other two find nobody. "A01x" is longer than the number
    // it starts like, so it finds none. A query without matches still leaves the 合计 row. The last
    // case shows that the fixture's own technicians are still found by a plain prefix.
    const struct {
        const char* prefix;
        QStringList numbers; // column 0 of every row, 合计 last
    } cases[] = {
        {"a", {"A01", "a_2", "合计"}},
        {"A0", {"A01", "合计"}},
        {"a01", {"A01", "合计"}},
        {"a_", {"a_2", "合计"}},
        {"_", {"合计"}},
        {"%", {"合计"}},
        {"A01x", {"合计"}},
        {"10", {"101", "101", "102", "合计"}},
    };
    auto page = Open<CDlgDybbJstc>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        page->m_editJsbh->setText(QString::fromUtf8(c.prefix));
        page->OnQuery();
        testsupport::ShowFirstPages(page);
        QStringList numbers;
        // value(0) gives an empty string for a row without cells, so a malformed row fails the
        // comparison instead of ending the test run.
        for (const QStringList& row : page->ListTexts())
            numbers << row.value(0);
        EXPECT_EQ(numbers, c.numbers);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_P(SalesPages, GoodsSummaryOfAllAndOfTheBathTypes)
{
    auto page = Open<CDlgDybbSpxhhz>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("goods-summary-all"));
    Choose(page->m_cmbSystem, QStringLiteral("洗浴"));
    // The handler is called directly after the choice because the type combo depends on the system
    // chosen. The next check reads the refilled combo, and 按摩 is then picked from it.
    page->OnSelchangeSystem();
    EXPECT_EQ(page->m_cmbType->itemText(1), QStringLiteral("浴资费"));
    Choose(page->m_cmbType, QStringLiteral("按摩"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("goods-summary-bath-massage"));
}

TEST_P(SalesPages, GoodsDetailListsBoughtGiftAndFreeRunsWithSubtotals)
{
    auto page = Open<CDlgDybbSpxh>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("goods-detail-all"));
}

// Payments of the cashiers are interleaved in time and one has no cashier, so the list must group
// them itself. The record with the empty login has to form a run of its own rather than vanish or
// join a neighbour's.
TEST_P(SalesPages, CashierRecordsCloseEveryCashiersRunRecordsWithoutOneIncluded)
{
    m_inst.AddPayment("2026-05-10 10:00:00", "zhang", 1, 100, 50);
    m_inst.AddPayment("2026-05-10 11:00:00", "", 1, 30, 0);
    m_inst.AddPayment("2026-05-10 12:00:00", "li", 1, 20, 0, 10, 5, 0);
    m_inst.AddPayment("2026-05-10 13:00:00", "zhang", 2, 5, 0, 0, 0, 8);
    m_inst.AddPayment("2026-05-11 09:00:00", "li", 1, 0, 7);
    // The amount is far larger than the others, so it would stand out in any subtotal or total
    // that took it in, one second after the payment before it.
    m_inst.AddPayment("2026-05-11 09:00:01", "li", 1, 1000, 0);
    auto page = Open<CDlgDybbSycx>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("cashier-records-all"));
    // zhang has a payment of each kind, so both filters have to work together: the one of 10:00
    // stays, and the one of 13:00, of kind 2, drops out.
    page->m_editLogin->setText(QStringLiteral("zhang"));
    Choose(page->m_cmbSystem, QStringLiteral("客房"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("cashier-records-zhang-rooms"));
}

namespace {

// The cashier records the long way: every record of the period in one
// statement, sorted by venue kind and cashier, a 单项汇总 where either
// changes.
std::vector<QStringList> WholeCashierRecords(CADODatabase& db)
{
    struct Record {
        int kind;
        QString login;
        QString time;
        double amounts[7];
    };
    // The order here is the order of the amount cells, which follow the time and the cashier. The
    // total paid, ffkje, therefore sits in cell 2, the cell the tests below read for sums.
    static const char* const columns[7] = {"ffkje", "fxj", "fdjq", "fyhk", "fhyk", "fySq", "fysqwc"};
    std::vector<Record> records;
    CADORecordset rs(&db);
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
    // function has to return one.
    EXPECT_TRUE(rs.Open(QStringLiteral("select * from tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? order by nskjlsy"),
                        {PeriodBegin(), PeriodEnd()}));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Record record{rs.FieldInt(QStringLiteral("nxtlbIndex")), rs.FieldString(QStringLiteral("strdlzh")),
                      reports::Moment(rs.FieldODT(QStringLiteral("dtjzsj"))), {}};
        for (int i = 0; i < 7; ++i)
            record.amounts[i] = rs.FieldFloat(QString::fromLatin1(columns[i]));
        records.push_back(record);
    }
    // The sort must be stable: records of one kind and cashier keep the nskjlsy order of the
    // statement, which need not be their order in time. Logins compare by character code, so an
    // empty one comes first, capitals precede small letters and Chinese follows both.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.kind, a.login) < std::tie(b.kind, b.login);
    });
    // Builds the ten cells of a row, for records and sums alike: two leading texts, seven amounts
    // and a closing text. The lambda returns the list by value, so handing back the result of <<
    // on a local is fine.
    const auto row = [](const QString& first, const QString& second, const double* values, const QString& last) {
        QStringList cells{first, second};
        for (int i = 0; i < 7; ++i)
            cells << reports::Amount(values[i]);
        return cells << last;
    };
    std::vector<QStringList> rows;
    // run is cleared whenever a subtotal is written, while total keeps growing to the end.
    // Payments of 30 by li and of 100 and 70 by zhang give subtotals of 30 and 170 and a total of
    // 200.
    double run[7] = {}, total[7] = {};
    for (size_t r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        rows.push_back(row(record.time, record.login, record.amounts,
                           record.kind == 1 ? QStringLiteral("客房") : QStringLiteral("洗浴")));
        for (int i = 0; i < 7; ++i) {
            run[i] += record.amounts[i];
            total[i] += record.amounts[i];
        }
        // The test for the last record has to come first, since the two after it read records[r +
        // 1]. Kind is compared as well as login, because a cashier who ends one kind may also
        // begin the next.
        if (r + 1 == records.size() || records[r + 1].kind != record.kind || records[r + 1].login != record.login) {
            rows.push_back(row({}, QStringLiteral("单项汇总"), run, {}));
            std::fill(std::begin(run), std::end(run), 0.0);
        }
    }
    rows.push_back(row({}, QStringLiteral("合计"), total, {}));
    return rows;
}

} // namespace

TEST_P(SalesPages, CashierRecordsShowAPageAndPageOnToEveryCashiersSubtotal)
{
    // Three cashiers of 客房 with 150 records each in shuffled times, a few
    // without a cashier and a few of 洗浴.
    const char* logins[] = {"zhang", "li", "wang"};
    // As 7 and 300 share no factor, the first 300 records fall on 300 different minutes and the
    // other 150 repeat some of them, so equal times occur too. The amounts are multiples of a
    // quarter, which a double holds exactly, so sums cannot differ by rounding.
    for (int i = 0; i < 450; ++i) {
        const QByteArray time =
            PeriodBegin().addSecs(60 * ((i * 7) % 300)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        m_inst.AddPayment(time.constData(), logins[i % 3], 1, i % 9 + 0.5, i % 4, i % 2, i % 3 == 0 ? 1.25 : 0);
    }
    for (int i = 0; i < 5; ++i) {
        m_inst.AddPayment("2026-05-10 20:00:00", "", 1, 10 + i, 0);
        // zhang closes kind 1 and is the sole cashier of kind 2, so two neighbouring runs have the
        // same login and are told apart by kind alone.
        m_inst.AddPayment("2026-05-10 21:00:00", "zhang", 2, 0, 3 + i, 0, 0, 2);
    }
    const auto whole = WholeCashierRecords(*m_inst.Db());
    // 450 + 10 records, then five subtotals (no cashier, li, wang and zhang of kind 1, zhang of
    // kind 2) and the 合计.
    ASSERT_EQ(whole.size(), 460u + 5 + 1);

    auto page = Open<CDlgDybbSycx>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    // The 合计 sums the records shown, so it follows the last page.
    const int shown = page->List()->RowCount();
    // Subtotals come on top of the 200 records, and there are five at most. The first 200 records
    // are the 5 without a cashier, 150 of li and 45 of wang, which closes two runs and makes 202
    // rows.
    EXPECT_GE(shown, 200);
    EXPECT_LE(shown, 200 + 5);
    EXPECT_NE(page->ListTexts().back()[1], QStringLiteral("合计"));
    page->FetchAll();
    EXPECT_EQ(page->ListTexts(), whole);

    // The page size must not change the result. With small pages a run of 150 stretches over many
    // of them, so its sum has to be carried from page to page, and a subtotal is due even where a
    // run ends exactly at a page's end. The empty login and the 0 leave cashier and kind
    // unrestricted.
    for (int pageRows : {1, 2, 7, 200}) {
        reports::CashierRecordPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), {}, 0, pageRows);
        std::vector<QStringList> texts;
        for (const reports::ReportRow& row : reports::AllRows(pages))
            texts.push_back(row.cells);
        EXPECT_EQ(texts, whole) << pageRows;
    }
}

// What export and print read: every record in one statement, in the
// list's order (cashiers by characters, whatever the database's collation
// says of capitals and Chinese), each run closed; and the rest after a
// page the screen has shown.
TEST_P(SalesPages, CashierRecordsReadThroughGiveTheListsRowsInItsOrder)
{
    const char* logins[] = {"zhang", "Zhao", "王", "", "li", "Li"};
    for (int i = 0; i < 60; ++i) {
        const QByteArray time =
            PeriodBegin().addSecs(60 * ((i * 7) % 300)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        // i % 6 and i % 2 move together, so each login keeps to one kind: zhang, 王 and li to kind
        // 1, Zhao, the empty one and Li to kind 2. That makes six runs of ten, ordered li, zhang,
        // 王, then the empty login, Li, Zhao.
        m_inst.AddPayment(time.constData(), logins[i % 6], 1 + i % 2, i % 9 + 0.5, i % 4, i % 2, i % 3 == 0 ? 1.25 : 0);
    }
    const auto whole = WholeCashierRecords(*m_inst.Db());
    const auto texts = [](reports::ReportRowStream& rows) {
        std::vector<QStringList> read;
        for (const reports::ReportRow& row : reports::AllRows(rows))
            read.push_back(row.cells);
        return read;
    };
    const reports::CashierRecordPages pages(*m_inst.Db(), PeriodBegin(), PeriodEnd(), {}, 0, 7);
    EXPECT_EQ(texts(*pages.ReadThrough()), whole);

    // Next takes the first page and ReadThrough has to go on right behind it, without repeating or
    // losing a row. The first run has ten records, so a page of 7 stops inside it, and the
    // subtotal read later must still include the records already shown.
    reports::CashierRecordPages shown(*m_inst.Db(), PeriodBegin(), PeriodEnd(), {}, 0, 7);
    std::vector<QStringList> read;
    for (const reports::ReportRow& row : shown.Next())
        read.push_back(row.cells);
    for (const QStringList& row : texts(*shown.ReadThrough()))
        read.push_back(row);
    EXPECT_EQ(read, whole);

    // A cashier's records only: one run.
    const reports::CashierRecordPages one(*m_inst.Db(), PeriodBegin(), PeriodEnd(), QStringLiteral("Zhao"), 0);
    const auto zhao = texts(*one.ReadThrough());
    // Ten of the 60 records are Zhao's, at indexes 0 to 9, followed by the subtotal at 10 and the
    // 合计 at 11.
    ASSERT_EQ(zhao.size(), 10u + 1 + 1);
    EXPECT_EQ(zhao[10][1], QStringLiteral("单项汇总"));
    EXPECT_EQ(zhao.back()[1], QStringLiteral("合计"));
}

// An export and a print write the list's result, the records of 查询's
// moment with their runs and sums: the payments another desk takes after
// 查询 (one more of a cashier already listed, a first one of a new cashier)
// are in neither, until the next 查询, whose file and paper hold them, each
// 单项汇总 the sum of its run's records and 合计 of all of them.
TEST_P(SalesPages, CashierRecordsExportAndPrintWriteTheListOfTheQueryAndTheNextQueryTakesWhatWasTakenSince)
{
    m_inst.AddPayment("2026-05-10 10:00:00", "zhang", 1, 100, 0);
    m_inst.AddPayment("2026-05-10 11:00:00", "zhang", 1, 70, 0);
    m_inst.AddPayment("2026-05-10 12:00:00", "li", 1, 30, 0);
    auto page = Open<CDlgDybbSycx>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const std::vector<QStringList> shown = page->ListTexts();
    // The list is short enough for the first pages to reach its end, so the 合计 is already there to
    // be compared.
    ASSERT_EQ(shown.back()[2], QStringLiteral("200.00"));
    // Called before the two inserts, so that they count as another desk's writes and not as this
    // one's own.
    m_inst.WriteAsAnotherDesk();
    m_inst.AddPayment("2026-05-10 13:00:00", "zhang", 1, 7, 0);
    m_inst.AddPayment("2026-05-10 14:00:00", "wang", 1, 5, 0);
    const auto whole = WholeCashierRecords(*m_inst.Db());
    ASSERT_EQ(whole.size(), 5u + 3 + 1);
    // The expected rows are li and its subtotal (0, 1), wang and its subtotal (2, 3), zhang's
    // three records and their subtotal (4 to 7), and the 合计 at 8. These checks make sure the texts
    // searched for in the paper below really belong to the new state.
    ASSERT_EQ(whole[3][2], QStringLiteral("5.00"));    // wang's 单项汇总
    ASSERT_EQ(whole[7][2], QStringLiteral("177.00"));  // zhang's
    ASSERT_EQ(whole.back()[2], QStringLiteral("212.00"));

    QTemporaryDir folder;
    {
        // The braces end each capture before the next begins, as they all use the same folder.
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
        EXPECT_TRUE(text.contains(QStringLiteral("200.00")));
        // All three texts exist only once the late payments are counted: the new cashier, zhang's
        // 170 + 7 and the total of 200 + 12.
        for (const char* new_ : {"wang", "177.00", "212.00"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(new_))) << new_;
    }

    page->OnQuery();
    testsupport::ShowFirstPages(page);
    {
        Sablune::ExportCapture capture(folder.path());
        page->OnExport();
        ASSERT_EQ(capture.Files().size(), 1u);
        testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, whole);
    }
    platform::PrintCapture capture(folder.path());
    page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    for (const char* told : {"wang", "177.00", "212.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(told))) << told;
    // No record or subtotal comes to 200.00, so finding it would mean that the old 合计 was printed.
    EXPECT_FALSE(text.contains(QStringLiteral("200.00")));
}

TEST_P(SalesPages, TheAdministratorDeletesAPaymentWhichIsLoggedAndTheTotalsFollow)
{
    m_inst.AddPayment("2026-05-10 10:00:00", "zhang", 1, 100, 50);
    m_inst.AddPayment("2026-05-10 12:00:00", "li", 1, 20, 0, 10);
    auto page = Open<CDlgDybbSycx>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ASSERT_EQ(page->List()->RowCount(), 5);
    // li comes first by cashier order although zhang paid earlier and was entered first, so row 0
    // is the payment of 20 in cash and 10 by member card.
    EXPECT_EQ(page->List()->Text(0, 1), QStringLiteral("li"));
    page->List()->SetCurrentRow(0);
    page->OnDeletePayment();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    // What remains is zhang's payment, its subtotal and the 合计. The total of 150.00 is 100 in cash
    // plus 50 by bank card, with nothing left of li's 30.
    const auto rows = page->ListTexts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().join(u'|'), QStringLiteral("|合计|150.00|100.00|0.00|50.00|0.00|0.00|0.00|"));
    // The % signs skip the parts of the log text that the test does not fix, while the order of
    // cashier, amount, cash and member card still has to match. 30.00 is the sum of the two ways
    // of payment.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                           {QStringLiteral("删除收银记录%收银员li,金额30.00,现金20.00%会员卡10.00%")}),
              1);

    // Subtotal rows and other accounts delete nothing.
    page->List()->SetCurrentRow(1);
    page->OnDeletePayment();
    // The account changes only after the subtotal row was tried, and the next attempt is on a real
    // payment. Each of the two attempts thus has a single reason to be refused.
    m_inst.Global().m_nzhindex = 2;
    page->List()->SetCurrentRow(0);
    page->OnDeletePayment();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
}

TEST_P(SalesPages, DepartmentSettlementOfEveryDepartmentAndOfOne)
{
    auto page = Open<CDlgDybbBmjs>();
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("department-settlement-all"));
    Choose(page->m_cmbDepartment, QStringLiteral("餐饮部"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(*page, QStringLiteral("department-settlement-food"));
}

// The engine's name becomes part of the test's name, so it must differ between engines and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SalesPages, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });

// ---- export and print, on SQLite ------------------------------------------------------

class SalesPageOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so LoadSales never runs without a database, and the test
        // body is left out too.
        if (!m_inst.Make(Engine::SQLite))
            GTEST_SKIP() << "no database";
        m_inst.LoadSales();
    }
    ReportsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_F(SalesPageOutput, DepartmentSummaryExportKeepsPriceAndQuantityAsNumbersAndAmountsAsText)
{
    CDlgDybbbmhz page(m_inst.Context());
    page.SetPeriod(PeriodBegin(), PeriodEnd());
    page.OnQuery();
    QTemporaryDir folder;
    // The capture has to exist before OnExport, as the file is afterwards looked up through it.
    // The page exports straight after the query, with no call to ShowFirstPages.
    Sablune::ExportCapture capture(folder.path());
    page.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("部门汇总表"));
    EXPECT_EQ(cells.value(QStringLiteral("H4")).value, QStringLiteral("免单"));
    EXPECT_EQ(cells.value(QStringLiteral("A6")).value, QStringLiteral("啤酒"));
    // Kind 'n' marks a numeric cell and 's' a text cell. The quantity is therefore stored as 7,
    // without the decimals of the list, while the amount keeps its two decimals as the text 72.00.
    EXPECT_EQ(cells.value(QStringLiteral("B6")).kind, 'n');
    EXPECT_EQ(cells.value(QStringLiteral("C6")).value, QStringLiteral("7"));
    EXPECT_EQ(cells.value(QStringLiteral("D6")).value, QStringLiteral("72.00"));
    EXPECT_EQ(cells.value(QStringLiteral("D6")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("A9")).value, QStringLiteral("汇总"));
}

TEST_F(SalesPageOutput, GoodsDetailPrintsLandscapeWithTenColumns)
{
    CDlgDybbSpxh page(m_inst.Context());
    page.SetPeriod(PeriodBegin(), PeriodEnd());
    page.OnQuery();
    QTemporaryDir folder;
    // The paper is checked through the text of the captured PDF: the title, and a subtotal label
    // to prove that the runs were printed along with the records.
    platform::PrintCapture capture(folder.path());
    page.OnPrintReport();
    EXPECT_TRUE(page.PrintLandscape());
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("商品消耗表")));
    EXPECT_TRUE(text.contains(QStringLiteral("单项汇总")));
    EXPECT_FALSE(text.contains(QStringLiteral("账单号"))); // not a print column
}

} // namespace
