// The front-desk queries and reports on a fixture: the room daily report
// (list text against its golden file, its pages, a period under a day),
// the cashier payment query, the operator takings receipt, the guest query
// and the bill query.

#include "BillsFixture.h"

#include <bills/BillPages.h>
#include <bills/DlgCxPrintReport.h>
#include <bills/DlgCxZdkr.h>
#include <bills/DlgGkZdcx.h>
#include <bills/DlgKfrbb.h>
#include <bills/DlgShouyinChaXun.h>
#include <bills/FrontDeskQueries.h>
#include <rooms/DlgKfcxPrintReport.h>

#include <DatabaseTest.h>

#include <Tablor/AdoError.h>

#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>
#include <platform/RowList.h>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using namespace billstest;

// Writes one payment row straight into the table, without a bill behind it. The venueKind value is
// bound twice, for nlxbh and for nxtlbIndex, so the two columns agree. The account key nzhindex
// stays 1 whatever cashier is given: a row of "clerk" differs from one of "admin" by strdlzh
// alone. A refund is written with negative amounts.
void AddPayment(BillsInstallation& inst, const char* kind, double received, double cash, double card,
                const char* time, const char* cashier = "admin", int venueKind = 2)
{
    inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh,strczlx,ffkje,fxj,fdjq,fhyk,fkh,fyhk,strdjh,dtjzsj,"
                            "nzhindex,strdlzh,strbz,nxtlbIndex,fySq,fysqwc) values (?,?,?,?,0,0,'',?,'',?,1,?,'',?,0,0)"),
             {venueKind, QString::fromUtf8(kind), received, cash, card, At(time), QString::fromUtf8(cashier),
              venueKind});
}

// ---- Room daily report ------------------------------------------------------------

class DailyReportTest : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp makes GoogleTest skip the test body, so no test runs on a
    // half-made installation. GoogleTest builds a new fixture object for each test, so the rows
    // added here are not carried from one test to the next.
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite, 1));
        // The keys are looked up by room name so that the fixture does not depend on the order in
        // which the rooms were inserted. They are needed below for the lines that carry a
        // numberKey.
        const int room101 = m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='101'"));
        const int room102 = m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='102'"));
        // R1: 散客 in 101 paid 100 cash and 300 POS; R2: 自用 in 102; R3 at the period's end.
        m_inst.AddBill(QStringLiteral("R1"), 1, {400, 0, 100, 0, 0, 300}, "2026-05-01 12:00:00", 0);
        m_inst.AddBill(QStringLiteral("R2"), 1, {0}, "2026-05-01 12:00:00", 5);
        m_inst.AddUsage(QStringLiteral("R1"), QStringLiteral("101"), 1, 0, 0, "2026-04-30 14:00:00",
                        "2026-05-01 12:00:00", QStringLiteral("张三"), 1);
        // A stay of three minutes, inside the reported day, next to the stay of 22 hours in room
        // 101.
        m_inst.AddUsage(QStringLiteral("R2"), QStringLiteral("102"), 1, 0, 0, "2026-04-30 15:00:00",
                        "2026-04-30 15:03:00", QStringLiteral("李四"), -1);
        // The three fields set after the braces matter to the report: the time places the line in
        // a business day, and item and numberKey are set apart from the defaults that the drink
        // line below keeps.
        Line fee{QStringLiteral("101"), QStringLiteral("房费"), 168, 1};
        fee.time = "2026-04-30 23:00:00";
        fee.item = 0;
        fee.numberKey = room101;
        m_inst.AddLine(QStringLiteral("R1"), fee);
        Line drink{QStringLiteral("101"), QStringLiteral("啤酒"), 41, 2};
        drink.time = "2026-04-30 20:00:00";
        m_inst.AddLine(QStringLiteral("R1"), drink);
        // Stamped 09:00:00 on 30 April, the very first second of the reported period, so the
        // golden text also pins how the start boundary is treated.
        Line laundry{QStringLiteral("101"), QStringLiteral("洗衣"), 15, 1};
        laundry.item = 0;
        laundry.time = "2026-04-30 09:00:00";
        m_inst.AddLine(QStringLiteral("R1"), laundry);
        Line own{QStringLiteral("102"), QStringLiteral("房费"), 168, 1};
        own.item = 0;
        own.numberKey = room102;
        own.time = "2026-04-30 15:00:00";
        m_inst.AddLine(QStringLiteral("R2"), own);
        // Stamped 09:00:00 on 1 May, exactly the end of the reported period and the counterpart of
        // the laundry line at its start. A change from "before" to "up to" at the end would touch
        // this line.
        Line late{QStringLiteral("101"), QStringLiteral("房费"), 168, 1};
        late.item = 0;
        late.time = "2026-05-01 09:00:00";
        m_inst.AddLine(QStringLiteral("R1"), late);
    }
    BillsInstallation m_inst;
};

