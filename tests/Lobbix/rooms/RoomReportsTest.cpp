// The room reports: the cashier's takings, expected departures, occupancy
// with its exceptions, guest statistics, the room-status table and their
// exports, the report hub, and the room deposits with their refund.

#include "RoomCheckoutFixture.h"

#include <rooms/DlgKfCzl.h>
#include <rooms/DlgKfFfyj.h>
#include <common/BillLock.h>

#include <DatabaseTest.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfKrtjbb.h>
#include <rooms/DlgKfbkyqldqd.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/RoomDeposits.h>
#include <rooms/RoomReports.h>

#include <bills/FrontDeskQueries.h>

#include <common/FrameDialogs.h>

#include <platform/ExcelExport.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace roomstest;

// Joins the cells of each row with a bar, so that a whole table can be compared with one list of
// strings. The bars also pin the number of cells: a row of four with three empty ones becomes
// "钟点房|||", and a missing or extra column shows as a difference.
QStringList Joined(const std::vector<QStringList>& rows)
{
    QStringList joined;
    for (const QStringList& row : rows)
        joined << row.join(u'|');
    return joined;
}

using testsupport::ListRows;

// Gives each test a database of its own on the engine passed as the parameter. The helpers write
// rows straight into the tables, so that a test sets up exactly the payments or rooms a report
// must find or leave out.
class RoomReports : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    // Writes one row of takings. The paid total is cash plus card, while the two pre-authorisation
    // amounts go into their own columns and stay out of that total. The venue kind is bound twice,
    // to nlxbh and to nxtlbIndex, so a payment of another venue differs in both columns.
    void Payment(const QString& kind, double cash, double card, double preAuth, double completed, const QDateTime& when,
                 const QString& login = QStringLiteral("admin"), int venueKind = 1)
    {
        m_inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, "
                                  "dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fySq, fysqwc) values (?, ?, ?, ?, 0, 0, "
                                  "'', ?, '', ?, 1, ?, '', ?, ?, ?)"),
                   {venueKind, kind, cash + card, cash, card, when, login, venueKind, preAuth, completed});
    }
    // Five more standard rooms: ten of type 1.
    void TenStandardRooms()
    {
        for (const char* room : {"111", "112", "113", "114", "115"})
            m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                                      "nxtlbIndex, strbmmc) values (?, 1, 30, 168, 88, 0, '', 1, '客房部')"),
                       {QString::fromLatin1(room)});
    }

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// Of five payments two count. Cash gives 100.10 - 20 = 80.10; card 300, pre-authorisation -500 and
// completed 950 come from the second row alone. The two counted rows differ in kind, so the kind
// of payment does not decide, and they lie exactly on the start and on the end, so both bounds
// must be inclusive.
TEST_P(RoomReports, TheCashierTakesHisOwnPaymentsOfThePeriodBothEndsIncluded)
{
    const QDateTime start = At(5, 3, 9, 0);
    const QDateTime end = At(5, 4, 9, 0);
    Payment(QStringLiteral("客房预收款"), 100.10, 0, 0, 0, start);
    Payment(QStringLiteral("前台收银"), -20, 300, -500, 950, end);
    // Each of the next three rows misses one condition: one second past the end, another login,
    // another venue. Each carries 1000 in cash, so if one slipped in, the cash would read 1080.10
    // instead of 80.10.
    Payment(QStringLiteral("前台收银"), 1000, 0, 0, 0, end.addSecs(1));
    Payment(QStringLiteral("前台收银"), 1000, 0, 0, 0, At(5, 3, 12, 0), QStringLiteral("clerk"));
    Payment(QStringLiteral("前台收银"), 1000, 0, 0, 0, At(5, 3, 12, 0), QStringLiteral("admin"), 2);
    const roomreport::CashierTotals totals =
        roomreport::Cashier(*m_inst.Db(), start, end, QStringLiteral("admin"), 1);
    EXPECT_DOUBLE_EQ(totals.cash, 80.10);
    EXPECT_DOUBLE_EQ(totals.card, 300);
    EXPECT_DOUBLE_EQ(totals.preAuth, -500);
    EXPECT_DOUBLE_EQ(totals.preAuthCompleted, 950);

    const roomreport::CashierTotals none =
        roomreport::Cashier(*m_inst.Db(), At(5, 1, 9, 0), At(5, 2, 9, 0), QStringLiteral("admin"), 1);
    EXPECT_EQ(none.cash + none.card + none.preAuth + none.preAuthCompleted, 0.0);
}

