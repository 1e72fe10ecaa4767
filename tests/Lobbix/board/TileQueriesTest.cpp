/*
 * Fills a scratch database with numbers in many states and checks what TileQueries reads from it,
 * on each available engine. SetUp creates the tables and rows, and the tests ask for a state, for
 * one tile with ReadTile, or for all tiles of a venue kind with ReadTiles. The results go on to
 * TileStateCalculator, so the state shown on the board is checked along with the fields. ReadTile
 * also serves as the measure for ReadTiles, since both must show the same. Times are compared with
 * two clocks that the fixture supplies, one fixed and one that a test can move.
 */
#include <board/TileQueries.h>

#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// Values of nxtlbIndex. Both kinds share the tables, so a query that forgets to filter by kind
// would pick up the other's rows.
constexpr int kRooms = 1;
constexpr int kNumbers = 3;

// A scratch main database holding the columns a tile reads, with a room or
// number in every state.
class TileQueriesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        // The skip leaves SetUp before anything is opened, but GoogleTest still calls TearDown.
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
        const bool sqlite = GetParam() == Engine::SQLite;
        // The two engines name their date and floating-point types differently; the table
        // statements below take them through %1 and %2.
        const QString date = sqlite ? QStringLiteral("datetime") : QStringLiteral("timestamp(0)");
        const QString real = sqlite ? QStringLiteral("real") : QStringLiteral("double precision");
        Run(QStringLiteral("create table tbl_base_bhsz (nbhIndex int, strbhname varchar(50), nlxbh int, fytjg %1, "
                           "nbhzt int, strkdh varchar(50), nxtlbIndex int, strBm varchar(50))")
                .arg(real));
        Run(QStringLiteral("create table tbl_base_leixing (nlxbh int, strlxname varchar(50), nxtlbIndex int)"));
        // %1 appears twice here and both places get the date type, while %2 is the floating-point
        // type.
        Run(QStringLiteral("create table tbl_yd_ydb (nydsy int, dtblsj %1, nbhIndex int, strydr varchar(50), nzt int, "
                           "nxtlbIndex int, strxydw varchar(50), nkrlx %2, DateKssj %1)")
                .arg(date, real));
        Run(QStringLiteral("create table tbl_jz_kdbhsyb (nkdbhsysy int, strkdh varchar(50), nbhIndex int, "
                           "dtkssj %1, nztbz int, nxtlbIndex int, strname varchar(50), fjg %2, nfs int)")
                .arg(date, real));
        Run(QStringLiteral("create table tbl_jz_kdjl (strkdh varchar(50), ffkje %1, nxtlbIndex int, nlblx int, "
                           "nzdzt int)")
                .arg(real));
        Run(QStringLiteral("create table tbl_js_jssz (nszsy int, nbhIndex int, DateJssj %1, nszzt int)").arg(date));

        Run(QStringLiteral("insert into tbl_base_leixing values (1, '标准间', 1)"));
        Number(1, kRooms, 0);
        Number(2, kRooms, 0);
        // Two reservations that differ in their deadline: room 2's is an hour ahead and still
        // holds, room 3's passed a minute ago, so that room is vacant again.
        Reservation(2, kRooms, kNow.addSecs(3600), QStringLiteral("东方公司"), 2);
        Number(3, kRooms, 0);
        Reservation(3, kRooms, kNow.addSecs(-60), QStringLiteral("东方公司"), 2);
        // Rooms 10 to 15 are occupied on bills B0 to B5, one for each guest kind. The last bill
        // stores 7 instead of 5, and room 15 is expected as TileOwnUse.
        for (int kind = 0; kind <= 5; ++kind) {
            const QString bill = QStringLiteral("B%1").arg(kind);
            Number(10 + kind, kRooms, 1, bill);
            Usage(10 + kind, kRooms, bill, 0);
            Bill(bill, kRooms, kind == 5 ? 7 : kind);
        }
        // Room 20 has a usage row but no bill header. It must still show as a walk-in, with its
        // guest and nothing paid.
        Number(20, kRooms, 1, QStringLiteral("B20"));
        Usage(20, kRooms, QStringLiteral("B20"), 0);
        Number(21, kRooms, 1, QStringLiteral("B21"));
        // The -1 in nfs marks the usage as hourly. It outweighs the bill, whose guest kind 1 would
        // otherwise give TileGroup as in room 11.
        Usage(21, kRooms, QStringLiteral("B21"), -1);
        Bill(QStringLiteral("B21"), kRooms, 1);
        Number(22, kRooms, 2);
        Number(23, kRooms, 3);
        // A state the board does not know; it is expected to show as vacant.
        Number(24, kRooms, 7);
        // Numbers of another venue kind.
        Number(30, kNumbers, 1, QStringLiteral("N30"));
        Usage(30, kNumbers, QStringLiteral("N30"), 0);
        Bill(QStringLiteral("N30"), kNumbers, 0);
        // The service ends 180 seconds from now, which must read as state 2. Number 31's ended a
        // minute ago and must read as 3.
        Service(30, kNow.addSecs(180));
        // Number 31 gets no usage row, so its start time is expected to be empty.
        Number(31, kNumbers, 1, QStringLiteral("N31"));
        Service(31, kNow.addSecs(-60));
        Number(32, kNumbers, 0);
        Reservation(32, kNumbers, kNow.addSecs(3600), QStringLiteral("东方公司"), 2);
        Number(33, kNumbers, 2);
    }

    void TearDown() override
    {
        // The connection is closed before the scratch database goes, so nothing is still open on
        // it when it is removed.
        m_db.Close();
        m_scratch.reset();
    }

    void Run(const QString& sql, const QVariantList& params = {})
    {
        platform::MessageBoxScript boxes;
        CADORecordset rs(&m_db);
        // A failure here leaves Run but not the caller, so SetUp goes on with its next statement.
        ASSERT_EQ(rs.Open(sql, params), 1)
            << sql.toStdString() << ": "
            << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
    }
    void Number(int index, int venue, int state, const QString& bill = QString())
    {
        // Each number gets type 1, an all-day price of 198 and an alias made from its index, such
        // as 贵宾30. Without a bill the column is bound to a null string.
        Run(QStringLiteral("insert into tbl_base_bhsz values (?, ?, 1, 198, ?, ?, ?, ?)"),
            {index, QStringLiteral("R%1").arg(index), state, bill, venue, QStringLiteral("贵宾%1").arg(index)});
    }
    void Reservation(int index, int venue, const QDateTime& deadline, const QString& company, int guestKind)
    {
        // The number's index doubles as the reservation's key, so a number can be given one
        // reservation without keys colliding. The arrival is set a day ahead and is apart from the
        // deadline that decides whether the reservation holds.
        Run(QStringLiteral("insert into tbl_yd_ydb values (?, ?, ?, '李四', 0, ?, ?, ?, ?)"),
            {index, deadline, index, venue, company, guestKind, kNow.addDays(1)});
    }
    void Usage(int index, int venue, const QString& bill, int nfs)
    {
        // The start of 09:05:30 has seconds on purpose: the tile shows 09:05. The index serves as
        // the row's key as well.
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb values (?, ?, ?, ?, 0, ?, '张三', 288, ?)"),
            {index, bill, index, QDateTime(QDate(2026, 5, 1), QTime(9, 5, 30)), venue, nfs});
    }
    // An open bill (nzdzt 0) unless `state` says otherwise.
    void Bill(const QString& bill, int venue, int guestKind, const QVariant& state = 0)
    {
        // The state is a QVariant so that a test can store null, a bill without a state, by
        // passing an empty one.
        Run(QStringLiteral("insert into tbl_jz_kdjl values (?, 500.5, ?, ?, ?)"), {bill, venue, guestKind, state});
    }
    void Service(int index, const QDateTime& end)
    {
        Run(QStringLiteral("insert into tbl_js_jssz values (?, ?, ?, 1)"), {index, index, end});
    }

    TileQueries Queries(int venue)
    {
        // The first clock stays at kNow. The second reads m_workstationNow at each call through
        // this, so a test can move the time after the queries object is made.
        return TileQueries(&m_db, venue, [] { return kNow; }, [this] { return m_workstationNow; });
    }

    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    CADODatabase m_db;
    QDateTime m_workstationNow = kNow;
};

