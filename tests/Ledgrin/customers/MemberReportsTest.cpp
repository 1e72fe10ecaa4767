// The member report pages on one seeded member database, on both engines,
// against golden list texts (golden/<page>.txt, one row a line, cells
// joined by '|'); their filters, export, print and chart.

#include "CustomersFixture.h"

#include <customers/DlgDybbHyxf.h>
#include <customers/DlgDybbHyxfhz.h>
#include <customers/DlgDybbHyxfmx.h>
#include <customers/DlgDybbHyxshz.h>
#include <customers/DlgDybbHyxsmx.h>
#include <customers/DlgDybbHyye.h>
#include <customers/MemberReports.h>

#include <reports/DlgDybbTbfx.h>

#include <PostgresProxy.h>
#include <ServerRefusalCases.h>

#include <Tablor/AdoError.h>
#include <Varnik/QueryResult.h>

#include <platform/AbandonedWork.h>
#include <platform/ExcelExport.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningReadControls.h>
#include <platform/PrintFrame.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using namespace customerstest;

// Seeds members, card movements and spendings that sit on the edges the report pages must tell
// apart, then drives each page as a user would: set the period, let the filter lists arrive,
// query, show the first rows and compare the list's texts. MemberReports holds the seed and the
// Queried() helper, and runs once per engine. Its balance tests also go below the page to the row
// readers, paged and streamed, and hold them against the list read whole.
// RefusedMemberFilterListTest brings its own office and puts a proxy before the member server, so
// that connections can be refused after the program has started. The seed times lie exactly on
// this period's two ends or one second outside them, so moving either end changes which rows
// count.
QDateTime PeriodBegin() { return At("2026-05-10 09:00:00"); }
QDateTime PeriodEnd() { return At("2026-05-11 09:00:00"); }

// Writes one card movement as the till would have left it: name, number and balance are stored on
// the movement itself and are not worked out from the member's row. A test can so give a movement
// a name the member no longer bears.
void AddMovement(const QVariant& member, const char* name, const char* number, const char* kind, double amount,
                 double balance, const char* time, const QVariant& venue)
{
    // The values are bound by position, number before name, although the function takes the name
    // first; the login is the fixed 'admin' between the time and the venue.
    RunMember(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, "
                             "fChangeMoney, fRemainMoney, dtConsumeTime, strdlzh, strdm) values (?, ?, ?, ?, ?, ?, ?, "
                             "'admin', ?)"),
              {member, QString::fromUtf8(number), QString::fromUtf8(name), QString::fromUtf8(kind), amount, balance,
               At(time), venue});
}

// Writes one spending with member id 0, so a report can tie it to a member by its number only. The
// number and the salesperson are variants because both may be empty or NULL.
void AddSpending(const QVariant& number, const char* name, const char* venue, const QVariant& salesperson,
                 const char* time, double amount)
{
    RunMember(QStringLiteral("insert into tbl_member_xfb (nMemberID, strMemberNumber, strMemberName, strdm, strxsry, "
                             "Datexf, fxfje) values (0, ?, ?, ?, ?, ?, ?)"),
              {number, QString::fromUtf8(name), QString::fromUtf8(venue), salesperson, At(time), amount});
}

// A variant built from the type alone is NULL, while one holding an empty QString is not; the seed
// uses both, since the database keeps '' and NULL apart and the reports meet either.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

