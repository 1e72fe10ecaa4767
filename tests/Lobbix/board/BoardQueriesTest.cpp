/*
 * Checks the board's reads against real databases, once for each engine, and the placement of its
 * tiles as plain arithmetic. SetUp builds a temporary installation and fills it with types,
 * numbers, bills and usage rows; each database test then makes a BoardQueries for a venue kind on
 * that connection and compares what it reads. The installation opens process-wide connections and
 * fixes the server clock, so two of them must not be alive together. ArrangeTilesTest uses none of
 * this and only calls a static function.
 */
#include "BoardFixture.h"

#include <board/BoardQueries.h>
#include <common/Numbering.h>

#include <Tablor/FaultInjection.h>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;
using boardtest::kNow;

constexpr int kRooms = 1;
constexpr int kNumbers = 3;

// Two room types out of key order by name, rooms in several states, a
// number of another venue kind and two guests of today (one before the
// business day began).
class BoardQueriesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // Must come first, since the helpers below write through the connection that Make opens. A
        // skip in SetUp also keeps the test body from running.
        if (!m_install.Make(GetParam(), kRooms))
            GTEST_SKIP() << "no database for this engine";
        m_standard = m_install.AddType(QStringLiteral("标准间"), kRooms);
        m_suite = m_install.AddType(QStringLiteral("套房"), kRooms);
        m_install.AddType(QStringLiteral("男宾"), kNumbers);
        // Numbers store the key of their type, so the types go in before them. The names go in out
        // of order, 202 first, so the sorted lists the tests expect cannot come from insertion
        // order.
        m_r202 = m_install.AddNumber(QStringLiteral("202"), m_suite, kRooms, 0);
        m_r102 = m_install.AddNumber(QStringLiteral("102"), m_standard, kRooms, 1, QStringLiteral("B1"));
        m_r101 = m_install.AddNumber(QStringLiteral("101"), m_standard, kRooms, 0);
        m_r103 = m_install.AddNumber(QStringLiteral("103"), m_standard, kRooms, 2);
        m_r201 = m_install.AddNumber(QStringLiteral("201"), m_suite, kRooms, 3);
        m_r104 = m_install.AddNumber(QStringLiteral("104"), m_standard, kRooms, 1, QStringLiteral("B2"));
        m_install.AddNumber(QStringLiteral("A01"), 3, kNumbers, 0);
        m_install.Occupy(m_r102, QStringLiteral("102"), kRooms, QStringLiteral("B1"), 0,
                         QDateTime(kNow.date(), QTime(9, 0)));
        // One second short of 08:00, the start of the business day: room 104 counts as in use, but
        // its guest is not one of today's.
        m_install.Occupy(m_r104, QStringLiteral("104"), kRooms, QStringLiteral("B2"), 1,
                         QDateTime(kNow.date(), QTime(7, 59, 59)));
    }

    QStringList Names(const std::vector<std::unique_ptr<CRoomTileItem>>& tiles)
    {
        QStringList names;
        for (const auto& tile : tiles)
            names << tile->strbhname;
        return names;
    }

    boardtest::BoardInstallation m_install;
    int m_standard = 0;
    int m_suite = 0;
    int m_r101 = 0, m_r102 = 0, m_r103 = 0, m_r104 = 0, m_r201 = 0, m_r202 = 0;
};

TEST_P(BoardQueriesTest, TilesFollowTheFilters)
{
    BoardQueries queries(m_install.Db(), kRooms);
    const struct {
        const char* what;
        bool suiteType;
        int type;
        int state;
        QStringList names;
    } cases[] = {
        {"everything", false, -1, -1, {"101", "102", "103", "104", "201", "202"}},
        {"oneType", true, 0, -1, {"201", "202"}},
        {"occupied", false, -1, 1, {"102", "104"}},
        {"typeAndState", false, 1, 0, {"101"}},
        {"nothingMatches", true, 0, 2, {}},
    };
    for (const auto& c : cases) {
        // Type keys are known only at run time, so a row says which type it means: suiteType picks
        // m_suite, type 1 picks m_standard, and -1 passes through as no filter.
        const int type = c.suiteType ? m_suite : (c.type == 1 ? m_standard : c.type);
        EXPECT_EQ(Names(queries.LoadTiles(type, c.state)), c.names) << c.what;
    }

    const auto tiles = queries.LoadTiles(-1, -1);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[1]->nbhIndex, m_r102);
    EXPECT_EQ(tiles[1]->nbhzt, 1);
    EXPECT_EQ(tiles[1]->nlxbh, m_standard);
    EXPECT_EQ(tiles[5]->nlxbh, m_suite);
}

