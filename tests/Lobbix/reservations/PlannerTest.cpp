// The graphic planner's model: the slotCount of a day for a slot length, and
// which reservation holds each slot of each number, on both engines.

#include "ReservationsFixture.h"

#include <reservations/ReservationPlanner.h>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// The start of the business day for the whole file. Slots are counted from here, so a day's late
// slots fall on 13 May.
const QDateTime kDayStart(QDate(2026, 5, 12), QTime(9, 0, 0));

// The setting is what is configured and slotMinutes is what the layout really uses; they differ
// only for settings below 1.
struct LayoutCase {
    const char* name;
    int setting;
    int slotMinutes;
    int slotCount;
    const char* firstLabel;
    const char* lastLabel;
    int probeMinutes; // after each slot's start
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlannerLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlannerLayoutTest, CutsTheDayIntoSlotsFromTheDayStart)
{
    const LayoutCase& c = GetParam();
    const planner::PlannerLayout layout(kDayStart, c.setting);
    EXPECT_EQ(layout.SlotMinutes(), c.slotMinutes);
    // Stops here on a wrong count, since the last label and the loop below rely on it.
    ASSERT_EQ(layout.SlotCount(), c.slotCount);
    EXPECT_EQ(layout.SlotLabel(1), QString::fromUtf8(c.firstLabel));
    EXPECT_EQ(layout.SlotLabel(c.slotCount), QString::fromUtf8(c.lastLabel));
    for (int slot = 1; slot <= c.slotCount; ++slot) {
        // Slots are numbered from 1 and follow each other without gaps: with 25 minutes, slot 3
        // starts 50 minutes after the day start.
        EXPECT_EQ(layout.SlotStart(slot), kDayStart.addSecs(qint64(slot - 1) * c.slotMinutes * 60)) << slot;
        EXPECT_EQ(layout.SlotEnd(slot), layout.SlotStart(slot).addSecs(qint64(c.slotMinutes) * 60)) << slot;
        // The probe is the instant that decides who holds a slot. It lies half a slot after the
        // start in whole minutes, rounded down: 12 for 25, 7 for 15 and 0 for 1.
        EXPECT_EQ(layout.Probe(slot), layout.SlotStart(slot).addSecs(c.probeMinutes * 60)) << slot;
    }
}

// The count is 1440 divided by the length, rounded up, so a length over a day still gives one
// slot. Labels carry no date: a full day reads 09:00-09:00, and 2000 minutes, or 33 hours 20, end
// at 18:20 the next day.
INSTANTIATE_TEST_SUITE_P(
    SlotLengths, PlannerLayoutTest,
    ::testing::Values(LayoutCase{"HalfHours", 30, 30, 48, "09:00-09:30", "08:30-09:00", 15},
                      // The last slot ends after the next day's start.
                      LayoutCase{"TwentyFiveMinutes", 25, 25, 58, "09:00-09:25", "08:45-09:10", 12},
                      LayoutCase{"QuarterHours", 15, 15, 96, "09:00-09:15", "08:45-09:00", 7},
                      LayoutCase{"OneMinute", 1, 1, 1440, "09:00-09:01", "08:59-09:00", 0},
                      LayoutCase{"WholeDay", 1440, 1440, 1, "09:00-09:00", "09:00-09:00", 720},
                      LayoutCase{"LongerThanADay", 2000, 2000, 1, "09:00-18:20", "09:00-18:20", 1000},
                      LayoutCase{"ZeroFallsBackToHalfHours", 0, 30, 48, "09:00-09:30", "08:30-09:00", 15},
                      LayoutCase{"NegativeFallsBackToHalfHours", -25, 30, 48, "09:00-09:30", "08:30-09:00", 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlannerDayStart, IsTheDateAtTheDayStartTime)
{
    const QDate day(2026, 5, 12);
    EXPECT_EQ(planner::DayStartOf(day, QStringLiteral("09:00:00")), kDayStart);
    // The hour may have one digit and the seconds may be left out. A text that is no time, as in
    // the next case, gives midnight of the day.
    EXPECT_EQ(planner::DayStartOf(day, QStringLiteral("8:30")), QDateTime(day, QTime(8, 30)));
    EXPECT_EQ(planner::DayStartOf(day, QStringLiteral("nine")), QDateTime(day, QTime(0, 0)));
}

class SlotHolderTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // Make returning false means the engine cannot be used here. Skipping in SetUp also keeps
        // the test body from running.
        if (!m_desk.Make(GetParam(), 2))
            GTEST_SKIP() << "no database for this engine";
        // The numbers of venue kind 2; their order in this list is the column order of the
        // holders.
        m_numbers = planner::PlannerNumbers(*m_desk.Db(), 2);
    }

    // The reserver shown in the slot whose label is `label`, for number column `column`.
    QString Shown(const std::vector<std::vector<planner::SlotHolder>>& holders, const planner::PlannerLayout& layout,
                  const QString& label, size_t column)
    {
        for (int slot = 1; slot <= layout.SlotCount(); ++slot) {
            // Slots count from 1 but the holder rows from 0, hence the minus one. Looking up by
            // label works because no two half-hour slots of a day share one.
            if (layout.SlotLabel(slot) == label)
                return holders[size_t(slot - 1)][column].reserver;
        }
        // Records the failure without leaving the function, because ASSERT macros cannot be used
        // where a value is returned.
        ADD_FAILURE() << "no slot " << label.toStdString();
        return {};
    }

    QDateTime At(int hour, int minute) const { return QDateTime(kDayStart.date(), QTime(hour, minute)); }

    ReservationsDesk m_desk;
    std::vector<planner::PlannerNumber> m_numbers;
};