class MemberReports : public GradedCustomersTest {
protected:
    // Every test starts from these rows, and the golden files and the totals written out below
    // depend on them. A row changed or added here changes the expected texts of several tests at
    // once.
    void SetUp() override
    {
        GradedCustomersTest::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // seeding would go on with no database behind it.
        if (IsSkipped())
            return;
        // The four members cover the grade cases: 1 is 金卡, 2 is 银卡, 王五 has none, and 赵六 has grade
        // 9, which has no name to show. The balances add up to 158.75.
        const int zhang = AddMember(QStringLiteral("张三"), QStringLiteral("0001"), QStringLiteral("13800000001"),
                                    100.0, 1, "", 10.0);
        const int li = AddMember(QStringLiteral("李四"), QStringLiteral("0002"), QStringLiteral("13800000002"), 50.5,
                                 2, "", 0.0);
        const int wang = AddMember(QStringLiteral("王五"), QStringLiteral("0003"), QString(), 7.25,
                                   QVariant(QMetaType(QMetaType::Int)), "", 3.5);
        AddMember(QStringLiteral("赵六"), QStringLiteral("0004"), QStringLiteral("13800000004"), 1.0, 9);

        // This movement lies on the first second of the period and carries an older name than the
        // member's row, so a list grouped by recorded name shows 张三旧 apart from 张三.
        AddMovement(zhang, "张三旧", "0001", "冲值", 200, 300, "2026-05-10 09:00:00", QStringLiteral("总店"));
        AddMovement(zhang, "张三", "0001", "消费", -100, 200, "2026-05-10 12:00:00", QStringLiteral("总店"));
        AddMovement(li, "李四", "0002", "消费", -20, 50.5, "2026-05-10 13:00:00", QStringLiteral("分店A"));
        // The only movement without a venue; it is what the empty entry of the venue list finds.
        AddMovement(wang, "王五", "0003", "冲值", 5, 7.25, "2026-05-10 14:00:00", kNull);
        // Lies on the last second of the period; the movement of 张三 two lines below is one second
        // past it.
        AddMovement(li, "李四", "0002", "冲值", 10.1, 60.6, "2026-05-11 09:00:00", QStringLiteral("分店A"));
        // No member is seeded for id 99, so a list confined to members on file must leave out this
        // 1000.
        AddMovement(99, "无名", "0099", "冲值", 1000, 1000, "2026-05-10 15:00:00", QStringLiteral("总店"));
        AddMovement(zhang, "张三", "0001", "消费", -1, 199, "2026-05-11 09:00:01", QStringLiteral("总店"));

        AddSpending(QStringLiteral("0001"), "张三", "总店", QStringLiteral("S01"), "2026-05-10 10:00:00", 30);
        AddSpending(QStringLiteral("0002"), "李四", "分店A", QStringLiteral("S02"), "2026-05-10 11:00:00", 20.5);
        // The same number as the first spending under another name and salesperson: grouping by
        // number joins the two, grouping by name or salesperson parts them.
        AddSpending(QStringLiteral("0001"), "张三改", "总店", QStringLiteral("S02"), "2026-05-10 12:00:00", 10);
        // This spending and the next have no member and no salesperson, once as empty text and
        // once as NULL.
        AddSpending(QString(), "散客", "总店", QString(), "2026-05-10 13:00:00", 8);
        AddSpending(kNull, "匿名", "总店", kNull, "2026-05-10 14:00:00", 2);
        AddSpending(QStringLiteral("0003"), "王五", "总店", QStringLiteral("S01"), "2026-05-10 09:00:00", 1);
        AddSpending(QStringLiteral("0003"), "王五", "总店", QStringLiteral("S01"), "2026-05-11 09:00:00", 4);
        // One second before the period begins; its 100 would stand out in any sum that took it in.
        AddSpending(QStringLiteral("0001"), "张三", "总店", QStringLiteral("S01"), "2026-05-10 08:59:59", 100);
    }
    // Builds a page of the given type, sets the seed's period and returns it with its first rows
    // shown. The period has to be set before OnQuery, which reads with whatever the page holds at
    // that moment.
    template <class Page>
    std::unique_ptr<Page> Queried()
    {
        auto page = std::make_unique<Page>(m_context);
        page->SetPeriod(PeriodBegin(), PeriodEnd());
        // As the desk sees it once open: its filters read.
        testsupport::AwaitOpeningReads(page);
        page->OnQuery();
        testsupport::ShowFirstPages(page);
        return page;
    }
};

TEST_P(MemberReports, CardTransactionsOfMembersOnFileByVenueAndRecordedName)
{
    auto page = Queried<CDlgDybbHyxf>();
    ExpectGolden(page->ListTexts(), QStringLiteral("card-transactions-all"));
    EXPECT_EQ(page->GradeCombo()->itemText(0), QStringLiteral("所有等级"));
    EXPECT_EQ(page->VenueCombo()->itemText(0), QStringLiteral("所有分店"));
    // The movement stored with a NULL venue is listed as '', so the count is the entry for all,
    // the empty one and the two named venues.
    EXPECT_EQ(page->VenueCombo()->count(), 4); // 所有分店, '', 分店A, 总店
}