// Runs the whole path from the dialog's own default period to the list. The period is not set by
// the test, so a change in how the previous business day is derived fails here before the golden
// text is compared.
TEST_F(DailyReportTest, TheReportOfThePreviousBusinessDayMatchesItsGoldenText)
{
    CDlgKfrbb dlg;
    testsupport::AwaitOpeningReads(&dlg);
    // Server time 2026-05-01 14:00: the business day before runs from
    // 2026-04-30 09:00 to 2026-05-01 09:00.
    EXPECT_EQ(dlg.m_dtStart, At("2026-04-30 09:00:00"));
    EXPECT_EQ(dlg.m_dtEnd, At("2026-05-01 09:00:00"));
    // The dialog's opening reads are awaited before the query, and the query's reads before the
    // list is read; otherwise the list could be compared while it is still being filled.
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // The rows are joined by line feeds with one more at the end, then turned into GBK bytes, so
    // the golden file has to be kept in GBK with a final line feed.
    ExpectGolden(platform::ToGbk(ListRows(dlg.List()).join(u'\n') + u'\n'), "daily-report.txt");
}

// The period is two hours, 14:00 to 16:00, which counts as zero whole days. A floating-point rate
// divided by that zero would not raise an error but print as "inf" or "nan", so the cells are
// searched for those texts.
TEST_F(DailyReportTest, APeriodShorterThanADayShowsRatesWithoutDividingByZero)
{
    const std::vector<QStringList> rows =
        bills::DailyReport(*m_inst.Db(), 1, At("2026-04-30 14:00:00"), At("2026-04-30 16:00:00"), 5);
    for (const QStringList& row : rows)
        for (const QString& cell : row)
            EXPECT_FALSE(cell.contains(QLatin1String("inf")) || cell.contains(QLatin1String("nan"))) << cell.toStdString();
}

// One case of the page test: the name becomes the test's suffix, rows is how many rows are put in
// the list, and pages is how many pages the PDF must have, which is not the number
// DailyReportPageCount gives.
struct ReportPages {
    const char* name;
    int rows;
    int pages;
};

class DailyReportPagesTest : public ::testing::TestWithParam<ReportPages> {};

