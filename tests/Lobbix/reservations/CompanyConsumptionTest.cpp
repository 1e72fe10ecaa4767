// The contract companies' consumption: the default period, the report's
// figures on both engines (which lines count, where the period ends, the
// discount factor) and the report and line-list dialogs with their export.

#include "ReservationsFixture.h"

#include <reservations/CompanyConsumption.h>
#include <reservations/DlgXydwXfbb.h>
#include <reservations/DlgXydwxfxm.h>

#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// Both ends lie at 09:00, so the period spans exactly one day. It is half open: a line recorded at
// kFrom counts, a line recorded at kTo belongs to the next period.
const QDateTime kFrom(QDate(2026, 5, 11), QTime(9, 0, 0));
const QDateTime kTo(QDate(2026, 5, 12), QTime(9, 0, 0));

using testsupport::RowTexts;

// `now` is only a time of day; the test places it on 12 May 2026. The two dates are the period
// expected for that moment.
struct PeriodCase {
    const char* name;
    QTime now;
    QDateTime from;
    QDateTime to;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const PeriodCase& c, std::ostream* out)
{
    *out << c.name;
}

class DefaultPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(DefaultPeriodTest, IsTheLastCompletedBusinessDay)
{
    const PeriodCase& c = GetParam();
    // The start of the business day is passed as text, here 09:00:00, and decides whether the day
    // that began on 11 May has already ended at `now`.
    const lobbix::Period period =
        contract::LastCompletedBusinessDay(QDateTime(QDate(2026, 5, 12), c.now), QStringLiteral("09:00:00"));
    EXPECT_EQ(period.start, c.from);
    EXPECT_EQ(period.end, c.to);
}

// At 08:59:59 on 12 May the day begun on 11 May is still running, so the last completed one is 10
// to 11 May. One second later, at exactly 09:00:00, 11 to 12 May is complete. The case names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Periods, DefaultPeriodTest,
    ::testing::Values(PeriodCase{"BeforeTheDayStart", QTime(8, 59, 59), QDateTime(QDate(2026, 5, 10), QTime(9, 0)),
                                 QDateTime(QDate(2026, 5, 11), QTime(9, 0))},
                      PeriodCase{"AtTheDayStart", QTime(9, 0, 0), kFrom, kTo},
                      PeriodCase{"Afternoon", QTime(14, 0, 0), kFrom, kTo}),
    [](const auto& info) { return std::string(info.param.name); });

// Bills of two companies with lines around the period.
class ConsumptionDesk : public ReservationsDesk {
public:
    // Returns false when the base installation cannot be made, which lets the engine tests skip
    // and the dialog tests fail. The rows added afterwards are the whole basis of the figures
    // expected below, so a new line here changes several tests at once.
    bool Make(Engine engine)
    {
        if (!ReservationsDesk::Make(engine, 1))
            return false;
        west = AddCompany(QStringLiteral("XY-1"), QStringLiteral("西湖科技"), QStringLiteral("admin"));
        river = AddCompany(QStringLiteral("XY-2"), QStringLiteral("钱塘贸易"), QStringLiteral("clerk"));
        // This company gets no bill, which checks that the report still lists it, with zeros,
        // instead of leaving it out.
        AddCompany(QStringLiteral("XY-3"), QStringLiteral("没有消费"), QStringLiteral("clerk"));
        Bill(QStringLiteral("B1"), west, 1);
        Bill(QStringLiteral("B2"), west, 4); // void bills count as well
        Bill(QStringLiteral("B3"), river, 2);
        // Its 500.00 line must appear nowhere: the room total expected below is 180.00 + 336.00 =
        // 516.00.
        Bill(QStringLiteral("B4"), 0, 1);    // a bill of no company
        Line(QStringLiteral("B1"), QStringLiteral("房费"), 200, 1, 0.9, kFrom);        // at the start: counted
        Line(QStringLiteral("B1"), QStringLiteral("啤酒"), 10, 3, 1, kFrom.addSecs(60));
        Line(QStringLiteral("B1"), QStringLiteral("房费"), 200, 1, 1, kTo);            // at the end: not counted
        Line(QStringLiteral("B1"), QStringLiteral("啤酒"), 10, 1, 1, kFrom.addSecs(-1)); // before: not counted
        // Together with the next line this covers two values of nzs that are left out. Either one
        // would add 5 x 2 = 10.00 to the other consumption of 38.00 expected for this company.
        Line(QStringLiteral("B1"), QStringLiteral("矿泉水"), 5, 2, 1, kFrom.addSecs(120), 1); // gift
        Line(QStringLiteral("B1"), QStringLiteral("矿泉水"), 5, 2, 1, kFrom.addSecs(120), 3); // free
        // Recorded one second before the end, so it is the latest moment that still counts. It
        // hangs on the void bill, so its 8.00 also shows that such bills are included.
        Line(QStringLiteral("B2"), QStringLiteral("方便面"), 8, 1, 1, kTo.addSecs(-1));
        Line(QStringLiteral("B3"), QStringLiteral("房费"), 168, 2, 1, kFrom.addSecs(3600));
        Line(QStringLiteral("B4"), QStringLiteral("房费"), 500, 1, 1, kFrom.addSecs(3600));
        return true;
    }