TEST_P(MemberReports, CardTransactionsFilteredByGradeAndVenue)
{
    auto page = std::make_unique<CDlgDybbHyxf>(m_context);
    page->SetPeriod(PeriodBegin(), PeriodEnd());
    Choose(page->GradeCombo(), QStringLiteral("金卡"));
    Choose(page->VenueCombo(), QStringLiteral("总店"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("card-transactions-gold-main"));
    // The empty venue selects the movements without one.
    Choose(page->GradeCombo(), QStringLiteral("所有等级"));
    // Chosen by index because its text is empty; it stands right after the entry for all venues.
    page->VenueCombo()->setCurrentIndex(1);
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    const std::vector<QStringList> rows = page->ListTexts();
    // One movement and the total row. The size is asserted because the lines below index into both
    // rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], QStringLiteral("王五"));
    EXPECT_EQ(rows[1][3], QStringLiteral("5.00"));
}

// 会员等级 and 分店 of 会员消费, each list's statement failing: the list
// ends in "读取失败…" with the reason as its tip, never empty as if there
// were none, with no box; its first entry stays chosen and still queries.
TEST_P(MemberReports, AFilterListThatCannotBeReadSaysSo)
{
    struct ListCase {
        const char* statement;
        // A pointer to the getter, so that one loop body can check either list on a page made anew
        // for each case.
        QComboBox* (CDlgDybbHyxf::*combo)() const;
        const char* first;
    };
    const ListCase cases[] = {
        {"select * from tbl_MemberGrade_Manage", &CDlgDybbHyxf::GradeCombo, "所有等级"},
        {"select coalesce(strdm,'') as strdm from tbl_Member_Consume_Record", &CDlgDybbHyxf::VenueCombo, "所有分店"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.first);
        std::unique_ptr<CDlgDybbHyxf> page;
        {
            // The statement fails only inside this block. The opening reads must be awaited before
            // it ends, or a late read could succeed and fill the list; the query further down runs
            // with the statement working again.
            const testsupport::FailingStatements failing(QString::fromUtf8(c.statement));
            page = std::make_unique<CDlgDybbHyxf>(m_context);
            page->SetPeriod(PeriodBegin(), PeriodEnd());
            testsupport::AwaitOpeningReads(page);
        }
        const QComboBox* combo = ((*page).*c.combo)();
        // The entry for all and the failure entry, with nothing from the database between them.
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), QString::fromUtf8(c.first));
        EXPECT_EQ(combo->itemText(1), platform::ReadFailedEntryText());
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(combo->toolTip().startsWith(QStringLiteral("读取失败：读取数据时出错。\n")))
            << combo->toolTip().toStdString();
        EXPECT_TRUE(m_office.Boxes().Boxes().empty());
        page->OnQuery();
        testsupport::ShowFirstPages(page);
        // The first entry filters nothing, so the result must be the same golden list as with both
        // filters read.
        ExpectGolden(page->ListTexts(), QStringLiteral("card-transactions-all"));
    }
}

TEST_P(MemberReports, NoMovementInThePeriodLeavesOnlyTheTotal)
{
    auto page = std::make_unique<CDlgDybbHyxf>(m_context);
    page->SetPeriod(At("2020-01-01 00:00:00"), At("2020-01-02 00:00:00"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    // The total row is there even with nothing to add up, its amount written as 0.00 rather than
    // left blank.
    EXPECT_EQ(Joined(page->ListTexts()), QStringLiteral("汇总|||0.00||||\n"));
}

TEST_P(MemberReports, ConsumptionSummaryAndDetailGroupByMemberNumber)
{
    // Number 0001 spends 30 as 张三 and 10 as 张三改 within the period, so grouping by number brings 40
    // together under one member.
    ExpectGolden(Queried<CDlgDybbHyxfhz>()->ListTexts(), QStringLiteral("consumption-summary"));
    ExpectGolden(Queried<CDlgDybbHyxfmx>()->ListTexts(), QStringLiteral("consumption-detail"));
}

TEST_P(MemberReports, SalesSummaryAndDetailGroupBySalesperson)
{
    // Salesperson S02 has 20.5 from 李四 and 10 from 张三改, which makes 30.5 across two members.
    ExpectGolden(Queried<CDlgDybbHyxshz>()->ListTexts(), QStringLiteral("sales-summary"));
    ExpectGolden(Queried<CDlgDybbHyxsmx>()->ListTexts(), QStringLiteral("sales-detail"));
}

TEST_P(MemberReports, BalancesByGradeWithGradeNames)
{
    auto page = std::make_unique<CDlgDybbHyye>(m_context);
    // Balances are as they stand now, so the page hides controls that the pages with a period
    // show.
    EXPECT_TRUE(page->findChild<QDateTimeEdit*>(QStringLiteral("1038"))->isHidden());
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("1059"))->isHidden());
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    ExpectGolden(page->ListTexts(), QStringLiteral("balances-all"));
    Choose(page->GradeCombo(), QStringLiteral("银卡"));
    page->OnQuery();
    testsupport::ShowFirstPages(page);
    // Grade 2 holds 李四 alone, so the total equals that one balance. The total row fills the
    // balance column only; the amount beside it is not summed.
    EXPECT_EQ(Joined(page->ListTexts()).toStdString(),
              QStringLiteral("李四|0002|50.50|0.00|13800000002|银卡\n"
                             "汇总||50.50|||\n")
                  .toStdString());
}