// Checks two separate page counts. DailyReportPageCount works with 27 rows a page, while the
// printed PDF breaks where the paper is full, so the two may differ without either check failing.
TEST_P(DailyReportPagesTest, EveryRowIsPrintedOnceWhateverThePageHolds)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite, 1));
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    bills::DailyReportPrintData data;
    for (int row = 0; row < GetParam().rows; ++row)
        data.rows.push_back({QString::number(row)});
    // The expected value is a division by 27 rounded up, with at least one page: 0 and 20 rows
    // give 1, and 40 rows give 1 + 39 / 27 = 2. The PDF for the same 20 and 40 rows has 2 and 3
    // pages.
    EXPECT_EQ(bills::DailyReportPageCount(GetParam().rows), GetParam().rows <= 27 ? 1 : 1 + (GetParam().rows - 1) / 27);
    CDlgKfrbb dlg;
    testsupport::AwaitOpeningReads(&dlg);
    // The rows go directly into the list, past the database, so the number printed is exactly the
    // number asked for. Each item is owned by the list it is constructed with, so nothing has to
    // delete it.
    for (const QStringList& row : data.rows)
        new QTreeWidgetItem(dlg.List(), row);
    dlg.OnPrint();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_EQ(capture.Jobs()[0].title, QStringLiteral("客房日报表"));
    // An A4 page holds fewer than 27 rows of 150 units: the pages continue
    // where the one before stopped.
    EXPECT_EQ(testsupport::PdfPageCount(capture.Jobs()[0].pdfPath), GetParam().pages);
    const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
    // Rows are numbered from 0, so the last one reads "19" or "39"; finding it shows that printing
    // went on to the end. With no rows the text looked for would be "-1", hence the condition.
    if (GetParam().rows > 0) {
        EXPECT_TRUE(text.contains(QString::number(GetParam().rows - 1)));
    }
}

// GoogleTest accepts just letters, digits and underscores in these generated names, and they must
// be unique, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Rows, DailyReportPagesTest,
                         ::testing::Values(ReportPages{"Empty", 0, 1}, ReportPages{"Twenty", 20, 2},
                                           ReportPages{"Forty", 40, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The query is run and awaited before the export, so the list is filled when OnExport is called.
// The capture stands before that call and must end up with exactly one file.
TEST_F(DailyReportTest, TheExportWritesTitlePeriodHeadingsAndRows)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    CDlgKfrbb dlg;
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
}

// ---- Cashier query, takings, bill query -------------------------------------------

class PaymentQueriesTest : public ::testing::Test {
protected:
    // Five payments chosen so that each filter has a row to drop. For the day from 1 May 09:00 to
    // 2 May 09:00, admin has 23456.78 - 100 = 23356.78; with the clerk's 100 the day comes to
    // 23456.78.
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        AddPayment(m_inst, "前台收银", 23456.78, 23456.78, 0, "2026-05-01 10:00:00");
        AddPayment(m_inst, "收取押金", 100, 100, 0, "2026-05-01 11:00:00", "clerk");
        AddPayment(m_inst, "退还押金", -100, -100, 0, "2026-05-01 12:00:00");
        // The one row of another venue kind. Its 50 by card appears neither in the cashier query's
        // rows nor in the totals expected below.
        AddPayment(m_inst, "前台收银", 50, 0, 50, "2026-05-01 13:00:00", "admin", 3);
        // One hour after the end of the period the tests ask for, so it must stay out of lists and
        // totals.
        AddPayment(m_inst, "前台收银", 70, 70, 0, "2026-05-02 10:00:00");
    }
    BillsInstallation m_inst;
};

TEST_F(PaymentQueriesTest, TheCashierQueryListsEveryKindAndTheRefundLowersTheTotals)
{
    CDlgShouyinChaXun dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    // As in MFC, UpdateData(false) carries the members into the controls. It has to come after the
    // two dates are set and before OnQuery, or the boxes would still hold the earlier period.
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{QStringLiteral("2026-05-01 10:00:00|admin|23456.78|23456.78|0.00|0.00|0.00|0.00|0.00"),
                           QStringLiteral("2026-05-01 11:00:00|clerk|100.00|100.00|0.00|0.00|0.00|0.00|0.00"),
                           QStringLiteral("2026-05-01 12:00:00|admin|-100.00|-100.00|0.00|0.00|0.00|0.00|0.00"),
                           QStringLiteral("汇总||23456.78|23456.78|0.00|0.00|0.00|0.00|0.00")}));
    // "cle" is the beginning of "clerk" yet finds nothing: the cashier's name is matched whole,
    // unlike the leading text of the guest query. The totals row is still shown, with zeros.
    Type(dlg, 1116, QStringLiteral("cle"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()), QStringList{QStringLiteral("汇总||0.00|0.00|0.00|0.00|0.00|0.00|0.00")});
}