    // Every bill is opened at kFrom, so only the times of its lines decide what falls into the
    // period. The values are bound in column order, state before company, which is the reverse of
    // this method's parameters.
    void Bill(const QString& bill, int company, int state)
    {
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxydwsy, nxtlbIndex) values (?, ?, ?, ?, 1)"),
            {bill, kFrom, state, company});
    }
    // A line reaches its company only through the bill number, so the text must match one given to
    // Bill. The default kind of 0 is the one the report counts.
    void Line(const QString& bill, const QString& item, double price, double quantity, double factor,
              const QDateTime& at, int kind = 0)
    {
        Run(QStringLiteral("insert into tbl_jz_bkxfb (strkdh, strxfxmname, fjg, fsm, fxfzkl, dtjlsj, nzs, "
                           "nxtlbIndex) values (?, ?, ?, ?, ?, ?, ?, 1)"),
            {bill, item, price, quantity, factor, at, kind});
    }

    // Both keys are set by Make. Until then they are 0, the value that bill B4 stores for having
    // no company.
    int west = 0;
    int river = 0;
};

class CompanyConsumptionTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so the tests may use the desk
        // without checking it again.
        if (!m_desk.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    ConsumptionDesk m_desk;
};

// The other consumption of the first company is 3 x 10.00 for the beer plus 8.00 for the noodles,
// 3800 cents. Amounts are compared as whole cents, so the factor of 0.9 has to give exactly 18000.
TEST_P(CompanyConsumptionTest, ReportCountsTheNormalLinesOfThePeriodPerCompany)
{
    const contract::CompanyConsumptionReport report =
        contract::BuildConsumptionReport(*m_desk.Db(), kFrom, kTo, QString());
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].name, QStringLiteral("西湖科技"));
    EXPECT_EQ(report.rows[0].roomCents, 18000) << "200 at a factor of 0.9";
    EXPECT_EQ(report.rows[0].otherCents, 3800) << "3 beers and the void bill's noodles";
    EXPECT_EQ(report.rows[1].roomCents, 33600);
    EXPECT_EQ(report.rows[1].otherCents, 0);
    EXPECT_EQ(report.rows[2].roomCents + report.rows[2].otherCents, 0);
    EXPECT_EQ(report.roomTotalCents, 51600);
    EXPECT_EQ(report.otherTotalCents, 3800);
}

// The login is matched with the user who entered the company, not with one on the bills. "clerk"
// entered XY-2 and XY-3, so XY-1 disappears and the total shrinks to the 336.00 of XY-2: totals
// cover the listed companies only.
TEST_P(CompanyConsumptionTest, LoginNarrowsTheCompanies)
{
    const contract::CompanyConsumptionReport report =
        contract::BuildConsumptionReport(*m_desk.Db(), kFrom, kTo, QStringLiteral("clerk"));
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].agreementNumber, QStringLiteral("XY-2"));
    EXPECT_EQ(report.roomTotalCents, 33600);
    // A login that entered no company gives an empty report rather than an unfiltered one; only an
    // empty login means all companies.
    EXPECT_TRUE(contract::BuildConsumptionReport(*m_desk.Db(), kFrom, kTo, QStringLiteral("nobody")).rows.empty());
}

// The lists and the report deliberately differ here: the same room line is 20000 cents in the list
// and 18000 in the report, which applies the factor of 0.9. The period and the kinds left out are
// the same for both.
TEST_P(CompanyConsumptionTest, LinesAreListedWithoutTheirDiscountFactor)
{
    const std::vector<contract::ConsumptionLine> rooms =
        contract::CompanyLines(*m_desk.Db(), m_desk.west, kFrom, kTo, contract::ConsumptionKind::RoomCharges);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].recorded, kFrom);
    EXPECT_EQ(rooms[0].AmountCents(), 20000);
    const std::vector<contract::ConsumptionLine> other =
        contract::CompanyLines(*m_desk.Db(), m_desk.west, kFrom, kTo, contract::ConsumptionKind::OtherConsumption);
    // Beer at 09:01 on 11 May and noodles at 08:59:59 on 12 May remain. The beer recorded one
    // second before the start and both mineral water lines are gone.
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].item, QStringLiteral("啤酒"));
    EXPECT_EQ(other[1].item, QStringLiteral("方便面"));
}