// One bill for two rooms: both rows show the same advance and the same remainder, since the money
// belongs to the bill and not to a room. Stays overdue at kNow and stays that end later are listed
// alike, and the rows come in text order of the room name, 101, 1010, 102, not by departure.
TEST_P(RoomReports, ExpectedDeparturesShowTheWholeBillsAdvanceAndWhatIsLeft)
{
    Stay first{QStringLiteral("102"), At(5, 1, 14, 0)};
    first.guest = QStringLiteral("赵六");
    first.departure = At(5, 4, 12, 0);
    Stay second{QStringLiteral("1010"), At(5, 1, 15, 0)};
    // The room must exist before the check-in that uses it, as 1010 is not among the rooms the
    // installation starts with. Its name tells text order from numeric order.
    m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                              "nxtlbIndex, strbmmc) values ('1010', 1, 30, 168, 88, 0, '', 1, '客房部')"));
    Header header = Paid(1000);
    header.guestKind = 1;
    const QString bill = m_inst.CheckIn({first, second}, header);
    // The charges that count are the night of 200 and the beer, 10 x 2 x 0.5 = 10, so 1000 - 210 =
    // 790 is left. The water and the juice, entered with 1 and 3 where the beer has 0, must not
    // reduce it: with them at full price it would be 773.
    m_inst.AuditLine(bill, QStringLiteral("102"), At(5, 1, 14, 0), 200);
    m_inst.AddLine(bill, QStringLiteral("1010"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0), 0, 0, 0.5);
    m_inst.AddLine(bill, QStringLiteral("1010"), QStringLiteral("矿泉水"), 5, 1, At(5, 2, 20, 0), 1);
    m_inst.AddLine(bill, QStringLiteral("1010"), QStringLiteral("果汁"), 12, 1, At(5, 2, 20, 0), 3);
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 2, 14, 0)}});

    const std::vector<QStringList> rows = roomreport::ExpectedDepartures(*m_inst.Db(), 1, kNow);
    EXPECT_EQ(Joined(rows),
              QStringList({
                  QStringLiteral("101|王五|2026-05-02 14:00:00|2026-05-03 14:00:00|0.00|0.00|散客|13900000000"),
                  QStringLiteral("1010|王五|2026-05-01 15:00:00|2026-05-02 15:00:00|1000.00|790.00|团队|13900000000"),
                  QStringLiteral("102|赵六|2026-05-01 14:00:00|2026-05-04 12:00:00|1000.00|790.00|团队|13900000000"),
              }));
}

// Each sold room gives a row of name, price, quantity and amount, followed by a subtotal for its
// type and, at the end, a total of the house. The rate is quantity / (rooms that can be sold x
// days): for the standard rooms 4 / (10 x 1) = 40%.
TEST_P(RoomReports, OccupancyByTypeOverTheRoomsThatCanBeSold)
{
    TenStandardRooms();
    const QDateTime start = At(5, 3, 9, 0);
    const QDateTime end = At(5, 4, 9, 0);
    // A bill without stays serves as the holder of the lines. No room becomes occupied by it, so
    // the report has to work from the charged nights and not from the state of the rooms.
    const QString bill = m_inst.CheckIn({});
    for (const char* room : {"101", "102", "111", "112"})
        m_inst.AuditLine(bill, QString::fromLatin1(room), At(5, 3, 14, 0), 200);
    // Outside the period, the end excluded.
    m_inst.AuditLine(bill, QStringLiteral("103"), end, 200);
    // The end is excluded here, unlike in the cashier's takings, so a night entered at exactly
    // 09:00 is not reported in two periods that follow each other.
    m_inst.AuditLine(bill, QStringLiteral("103"), start.addSecs(-1), 200);
    // A suite at a lower price comes first in its type.
    m_inst.AuditLine(bill, QStringLiteral("302"), At(5, 3, 15, 0), 488);
    m_inst.AuditLine(bill, QStringLiteral("301"), At(5, 3, 16, 0), 400);
    // All suites under repair: their rate is 0 whatever was sold.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where nlxbh=3 and nxtlbIndex=1"));

    // The quantity of the house includes the two suites, although no suite is in its divisor: 6 /
    // 14 = 42.86%. The last cell holds the amount and the average per night, 1688 / 6 = 281.33.
    EXPECT_EQ(Joined(roomreport::Occupancy(*m_inst.Db(), 1, start, end, 5)),
              QStringList({
                  QStringLiteral("101|200.00|1.00|200.00"),
                  QStringLiteral("102|200.00|1.00|200.00"),
                  QStringLiteral("111|200.00|1.00|200.00"),
                  QStringLiteral("112|200.00|1.00|200.00"),
                  QStringLiteral("标准间小计|出租率:40.00%|4.00|800.00"),
                  QStringLiteral("豪华间小计|出租率:0.00%|0.00|0.00"),
                  QStringLiteral("301|400.00|1.00|400.00"),
                  QStringLiteral("302|488.00|1.00|488.00"),
                  QStringLiteral("套房小计|出租率:0.00%|2.00|888.00"),
                  // 14 rooms can be sold: 10 standard and 4 deluxe.
                  QStringLiteral("合计|出租率:42.86%|6.00|1688.00/281.33"),
              }));

    // Two days halve the rate the same lines give.
    m_inst.Run(QStringLiteral("delete from tbl_jz_bkxfb where strbhname='103'"));
    // The line of room 103 at the old end would fall inside the longer period, so its lines are
    // removed first. Four nights over ten rooms and two days give 4 / 20 = 20%. Row 4 is the
    // subtotal that follows the four room rows.
    const std::vector<QStringList> twoDays = roomreport::Occupancy(*m_inst.Db(), 1, start, end.addDays(1), 5);
    EXPECT_EQ(twoDays[4].join(u'|'), QStringLiteral("标准间小计|出租率:20.00%|4.00|800.00"));
}