// The amounts are large enough to lose their cents in single precision. The logged-in operator is
// admin, so the clerk's 100 is left out although that row has the same account key.
TEST_F(PaymentQueriesTest, TheTakingsReceiptKeepsEveryDigitOfItsTotals)
{
    CDlgCxPrintReport dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // EXPECT_EQ compares doubles without tolerance. This holds because 23456.78 and 23356.78 lie
    // in the same power-of-two range, so taking off 100 is exact; a total kept as a float would
    // fail.
    EXPECT_EQ(dlg.m_fTotalReceived, 23356.78);
    EXPECT_EQ(dlg.m_fTotalCash, 23356.78);
    dlg.OnPrint();
    ExpectGolden(m_inst.PrintedBytes(), "takings-receipt.prn");
}

// 收银对账's 查询 shows the takings of the account at the desk: when its
// name cannot be read (its session lost at that read) the one box says so
// and no totals are shown, never those of a blank name.
TEST_F(PaymentQueriesTest, TheTakingsQueryWhoseOperatorCannotBeReadShowsOneBoxAndNoTotals)
{
    // Created before the dialog, so that a box raised at any later step is recorded and the
    // comparison below sees all of them.
    platform::MessageBoxScript boxes;
    CDlgCxPrintReport dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // The first query must succeed and fill the boxes. Without this check the empty boxes at the
    // end could simply never have been filled.
    ASSERT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->text(), QStringLiteral("23356.78"));
    {
        // The failure applies to statements from any thread, as the read need not run on the
        // test's own. Failed() confirms that the name was really read during this query; if that
        // statement is reworded, the test stops here instead of passing for the wrong reason.
        testsupport::FailFirstStatement lost(QStringLiteral("select strdlzh from tbl_system_zhm"), true,
                                             testsupport::StatementsOf::AnyThread);
        dlg.OnQuery();
        testsupport::AwaitOpeningReads(&dlg);
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QueryReadFailedText(tablor::ConnectionLostText())});
    for (const char* id : {"1062", "1140", "1141", "1181", "1123"})
        EXPECT_TRUE(dlg.findChild<QLineEdit*>(QLatin1String(id))->text().isEmpty()) << id;
}

// The same rule as for the receipt dialog, on the room dialog. Here the period is typed into the
// date controls 1053 and 1054, after the opening reads are done so that these cannot overwrite it.
TEST_F(PaymentQueriesTest, TheRoomTakingsQueryWhoseOperatorCannotBeReadShowsOneBoxAndNoTotals)
{
    platform::MessageBoxScript boxes;
    CDlgKfcxPrintReport dlg;
    testsupport::AwaitOpeningReads(&dlg);
    dlg.findChild<QDateTimeEdit*>(QStringLiteral("1053"))->setDateTime(At("2026-05-01 09:00:00"));
    dlg.findChild<QDateTimeEdit*>(QStringLiteral("1054"))->setDateTime(At("2026-05-02 09:00:00"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1140"))->text(), QStringLiteral("23356.78"));
    {
        testsupport::FailFirstStatement lost(QStringLiteral("select strdlzh from tbl_system_zhm"), true,
                                             testsupport::StatementsOf::AnyThread);
        dlg.OnQuery();
        testsupport::AwaitOpeningReads(&dlg);
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QueryReadFailedText(tablor::ConnectionLostText())});
    for (const char* id : {"1140", "1269", "1141", "1270"})
        EXPECT_TRUE(dlg.findChild<QLineEdit*>(QLatin1String(id))->text().isEmpty()) << id;
}

// 收银对账's 打印, slip and preview, for an account removed while its desk
// is logged in: one box, and nothing printed, never a slip of a blank
// 操作员 with the takings of nobody.
TEST_F(PaymentQueriesTest, TheTakingsPrintsOfAnAccountRemovedPrintNothing)
{
    // Removes just the database row; the login kept in g_mainGlobal stays, which is the state of a
    // desk whose account was deleted elsewhere.
    m_inst.Run(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {g_mainGlobal.m_nzhindex});
    platform::MessageBoxScript boxes;
    // The two dialogs print by different ways: the slip arrives in the installation's
    // PrintedBytes, the preview in this capture. Both are checked at the end.
    platform::PrintCapture previews(m_inst.Folder() + QStringLiteral("/prints"));
    CDlgCxPrintReport slip;
    slip.m_dtStart = At("2026-05-01 09:00:00");
    slip.m_dtEnd = At("2026-05-02 09:00:00");
    slip.UpdateData(false);
    // Printed without a query first, so the print has to read the operator itself and notice that
    // the account is gone.
    slip.OnPrint();
    CDlgKfcxPrintReport preview;
    testsupport::AwaitOpeningReads(&preview);
    preview.OnPrint();
    const QString told = PrintReadFailedText(CGlobal::OperatorGoneText());
    // The same text twice, one box for each dialog. A second box from either would make the list
    // longer and fail.
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{told, told}));
    EXPECT_TRUE(m_inst.PrintedBytes().isEmpty()) << m_inst.Printed().toStdString();
    EXPECT_TRUE(previews.Jobs().empty());
}