RESERVATIONS_ENGINES(CompanyConsumptionTest);

// ---------------------------------------------------------------------------
// The dialogs, on SQLite.

class ConsumptionDialogTest : public ::testing::Test {
protected:
    // Make is asserted here instead of leading to a skip, so a missing SQLite installation fails
    // these tests.
    void SetUp() override { ASSERT_TRUE(m_desk.Make(Engine::SQLite)); }
    ConsumptionDesk m_desk;
    // Records the message boxes the dialogs raise, so a test can compare their texts.
    platform::MessageBoxScript m_boxes;
};

TEST_F(ConsumptionDialogTest, ReportOpensOnYesterdaysBusinessDayAndListsATotalRow)
{
    CDlgXydwXfbb report;
    // The reads begun on opening must have ended before anything is checked. The same wait follows
    // each OnQuery, otherwise the list could still be in its earlier state.
    testsupport::AwaitOpeningReads(&report);
    EXPECT_EQ(report.windowTitle(), QStringLiteral("协议单位消费报表"));
    EXPECT_EQ(report.m_dtFrom, kFrom);
    EXPECT_EQ(report.m_dtTo, kTo);
    EXPECT_EQ(report.findChild<QDateTimeEdit*>(QStringLiteral("1053"))->displayFormat(),
              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(report.List()->topLevelItemCount(), 0);

    report.OnQuery();
    testsupport::AwaitOpeningReads(&report);
    // Three companies and the total row. The last column adds the two before it: 180.00 + 38.00 =
    // 218.00 for XY-1 and 516.00 + 38.00 = 554.00 in the total.
    ASSERT_EQ(report.List()->topLevelItemCount(), 4);
    EXPECT_EQ(RowTexts(report.List(), 0), (QStringList{"XY-1", "西湖科技", "180.00", "38.00", "218.00"}));
    EXPECT_EQ(RowTexts(report.List(), 2), (QStringList{"XY-3", "没有消费", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(RowTexts(report.List(), 3), (QStringList{"汇总", "", "516.00", "38.00", "554.00"}));

    // Field 1116 holds the login filter. With no company matching, the total row is still listed,
    // so an empty result shows one row of zeros and not an empty list.
    report.findChild<QLineEdit*>(QStringLiteral("1116"))->setText(QStringLiteral("nobody"));
    report.OnQuery();
    testsupport::AwaitOpeningReads(&report);
    ASSERT_EQ(report.List()->topLevelItemCount(), 1);
    EXPECT_EQ(RowTexts(report.List(), 0), (QStringList{"汇总", "", "0.00", "0.00", "0.00"}));
}

TEST_F(ConsumptionDialogTest, LineListsOpenForACompanyRowOnly)
{
    CDlgXydwXfbb report;
    testsupport::AwaitOpeningReads(&report);
    report.OnQuery();
    testsupport::AwaitOpeningReads(&report);
    platform::ModalScript modal;
    std::vector<QStringList> opened;
    // The handler takes the place of the opened dialog and notes the fields the report filled in
    // before opening it. Returning IDCANCEL ends it without any further work.
    modal.On<CDlgXydwxfxm>([&](CDlgXydwxfxm& lines) {
        opened.push_back({lines.m_strXyh, lines.m_strXydw, QString::number(lines.m_nKind),
                          QString::number(lines.m_nXydwsy)});
        EXPECT_EQ(lines.m_dtStart, kFrom);
        EXPECT_EQ(lines.m_dtEnd, kTo);
        return IDCANCEL;
    });

    report.OnRoomList();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请选择协议单位")});
    // Row 3 is the total. It can be selected like any other row but stands for no company, so no
    // line list may open for it.
    report.List()->topLevelItem(3)->setSelected(true); // 汇总
    report.OnRoomList();
    EXPECT_TRUE(opened.empty());

    // The total row has to be deselected first, otherwise it could still be the row the command
    // acts on.
    report.List()->clearSelection();
    report.List()->topLevelItem(0)->setSelected(true);
    report.OnRoomList();
    report.OnItemList();
    ASSERT_EQ(opened.size(), 2u);
    // The third text is the kind: 0 asks for the room charges and 1 for the other consumption. The
    // line list itself relies on the same two numbers.
    EXPECT_EQ(opened[0], (QStringList{"XY-1", "西湖科技", "0", QString::number(m_desk.west)}));
    EXPECT_EQ(opened[1][2], QStringLiteral("1"));
}

TEST_F(ConsumptionDialogTest, LineListShowsFullAmountsAndATotal)
{
    CDlgXydwxfxm lines;
    lines.m_strXyh = QStringLiteral("XY-1");
    lines.m_strXydw = QStringLiteral("西湖科技");
    lines.m_nKind = 1;
    lines.m_nXydwsy = m_desk.west;
    lines.m_dtStart = kFrom;
    lines.m_dtEnd = kTo;
    // The fields above have to be set before this call, because it starts the reads that depend on
    // them.
    lines.OnInitDialog();
    testsupport::AwaitOpeningReads(&lines);
    EXPECT_EQ(lines.windowTitle(), QStringLiteral("消费清单"));
    ASSERT_EQ(lines.List()->topLevelItemCount(), 3);
    EXPECT_EQ(RowTexts(lines.List(), 0), (QStringList{"0", "啤酒", "2026-05-11 09:01:00", "10.00", "3.00", "30.00"}));
    // The total row continues the numbering from 0 and so carries 2. It adds the quantities, 3 + 1
    // = 4.00, and the amounts, 30.00 + 8.00 = 38.00, and leaves time and price blank.
    EXPECT_EQ(RowTexts(lines.List(), 2), (QStringList{"2", "汇总", "", "", "4.00", "38.00"}));

    // m_nKind is left untouched here: its default is the room charges, as the window title shows.
    CDlgXydwxfxm rooms;
    rooms.m_nXydwsy = m_desk.west;
    rooms.m_dtStart = kFrom;
    rooms.m_dtEnd = kTo;
    rooms.OnInitDialog();
    testsupport::AwaitOpeningReads(&rooms);
    EXPECT_EQ(rooms.windowTitle(), QStringLiteral("房费清单"));
    EXPECT_EQ(RowTexts(rooms.List(), 0)[5], QStringLiteral("200.00")) << "without the factor of 0.9";
}

TEST_F(ConsumptionDialogTest, ExportsKeepTheNumbersAsNumbers)
{
    QTemporaryDir folder;
    // Has to exist before the first export. It keeps the files in the order written, which is how
    // the report and the line list are told apart below.
    Sablune::ExportCapture capture(folder.path());
    CDlgXydwXfbb report;
    testsupport::AwaitOpeningReads(&report);
    // Only XY-1 was entered by admin, so the sheet has a single company in row 5 and the total
    // directly below it in row 6.
    report.findChild<QLineEdit*>(QStringLiteral("1116"))->setText(QStringLiteral("admin"));
    report.OnQuery();
    testsupport::AwaitOpeningReads(&report);
    report.OnExport();
    CDlgXydwxfxm lines;
    lines.m_nXydwsy = m_desk.west;
    lines.m_dtStart = kFrom;
    lines.m_dtEnd = kTo;
    lines.OnInitDialog();
    testsupport::AwaitOpeningReads(&lines);
    lines.OnExport();
    ASSERT_EQ(capture.Files().size(), 2u);

    const auto sheet = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(sheet.value(QStringLiteral("C1")).value, QStringLiteral("协议单位消费报表"));
    // The report's period line ends with the login used as filter; the line list's, checked
    // further down, has the period alone.
    EXPECT_EQ(sheet.value(QStringLiteral("A3")).value,
              QStringLiteral("从2026-05-11 09:00:00至2026-05-12 09:00:00 登录号admin"));
    EXPECT_EQ(sheet.value(QStringLiteral("E4")).value, QStringLiteral("小计"));
    EXPECT_EQ(sheet.value(QStringLiteral("A5")).value, QStringLiteral("XY-1"));
    // Kind 'n' is a numeric cell, so the amount can be summed in the spreadsheet. A text "180.00"
    // would look alike but fail here.
    EXPECT_EQ(sheet.value(QStringLiteral("C5")).kind, 'n');
    EXPECT_EQ(sheet.value(QStringLiteral("C5")).value.toDouble(), 180.0);
    EXPECT_EQ(sheet.value(QStringLiteral("A6")).value, QStringLiteral("汇总"));

    const auto list = testsupport::ReadXlsxSheet(capture.Files()[1]);
    EXPECT_EQ(list.value(QStringLiteral("C1")).value, QStringLiteral("房费清单"));
    EXPECT_EQ(list.value(QStringLiteral("A3")).value, QStringLiteral("从2026-05-11 09:00:00至2026-05-12 09:00:00"));
    // The running number is written as text, unlike the amount in F5, which is numeric.
    EXPECT_EQ(list.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(list.value(QStringLiteral("C5")).value, QStringLiteral("2026-05-11 09:00:00"));
    EXPECT_EQ(list.value(QStringLiteral("F5")).kind, 'n');
}

} // namespace