TEST_P(BoardQueriesTest, FilterEntries)
{
    BoardQueries queries(m_install.Db(), kRooms);
    const auto types = queries.TypeFilterEntries();
    // The entry for all types, with data -1, plus the two room types; 男宾 belongs to kind 3 and
    // stays out.
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].text, QStringLiteral("全部类型"));
    EXPECT_EQ(types[0].data, -1);
    EXPECT_EQ(types[1].text, QStringLiteral("标准间"));
    EXPECT_EQ(types[1].data, m_standard);
    EXPECT_EQ(types[2].text, QStringLiteral("套房"));

    QStringList states;
    QList<int> data;
    for (const auto& entry : BoardQueries::StateFilterEntries()) {
        states << entry.text;
        data << entry.data;
    }
    // State 3 has no entry of its own, so a room in that state is listed only under 全部.
    EXPECT_EQ(states, QStringList({"全部", "可用", "使用", "故障"}));
    EXPECT_EQ(data, QList<int>({-1, 0, 1, 2}));
}

TEST_P(BoardQueriesTest, StatisticsText)
{
    BoardQueries queries(m_install.Db(), kRooms);
    EXPECT_EQ(queries.CountVacantOfType(m_standard), 1);
    EXPECT_EQ(queries.CountVacantOfType(m_suite), 1);
    EXPECT_EQ(queries.CountVacantOfType(999), 0);
    // Only the 09:00 guest started within [08:00 today, 08:00 tomorrow).
    EXPECT_EQ(queries.BuildStatistics(kNow, QStringLiteral("08:00:00")),
              QStringLiteral("今日来宾：1\r\n可用：\r\n  标准间1;\r\n  套房1;\r\n使用：2;\r\n维修：1;\r\n脏房：1;\r\n"));
    // Before the shift start the business day is the one that began yesterday.
    EXPECT_TRUE(queries.BuildStatistics(QDateTime(kNow.date(), QTime(7, 0)), QStringLiteral("08:00:00"))
                    .startsWith(QStringLiteral("今日来宾：1\r\n")));

    // A kind without rows keeps its headings and zero counts and merely has no type lines.
    BoardQueries empty(m_install.Db(), 5);
    EXPECT_EQ(empty.BuildStatistics(kNow, QStringLiteral("08:00:00")),
              QStringLiteral("今日来宾：0\r\n可用：\r\n使用：0;\r\n维修：0;\r\n脏房：0;\r\n"));
}

// The statistics count as the single counts of each type and state do,
// numbers without a type, without a state or of a type no longer listed
// among them.
TEST_P(BoardQueriesTest, StatisticsCountWhatEachSingleCountCounts)
{
    const int rooms = m_install.AddType(QStringLiteral("大床房"), kRooms);
    m_install.AddNumber(QStringLiteral("301"), rooms, kRooms, 0);
    m_install.AddNumber(QStringLiteral("302"), rooms, kRooms, 0);
    m_install.AddNumber(QStringLiteral("303"), rooms, kRooms, 3);
    // Vacant, but 999 is not the key of a listed type, so no line of the text may count it.
    m_install.AddNumber(QStringLiteral("401"), 999, kRooms, 0);
    m_install.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nbhzt, nxtlbIndex) values ('501', 0, ?)"),
                  {kRooms});
    m_install.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, nxtlbIndex) values ('502', ?, ?)"),
                  {m_standard, kRooms});
    // Shares the new type but belongs to kind 3, so 大床房 stays at 2, from 301 and 302.
    m_install.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, nbhzt, nxtlbIndex) values "
                                 "('503', ?, 0, ?)"),
                  {rooms, kNumbers});

    BoardQueries queries(m_install.Db(), kRooms);
    const lobbix::Period day = lobbix::BusinessDayAt(kNow, QStringLiteral("08:00:00"));
    QString expected = QStringLiteral("今日来宾：%1\r\n可用：\r\n").arg(queries.CountGuests(day.start, day.end));
    for (const BoardFilterEntry& type : queries.TypeFilterEntries())
        if (type.data != -1)
            expected += QStringLiteral("  %1%2;\r\n").arg(type.text).arg(queries.CountVacantOfType(type.data));
    expected += QStringLiteral("使用：%1;\r\n维修：%2;\r\n脏房：%3;\r\n")
                    .arg(queries.CountInState(1))
                    .arg(queries.CountInState(2))
                    .arg(queries.CountInState(3));
    EXPECT_EQ(queries.BuildStatistics(kNow, QStringLiteral("08:00:00")), expected);
    // Backs up the comparison above: if the single counts and the statistics were wrong in the
    // same way, only fixed numbers would show it.
    EXPECT_EQ(expected,
              QStringLiteral("今日来宾：1\r\n可用：\r\n  标准间1;\r\n  套房1;\r\n  大床房2;\r\n使用：2;\r\n维修：1;\r\n"
                             "脏房：2;\r\n"));
}

// The statistics read the same few statements at any number of types.
TEST_P(BoardQueriesTest, StatisticsAreAFewReadsWhateverTheNumberOfTypes)
{
    BoardQueries queries(m_install.Db(), kRooms);
    // Clears before the call so that the inserts made between the two measurements do not enter
    // the second count.
    const auto statementsOfStatistics = [&] {
        tablor::testing::ClearFaults();
        queries.BuildStatistics(kNow, QStringLiteral("08:00:00"));
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        return statements;
    };
    const int few = statementsOfStatistics();
    // Six more types would add at least six statements if each type were read on its own.
    for (int type = 0; type < 6; ++type) {
        const int added = m_install.AddType(QStringLiteral("类型%1").arg(type), kRooms);
        m_install.AddNumber(QStringLiteral("6%1").arg(type), added, kRooms, 0);
    }
    EXPECT_EQ(statementsOfStatistics(), few);
    EXPECT_LE(few, 3);
}

