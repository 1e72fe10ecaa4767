// The times of a guest-room stay: expected departures by rate mode, the
// early-arrival extension, charge units and the days the night audit finds
// due, with JIAOBAN 09:00:00 and jiezhang 12:00:00.

#include "RoomsFixture.h"

#include <rooms/NightAudit.h>
#include <rooms/RoomStayTimes.h>

namespace {

using roomstest::At;

// Shared by the whole suite as the two clock times that shape a stay: an arrival before 09:00:00
// still belongs to the previous day, and a day ends at 12:00:00. Each expected value below is
// worked out from this pair, so changing either time means reworking the tables.
const roomstay::DayTimes kTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));

struct DepartureCase {
    // Becomes the name of the generated test, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* label;
    int rateMode;
    const char* checkIn;
    // Counted only by the day-based modes; the hourly row sets 5 here and still leaves after its 3
    // hours.
    int days;
    int hourlyHours;
    const char* departure;
};

// Dates travel as text and are parsed by At inside the test body, so a row stays readable.
class ExpectedDepartureTest : public ::testing::TestWithParam<DepartureCase> {};

TEST_P(ExpectedDepartureTest, FollowsTheRateMode)
{
    const DepartureCase& c = GetParam();
    EXPECT_EQ(roomstay::ExpectedDeparture(c.rateMode, At(c.checkIn), c.days, c.hourlyHours, kTimes), At(c.departure));
}