// A room the house uses itself (自用) sells nothing: the daily report lists
// its room fee and keeps it in the amounts, but not in the quantities behind
// the rates; the occupancy report counts it as sold.
class OwnUseNightsTest : public RoomReports {};

// Two nights of 168 in the same period, one sold and one of guest kind 5. Both modes list both
// rooms and give the amount 336.00; they differ in the quantity, 1 or 2, and so in the rate and in
// the average per night.
TEST_P(OwnUseNightsTest, OwnUseRoomFeeCountsInTheAmountsOnly)
{
    const QDateTime start = At(5, 3, 9, 0);
    const QDateTime end = At(5, 4, 9, 0);
    const QString sold = m_inst.CheckIn({{QStringLiteral("101"), At(5, 3, 14, 0)}});
    m_inst.AuditLine(sold, QStringLiteral("101"), At(5, 3, 14, 0), 168);
    Header ownUse;
    ownUse.guestKind = 5;
    const QString own = m_inst.CheckIn({{QStringLiteral("102"), At(5, 3, 15, 0)}}, ownUse);
    m_inst.AuditLine(own, QStringLiteral("102"), At(5, 3, 15, 0), 168);
    const int sellable =
        m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where nxtlbIndex=1 and nbhzt<>2"));

    const struct {
        roomreport::OwnUseNights ownUse;
        QString standard;
        // A double, so that the division by the number of rooms below keeps its fraction; between
        // whole numbers, one night over several rooms would give 0.
        double houseNights;
        QString houseAmounts;
    } cases[] = {
        // Five standard rooms: one night of five is 20%.
        {roomreport::OwnUseNights::LeftOut, QStringLiteral("标准间小计|出租率:20.00%|1.00|336.00"), 1,
         QStringLiteral("336.00/336.00")},
        {roomreport::OwnUseNights::Counted, QStringLiteral("标准间小计|出租率:40.00%|2.00|336.00"), 2,
         QStringLiteral("336.00/168.00")},
    };
    for (const auto& c : cases) {
        const QStringList rows = Joined(roomreport::Occupancy(*m_inst.Db(), 1, start, end, 5, c.ownUse));
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(rows.mid(0, 3), QStringList({QStringLiteral("101|168.00|1.00|168.00"),
                                               QStringLiteral("102|168.00|1.00|168.00"), c.standard}));
        // The first marker is %1 and the percent sign behind it is plain text. With one day in the
        // period, the rate is just the nights over the rooms, times 100.
        const QString house = QStringLiteral("合计|出租率:%1%|%2|%3")
                                  .arg(QString::number(c.houseNights / sellable * 100, 'f', 2),
                                       QString::number(c.houseNights, 'f', 2), c.houseAmounts);
        // Searched for anywhere in the list, because the subtotals of the other types stand
        // between the rows checked above and the total.
        EXPECT_TRUE(rows.contains(house)) << rows.join(u'\n').toStdString();
    }
}