TEST_P(TileQueriesTest, EveryRoomPaintsInItsState)
{
    const struct {
        const char* what;
        int nbhIndex;
        TileState state;
    } rooms[] = {
        {"vacant", 1, TileVacant},
        {"reserved", 2, TileReserved},
        {"reservationPassed", 3, TileVacant},
        {"walkIn", 10, TileWalkIn},
        {"group", 11, TileGroup},
        {"contract", 12, TileContract},
        {"longStay", 13, TileLongStay},
        {"signed", 14, TileSigned},
        {"ownUse", 15, TileOwnUse},
        {"billHeaderMissing", 20, TileWalkIn},
        {"hourly", 21, TileHourly},
        {"repair", 22, TileRepair},
        {"dirty", 23, TileDirty},
        {"unknownNumberState", 24, TileVacant},
        {"numberRowMissing", 99, TileVacant},
        {"otherVenueKind", 30, TileVacant},
    };
    // All rows are read as venue kind 1. Number 30 is occupied under kind 3 and so counts as
    // vacant here, just like index 99, which has no row at all.
    TileQueries queries = Queries(kRooms);
    for (const auto& room : rooms)
        EXPECT_EQ(queries.GetTileState(room.nbhIndex), room.state) << room.what;
}

TEST_P(TileQueriesTest, ReservationLapsesWithoutRefresh)
{
    TileQueries queries = Queries(kRooms);
    EXPECT_EQ(queries.GetTileState(2), TileReserved);
    // Room 2's deadline is 3600 seconds ahead, so one second more ends it. The same queries object
    // must notice this without being told to read again.
    m_workstationNow = kNow.addSecs(3601);
    EXPECT_EQ(queries.GetTileState(2), TileVacant);
}

