// The room charges still due at checkout: the worked examples of rooms by
// type, 24-hour and hourly rooms, the night audit's posted days and the
// overtime question.

#include <rooms/RoomChargeCalculator.h>

#include <common/LobbixApp.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <ostream>
#include <vector>

namespace {

QDateTime At(int month, int day, int hour, int minute)
{
    // No time zone is named, so the value is in local time; with the year fixed at 2026, two calls
    // with the same arguments compare equal, which the look-ups of posted days rely on.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// Used only for the failure message: the lines {40, 1} and {200, 2} read "40 x 1, 200 x 2", and an
// empty charge gives an empty text.
std::string Describe(const std::vector<RoomChargeLine>& lines)
{
    QStringList parts;
    for (const RoomChargeLine& line : lines)
        parts << QStringLiteral("%1 x %2").arg(line.price).arg(line.quantity);
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Filled by position, so a case that needs a later field must spell out those before it, as in
// "{}, 0, ..." ahead of the days looked up. The defaulted fields let most cases stop after the
// expected lines.
struct ChargeCase {
    const char* name;
    int rateMode;
    double price;
    QDateTime arrival;
    QDateTime end;
    // Compared in order as well as content: hourly overtime stands before the nights for a room by
    // type, but after the first hour for an hourly room.
    std::vector<RoomChargeLine> expected;
    std::vector<QDateTime> posted = {};      // the night audit's room-rent days on the bill
    int noEarlyExtension = 0;                // NoXwjz
    // Left unset, the look-ups are not checked; an empty list is a real expectation, that no day
    // is looked up at all.
    std::optional<std::vector<QDateTime>> daysLookedUp = {}; // the days the audit's lines are looked for
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChargeCase; it makes a failing case show its name.
void PrintTo(const ChargeCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr int kByType = 3; // a room type number: charged per night
// The expected lines repeat these prices as literals, so changing one here means changing its
// cases too. The overtime price of 40 is none of them and is not passed to Charge; the settings
// are left at their defaults for it.
const double kTypePrice = 200;
const double kDayPrice = 150;
const double kHourPrice = 60;

class RoomChargeExamples : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(RoomChargeExamples, ChargesWhatIsStillDue)
{
    const ChargeCase& c = GetParam();
    RoomChargeSettings settings;
    settings.noEarlyExtension = c.noEarlyExtension;
    const RoomChargeCalculator calculator(settings);
    int questions = 0;
    // Built with false, the question must let overtime through without calling the callback, which
    // only counts and says yes.
    OvertimeQuestion question(false, [&] {
        ++questions;
        return true;
    });
    std::vector<QDateTime> lookedUp;
    // Each day is recorded before it is answered, so the list holds the days asked for in call
    // order, whether or not they were posted.
    const auto posted = [&](const QDateTime& day) {
        lookedUp.push_back(day);
        return std::find(c.posted.begin(), c.posted.end(), day) != c.posted.end();
    };

    const std::vector<RoomChargeLine> lines =
        calculator.Charge({c.arrival, c.end, c.rateMode, c.price}, question, posted);

    EXPECT_EQ(lines, c.expected) << Describe(lines);
    EXPECT_EQ(questions, 0) << "the question is asked only when the setting says so";
    if (c.daysLookedUp) {
        EXPECT_EQ(lookedUp, *c.daysLookedUp);
    }
}

// By type from 1 May 14:00: leaving on 3 May at 13:30 costs two nights and one 40 row, at 15:30
// 2.5 nights, at 17:30 three. A 24-hour room 1.5 hours past its day pays one 40 row, 3.5 hours
// past half a day, 6 hours past a whole one. A posted day comes off the quantity: 1.5 less 1
// leaves 0.5. An hourly room pays 60 alone at 64 minutes, one extra hour at 80 and two at 125.
// Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    RoomCharges, RoomChargeExamples,
    ::testing::Values(
        ChargeCase{"ByTypeTwoNightsWithHourlyOvertime", kByType, kTypePrice, At(5, 1, 14, 0), At(5, 3, 13, 30),
                   {{40, 1}, {200, 2}}},
        ChargeCase{"ByTypeNightAuditDayNotChargedAgain", kByType, kTypePrice, At(5, 1, 14, 0), At(5, 3, 13, 30),
                   {{40, 1}, {200, 1}}, {At(5, 1, 14, 0)}},
        ChargeCase{"ByTypeHalfDayLooksUpTheWholeDaysOnly", kByType, kTypePrice, At(5, 1, 14, 0), At(5, 3, 15, 30),
                   {{200, 2.5}}, {}, 0, std::vector<QDateTime>{At(5, 1, 14, 0), At(5, 2, 14, 0)}},
        ChargeCase{"ByTypeWholeDay", kByType, kTypePrice, At(5, 1, 14, 0), At(5, 3, 17, 30), {{200, 3}}},
        ChargeCase{"EarlyArrivalWithinTheLaterCheckout", kByType, kTypePrice, At(5, 1, 6, 30), At(5, 1, 15, 0),
                   {{200, 1}}},
        ChargeCase{"EarlyArrivalOvertimeAfterTheLaterCheckout", kByType, kTypePrice, At(5, 1, 6, 30),
                   At(5, 1, 17, 30), {{40, 1}, {200, 1}}},
        ChargeCase{"EarlyArrivalWithoutTheExtension", kByType, kTypePrice, At(5, 1, 6, 30), At(5, 1, 16, 0),
                   {{200, 1.5}}, {}, 1},
        ChargeCase{"ArrivalOnTheCheckoutDayPaysNoHourlyOvertime", kByType, kTypePrice, At(5, 1, 10, 0),
                   At(5, 1, 13, 30), {{200, 1}}},
        ChargeCase{"ArrivalOnTheCheckoutDayPaysAtLeastOneNight", kByType, kTypePrice, At(5, 1, 10, 0),
                   At(5, 1, 16, 0), {{200, 1}}},
        ChargeCase{"WithinTheFreeMinutesNothing", kByType, kTypePrice, At(5, 1, 14, 0), At(5, 1, 14, 5), {}},
        ChargeCase{"TwentyFourHourRoomHourlyOvertime", -2, kDayPrice, At(5, 1, 20, 0), At(5, 2, 21, 30),
                   {{40, 1}, {150, 1}}},
        ChargeCase{"TwentyFourHourRoomHalfDay", -2, kDayPrice, At(5, 1, 20, 0), At(5, 2, 23, 30), {{150, 1.5}}},
        ChargeCase{"TwentyFourHourRoomWholeDay", -2, kDayPrice, At(5, 1, 20, 0), At(5, 3, 2, 0), {{150, 2}}},
        ChargeCase{"TwentyFourHourRoomShorterThanADay", -2, kDayPrice, At(5, 1, 20, 0), At(5, 1, 23, 0),
                   {{150, 1}}},
        ChargeCase{"TwentyFourHourRoomPostedDaySubtracted", -2, kDayPrice, At(5, 1, 20, 0), At(5, 2, 23, 30),
                   {{150, 0.5}}, {At(5, 1, 20, 0)}},
        ChargeCase{"HourlyRoomWithinGrace", -1, kHourPrice, At(5, 1, 14, 0), At(5, 1, 15, 4), {{60, 1}}},
        ChargeCase{"HourlyRoomOneOvertimeHour", -1, kHourPrice, At(5, 1, 14, 0), At(5, 1, 15, 20),
                   {{60, 1}, {40, 1}}},
        ChargeCase{"HourlyRoomStartedHoursCountWhole", -1, kHourPrice, At(5, 1, 14, 0), At(5, 1, 16, 5),
                   {{60, 1}, {40, 2}}},
        ChargeCase{"HourlyRoomPostedLinesAreNotLookedUp", -1, kHourPrice, At(5, 1, 14, 0), At(5, 1, 15, 4),
                   {{60, 1}}, {At(5, 1, 14, 0)}, 0, std::vector<QDateTime>{}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The overtime question ------------------------------------------------------

TEST(OvertimeQuestionTest, AskedOnceForTheBillAndNoKeepsOnlyWholeDays)
{
    RoomChargeSettings settings;
    settings.askOvertime = 1;
    const RoomChargeCalculator calculator(settings);
    int questions = 0;
    // One question object serves all three rooms; it carries the first answer on to the later
    // calls, so a new object for each room would ask again.
    OvertimeQuestion question(true, [&] {
        ++questions;
        return false;
    });
    // Room 1 in half-day overtime, room 2 in hourly overtime, room 3 beyond a whole day.
    const auto none = [](const QDateTime&) { return false; };
    // The half day is dropped, not rounded up: 2 here, where a yes gives 2.5.
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 3, 15, 30), kByType, 200}, question, none),
              (std::vector<RoomChargeLine>{{200, 2}}));
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 3, 13, 30), kByType, 200}, question, none),
              (std::vector<RoomChargeLine>{{200, 2}}));
    // The third night is charged in spite of the no, since overtime that has grown to a whole day
    // does not depend on the answer.
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 3, 17, 30), kByType, 200}, question, none),
              (std::vector<RoomChargeLine>{{200, 3}}));
    EXPECT_EQ(questions, 1);
}