// Read a page at a time, the balances come in the order of the whole list
// whatever the page size: without a grade first, then by grade; within a
// grade members without a name first, then by name and key.
TEST_P(MemberReports, BalancePagesGiveTheWholeListInGradeAndNameOrder)
{
    const QVariant noName = QVariant(QMetaType(QMetaType::QString));
    AddMember(QStringLiteral("阿大"), QStringLiteral("0005"), QString(), 2.0, 1);
    AddMember(QStringLiteral("张三"), QStringLiteral("0006"), QString(), 3.0, 1);
    // Added with a placeholder name, which the update below turns into NULL; the ids are kept for
    // it.
    const int unnamed = AddMember(QStringLiteral("?"), QStringLiteral("0007"), QString(), 4.0, 1);
    const int unnamedNoGrade =
        AddMember(QStringLiteral("?"), QStringLiteral("0008"), QString(), 5.0, QVariant(QMetaType(QMetaType::Int)));
    RunMember(QStringLiteral("update tbl_Member_Manage set strMemberName=? where nMemberID in (?, ?)"),
              {noName, unnamed, unnamedNoGrade});
    CADODatabase& db = *g_memberGlobal.GetConnection();
    const auto texts = [](const reports::ReportRows& rows) {
        QStringList lines;
        for (const reports::ReportRow& row : rows)
            lines << row.cells.join(u'|');
        return lines;
    };
    const QStringList whole = texts(customers::MemberBalances(db, 0));
    // 张三 comes before 阿大 because names sort by character code (U+5F20 before U+963F) and not by
    // pronunciation, the same on both engines. The two 张三 are told apart by key. The total is 5 +
    // 7.25 + 4 + 100 + 3 + 2 + 50.5 + 1 = 172.75.
    EXPECT_EQ(whole, (QStringList{QStringLiteral("|0008|5.00|0.00||"), QStringLiteral("王五|0003|7.25|3.50||"),
                                  QStringLiteral("|0007|4.00|0.00||金卡"), QStringLiteral("张三|0001|100.00|10.00|13800000001|金卡"),
                                  QStringLiteral("张三|0006|3.00|0.00||金卡"), QStringLiteral("阿大|0005|2.00|0.00||金卡"),
                                  QStringLiteral("李四|0002|50.50|0.00|13800000002|银卡"),
                                  QStringLiteral("赵六|0004|1.00|0.00|13800000004|"),
                                  QStringLiteral("汇总||172.75|||")}));
    // Grade 0 means all grades and gives 8 members, grade 1 gives 4. With 3 rows a page that is 3,
    // 3, 2 and then 3, 1, so both full and partly filled last pages occur, and page ends fall
    // between rows of equal name or missing grade.
    for (int grade : {0, 1})
        for (int pageRows : {1, 2, 3}) {
            customers::MemberBalancePages pages(db, grade, pageRows);
            const reports::ReportRows first = pages.Next();
            // Holds because even the shorter list has 4 members; a page size above 4 would need
            // another expectation.
            EXPECT_EQ(int(first.size()), pageRows) << grade << " " << pageRows;
            reports::ReportRows rows = first;
            // An empty page is the only sign of the end, so reading goes on after a short page.
            // The total is not among the pages; Closing() gives it once they are read.
            for (reports::ReportRows next = pages.Next(); !next.empty(); next = pages.Next())
                rows.insert(rows.end(), next.begin(), next.end());
            const reports::ReportRows closing = pages.Closing();
            rows.insert(rows.end(), closing.begin(), closing.end());
            EXPECT_EQ(texts(rows), texts(customers::MemberBalances(db, grade))) << grade << " " << pageRows;
        }
}