// A derived fixture is a suite of its own in GoogleTest: it needs its own instantiation, and the
// tests written for RoomReports do not run again under it.
INSTANTIATE_TEST_SUITE_P(Engines, OwnUseNightsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

TEST_P(RoomReports, APeriodShorterThanADayOrEmptyDividesByNothing)
{
    const QString bill = m_inst.CheckIn({});
    m_inst.AuditLine(bill, QStringLiteral("101"), At(5, 3, 14, 0), 200);
    // Twelve hours round up to one day. An empty period and a reversed one both give 0, so no
    // negative day count reaches the rate.
    EXPECT_EQ(roomreport::PeriodDays(At(5, 3, 9, 0), At(5, 3, 21, 0)), 1);
    EXPECT_EQ(roomreport::PeriodDays(At(5, 3, 9, 0), At(5, 3, 9, 0)), 0);
    EXPECT_EQ(roomreport::PeriodDays(At(5, 4, 9, 0), At(5, 3, 9, 0)), 0);
    EXPECT_EQ(roomreport::OccupancyRate(1, 5, 0), 0.0);
    EXPECT_EQ(roomreport::OccupancyRate(1, 0, 1), 0.0);

    // Half a day counts as the day it lies in.
    EXPECT_EQ(roomreport::Occupancy(*m_inst.Db(), 1, At(5, 3, 9, 0), At(5, 3, 21, 0), 5)[1].join(u'|'),
              QStringLiteral("标准间小计|出租率:20.00%|1.00|200.00"));
    // A reversed period holds no line and shows 0.00 everywhere.
    const std::vector<QStringList> reversed = roomreport::Occupancy(*m_inst.Db(), 1, At(5, 4, 9, 0), At(5, 3, 9, 0), 5);
    // The last row is the house total. Its average per night has a zero divisor too, as no night
    // is counted, and must read 0.00.
    EXPECT_EQ(reversed.back().join(u'|'), QStringLiteral("合计|出租率:0.00%|0.00|0.00/0.00"));
}

// After the totals the report adds two lists: stays let by the hour, and stays that ended within
// the grace, here 5 minutes as passed in the last argument. A stay of exactly 5 minutes is listed,
// one of 7 is not.
TEST_P(RoomReports, HourlyStaysAndStaysEndedWithinTheGraceAreListed)
{
    const QDateTime start = At(5, 3, 9, 0);
    const QDateTime end = At(5, 4, 9, 0);
    Stay hourly{QStringLiteral("101"), At(5, 3, 10, 0), -1, 60};
    hourly.departure = At(5, 3, 11, 0);
    Stay quick{QStringLiteral("102"), At(5, 3, 10, 0)};
    quick.departure = At(5, 3, 10, 5);
    Stay notQuick{QStringLiteral("103"), At(5, 3, 10, 0)};
    notQuick.departure = At(5, 3, 10, 7);
    m_inst.CheckIn({hourly});
    m_inst.CheckIn({quick, notQuick});
    const std::vector<QStringList> rows = roomreport::Occupancy(*m_inst.Db(), 1, start, end, 5);
    // No night is charged, so the report opens with three type subtotals and the house total;
    // dropping these four rows leaves the two extra lists. Their headings are padded to four
    // cells, and the apostrophe before the times and the price belongs to the cell text.
    const QStringList tail = Joined(rows).mid(4);
    EXPECT_EQ(tail, QStringList({
                        QStringLiteral("钟点房|||"),
                        QStringLiteral("房号|开房时间|单价|"),
                        QStringLiteral("101|'2026-05-03 10:00:00|'60.00|"),
                        QStringLiteral("开房异常表|||"),
                        QStringLiteral("房号|开房时间|结束时间|操作人"),
                        QStringLiteral("102|'2026-05-03 10:00:00|'2026-05-03 10:05:00|admin"),
                    }));
}

// A guest is listed from the given number of stays on, counted per document number and not per
// name. The period includes its end: the stay in 103 begins exactly there and counts, the one in
// 202 begins a second later and does not.
TEST_P(RoomReports, GuestStatisticsCountStaysByDocumentNumber)
{
    const QDateTime start = At(5, 1, 0, 0);
    const QDateTime end = At(5, 3, 9, 0);
    const auto stay = [&](const char* room, const QDateTime& arrival, const char* guest, const char* id,
                          const char* address = "北京") {
        Stay s{QString::fromLatin1(room), arrival};
        s.guest = QString::fromUtf8(guest);
        s.idNumber = QString::fromLatin1(id);
        s.address = QString::fromUtf8(address);
        m_inst.CheckIn({s});
        // Frees all rooms after each check-in while the record of the stay remains, so the
        // statistics must count past stays and not rooms that are occupied now.
        m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0, strkdh=''"));
    };
    stay("101", At(5, 1, 10, 0), "张三", "A1");
    stay("102", At(5, 2, 10, 0), "张三", "A1");
    stay("103", end, "张三", "A1", "上海");        // at the period's end: counted
    stay("105", At(5, 2, 11, 0), "张大", "A1");    // another name of the same number
    stay("106", At(5, 2, 12, 0), "李四", "B2");
    stay("201", At(5, 2, 13, 0), "张无忌", "");    // no number: never listed
    stay("202", end.addSecs(1), "张三", "A1");     // after the period
    // Leaves document B2 with a NULL name. It has one stay in the period and would otherwise reach
    // the threshold of 1.
    m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set strname=NULL where strbhname='106'"));

    // With the prefix 张三 the stays in 101, 102 and 103 count, exactly the threshold of 3, and the
    // address is the one given at the last of them, 上海. The stay of 张大 under the same number is
    // left out, so a threshold of 4 finds nobody.
    EXPECT_EQ(Joined(roomreport::GuestStatistics(*m_inst.Db(), 1, start, end, 3, QStringLiteral("张三"))),
              QStringList({QStringLiteral("0|张三|A1|上海|13900000000|3")}));
    EXPECT_TRUE(roomreport::GuestStatistics(*m_inst.Db(), 1, start, end, 4, QStringLiteral("张三")).empty());
    // Without a prefix every named stay counts; the nameless one never does.
    EXPECT_EQ(Joined(roomreport::GuestStatistics(*m_inst.Db(), 1, start, end, 1, QString())),
              QStringList({QStringLiteral("0|张大|A1|北京|13900000000|4")}));
    // The prefix 张 changes nothing: A1 has its four stays under 张三 and 张大, B2 has no name, and 张无忌
    // has no number to be counted by. One number gives one row, even when it was used with two
    // names.
    EXPECT_EQ(Joined(roomreport::GuestStatistics(*m_inst.Db(), 1, start, end, 1, QStringLiteral("张"))),
              QStringList({QStringLiteral("0|张大|A1|北京|13900000000|4")}));
}

// The statements a report runs, once the connection has read what it
// caches.
int StatementsOf(const std::function<void()>& report)
{
    // The first run is not counted; it fills the connection's caches, which would otherwise be
    // charged to whichever measurement comes first. The clear before the second run makes the
    // count cover that run alone.
    report();
    tablor::testing::ClearFaults();
    report();
    const int statements = tablor::testing::StatementsRun();
    tablor::testing::ClearFaults();
    return statements;
}

// Guards against a query per room: each report is counted with one stay, then with five, and the
// two counts must be equal. The numbers themselves are not written down, so a report may gain a
// statement as long as the count does not grow with the rooms.
TEST_P(RoomReports, AReportRunsAsManyStatementsForManyRoomsAsForOne)
{
    const QDateTime start = At(5, 1, 9, 0);
    const QDateTime end = At(5, 2, 9, 0);
    const auto stayWithLines = [&](const char* room, const char* id) {
        Stay stay{QString::fromLatin1(room), At(5, 1, 14, 0)};
        stay.idNumber = QString::fromLatin1(id);
        const QString bill = m_inst.CheckIn({stay});
        m_inst.AuditLine(bill, stay.room, At(5, 1, 14, 0), 168);
        m_inst.AddLine(bill, stay.room, QStringLiteral("啤酒"), 10, 2, At(5, 1, 20, 0));
    };
    const std::pair<const char*, std::function<void()>> reports[] = {
        {"occupancy", [&] { roomreport::Occupancy(*m_inst.Db(), 1, start, end, 5); }},
        {"expected departures", [&] { roomreport::ExpectedDepartures(*m_inst.Db(), 1, kNow); }},
        {"guest statistics", [&] { roomreport::GuestStatistics(*m_inst.Db(), 1, start, end, 1, QString()); }},
        {"daily report", [&] { bills::DailyReport(*m_inst.Db(), 1, start, end, 5); }},
    };
    stayWithLines("101", "A1");
    std::vector<int> oneRoom;
    for (const auto& [name, report] : reports)
        oneRoom.push_back(StatementsOf(report));
    for (const char* room : {"102", "103", "201", "301"})
        stayWithLines(room, room);
    // Makes sure that the further stays reach the report. Without it, equal counts could just mean
    // that both measurements saw the same data.
    ASSERT_EQ(roomreport::ExpectedDepartures(*m_inst.Db(), 1, kNow).size(), 5u);
    for (size_t i = 0; i < std::size(reports); ++i)
        EXPECT_EQ(StatementsOf(reports[i].second), oneRoom[i]) << reports[i].first;
}

// The installation has twelve rooms; one is let, which leaves eleven vacant. After ten names a
// line break and an indent follow, so 301 starts a second line. A closing summary row brings the
// table to 13 rows.
TEST_P(RoomReports, TheRoomStatusTableCountsAndNamesEachState)
{
    m_inst.CheckIn({{QStringLiteral("302"), At(5, 2, 14, 0)}});
    const roomreport::RoomStatusTable table = roomreport::RoomStatus(*m_inst.Db(), 1);
    EXPECT_EQ(table.vacant, 11);
    EXPECT_EQ(table.occupied, 1);
    EXPECT_EQ(table.vacantNames,
              QStringLiteral("101;102;103;105;106;201;202;203;206;1201;\r\n         301;"));
    EXPECT_EQ(table.occupiedNames, QStringLiteral("302;"));
    ASSERT_EQ(table.rows.size(), 13u);
    EXPECT_EQ(table.rows.front().join(u'|'), QStringLiteral("0|101|空净房"));
    EXPECT_EQ(table.rows[11].join(u'|'), QStringLiteral("11|302|出租"));
    EXPECT_EQ(table.rows.back().join(u'|'), QStringLiteral("12|统计|出租:1;维修:0;脏房:0;空净房:11"));

    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=7 where strbhname='101' and nxtlbIndex=1"));
    const roomreport::RoomStatusTable odd = roomreport::RoomStatus(*m_inst.Db(), 1);
    EXPECT_EQ(odd.dirty, 1) << "any other state counts as dirty";
    // The rows are grouped by state and numbered afresh: 101 moves from row 0 to row 11, the last
    // one before the summary.
    EXPECT_EQ(odd.rows[11].join(u'|'), QStringLiteral("11|101|脏房"));
}

// Two bills are marked as holding a deposit, but the first alone is settled (nzdzt=1). The open
// one is left out of the list, and the check refuses it as not settled.
TEST_P(RoomReports, ADepositKeptAtCheckoutIsListedAndRefundedOnce)
{
    Header header = Paid(540);
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}}, header);
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1, nwtyj=1, fyj=100, dtjzsj=?, strdlzh='admin' where strkdh=?"),
               {kNow, bill});
    const QString open = m_inst.CheckIn({{QStringLiteral("102"), At(5, 1, 14, 0)}});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nwtyj=1, fyj=50 where strkdh=?"), {open});

    EXPECT_EQ(Joined(roomdeposit::Bills(*m_inst.Db(), 1, QString(), false)),
              QStringList({QStringLiteral("0|%1|2026-05-03 13:30:00|admin|未退还|100.00|").arg(bill)}));
    EXPECT_TRUE(roomdeposit::Bills(*m_inst.Db(), 1, QStringLiteral("X"), false).empty());
    EXPECT_EQ(roomdeposit::Check(*m_inst.Db(), open), DepositRefundOutcome::NotSettled);

    const QDateTime later = kNow.addSecs(3600);
    // The same call twice: the first pays the deposit back, the second finds the bill already
    // returned and books nothing, as the single payment row below shows.
    EXPECT_EQ(roomdeposit::Refund(*m_inst.Db(), bill, 1, 2, QStringLiteral("clerk"), later), DepositRefundOutcome::Refunded);
    EXPECT_EQ(roomdeposit::Refund(*m_inst.Db(), bill, 1, 2, QStringLiteral("clerk"), later),
              DepositRefundOutcome::AlreadyReturned);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nwtyj, fyj, strdlzh from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QStringLiteral("0|0.00|admin")}))
        << "the bill keeps the operator who settled it";
    // The refund is written as a negative payment of 100.00, all in cash, at the time passed in,
    // 14:30. The 2 and the 1 of the call appear as nzhindex and nxtlbIndex. It is the only row:
    // the advance of 540 left none in this table.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strczlx, ffkje, fxj, strdjh, dtjzsj, nzhindex, strdlzh, nxtlbIndex "
                                         "from tbl_jz_skjl")),
              QStringList({QStringLiteral("退还押金|-100.00|-100.00|%1|2026-05-03 14:30:00|2|clerk|1").arg(bill)}));
    EXPECT_EQ(Joined(roomdeposit::Bills(*m_inst.Db(), 1, bill.left(8), true)),
              QStringList({QStringLiteral("0|%1|2026-05-03 13:30:00|admin|已退还|0.00|").arg(bill)}));
    // The refunding cashier's takings show the money paid out.
    EXPECT_DOUBLE_EQ(roomreport::Cashier(*m_inst.Db(), kNow, later, QStringLiteral("clerk"), 1).cash, -100);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomReports, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- The dialogs, their exports and prints ----------------------------------------------

class RoomReportDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_exports = std::make_unique<Sablune::ExportCapture>(m_inst.Folder() + QStringLiteral("/exports"));
    }
    QMap<QString, testsupport::XlsxCell> Exported()
    {
        // Without an export an empty map is returned. Its cells read as empty, so the checks fail
        // one by one, whereas taking the last element of an empty list would be undefined.
        if (m_exports->Files().empty())
            return {};
        return testsupport::ReadXlsxSheet(m_exports->Files().back());
    }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    // Declared last and therefore destroyed first, before the installation whose folder it uses.
    std::unique_ptr<Sablune::ExportCapture> m_exports;
};

TEST_F(RoomReportDialogs, TheRoomStatusTableExportsItsRowsAndPrintsEachState)
{
    m_inst.CheckIn({{QStringLiteral("302"), At(5, 2, 14, 0)}});
    CDlgKfFtb dlg;
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0) << "empty until the first query";
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // A second query has to replace the rows and not add to them: 13 again, twelve rooms and the
    // summary, instead of 26.
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 13) << "a second query gives the same list";
    dlg.OnExport();
    const auto cells = Exported();
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("当前房态表"));
    EXPECT_TRUE(cells.value(QStringLiteral("A2")).value.startsWith(QStringLiteral("时间:")));
    EXPECT_EQ(cells.value(QStringLiteral("B4")).value, QStringLiteral("房间号"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("0"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("B5")).value, QStringLiteral("101"));
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 's');
    // The data begin in row 5, so the thirteenth row, the summary, is row 17.
    EXPECT_EQ(cells.value(QStringLiteral("C17")).value, QStringLiteral("出租:1;维修:0;脏房:0;空净房:11"));

    platform::PrintCapture prints(m_inst.Folder() + QStringLiteral("/prints"));
    dlg.OnPrint();
    ASSERT_EQ(prints.Jobs().size(), 1u);
    const QString text = testsupport::PdfText(prints.Jobs().front().pdfPath);
    for (const QString& expected : {QStringLiteral("样板酒店客房[房态表]"), QStringLiteral("空净房(11):101;102;"),
                                    QStringLiteral("301;"), QStringLiteral("出租房(1):302;"),
                                    QStringLiteral("维修房(0):"), QStringLiteral("脏房(0):")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

// The period is changed between the query and the export. The export must still name the end of 4
// May that its rows were read for; up to 9 May, one night of five rooms over six days would be
// 3.33% and not the 20.00% shown.
TEST_F(RoomReportDialogs, OccupancyExportsThePeriodOfItsLastQuery)
{
    const QString bill = m_inst.CheckIn({});
    m_inst.AuditLine(bill, QStringLiteral("101"), At(5, 3, 14, 0), 200);
    CDlgKfCzl dlg;
    dlg.m_dtStart = At(5, 3, 9, 0);
    dlg.m_dtEnd = At(5, 4, 9, 0);
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.m_dtEnd = At(5, 9, 9, 0);
    dlg.UpdateData(false);
    dlg.OnExport();
    const auto cells = Exported();
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("房间出租率表"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")).value, QStringLiteral("时间段:2026-05-03 09:00:00至2026-05-04 09:00:00"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("101"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("A6")).value, QStringLiteral("标准间小计"));
    EXPECT_EQ(cells.value(QStringLiteral("B6")).value, QStringLiteral("出租率:20.00%"));
}

TEST_F(RoomReportDialogs, GuestStatisticsRefuseAThresholdThatIsNoCountAndExportWithoutThePhone)
{
    Stay stay{QStringLiteral("101"), At(5, 3, 10, 0)};
    stay.idNumber = QStringLiteral("0012");
    m_inst.CheckIn({stay});
    CDlgKfKrtjbb dlg;
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.m_dtStart, At(5, 3, 9, 0));
    EXPECT_EQ(dlg.m_dtEnd, At(5, 4, 9, 0));
    // A text that is no number must be refused with one box, and the list stays empty.
    Edit(dlg, 1228)->setText(QStringLiteral("两次"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    Edit(dlg, 1228)->setText(QStringLiteral("1"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()), QStringList({QStringLiteral("0|王五|0012|北京市东城区|13900000000|1")}));
    dlg.OnExport();
    const auto cells = Exported();
    // As text the number keeps its leading zeros; as a numeric cell 0012 would become 12.
    EXPECT_EQ(cells.value(QStringLiteral("C5")).value, QStringLiteral("0012"));
    EXPECT_EQ(cells.value(QStringLiteral("C5")).kind, 's');
    // On screen the phone is the fifth column and the count the sixth. The export drops the phone,
    // so the count moves up to column E and F stays empty.
    EXPECT_EQ(cells.value(QStringLiteral("E4")).value, QStringLiteral("入住次数"));
    EXPECT_EQ(cells.value(QStringLiteral("E5")).value, QStringLiteral("1"));
    EXPECT_FALSE(cells.contains(QStringLiteral("F5")));
}

TEST_F(RoomReportDialogs, ExpectedDeparturesExportTitleTimeAndRows)
{
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 2, 14, 0)}}, Paid(300));
    CDlgKfbkyqldqd dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // This list fills itself when the dialog opens; no query has to be started first.
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.OnExport();
    const auto cells = Exported();
    EXPECT_EQ(cells.value(QStringLiteral("C2")).value, QStringLiteral("宾客预期离店清单"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).value, QStringLiteral("导出时间:2026-05-03 13:30:00"));
    EXPECT_EQ(cells.value(QStringLiteral("H4")).value, QStringLiteral("联系电话"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("101"));
    EXPECT_EQ(cells.value(QStringLiteral("C5")).value, QStringLiteral("2026-05-02 14:00:00"));
    EXPECT_EQ(cells.value(QStringLiteral("C5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("E5")).value, QStringLiteral("300"));
}

// A refund needs a selected bill, then a Yes to a question that names the bill and the amount.
// Stopping at either point leaves the deposit owed.
TEST_F(RoomReportDialogs, TheRefundAsksFirstAndTellsWhyItCannot)
{
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1, nwtyj=1, fyj=100, dtjzsj=? where strkdh=?"), {kNow, bill});
    CDlgKfFfyj dlg;
    dlg.OnRefund();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("请选择帐单")}));

    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    m_boxes.Clear();
    m_boxes.Answer(IDNO);
    dlg.OnRefund();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("帐单%1的押金100.00元，是否退还？").arg(bill)}));
    // Count returns the value of the one cell selected, so this reads the mark itself: 1, still
    // owed.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nwtyj from tbl_jz_kdjl where strkdh=?"), {bill}), 1);

    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    emit dlg.List()->itemDoubleClicked(dlg.List()->topLevelItem(0), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nwtyj from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl where strczlx='退还押金'")), 1);
    // The row still shows it owed until the next query; a second refund is told.
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(4), QStringLiteral("未退还"));
    m_boxes.Clear();
    dlg.OnRefund();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("该帐单已退押金")}));
    // A bill whose state cannot be read is told so, never as refunded or not settled.
    m_boxes.Clear();
    {
        // The failure is confined to this block, so the query further down runs normally. Failed()
        // confirms that the refund did try to read the bill's state.
        const testsupport::FailFirstStatement lost(QStringLiteral("select nzdzt, nwtyj, fyj from tbl_jz_kdjl"));
        dlg.OnRefund();
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({lobbix::BillReadFailedText(tablor::ConnectionLostText())}));

    dlg.StateFilter()->setCurrentIndex(1);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()), QStringList({QStringLiteral("0|%1|2026-05-03 13:30:00|admin|已退还|0.00|").arg(bill)}));
}