TEST_P(SlotHolderTest, NumbersAreOrderedByTypeThenName)
{
    QStringList names;
    for (const planner::PlannerNumber& number : m_numbers)
        names << number.name;
    // This order fixes the column indexes used below: 001 is 0, 002 is 1, 003 is 2, 005 is 3, 006
    // is 4, 008 is 5 and 101 is 6.
    EXPECT_EQ(names, (QStringList{"001", "002", "003", "005", "006", "008", "101", "102", "103", "105"}));
}

TEST_P(SlotHolderTest, AReservationHoldsTheSlotsWhoseMiddleItCovers)
{
    const planner::PlannerLayout layout(kDayStart, 30);
    // Covers the probes 10:15 and 10:45, so it holds the 10:00 slot although it starts ten minutes
    // into it. 11:15 lies after its end.
    m_desk.AddReservation(QStringLiteral("001"), 2, QStringLiteral("张先生"), At(10, 10), At(11, 0));
    // Ends exactly at the probe 12:15: not in 12:00-12:30.
    m_desk.AddReservation(QStringLiteral("002"), 2, QStringLiteral("李女士"), At(11, 0), At(12, 15));
    // The trailing 2 is the cancelled state; such a reservation holds no slot.
    m_desk.AddReservation(QStringLiteral("003"), 2, QStringLiteral("已取消"), At(10, 0), At(12, 0), 2);
    // Two reservations of one slot: the older one shows.
    m_desk.AddReservation(QStringLiteral("005"), 2, QStringLiteral("先到"), At(13, 0), At(14, 0));
    m_desk.AddReservation(QStringLiteral("005"), 2, QStringLiteral("后到"), At(13, 0), At(14, 0));
    // Of the other venue kind's numbers, and of the next business day.
    m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("客房"), At(10, 0), At(12, 0));
    m_desk.AddReservation(QStringLiteral("006"), 2, QStringLiteral("明天"), At(10, 0).addDays(1), At(11, 0).addDays(1));

    const auto holders = planner::FindSlotHolders(*m_desk.Db(), layout, m_numbers);
    ASSERT_EQ(holders.size(), 48u);
    ASSERT_EQ(holders[0].size(), m_numbers.size());
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("09:30-10:00"), 0), QString());
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("10:00-10:30"), 0), QStringLiteral("张先生"));
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("10:30-11:00"), 0), QStringLiteral("张先生"));
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("11:00-11:30"), 0), QString());
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("11:30-12:00"), 1), QStringLiteral("李女士"));
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("12:00-12:30"), 1), QString());
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("10:30-11:00"), 2), QString());
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("13:00-13:30"), 3), QStringLiteral("先到"));
    EXPECT_EQ(Shown(holders, layout, QStringLiteral("10:00-10:30"), 4), QString());
    // Counts the held cells of the whole grid, so a holder in a cell not checked above fails the
    // test as well. Numbers 001, 002 and 005 hold two slots each, and the other reservations none.
    int held = 0;
    for (const auto& row : holders)
        for (const planner::SlotHolder& holder : row)
            held += holder.reservationId != 0 ? 1 : 0;
    EXPECT_EQ(held, 2 + 2 + 2);
}

TEST_P(SlotHolderTest, TwentyFiveMinuteSlotsProbeTwelveMinutesIn)
{
    const planner::PlannerLayout layout(kDayStart, 25);
    // Covers 09:12 (probe of 09:00-09:25) but not 09:37.
    m_desk.AddReservation(QStringLiteral("008"), 2, QStringLiteral("王"), At(9, 11), At(9, 37));
    // The last slot 08:45-09:10 of the day probes 08:57 the next morning.
    m_desk.AddReservation(QStringLiteral("101"), 2, QStringLiteral("晨"), At(8, 50).addDays(1), At(9, 0).addDays(1));
    const auto holders = planner::FindSlotHolders(*m_desk.Db(), layout, m_numbers);
    ASSERT_EQ(holders.size(), 58u);
    EXPECT_EQ(holders[0][5].reserver, QStringLiteral("王"));
    EXPECT_EQ(holders[1][5].reserver, QString());
    // Row 57 is slot 58, and column 6 is number 101.
    EXPECT_EQ(holders[57][6].reserver, QStringLiteral("晨"));
}

// Runs the parameterised tests above for the engines; without an instantiation a TEST_P has no
// cases to run.
RESERVATIONS_ENGINES(SlotHolderTest);

} // namespace