// For modes 1 and 2 the departure is noon, as many days on as were booked, less one when check-in
// is before 09:00: 14:00 on the 5th for 2 days gives the 7th, 03:00 gives the 6th. Exactly 09:00
// already counts as the new day. Mode -2 adds whole 24-hour days and mode -1 adds hours, both
// keeping the check-in minute.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpectedDepartureTest,
    ::testing::Values(
        DepartureCase{"roomTypeAfternoonTwoDays", 1, "2026-06-05 14:00:00", 2, 1, "2026-06-07 12:00:00"},
        DepartureCase{"roomTypeBeforeShiftTwoDays", 1, "2026-06-05 03:00:00", 2, 1, "2026-06-06 12:00:00"},
        DepartureCase{"openingAtThree", 1, "2026-06-05 03:00:00", 1, 1, "2026-06-05 12:00:00"},
        DepartureCase{"openingAtShiftStart", 1, "2026-06-05 09:00:00", 1, 1, "2026-06-06 12:00:00"},
        DepartureCase{"threeDaysAtEight", 2, "2026-06-05 08:00:00", 3, 1, "2026-06-07 12:00:00"},
        DepartureCase{"threeDaysAtTen", 2, "2026-06-05 10:00:00", 3, 1, "2026-06-08 12:00:00"},
        DepartureCase{"twentyFourHoursTwoDays", -2, "2026-06-05 10:15:00", 2, 1, "2026-06-07 10:15:00"},
        DepartureCase{"hourlyThreeHours", -1, "2026-06-05 10:15:00", 5, 3, "2026-06-05 13:15:00"},
        // A length of 0 in the settings counts as one hour.
        DepartureCase{"hourlyLengthZero", -1, "2026-06-05 10:15:00", 1, 0, "2026-06-05 11:15:00"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RoomDepartureTest, EarlyArrivalOfLessThanADayIsExtendedUnlessTurnedOff)
{
    const QDateTime checkIn = At("2026-06-05 07:00:00");
    const QDateTime expected = roomstay::ExpectedDeparture(1, checkIn, 1, 1, kTimes);
    EXPECT_EQ(expected, At("2026-06-05 12:00:00"));
    // The 240 is in minutes: noon plus four hours gives 16:00.
    const QDateTime extended = roomstay::RoomDeparture(1, checkIn, expected, 240, 0, kTimes);
    EXPECT_EQ(extended, At("2026-06-05 16:00:00"));
    // The fifth argument switches the extension off when it is 1, leaving noon as it was.
    EXPECT_EQ(roomstay::RoomDeparture(1, checkIn, expected, 240, 1, kTimes), expected);
    // The extension must not add a charge: counted from noon on the 4th, 16:00 is 28 hours and
    // noon is 24, and both make one unit.
    EXPECT_EQ(roomstay::ChargeUnits(1, checkIn, extended, 1, kTimes), 1);
    EXPECT_EQ(roomstay::ChargeUnits(1, checkIn, expected, 1, kTimes), 1);
    // After JIAOBAN, and for the two special modes, no extension applies.
    const QDateTime late = At("2026-06-05 10:00:00");
    EXPECT_EQ(roomstay::RoomDeparture(1, late, At("2026-06-06 12:00:00"), 240, 0, kTimes), At("2026-06-06 12:00:00"));
    // The check-in is again 07:00, so only the mode keeps the departure unchanged here.
    EXPECT_EQ(roomstay::RoomDeparture(-2, checkIn, At("2026-06-05 20:00:00"), 240, 0, kTimes), At("2026-06-05 20:00:00"));
}

struct UnitsCase {
    const char* label;
    int rateMode;
    const char* start;
    const char* end;
    int hourlyHours;
    qint64 units;
};

class ChargeUnitsTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(ChargeUnitsTest, CountsTheStay)
{
    const UnitsCase& c = GetParam();
    EXPECT_EQ(roomstay::ChargeUnits(c.rateMode, At(c.start), At(c.end), c.hourlyHours, kTimes), c.units);
}

// Modes 1 and 3 count completed days from the cutoff, so 14:00 to 15:00 gives 0. Mode -2 forgives
// up to 30 minutes past a full day and charges another from 31. Mode -1 drops the minutes, then
// rounds up to whole blocks: 3:59 is 3 hours, which in blocks of 2 makes 2 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChargeUnitsTest,
    ::testing::Values(UnitsCase{"twentyFourTwoDays", -2, "2026-06-05 10:15:00", "2026-06-07 10:15:00", 1, 2},
                      UnitsCase{"twentyFourOver30", -2, "2026-06-05 10:00:00", "2026-06-07 10:31:00", 1, 3},
                      UnitsCase{"twentyFourAt30", -2, "2026-06-05 10:00:00", "2026-06-07 10:30:00", 1, 2},
                      UnitsCase{"hourlyThreeOfThree", -1, "2026-06-05 10:00:00", "2026-06-05 13:00:00", 3, 1},
                      UnitsCase{"hourlyMinutesIgnored", -1, "2026-06-05 10:00:00", "2026-06-05 13:59:00", 2, 2},
                      UnitsCase{"hourlyLengthZeroNoDivision", -1, "2026-06-05 10:00:00", "2026-06-05 13:00:00", 0, 3},
                      UnitsCase{"earlyArrivalFromPreviousCutoff", 1, "2026-06-05 07:00:00", "2026-06-05 16:00:00", 1, 1},
                      UnitsCase{"twoNights", 3, "2026-06-05 14:00:00", "2026-06-07 12:00:00", 1, 2},
                      UnitsCase{"noDayYet", 3, "2026-06-05 14:00:00", "2026-06-05 15:00:00", 1, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EstimateTest, NoChargeRoomsAddNothingAndCentsAreExact)
{
    std::vector<CRoomRegItem> rooms(3);
    for (CRoomRegItem& room : rooms) {
        room.m_nRateMode = -2;
        room.m_dtStart = At("2026-06-05 10:00:00");
        room.m_dtEnd = At("2026-06-06 10:00:00");
        room.m_fPrice = 0.1;
    }
    // Each room stays exactly 24 hours, one unit at 0.1; counting this one too would give 0.3.
    rooms[2].m_bNoCharge = 1;
    EXPECT_DOUBLE_EQ(roomstay::EstimateRoomCharges(rooms, 1, kTimes), 0.2);
}

struct DueCase {
    const char* label;
    int rateMode;
    const char* start;
    const char* now;
    // Signed, because a start later than now gives a negative count.
    qint64 due;
};

class DueDaysTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueDaysTest, StartedDaysSinceTheBase)
{
    const DueCase& c = GetParam();
    EXPECT_EQ(roomstay::DueDays(c.rateMode, At(c.start), At(c.now), kTimes), c.due);
}

// Started days are rounded up, unlike the completed days of ChargeUnits: from noon on the 1st,
// noon on the 2nd is 1 and 12:01 is 2. An arrival at 08:59:59 moves the base to the previous noon,
// 23 hours before 11:00, hence 1; at 09:00:00 the base is the coming noon, hence 0. The negative
// span of just under four days rounds towards zero, to -3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DueDaysTest,
    ::testing::Values(DueCase{"auditAtTwo", 1, "2026-06-01 14:30:00", "2026-06-02 02:00:00", 1},
                      DueCase{"auditAtThirteen", 1, "2026-06-01 14:30:00", "2026-06-02 13:00:00", 2},
                      DueCase{"earlyArrivalTwoDays", 1, "2026-06-02 07:00:00", "2026-06-03 02:00:00", 2},
                      DueCase{"exactlyOneDay", 1, "2026-06-01 14:30:00", "2026-06-02 12:00:00", 1},
                      DueCase{"oneMinuteMore", 1, "2026-06-01 14:30:00", "2026-06-02 12:01:00", 2},
                      DueCase{"atShiftStartNotMoved", 1, "2026-06-01 09:00:00", "2026-06-01 11:00:00", 0},
                      DueCase{"secondBeforeShiftMoved", 1, "2026-06-01 08:59:59", "2026-06-01 11:00:00", 1},
                      DueCase{"twentyFourOneMinute", -2, "2026-06-01 14:30:00", "2026-06-01 14:31:00", 1},
                      DueCase{"hourlyNeverDue", -1, "2026-06-01 14:30:00", "2026-06-05 14:31:00", 0},
                      DueCase{"negativeSpan", -2, "2026-06-05 14:30:00", "2026-06-01 14:31:00", -3}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DayTimesTest, UnreadableSettingsAreRefusedNotReadAsMidnight)
{
    // A single-digit hour without seconds is still readable, so only text that is no time at all
    // is refused.
    EXPECT_TRUE(roomstay::ReadDayTimes(QStringLiteral("9:00"), QStringLiteral("12:00:00")).IsValid());
    EXPECT_FALSE(roomstay::ReadDayTimes(QStringLiteral("9点"), QStringLiteral("12:00:00")).IsValid());
    // One unreadable setting is enough to make the pair invalid, even beside a good one.
    EXPECT_FALSE(roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QString()).IsValid());
}

TEST(CutoffDateTest, ShownCutoffOfTheAudit)
{
    // Before noon the cutoff is the same day's coming noon, here the 2nd.
    EXPECT_EQ(nightaudit::CutoffDate(At("2026-06-02 02:00:00"), kTimes, 300), At("2026-06-01 12:00:00").addDays(1));
    EXPECT_EQ(nightaudit::CutoffDate(At("2026-06-02 13:00:00"), kTimes, 300), At("2026-06-02 12:00:00"));
    // 300 minutes after noon is 17:00; a minute later the cutoff has moved on to the next day's
    // noon, while 13:00 still shows the one just passed.
    EXPECT_EQ(nightaudit::CutoffDate(At("2026-06-02 17:01:00"), kTimes, 300), At("2026-06-03 12:00:00"));
}

} // namespace