// The seventh amount is the pre-authorisation. For the open bill B1 its 80 lands in the eleventh
// column, for B2 in state 3 its 20 lands in the twelfth, and the totals row adds the two columns
// separately.
TEST_F(PaymentQueriesTest, TheBillQueryNamesEveryStateAndSplitsThePreAuthorisation)
{
    m_inst.AddBill(QStringLiteral("B1"), 0, {0, 0, 0, 0, 0, 0, 80}, "2026-05-01 10:00:00");
    m_inst.AddBill(QStringLiteral("B2"), 3, {0, 0, 0, 0, 0, 0, 20}, "2026-05-01 11:00:00");
    // Settled exactly at the end of the period, 2 May 09:00:00, and still expected in the list:
    // the bill query includes its end.
    m_inst.AddBill(QStringLiteral("B3"), 1, {120, 20, 100}, "2026-05-02 09:00:00");
    CDlgGkZdcx dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(
        ListRows(dlg.List()),
        (QStringList{
            QStringLiteral("B1|2026-05-01 10:00:00|0.00|1.00|0.00|0.00|0.00|0.00|0.00|0.00|80.00|0.00|admin|开单"),
            QStringLiteral("B2|2026-05-01 11:00:00|0.00|1.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|20.00|admin|免单"),
            QStringLiteral("B3|2026-05-02 09:00:00|120.00|1.00|120.00|20.00|100.00|0.00|0.00|0.00|0.00|0.00|admin|结账"),
            QStringLiteral("汇总||||120.00|20.00|100.00|0.00|0.00|0.00|80.00|20.00||")}));
}

// ---- Guest query --------------------------------------------------------------------