TEST_P(TileQueriesTest, RoomTexts)
{
    TileQueries queries = Queries(kRooms);
    // Room 11 is a group's, on bill B1. The price of 288 comes from its usage row and the 500.5
    // paid from the bill header.
    const TileData occupied = queries.ReadTile(11, QStringLiteral("R11"));
    EXPECT_EQ(occupied.guestName, QStringLiteral("张三"));
    EXPECT_DOUBLE_EQ(occupied.price, 288);
    EXPECT_DOUBLE_EQ(occupied.amountPaid, 500.5);
    EXPECT_EQ(occupied.serviceState, 0);

    // The guest's name comes from the usage row and so survives the missing header; only the
    // amount paid falls back to 0.
    const TileData headerless = queries.ReadTile(20, QStringLiteral("R20"));
    EXPECT_EQ(headerless.guestName, QStringLiteral("张三"));
    EXPECT_DOUBLE_EQ(headerless.amountPaid, 0);

    const TileData vacant = queries.ReadTile(1, QStringLiteral("R1"));
    EXPECT_EQ(vacant.typeName, QStringLiteral("标准间"));
    EXPECT_DOUBLE_EQ(vacant.allDayPrice, 198);

    const TileData reserved = queries.ReadTile(2, QStringLiteral("R2"));
    EXPECT_EQ(reserved.reserver, QStringLiteral("李四"));
    EXPECT_EQ(reserved.reservationSecond, QStringLiteral("东方公司"));

    const TileData missing = queries.ReadTile(99, QStringLiteral("R99"));
    // An index without a row gives an empty tile rather than an error, and that tile counts as
    // vacant.
    EXPECT_EQ(TileStateCalculator::GetTileState(missing), TileVacant);
    EXPECT_EQ(missing.typeName, QString());
    EXPECT_DOUBLE_EQ(missing.allDayPrice, 0);
}

TEST_P(TileQueriesTest, ReservationWithoutContractGuestKindShowsNoCompany)
{
    // The reservation row still holds the company's name. With guest kind 0 instead of 2 it must
    // not be shown.
    Run(QStringLiteral("update tbl_yd_ydb set nkrlx=0 where nbhIndex=2"));
    QString reserver;
    // Starts with a text so the test can tell that the call clears the second line and does not
    // merely leave it alone.
    QString second = QStringLiteral("unchanged");
    Queries(kRooms).GetReservationInfo(2, reserver, second);
    EXPECT_EQ(reserver, QStringLiteral("李四"));
    EXPECT_EQ(second, QString());
}