TEST(OvertimeQuestionTest, YesAddsTheOvertimeOfEveryRoom)
{
    RoomChargeSettings settings;
    settings.askOvertime = 1;
    const RoomChargeCalculator calculator(settings);
    int questions = 0;
    OvertimeQuestion question(true, [&] {
        ++questions;
        return true;
    });
    const auto none = [](const QDateTime&) { return false; };
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 3, 15, 30), kByType, 200}, question, none),
              (std::vector<RoomChargeLine>{{200, 2.5}}));
    // The yes given for the first room is reused here and adds the 40 row without a second call.
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 3, 13, 30), kByType, 200}, question, none),
              (std::vector<RoomChargeLine>{{40, 1}, {200, 2}}));
    EXPECT_EQ(questions, 1);
}

TEST(OvertimeQuestionTest, AnHourlyRoomAsksAsSoonAsItIsCharged)
{
    RoomChargeSettings settings;
    settings.askOvertime = 1;
    const RoomChargeCalculator calculator(settings);
    int questions = 0;
    OvertimeQuestion question(true, [&] {
        ++questions;
        return true;
    });
    const auto none = [](const QDateTime&) { return false; };
    // Within the free minutes: no row and no question.
    EXPECT_TRUE(calculator.Charge({At(5, 1, 14, 0), At(5, 1, 14, 5), -1, 60}, question, none).empty());
    // An empty charge must return before the question is reached, or the operator would be asked
    // about a room that owes nothing.
    EXPECT_EQ(questions, 0);
    // Ten minutes into the hour: nothing to add, but asked all the same.
    EXPECT_EQ(calculator.Charge({At(5, 1, 14, 0), At(5, 1, 14, 10), -1, 60}, question, none),
              (std::vector<RoomChargeLine>{{60, 1}}));
    EXPECT_EQ(questions, 1);
    // The object itself also records that it was asked, apart from the counter in the callback.
    EXPECT_TRUE(question.Asked());
}