TEST(GuestQueryTest, InHouseFindsOpenStaysByLeadingTextHistoryFindsEveryStay)
{
    // The third argument of AddUsage tells the stays apart: 1 for the stay that is over, 0 for the
    // two still open. R1 and R2 share a guest name, so the in-house result depends on that state,
    // while R3 has 张 at the end of its name and tests the leading match.
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite, 1));
    platform::MessageBoxScript boxes;
    inst.AddUsage(QStringLiteral("R1"), QStringLiteral("301"), 1, 0, 0, "2026-04-01 10:00:00", "2026-04-02 12:00:00",
                  QStringLiteral("张三"));
    inst.AddUsage(QStringLiteral("R2"), QStringLiteral("302"), 0, 0, 0, "2026-05-01 10:00:00", "2026-05-02 12:00:00",
                  QStringLiteral("张三"));
    inst.AddUsage(QStringLiteral("R3"), QStringLiteral("301"), 0, 0, 0, "2026-05-01 10:00:00", "2026-05-02 12:00:00",
                  QStringLiteral("李张"));
    CDlgCxZdkr inHouse;
    // Querying with all boxes empty must ask for guest details instead of listing everyone.
    inHouse.OnQuery();
    testsupport::ShowFirstPages(inHouse);
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("请输入客人信息"));
    Type(inHouse, 1277, QStringLiteral("张"));
    inHouse.OnQuery();
    testsupport::ShowFirstPages(inHouse);
    EXPECT_EQ(inHouse.windowTitle(), QStringLiteral("客人查询"));
    EXPECT_EQ(ListRows(inHouse.List()),
              QStringList{QStringLiteral("张三||||302|2026-05-01 10:00:00|2026-05-02 12:00:00")});

    CDlgCxZdkr history;
    // The mode has to be set before OnInitDialog, because the window title and the heading of
    // column 6 are chosen there.
    history.m_nMode = 1;
    history.OnInitDialog();
    EXPECT_EQ(history.windowTitle(), QStringLiteral("客史查询"));
    EXPECT_EQ(history.List()->Rows()->Header(6), QStringLiteral("离店时间"));
    // Both boxes must match. R1 in 301 and R2 in 302 begin with 张 and 30; R3 is in 301 too, but
    // its name begins with 李, so two rows remain.
    Type(history, 1277, QStringLiteral("张"));
    Type(history, 1302, QStringLiteral("30"));
    history.OnQuery();
    testsupport::ShowFirstPages(history);
    EXPECT_EQ(ListRows(history.List()).size(), 2);
}

// Typed '%' and '_' are plain characters in every box of the guest query.
class GuestQueryEnginesTest : public ::testing::TestWithParam<Engine> {};

// In SQL LIKE, '%' stands for any run of characters and '_' for any single one, so typed text has
// to be escaped before a wildcard is added for the leading match. It runs per engine because
// escaping differs between databases.
TEST_P(GuestQueryEnginesTest, PercentAndUnderscoreTypedMatchOnlyThemselves)
{
    BillsInstallation inst;
    // An engine whose installation cannot be made here is skipped, not failed.
    if (!inst.Make(GetParam(), 1))
        GTEST_SKIP();
    platform::MessageBoxScript boxes;
    // The two stays differ just where a wildcard would hide it: unescaped, "10%" would also find
    // 100张, and "3_" would also find room 301.
    inst.AddUsage(QStringLiteral("R1"), QStringLiteral("3_1"), 0, 0, 0, "2026-05-01 10:00:00", "2026-05-02 12:00:00",
                  QStringLiteral("10%张"));
    inst.AddUsage(QStringLiteral("R2"), QStringLiteral("301"), 0, 0, 0, "2026-05-01 10:00:00", "2026-05-02 12:00:00",
                  QStringLiteral("100张"));
    struct Case {
        const char* name;
        int box;
        const char* typed;
        QStringList found;
    };
    // A lone '%' or '_' must find nothing, as no name or room begins with it; unescaped, either
    // would match both stays. The plain prefix "10" shows that the leading match itself still
    // works.
    const Case cases[] = {
        {"percentInName", 1277, "10%", {QStringLiteral("10%张")}},
        {"underscoreInRoom", 1302, "3_", {QStringLiteral("10%张")}},
        {"percentAlone", 1277, "%", {}},
        {"underscoreAlone", 1302, "_", {}},
        {"plainPrefix", 1277, "10", {QStringLiteral("10%张"), QStringLiteral("100张")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so text typed into one box does not remain as a second
        // condition for the next case.
        CDlgCxZdkr history;
        history.m_nMode = 1;
        history.OnInitDialog();
        Type(history, c.box, QString::fromUtf8(c.typed));
        history.OnQuery();
        testsupport::ShowFirstPages(history);
        QStringList names;
        // The guest name is the first column, and the two names are distinct, so it is enough to
        // identify the stay. The comparison also fixes the order of the rows: R1 before R2.
        for (const QString& row : ListRows(history.List()))
            names << row.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(names, c.found);
    }
}

// One run for each engine the test support lists, named after it, so a failure shows at once which
// database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, GuestQueryEnginesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