TEST_P(TileQueriesTest, NumberTextsAndServiceColour)
{
    TileQueries queries = Queries(kNumbers);
    const TileData occupied = queries.ReadTile(30, QStringLiteral("R30"));
    EXPECT_EQ(TileStateCalculator::GetTileState(occupied), TileWalkIn);
    EXPECT_EQ(occupied.alias, QStringLiteral("贵宾30"));
    EXPECT_EQ(occupied.startTime, QStringLiteral("09:05"));
    EXPECT_DOUBLE_EQ(occupied.amountPaid, 500.5);
    EXPECT_EQ(occupied.serviceState, 2);
    // The service name is expected as the last text of the composed tile, blue for state 2.
    EXPECT_EQ(TileStateCalculator::Compose(occupied, kNumbers, 60, 66).texts.back().colour, QColor(0, 0, 255));

    const TileData overdue = queries.ReadTile(31, QStringLiteral("R31"));
    EXPECT_EQ(overdue.serviceState, 3);
    EXPECT_EQ(overdue.startTime, QString());

    const TileData reserved = queries.ReadTile(32, QStringLiteral("R32"));
    EXPECT_EQ(reserved.reserver, QStringLiteral("李四"));
    // For a number the second line is its alias, although the reservation names a company; for
    // room 2 the company was shown there.
    EXPECT_EQ(reserved.reservationSecond, QStringLiteral("贵宾32"));
    EXPECT_EQ(reserved.serviceState, 0);

    EXPECT_EQ(queries.ReadTile(33, QStringLiteral("R33")).alias, QStringLiteral("贵宾33"));

    // Rooms have no alias.
    QString alias;
    Queries(kRooms).GetNumberAlias(1, alias);
    // Room 1 does have a value in strBm, so an empty result shows that the venue kind decides and
    // not the data.
    EXPECT_EQ(alias, QString());
}

// What one paint of a tile shows, as a text to compare.
std::string Shown(const TileData& data)
{
    // Each arg call fills the lowest marker still left, so the calls must keep the order of the
    // numbers. The call with four strings fills %14 to %17 and leaves %18 for the service state. A
    // field added to TileData is compared only once it is added here.
    return QStringLiteral("%1|%2|found %3|state %4|reserved %5|hourly %6|bill %7|kind %8|%9|%10|%11|%12|%13|%14|%15|"
                          "%16|%17|service %18")
        .arg(data.nbhIndex)
        .arg(data.strbhname)
        .arg(int(data.numberFound))
        .arg(data.nbhzt)
        .arg(int(data.reservationInForce))
        .arg(int(data.hourlyUsage))
        .arg(int(data.billFound))
        .arg(data.nlblx)
        .arg(data.guestName)
        .arg(data.price)
        .arg(data.amountPaid)
        .arg(data.typeName)
        .arg(data.allDayPrice)
        .arg(data.reserver, data.reservationSecond, data.alias, data.startTime)
        .arg(data.serviceState)
        .toStdString();
}

TEST_P(TileQueriesTest, OneReadOfAllTilesShowsWhatEachTilesOwnReadShows)
{
    for (const int venue : {kRooms, kNumbers}) {
        TileQueries queries = Queries(venue);
        std::unordered_map<int, TileData> tiles = queries.ReadTiles();
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.Open(QStringLiteral("select nbhIndex, strbhname from tbl_base_bhsz where nxtlbIndex=?"), {venue}), 1);
        size_t numbers = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++numbers) {
            const int index = rs.FieldInt(0);
            // Indexing the map with a missing key would add an empty tile and upset the count
            // below, so the test stops first.
            ASSERT_TRUE(tiles.count(index)) << index;
            EXPECT_EQ(Shown(tiles[index]), Shown(queries.ReadTile(index, rs.FieldString(1))));
        }
        // Every number was found above, so equal counts mean that the map holds no tile beyond the
        // venue kind's own.
        EXPECT_EQ(tiles.size(), numbers);
    }
}