TEST(RoomChargeMinutesTest, SecondsAreDroppedTowardZero)
{
    EXPECT_EQ(RoomChargeCalculator::Minutes(At(5, 1, 14, 0), At(5, 1, 14, 0).addSecs(359)), 5);
    // 359 seconds are 5 minutes 59 seconds; rounding down instead of toward zero would give -6
    // here.
    EXPECT_EQ(RoomChargeCalculator::Minutes(At(5, 1, 14, 0), At(5, 1, 14, 0).addSecs(-359)), -5);
    // Across the end of a month: 28 hours times 60 is 1680, so the dates count and not just the
    // times of day.
    EXPECT_EQ(RoomChargeCalculator::Minutes(At(4, 30, 12, 0), At(5, 1, 16, 0)), 1680);
}

TEST(RoomChargeSettingsTest, ReadsEveryFormOfTimeAndReportsOthers)
{
    CLobbixApp app;
    app.m_strShiftStart = QStringLiteral("08:30");
    app.m_strCheckoutTime = QStringLiteral("13:00:00");
    bool valid = false;
    // The flag starts as false, so finding it true shows that the call wrote it.
    RoomChargeSettings settings = RoomChargeSettings::FromApp(app, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(settings.shiftStart, QTime(8, 30));
    EXPECT_EQ(settings.checkoutTime, QTime(13, 0));

    // A check-out time nobody can read is never taken as midnight.
    app.m_strCheckoutTime = QStringLiteral("12点");
    // The flag is still true from the first read, so this call has to set it to false itself;
    // "12点" starts with digits but must not pass as a time.
    settings = RoomChargeSettings::FromApp(app, &valid);
    EXPECT_FALSE(valid);
}

} // namespace
