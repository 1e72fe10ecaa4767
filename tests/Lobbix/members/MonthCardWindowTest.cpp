// The month card's window after a paid month, on fixed dates.

#include <members/MonthCardWindow.h>

#include <gtest/gtest.h>

namespace {

using members::PaidMonth;

// Runs the month card's date calculation on literal dates, with no database or dialog. Each row of
// a table gives a current time, the month chosen and the window before, which go through
// ComputeMonthCardTopUp; the paid month and both ends of the new window must match the rest of the
// row. A separate test puts moments at and just beyond the ends of a window through WindowHolds.
// The two differ at the end of a window, and both behaviours are pinned here.
QDateTime At(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct WindowCase {
    const char* name;
    const char* now;
    PaidMonth choice;
    const char* from; // the window before
    const char* to;
    const char* paid; // "yyyy-MM"
    const char* newFrom;
    const char* newTo;
};

// GoogleTest finds this overload by the argument's type, so a failure names the case instead of
// dumping the struct's bytes.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class MonthCardWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(MonthCardWindowTest, PaidMonthMovesTheWindow)
{
    const WindowCase& c = GetParam();
    const members::MonthCardTopUp topUp =
        members::ComputeMonthCardTopUp(At(c.now), c.choice, At(c.from), At(c.to));
    EXPECT_EQ(topUp.PaidMonthText(), QString::fromLatin1(c.paid));
    EXPECT_EQ(topUp.from, At(c.newFrom));
    EXPECT_EQ(topUp.to, At(c.newTo));
}

// A window in force keeps its start: on 2024-12-10, paying January on 2024-12-01 to 2025-01-01
// moves only the end, to 2025-02-01. An ended window starts again at the first of the paid month.
// The end is the later of the old one and the first after the paid month: paying March against an
// end of 2025-06-01 gives 2025-04-01, so June stays.
INSTANTIATE_TEST_SUITE_P(
    Dates, MonthCardWindowTest,
    ::testing::Values(
        WindowCase{"ThisMonthAfterAnEndedWindow", "2024-12-10 12:00:00", PaidMonth::ThisMonth, "2024-10-01 00:00:00",
                   "2024-11-01 00:00:00", "2024-12", "2024-12-01 00:00:00", "2025-01-01 00:00:00"},
        WindowCase{"NextMonthAfterAnEndedWindow", "2024-12-10 12:00:00", PaidMonth::NextMonth, "2024-10-01 00:00:00",
                   "2024-11-01 00:00:00", "2025-01", "2025-01-01 00:00:00", "2025-02-01 00:00:00"},
        WindowCase{"NextMonthWhileTheWindowHolds", "2024-12-10 12:00:00", PaidMonth::NextMonth, "2024-12-01 00:00:00",
                   "2025-01-01 00:00:00", "2025-01", "2024-12-01 00:00:00", "2025-02-01 00:00:00"},
        WindowCase{"ThisMonthOnTheLastDayOfJanuary", "2025-01-31 23:00:00", PaidMonth::ThisMonth,
                   "2024-10-01 00:00:00", "2024-11-01 00:00:00", "2025-01", "2025-01-01 00:00:00",
                   "2025-02-01 00:00:00"},
        WindowCase{"NextMonthOnTheLastDayOfJanuary", "2025-01-31 23:00:00", PaidMonth::NextMonth,
                   "2024-10-01 00:00:00", "2024-11-01 00:00:00", "2025-02", "2025-02-01 00:00:00",
                   "2025-03-01 00:00:00"},
        WindowCase{"TheEndNeverMovesBack", "2025-03-10 09:00:00", PaidMonth::ThisMonth, "2025-03-01 00:00:00",
                   "2025-06-01 00:00:00", "2025-03", "2025-03-01 00:00:00", "2025-06-01 00:00:00"},
        WindowCase{"AnEndInsideAMonthIsTakenToTheNextFirst", "2025-03-10 09:00:00", PaidMonth::ThisMonth,
                   "2025-03-01 00:00:00", "2025-05-15 10:00:00", "2025-03", "2025-03-01 00:00:00",
                   "2025-06-01 00:00:00"},
        // The window of a member who never paid starts and ends at the join time.
        WindowCase{"NeverPaidNextMonth", "2025-03-10 09:00:00", PaidMonth::NextMonth, "2025-03-02 10:00:00",
                   "2025-03-02 10:00:00", "2025-04", "2025-04-01 00:00:00", "2025-05-01 00:00:00"},
        // At the very end of a window the top-up's test of "in force" excludes both ends.
        WindowCase{"NextMonthAtTheEndOfTheWindow", "2025-01-01 00:00:00", PaidMonth::NextMonth, "2024-12-01 00:00:00",
                   "2025-01-01 00:00:00", "2025-02", "2025-02-01 00:00:00", "2025-03-01 00:00:00"},
        WindowCase{"DecemberIntoTheNextYear", "2025-12-31 23:59:59", PaidMonth::NextMonth, "1800-01-01 00:00:01",
                   "1800-01-01 00:00:01", "2026-01", "2026-01-01 00:00:00", "2026-02-01 00:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonthCardUseTest, BothEndsOfTheWindowAreInside)
{
    const QDateTime from = At("2025-01-01 00:00:00");
    const QDateTime to = At("2025-02-01 00:00:00");
    EXPECT_TRUE(members::WindowHolds(from, to, from));
    // The top-up differs here: at exactly 2025-01-01 00:00:00 it treats a window ending then as
    // over and starts a new one, while use of the card still counts that second as inside.
    EXPECT_TRUE(members::WindowHolds(from, to, to));
    EXPECT_FALSE(members::WindowHolds(from, to, to.addSecs(1)));
    EXPECT_FALSE(members::WindowHolds(from, to, from.addSecs(-1)));
    // NULL columns read as 1800-01-01 00:00:01: outside.
    const QDateTime null = At("1800-01-01 00:00:01");
    EXPECT_FALSE(members::WindowHolds(null, null, At("2025-01-10 10:00:00")));
    // The text carries the dates only, so the time 00:00:01 doesn't appear.
    EXPECT_EQ(members::WindowText(null, null), QStringLiteral("1800-01-01至1800-01-01"));
}

} // namespace