TEST_P(BoardQueriesTest, BillLinesOfAnOccupiedNumber)
{
    // Two numbers on one bill: every line of the bill, by number and time.
    const int r105 = m_install.AddNumber(QStringLiteral("105"), m_standard, kRooms, 1, QStringLiteral("B1"));
    // B1 already has its bill from SetUp, so 105 gets a usage row only; Occupy would insert the
    // bill again.
    m_install.AddUsage(r105, QStringLiteral("105"), kRooms, QStringLiteral("B1"), kNow);
    const QDateTime morning(kNow.date(), QTime(10, 30));
    // Entered first but expected last: the number comes before the time in the order, so 105
    // follows 102 although both have a line at 10:30.
    m_install.AddLine(QStringLiteral("B1"), QStringLiteral("105"), QStringLiteral("啤酒"), 12, 2, morning, 0, 1);
    const int tea = m_install.AddLine(QStringLiteral("B1"), QStringLiteral("102"), QStringLiteral("茶水"), 20, 1,
                                      morning.addSecs(60), 1, 0.8);
    m_install.AddLine(QStringLiteral("B1"), QStringLiteral("102"), QStringLiteral("房费"), 288, 1, morning, 0, 1);
    m_install.AddRequest(tea, QStringLiteral("少糖"));
    m_install.AddRequest(tea, QStringLiteral("加冰"));
    m_install.AddLine(QStringLiteral("B2"), QStringLiteral("104"), QStringLiteral("房费"), 288, 1, morning, 0, 1);

    BoardQueries queries(m_install.Db(), kRooms);
    // Asked for 105, the query also returns the lines of 102, since both share B1; the line of 104
    // is on B2 and stays out.
    const auto rows = queries.BillLines(r105);
    ASSERT_EQ(rows.size(), 3u);
    // Gift 0 reads 购买 and 1 reads 赠送; amounts carry two decimals, and the two requests of the tea
    // line are joined without a separator.
    EXPECT_EQ(rows[0], QStringList({"房费", "288.00", "1.00", "2026-05-01 10:30:00", "102", "购买", "admin", "1.00", ""}));
    EXPECT_EQ(rows[1], QStringList({"茶水", "20.00", "1.00", "2026-05-01 10:31:00", "102", "赠送", "admin", "0.80",
                                    "少糖加冰"}));
    EXPECT_EQ(rows[2].value(0), QStringLiteral("啤酒"));

    // A vacant number and a number of another venue kind show nothing.
    EXPECT_TRUE(queries.BillLines(m_r101).empty());
    EXPECT_TRUE(BoardQueries(m_install.Db(), kNumbers).BillLines(r105).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardQueriesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });

// ---- Placement --------------------------------------------------------------

struct ArrangeCase {
    const char* name;
    std::vector<int> types;
    int width;
    std::vector<QPoint> positions;
};

class ArrangeTilesTest : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeTilesTest, Places)
{
    EXPECT_EQ(BoardQueries::ArrangeTiles(GetParam().types, GetParam().width), GetParam().positions);
}

// Tiles step 60 across and 70 down. At width 178 the third tile ends at 5 + 120 + 53 = 178 and
// fits; a fourth would need 238 and wraps to y 75. A type change moves 85 down from the current
// row, so after a full row type 2 starts at 5 + 85 = 90, with no wrap added. At width 57 even the
// first tile needs 58, so it moves from y 5 to 75.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ArrangeTilesTest,
    ::testing::Values(
        // 5 + 60k + 53 must fit: three tiles fit in 178, the fourth wraps.
        ArrangeCase{"wrapsWhenTheNextTileDoesNotFit", {1, 1, 1, 1}, 178, {{5, 5}, {65, 5}, {125, 5}, {5, 75}}},
        ArrangeCase{"fitsExactly", {1, 1, 1}, 178, {{5, 5}, {65, 5}, {125, 5}}},
        // A new type starts a block 85 lower, even mid-row.
        ArrangeCase{"typeChangeStartsABlock", {1, 1, 2, 2, 3}, 600, {{5, 5}, {65, 5}, {5, 90}, {65, 90}, {5, 175}}},
        ArrangeCase{"typeChangeAfterAFullRow", {1, 1, 1, 2}, 178, {{5, 5}, {65, 5}, {125, 5}, {5, 90}}},
        // Narrower than 58: every tile, the first included, gets a row of its own.
        ArrangeCase{"narrowList", {1, 1, 1}, 57, {{5, 75}, {5, 145}, {5, 215}}},
        // Type 0 (no type) never starts a block of its own.
        ArrangeCase{"typeZeroFirst", {0, 0, 4}, 600, {{5, 5}, {65, 5}, {125, 5}}},
        ArrangeCase{"empty", {}, 600, {}}),
    [](const ::testing::TestParamInfo<ArrangeCase>& info) { return std::string(info.param.name); });

} // namespace