// An occupied number may still name a bill that is no longer open (settled
// at another desk before the number was freed, or a bill without a state):
// its header is read by its number, as the tile's own read does.
TEST_P(TileQueriesTest, HeaderOfABillNoLongerOpenIsStillRead)
{
    const struct {
        const char* what;
        int nbhIndex;
        QVariant state;
        int guestKind;
        TileState shown;
    } rooms[] = {
        {"settled", 40, 1, 2, TileContract},
        {"onAccount", 41, 2, 4, TileSigned},
        {"withoutState", 42, QVariant(), 1, TileGroup},
    };
    // These bills have state 1, 2 and null where an open one has 0. Each has another guest kind,
    // so the expected state can come only from its own header: kind 2 gives contract, 4 signed and
    // 1 group.
    for (const auto& room : rooms) {
        const QString bill = QStringLiteral("C%1").arg(room.nbhIndex);
        Number(room.nbhIndex, kRooms, 1, bill);
        Usage(room.nbhIndex, kRooms, bill, 0);
        Bill(bill, kRooms, room.guestKind, room.state);
    }
    TileQueries queries = Queries(kRooms);
    std::unordered_map<int, TileData> tiles = queries.ReadTiles();
    for (const auto& room : rooms) {
        const TileData& tile = tiles[room.nbhIndex];
        EXPECT_EQ(TileStateCalculator::GetTileState(tile), room.shown) << room.what;
        EXPECT_DOUBLE_EQ(tile.amountPaid, 500.5) << room.what;
        // The single read is the second measure: both ways must agree on every field, not just on
        // the state and the amount.
        EXPECT_EQ(Shown(tile), Shown(queries.ReadTile(room.nbhIndex, QStringLiteral("R%1").arg(room.nbhIndex))))
            << room.what;
    }
}

// A number with several open usage rows on its bill shows the first by key
// (a room of its own venue kind's), whatever order the rows were written in;
// any hourly one among them makes it hourly.
TEST_P(TileQueriesTest, TextsComeFromTheFirstUsageRowByKey)
{
    // Unlike Usage, this takes the key apart from the number's index, so that several rows can
    // belong to one number.
    const auto usage = [this](int key, int index, int venue, const QString& bill, const QString& name, double price,
                              const QTime& start, int nfs) {
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb values (?, ?, ?, ?, 0, ?, ?, ?, ?)"),
            {key, bill, index, QDateTime(kNow.date(), start), venue, name, price, nfs});
    };
    Number(50, kRooms, 1, QStringLiteral("D50"));
    Bill(QStringLiteral("D50"), kRooms, 0);
    // Written in falling key order, so the order of writing would give the wrong row. Key 60 is
    // the lowest but belongs to kind 3, which leaves key 61 to supply 赵六 and the price of 200.
    usage(62, 50, kRooms, QStringLiteral("D50"), QStringLiteral("王五"), 300, QTime(11, 0), 0);
    usage(61, 50, kRooms, QStringLiteral("D50"), QStringLiteral("赵六"), 200, QTime(10, 0), 0);
    usage(60, 50, kNumbers, QStringLiteral("D50"), QStringLiteral("钱七"), 100, QTime(9, 0), 0);
    Number(51, kRooms, 1, QStringLiteral("D51"));
    Bill(QStringLiteral("D51"), kRooms, 0);
    // The name comes from key 64, the first row, while the hourly mark comes from key 65. The two
    // are decided apart from each other.
    usage(64, 51, kRooms, QStringLiteral("D51"), QStringLiteral("孙八"), 300, QTime(11, 0), 0);
    usage(65, 51, kRooms, QStringLiteral("D51"), QStringLiteral("周九"), 200, QTime(12, 0), -1);
    Number(52, kNumbers, 1, QStringLiteral("D52"));
    Bill(QStringLiteral("D52"), kNumbers, 0);
    usage(67, 52, kNumbers, QStringLiteral("D52"), QString(), 0, QTime(11, 30), 0);
    // Key 66 belongs to venue kind 1, yet it gives number 52 its start time of 10:15 rather than
    // the 11:30 of key 67. For numbers the lowest key wins whatever the row's kind, unlike room 50
    // above.
    usage(66, 52, kRooms, QStringLiteral("D52"), QString(), 0, QTime(10, 15), 0);

    std::unordered_map<int, TileData> rooms = Queries(kRooms).ReadTiles();
    EXPECT_EQ(rooms[50].guestName, QStringLiteral("赵六"));
    EXPECT_DOUBLE_EQ(rooms[50].price, 200);
    EXPECT_EQ(TileStateCalculator::GetTileState(rooms[50]), TileWalkIn);
    EXPECT_EQ(TileStateCalculator::GetTileState(rooms[51]), TileHourly);
    EXPECT_EQ(rooms[51].guestName, QStringLiteral("孙八"));
    std::unordered_map<int, TileData> numbers = Queries(kNumbers).ReadTiles();
    EXPECT_EQ(numbers[52].startTime, QStringLiteral("10:15"));
}

// Each test runs once per engine and has the engine's name added to its own.
INSTANTIATE_TEST_SUITE_P(Engines, TileQueriesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });

} // namespace