// ---- The report hub --------------------------------------------------------------

class RoomReportHub : public ::testing::Test {
protected:
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// The business day turns at 09:00:00. One second earlier the period is still the one that began
// the day before; at 09:00:00 it is the new one. The time is the server's, which the test sets and
// then moves on by one second.
TEST_F(RoomReportHub, TheDefaultPeriodIsTheBusinessDayOfTheServerTime)
{
    ASSERT_TRUE(m_inst.Make(Engine::SQLite, At(5, 3, 8, 59).addSecs(59)));
    CDlgKfcxPrintReport before;
    testsupport::AwaitOpeningReads(&before);
    EXPECT_EQ(before.m_dtStart, At(5, 2, 9, 0));
    EXPECT_EQ(before.m_dtEnd, At(5, 3, 9, 0));
    tablor::AdvanceServerClock(1);
    CDlgKfcxPrintReport at;
    testsupport::AwaitOpeningReads(&at);
    EXPECT_EQ(at.m_dtStart, At(5, 3, 9, 0));
    EXPECT_EQ(at.m_dtEnd, At(5, 4, 9, 0));
}

// Print runs the query first, so the figures on paper belong to the period shown even when nobody
// has queried before.
TEST_F(RoomReportHub, PrintQueriesThePeriodAndPreviewsTheTakings)
{
    ASSERT_TRUE(m_inst.Make(Engine::SQLite));
    m_inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fyhk, dtjzsj, nzhindex, strdlzh, "
                              "nxtlbIndex, fySq, fysqwc) values (1, '前台收银', 440, 140, 300, ?, 1, 'admin', 1, 0, 0)"),
               {At(5, 3, 12, 0)});
    CDlgKfcxPrintReport dlg;
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(Edit(dlg, 1140)->text(), QStringLiteral("0.00")) << "nothing is queried before 查询";
    platform::PrintCapture prints(m_inst.Folder() + QStringLiteral("/prints"));
    dlg.OnPrint();
    EXPECT_EQ(Edit(dlg, 1140)->text(), QStringLiteral("140.00"));
    EXPECT_EQ(Edit(dlg, 1269)->text(), QStringLiteral("300.00"));
    ASSERT_EQ(prints.Jobs().size(), 1u);
    EXPECT_EQ(prints.Jobs().front().title, QStringLiteral("报表打印"));
    EXPECT_FALSE(prints.Jobs().front().directPrint);
    const QString text = testsupport::PdfText(prints.Jobs().front().pdfPath);
    for (const QString& expected :
         {QStringLiteral("样板酒店[收银报表]"), QStringLiteral("开始:2026-05-03 09:00:00"),
          QStringLiteral("结束:2026-05-04 09:00:00"), QStringLiteral("140.00"), QStringLiteral("300.00"),
          QStringLiteral("值班经理:"), QStringLiteral("操作员:admin"), QStringLiteral("打印时间:2026-05-03 13:30:00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

// Two of the reports live in dialogs the hub reaches through the registry. Their buttons follow
// what is registered when SetDialogs is called, which is why it is called again after the
// registration, and one registration enables its own button alone.
TEST_F(RoomReportHub, DailyAndBirthdayReportsAreEnabledOnlyWhenTheirDialogsAreAvailable)
{
    ASSERT_TRUE(m_inst.Make(Engine::SQLite));
    FrameDialogs registry;
    CDlgKfcxPrintReport dlg;
    testsupport::AwaitOpeningReads(&dlg);
    dlg.SetDialogs(&registry);
    EXPECT_FALSE(dlg.Button(1049)->isEnabled());
    EXPECT_FALSE(dlg.Button(1050)->isEnabled());

    QStringList opened;
    registry.Register(QStringLiteral("CDlgZdkrSrbb"), [&](FrameDialogCall&) {
        opened << QStringLiteral("CDlgZdkrSrbb");
        return IDCANCEL;
    });
    dlg.SetDialogs(&registry);
    EXPECT_FALSE(dlg.Button(1049)->isEnabled());
    EXPECT_TRUE(dlg.Button(1050)->isEnabled());
    dlg.OnBirthdayReport();
    EXPECT_EQ(opened, QStringList({QStringLiteral("CDlgZdkrSrbb")}));

    // The hub's own reports open modally.
    platform::ModalScript modals;
    dlg.OnExpectedDepartures();
    dlg.OnRoomStatusTable();
    dlg.OnOccupancy();
    dlg.OnGuestStatistics();
    EXPECT_EQ(modals.Opened(), (std::vector<QString>{QStringLiteral("CDlgKfbkyqldqd"), QStringLiteral("CDlgKfFtb"),
                                                      QStringLiteral("CDlgKfCzl"), QStringLiteral("CDlgKfKrtjbb")}));
}

} // namespace