TEST_P(MemberReports, BalanceExportKeepsNumberAndPhoneAsText)
{
    auto page = std::make_unique<CDlgDybbHyye>(m_context);
    page->OnQuery();
    QTemporaryDir folder;
    // The capture has to be in place before OnExport, and the folder is declared first so that it
    // outlives the capture writing into it.
    Sablune::ExportCapture capture(folder.path());
    page->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("会员信息表"));
    EXPECT_FALSE(cells.contains(QStringLiteral("A3")));
    EXPECT_EQ(cells.value(QStringLiteral("F4")).value, QStringLiteral("级别"));
    // Row 5 is the first member below the headings of row 4. The number is a text cell, which
    // keeps the leading zeros of 0003, while the balance beside it is a number that can be summed.
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("C5")).kind, 'n');
}

TEST_P(MemberReports, ConsumptionSummaryChartsTheCheckedMembersByName)
{
    auto page = Queried<CDlgDybbHyxfhz>();
    platform::ModalScript modal;
    QStringList labels, values, series;
    QString title;
    // The script answers the chart dialog in place of a user. The lists are copied out inside the
    // handler, as the dialog is there only while it runs.
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& chart) {
        labels = chart.m_arrRowLabels;
        values = chart.m_arrValues;
        series = chart.m_arrSeriesNames;
        title = chart.m_strTitle;
        return IDOK;
    });
    page->OnMakeChart();
    // With no row checked the page asks for a choice; the next call, with one checked, reaches the
    // dialog.
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>{QStringLiteral("请选择需要分析的项")});
    page->SetRowChecked(1, true);
    page->OnMakeChart();
    ASSERT_EQ(labels.size(), 1);
    // The label is the checked row's second cell and the value its third, both taken as the list
    // shows them.
    EXPECT_EQ(labels[0], page->ListTexts()[1][1]);
    EXPECT_EQ(values[0], page->ListTexts()[1][2]);
    EXPECT_EQ(series, QStringList{QStringLiteral("消费金额")});
    EXPECT_EQ(title, QStringLiteral("会员消费汇总分析表(2026-05-10 09:00:00至2026-05-11 09:00:00)"));
}

TEST_P(MemberReports, SalesDetailPrintsPortraitWithItsTitle)
{
    auto page = Queried<CDlgDybbHyxsmx>();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    page->OnPrintReport();
    EXPECT_FALSE(page->PrintLandscape());
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("会员消费明细表")));
    EXPECT_TRUE(text.contains(QStringLiteral("单项汇总")));
}

// An export reads its rows through a connection of its own as of one
// moment: members moved to a later grade and renamed, added and deleted
// while it reads are each listed once, as they were when it began, and
// the total is theirs.
TEST_P(MemberReports, BalanceExportIsOneMomentWhileMembersAreMovedRenamedAddedAndDeleted)
{
    // 会员00 to 会员13 hold balances 0 to 13 in grade 1, enough rows for the changes below to fall
    // both on members still to be read.
    for (int i = 0; i < 14; ++i)
        AddMember(QStringLiteral("会员%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("M%1").arg(i), QString(),
                  i, 1);
    CADODatabase& window = *g_memberGlobal.GetConnection();
    const auto texts = [](const reports::ReportRows& rows) {
        QStringList lines;
        for (const reports::ReportRow& row : rows)
            lines << row.cells.join(u'|');
        return lines;
    };
    const QStringList atStart = texts(customers::MemberBalances(window, 0));
    CADODatabase own;
    ASSERT_EQ(own.Open(g_memberGlobal.ConnectionString()), 1);
    const customers::MemberBalancePages pages(window, 0);
    {
        const std::unique_ptr<reports::ReportRowStream> stream = reports::ReadThroughAtOneMoment(pages, own);
        reports::ReportRows read(1);
        // One row is taken first, so the reading has truly begun before anything changes.
        ASSERT_TRUE(stream->Next(read[0]));
        // Moves 会员00 to 会员06 from grade 1 to grade 2, further down the order. Pages read without
        // one common moment could list them under the new name and grade.
        RunMember(QStringLiteral("update tbl_Member_Manage set iMemberGradeID=2, strMemberName=strMemberName || ? "
                                 "where strMemberName like ? and fRemainMoney<7"),
                  {QStringLiteral("改"), QStringLiteral("会员%")});
        // Deletes 会员10 to 会员13; the names changed just above begin with 会员0 and are not touched.
        RunMember(QStringLiteral("delete from tbl_Member_Manage where strMemberName like ?"),
                  {QStringLiteral("会员1%")});
        AddMember(QStringLiteral("新会员"), QStringLiteral("M99"), QString(), 99.0, 2);
        for (reports::ReportRow row; stream->Next(row);)
            read.push_back(row);
        // The rows read include the closing total, so a total summed after the changes would fail
        // here too.
        EXPECT_EQ(texts(read), atStart);
    }
    // The changes were made, and the export's connection holds nothing now.
    EXPECT_NE(texts(customers::MemberBalances(own, 0)), atStart);
    // Checked once the stream is destroyed: a transaction left open would keep the connection on
    // the old moment.
    EXPECT_EQ(own.TransactionDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberReports, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// The filter lists of 会员消费 whose read connection the member server
// refuses, in every way it can: each list says so in Chinese alone in its
// tip, the engine's English going to the program's log only, with no box.
class RefusedMemberFilterListTest : public ::testing::TestWithParam<testsupport::ServerRefusalCase> {
protected:
    // The engine is fixed here, since the parameter is the way of refusing and not the engine.
    RefusedMemberFilterListTest()
        : m_office(Engine::PostgreSQL)
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
    }
    // Runs after a skip as well. Connects that were given up may still be running, and they have
    // to end before the office is torn down.
    void TearDown() override
    {
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    }

    backoffice::BackOffice m_office;
};

TEST_P(RefusedMemberFilterListTest, ItsTipTellsTheRefusalInChineseAlone)
{
    const testsupport::ServerRefusalCase& c = GetParam();
    testsupport::PostgresProxy proxy(m_office.Installation().MemberConnectionString());
    // A separate global whose connection string leads through the proxy; the office's own one
    // would reach the server directly.
    CGlobal member;
    // A server that never answers is given up at the connect timeout.
    ASSERT_EQ(member.InitGlobal(proxy.ConnectionString() + QLatin1String(testsupport::RefusalConnectTimeout())), 1);
    customers::CustomerContext context;
    context.report.mainGlobal = &g_mainGlobal;
    context.report.programFolder = m_office.Installation().Folder();
    context.memberGlobal = &member;
    // Refusing starts only now, because InitGlobal above needs a working connection. What fails is
    // the connection the page opens for its lists.
    testsupport::RefuseAs(proxy, c);
    std::unique_ptr<CDlgDybbHyxf> page;
    QString log;
    {
        const testsupport::LogCapture capture;
        page = std::make_unique<CDlgDybbHyxf>(context);
        testsupport::AwaitOpeningReads(page);
        // The log is copied after the reads have ended and before the capture goes away.
        log = capture.Text();
    }
    // The expected tip is built from the case's refusal and state, so each way of refusing must
    // give its own text and not a general one.
    const QString told =
        ReadConnectFailureText(QStringLiteral("读取"), tablor::OpenRefusalText(c.refusal, false, QString::fromLatin1(c.state)));
    for (const QComboBox* combo : {page->GradeCombo(), page->VenueCombo()}) {
        SCOPED_TRACE(combo->itemText(0).toStdString());
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), platform::ReadFailedEntryText());
        EXPECT_EQ(combo->toolTip(), told) << combo->toolTip().toStdString();
        EXPECT_FALSE(combo->toolTip().contains(QLatin1String(c.engineSays)));
        // The last alternative matches three lower-case words in a row, such as "could not
        // connect", and so catches English that the case does not list; a lone word or code may
        // stay.
        EXPECT_FALSE(combo->toolTip().contains(
            QRegularExpression(QStringLiteral("FATAL|127\\.0|refused|[a-z]+ [a-z]+ [a-z]+"))));
    }
    EXPECT_TRUE(log.contains(QLatin1String(c.engineSays))) << log.toStdString();
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    page.reset();
}

INSTANTIATE_TEST_SUITE_P(Server, RefusedMemberFilterListTest, ::testing::ValuesIn(testsupport::ServerRefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
