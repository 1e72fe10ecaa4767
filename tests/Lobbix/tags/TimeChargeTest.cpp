// Time charges of one usage record by timing mode and segment count, its
// timed service fee, and the counting rules they are built from.

#include <tags/BillItem.h>
#include <tags/TimeChargeCalculator.h>

#include <platform/DateTime.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

// 2026-03-<day> hh:mm:00.
QDateTime At(int day, const char* hhmm)
{
    // The day is padded to two digits and hhmm must be five characters, because the text is parsed
    // by a fixed pattern: At(9, "08:00") builds "2026-03-09 08:00:00". The seconds are fixed at
    // zero, so a case that needs them adds them afterwards with addSecs.
    return platform::ParseDateTime(QStringLiteral("2026-03-%1 %2:00").arg(day, 2, 10, QLatin1Char('0')).arg(QLatin1String(hhmm)));
}

struct ExpectedLine {
    double price;
    double quantity;
    // Day of March 2026, joined with time by At() when the start of the line is compared.
    int day;
    const char* time; // "时间" column, hh:mm
    // Last and defaulted, so time lines can leave it out of their braces. It selects the expected
    // name only; the price, quantity and start of a fee line are checked like those of a time
    // line.
    bool fee = false; // the service-fee line
};

// One row of the table. The two settings come last with defaults, so a row spells them out only
// when it tests another grace or rounding.
struct ChargeCase {
    const char* name;
    // Runs on the record from BaseRecord(), so it may also override what is set there, as
    // inUse_chargedToNow does with nztbz.
    std::function<void(UsageTariff&)> setup; // sets the stay and the tariff
    // Expected lines in the order Compute must return them; an empty list demands no line. Starts
    // follow the billed time, not just the segment starts: a stay from 17:00 to 21:00 with nfzjs 1
    // and nzdsj 3 expects three hours at 20 from 17:00, then one hour at 30 from 20:00 rather than
    // 18:00.
    std::vector<ExpectedLine> lines;
    // Minutes of grace before a started unit costs anything. With 5, a stay of 2h05 is 2 hours,
    // 2h35 is still 2.5 and 2h40 is 3. The same grace applies to days: 36h05 is one day plus 725
    // minutes, which is 720 + 5 and so still 1.5 days.
    int cssj = 5;
    // With 1 there is no half unit: a remainder beyond the grace counts as a whole one. 2h20
    // becomes 3 hours instead of 2.5, and 24h06 becomes 2 days.
    int jzoneh = 0;
};

// A left record (charged up to dtjssj) of number A08 with a factor and flag
// that every line must carry.
UsageTariff BaseRecord()
{
    // The plain timed rows set neither nfs nor nsds, so they rely on the values a new UsageTariff
    // starts with.
    UsageTariff r;
    // Marks the record as left. With 0 the time lines run to the "now" given to Compute instead of
    // the stored end.
    r.nztbz = 1;
    // Expected back as the discount of the line, while the price stays unreduced: a tariff of 30
    // is still 30 in the line, not 27.
    r.fbjzkl = 0.9;
    r.nbjybdz = 1;
    // Used twice in the expectations: as the number of a line and as the start of the fee line's
    // name.
    r.strbhname = QStringLiteral("A08");
    r.strbmmc = QStringLiteral("桑拿部");
    return r;
}

// Takes two days so that a stay can cross midnight: (10, "23:00", 11, "07:00") lasts eight hours.
// The order of the two moments is not checked here.
void Stay(UsageTariff& r, int startDay, const char* start, int endDay, const char* end)
{
    r.dtkssj = At(startDay, start);
    // The fee can depend on this end even when the time lines do not:
    // serviceFee_exemptInUseUsesStoredEnd has nztbz 0 and still expects the fee up to 23:10 of the
    // stored day.
    r.dtjssj = At(endDay, end);
}

// Two segments from 08:00 (timed 20) and 18:00 (timed 30).
void TwoSegments(UsageTariff& r)
{
    // Segment 2 wraps round midnight up to the first start, so 02:00 to 09:00 is six hours at 30
    // and then one at 20. A timed stay is not split again at the next morning's start: 10:00 to
    // 10:00 the next day gives 8 hours at 20 and 16 at 30. Rows call this helper first and then
    // change single fields, since a later call would overwrite them.
    r.nsds = 2;
    r.strdysdks = QStringLiteral("08:00:00");
    r.strdesdks = QStringLiteral("18:00:00");
    // The timed price of the first segment sits in the general price field fwyjg, which is also
    // the hourly price of a record without segments; only the later segments have a price field of
    // their own.
    r.fwyjg = 20;
    r.fdesdjs = 30;
}

// Three segments from 06:00, 14:00 and 22:00: timed 10/20/30, flat 100/200/300
// of 3 hours each, hourly after the flat 1/2/3.
void ThreeSegments(UsageTariff& r)
{
    // Unlike two segments, the last one here does end at the next morning's first start: 23:00 to
    // 07:00 gives 7 hours at 30 and 1 hour at 10 from 06:00. Segment counts of 4 and -1 are
    // expected to behave like 3, which two rows test by changing nsds after this call.
    r.nsds = 3;
    r.strdysdks = QStringLiteral("06:00:00");
    r.strdesdks = QStringLiteral("14:00:00");
    r.strdssdks = QStringLiteral("22:00:00");
    r.fwyjg = 10;
    r.fdesdjs = 20;
    r.fdssdjs = 30;
    // Prices differ by a factor of ten between timed, flat and hourly-after-flat, so a line that
    // took its price from the wrong group or the wrong segment cannot match by chance.
    r.fbtjg = 100;
    r.fdesdbd = 200;
    r.fdssdbd = 300;
    // Length of a flat in hours. The next segment start can cut it short: in mode 3 a stay from
    // 12:00 to 16:00 pays one flat of 100, which ends at 14:00 instead of 15:00, and then two
    // hours at 20.
    r.fdysdbdsc = r.fdesdbdsc = r.fdssdbdsc = 3;
    // No three-segment row expects a price of 1, 2 or 3. After the flat the timed price of the
    // segment applies: in mode 4, 07:00 to 12:00 is one flat of 100 up to 10:00 and then two hours
    // at 10. The two-segment rows do expect these fields as prices.
    r.fdysdbdhjs = 1;
    r.fdesdbdhjs = 2;
    r.fdssdbdhjs = 3;
}

// The fee is counted on the overlap of stay and window, yet its line starts with the stay. For
// 20:00 to 23:10 and a window from 22:00 to 23:59:59 the overlap is 70 minutes, so 1.5 hours at
// 10, dated 20:00.
void FeeWindow(UsageTariff& r, const char* from, const char* to)
{
    // Only 1 switches the fee on; serviceFee_onlyWhenFlagIs1 sets 2 afterwards and expects no
    // line.
    r.njsfwf = 1;
    r.fjsfwfjs = 10;
    r.strfwfsd = QLatin1String(from);
    r.ffwfjssd = QLatin1String(to);
}

// GoogleTest finds this overload through the namespace of the type and shows the case name in its
// messages. Without it, it would dump the raw bytes of the struct.
void PrintTo(const ChargeCase& c, std::ostream* out)
{
    *out << c.name;
}

// A fixed moment keeps the in-use row repeatable: from 09:00 to this 12:00 is 3 hours, while its
// stored end of 09:30 would give only half an hour.
const QDateTime kNow = At(28, "12:00"); // never the end of a left record

class TimeChargeOfStay : public ::testing::TestWithParam<ChargeCase> {};

// Builds a fresh record for each row, lets the row shape it, and compares the computed lines one
// by one with the expected ones, order included.
TEST_P(TimeChargeOfStay, MakesTheLinesOfTheStay)
{
    const ChargeCase& c = GetParam();
    UsageTariff record = BaseRecord();
    c.setup(record);
    // The braces are positional: the grace first, then the rounding switch.
    const TimeChargeCalculator calculator({c.cssj, c.jzoneh});
    const std::vector<TimeChargeLine> lines = calculator.Compute(record, QStringLiteral("浴资"), kNow);

    // Must be an ASSERT: the loop indexes c.lines by the computed count, and would read past its
    // end if Compute returned more lines than expected.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Adds the line index to a failure, as the checks below are the same for every pass of the
        // loop.
        SCOPED_TRACE(testing::Message() << "line " << i);
        const ExpectedLine& want = c.lines[i];
        EXPECT_DOUBLE_EQ(lines[i].price, want.price);
        // Quantities may be fractions without an exact binary form, such as 140.0 / 60.0 when
        // nfzjs charges to the minute, hence the tolerance.
        EXPECT_NEAR(lines[i].quantity, want.quantity, 1e-9);
        // Compared as text, so a failure shows readable times.
        EXPECT_EQ(platform::FormatDateTime(lines[i].time), platform::FormatDateTime(At(want.day, want.time)));
        // A time line carries the name handed to Compute; the fee line makes its own from the
        // record's number and a fixed suffix.
        EXPECT_EQ(lines[i].name, want.fee ? QStringLiteral("A08附加服务费") : QStringLiteral("浴资"));
        // From here on the checks make no difference between time and fee lines: both must carry
        // the values of BaseRecord().
        EXPECT_DOUBLE_EQ(lines[i].discount, 0.9);
        EXPECT_EQ(lines[i].noDiscount, 1);
        EXPECT_EQ(lines[i].number, QStringLiteral("A08"));
        EXPECT_EQ(lines[i].dept, QStringLiteral("桑拿部"));
    }
}

// clang-format off
const ChargeCase kCases[] = {
    // ---- no segments -----------------------------------------------------
    {"timed_2h20_halfHour", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:20"); },
     {{30, 2.5, 10, "10:00"}}},
    {"timed_2h40_wholeHour", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:40"); },
     {{30, 3, 10, "10:00"}}},
    {"timed_2h04_withinGrace", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:04"); },
     {{30, 2, 10, "10:00"}}},
    {"timed_remainderExactlyGrace", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:05"); },
     {{30, 2, 10, "10:00"}}},
    {"timed_remainderGracePlus30", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:35"); },
     {{30, 2.5, 10, "10:00"}}},
    {"timed_secondsDropped",
     [](UsageTariff& r) { r.fwyjg = 30; r.dtkssj = At(10, "10:00"); r.dtjssj = At(10, "12:05").addSecs(59); },
     {{30, 2, 10, "10:00"}}},
    {"timed_jzoneh_roundsUp", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:20"); },
     {{30, 3, 10, "10:00"}}, 5, 1},
    {"timed_graceSetting15", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:15"); },
     {{30, 2, 10, "10:00"}}, 15, 0},
    {"timed_nfzjs_toTheMinute", [](UsageTariff& r) { r.fwyjg = 30; r.nfzjs = 1; Stay(r, 10, "10:00", 10, "12:20"); },
     {{30, 140.0 / 60.0, 10, "10:00"}}},
    {"timed_nzdsj_raisesShortStay", [](UsageTariff& r) { r.fwyjg = 30; r.nzdsj = 1; Stay(r, 10, "10:00", 10, "10:04"); },
     {{30, 1, 10, "10:00"}}},
    {"timed_withoutMinimum_shortStayIsZero", [](UsageTariff& r) { r.fwyjg = 30; Stay(r, 10, "10:00", 10, "10:04"); },
     {{30, 0, 10, "10:00"}}},
    {"allDay_30h_oneAndAHalf", [](UsageTariff& r) { r.nfs = 1; r.fjg = 200; Stay(r, 10, "08:00", 11, "14:00"); },
     {{200, 1.5, 10, "08:00"}}},
    {"allDay_remainderGracePlus720", [](UsageTariff& r) { r.nfs = 1; r.fjg = 200; Stay(r, 10, "08:00", 11, "20:05"); },
     {{200, 1.5, 10, "08:00"}}},
    {"allDay_jzoneh", [](UsageTariff& r) { r.nfs = 1; r.fjg = 200; Stay(r, 10, "08:00", 11, "08:06"); },
     {{200, 2, 10, "08:00"}}, 5, 1},
    {"allDay_nzdsj_raisesDayCount", [](UsageTariff& r) { r.nfs = 1; r.fjg = 200; r.nzdsj = 2; Stay(r, 10, "08:00", 10, "09:00"); },
     {{200, 2, 10, "08:00"}}},
    {"allDayThenTimed_26h10", [](UsageTariff& r) { r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 20; Stay(r, 10, "08:00", 11, "10:10"); },
     {{200, 1, 10, "08:00"}, {20, 2.5, 10, "08:00"}}},
    {"allDayThenTimed_3min", [](UsageTariff& r) { r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 20; Stay(r, 10, "08:00", 10, "08:03"); },
     {{200, 0, 10, "08:00"}}},
    {"allDayThenTimed_5minIsNothing", [](UsageTariff& r) { r.nfs = 2; r.fjg = 200; Stay(r, 10, "08:00", 10, "08:05"); },
     {{200, 0, 10, "08:00"}}},
    {"allDayThenTimed_6min", [](UsageTariff& r) { r.nfs = 2; r.fjg = 200; Stay(r, 10, "08:00", 10, "08:06"); },
     {{200, 1, 10, "08:00"}}},
    {"noSegments_mode6_likeAllDayThenTimed", [](UsageTariff& r) { r.nfs = 6; r.fjg = 200; r.fdysdbdhjs = 20; Stay(r, 10, "08:00", 11, "10:10"); },
     {{200, 1, 10, "08:00"}, {20, 2.5, 10, "08:00"}}},

    // ---- one segment -------------------------------------------------------
    {"oneSegment_timed", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.fwyjg = 30; r.nzdsj = 2; Stay(r, 10, "10:00", 10, "11:00"); },
     {{30, 2, 10, "10:00"}}},
    {"oneSegment_allDay_noMinimum", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 1; r.fjg = 200; r.nzdsj = 2; Stay(r, 10, "08:00", 10, "09:00"); },
     {{200, 0.5, 10, "08:00"}}},
    {"oneSegment_allDayThenTimed_segmentStartEndsTheDay",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "12:00:00"; r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 20; Stay(r, 10, "10:00", 10, "14:00"); },
     {{200, 1, 10, "10:00"}, {20, 2, 10, "12:00"}}},
    {"oneSegment_allDayThenTimed_shortWithMinimum",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "12:00:00"; r.nfs = 2; r.fjg = 200; r.nzdsj = 2; Stay(r, 10, "10:00", 10, "11:00"); },
     {{200, 2, 10, "10:00"}}},
    {"oneSegment_slotFlat_7h40", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 3; r.fbtjg = 50; r.fdysdbdsc = 3; Stay(r, 10, "09:00", 10, "16:40"); },
     {{50, 3, 10, "09:00"}}},
    {"oneSegment_slotFlat_jzoneh", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 3; r.fbtjg = 50; r.fdysdbdsc = 3; Stay(r, 10, "09:00", 10, "15:05"); },
     {{50, 2, 10, "09:00"}}, 5, 1},
    {"oneSegment_slotFlat_fractionalLength", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 3; r.fbtjg = 50; r.fdysdbdsc = 2.5; Stay(r, 10, "10:00", 10, "15:10"); },
     {{50, 2.5, 10, "10:00"}}},
    {"oneSegment_slotFlat_zeroLengthIsOneFlat", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 3; r.fbtjg = 50; Stay(r, 10, "10:00", 10, "15:10"); },
     {{50, 1, 10, "10:00"}}},
    {"oneSegment_flatThenTimed_fractionalLengthEndsAtWholeHours",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 4; r.fbtjg = 50; r.fdysdbdsc = 2.5; r.fdysdbdhjs = 20; Stay(r, 10, "10:00", 10, "14:00"); },
     {{50, 1, 10, "10:00"}, {20, 2, 10, "10:00"}}},
    {"oneSegment_flatThenTimed_withinFlat",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00:00"; r.nfs = 4; r.fbtjg = 50; r.fdysdbdsc = 3; r.nzdsj = 1; Stay(r, 10, "10:00", 10, "11:00"); },
     {{50, 1, 10, "10:00"}}},
    {"oneSegment_timedThenFlat_cutBySegmentStart",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "12:00:00"; r.nfs = 5; r.fbtjg = 50; r.fdysdbdsc = 3; r.fdysdbdhjs = 20; Stay(r, 10, "10:00", 10, "15:00"); },
     {{50, 1, 10, "10:00"}, {20, 3, 10, "10:00"}}},

    // ---- two segments ------------------------------------------------------
    {"twoSegments_timed_intoSegment2", [](UsageTariff& r) { TwoSegments(r); Stay(r, 10, "16:00", 10, "19:20"); },
     {{20, 2, 10, "16:00"}, {30, 1.5, 10, "18:00"}}},
    {"twoSegments_timed_beforeFirstStartIsSegment2", [](UsageTariff& r) { TwoSegments(r); Stay(r, 10, "02:00", 10, "09:00"); },
     {{30, 6, 10, "02:00"}, {20, 1, 10, "08:00"}}},
    {"twoSegments_timed_minimumRaisesFirstPortion",
     [](UsageTariff& r) { TwoSegments(r); r.nfzjs = 1; r.nzdsj = 3; Stay(r, 10, "17:00", 10, "19:00"); },
     {{20, 3, 10, "17:00"}}},
    {"twoSegments_timed_secondPortionFromBilledEnd",
     [](UsageTariff& r) { TwoSegments(r); r.nfzjs = 1; r.nzdsj = 3; Stay(r, 10, "17:00", 10, "21:00"); },
     {{20, 3, 10, "17:00"}, {30, 1, 10, "20:00"}}},
    {"twoSegments_timed_pastNextMorningStaysSegment2Price", [](UsageTariff& r) { TwoSegments(r); Stay(r, 10, "10:00", 11, "10:00"); },
     {{20, 8, 10, "10:00"}, {30, 16, 10, "18:00"}}},
    {"twoSegments_timed_withinSegment1_minimum", [](UsageTariff& r) { TwoSegments(r); r.nzdsj = 2; Stay(r, 10, "10:00", 10, "10:30"); },
     {{20, 2, 10, "10:00"}}},
    {"twoSegments_timed_withinSegment2_noMinimumUnlessToTheMinute", [](UsageTariff& r) { TwoSegments(r); r.nzdsj = 2; Stay(r, 10, "19:00", 10, "19:30"); },
     {{30, 0.5, 10, "19:00"}}},
    {"twoSegments_allDay", [](UsageTariff& r) { TwoSegments(r); r.nfs = 1; r.fjg = 200; r.nzdsj = 3; Stay(r, 10, "19:00", 11, "19:00"); },
     {{200, 1, 10, "19:00"}}},
    {"twoSegments_allDayThenTimed_pricedBySegmentOfTheDayEnd",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 15; r.fdesdbdhjs = 25; Stay(r, 10, "10:00", 11, "20:00"); },
     {{200, 1, 10, "10:00"}, {15, 10, 11, "10:00"}}},
    {"twoSegments_allDayThenTimed_dayEndsInSegment2",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 15; r.fdesdbdhjs = 25; Stay(r, 10, "19:00", 11, "21:00"); },
     {{200, 1, 10, "19:00"}, {25, 2, 11, "19:00"}}},
    {"twoSegments_slotFlat_segment2Length",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 3; r.fbtjg = 50; r.fdesdbd = 80; r.fdysdbdsc = 3; r.fdesdbdsc = 4; Stay(r, 10, "19:00", 10, "23:00"); },
     {{80, 1, 10, "19:00"}}},
    {"twoSegments_flatThenTimed_flatCutBySegmentStart",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 4; r.fbtjg = 50; r.fdysdbdsc = 3; r.fdysdbdhjs = 15; r.fdesdbdhjs = 25; Stay(r, 10, "16:00", 10, "20:00"); },
     {{50, 1, 10, "16:00"}, {25, 2, 10, "18:00"}}},
    {"twoSegments_flatThenTimed_flatEndsInSegment",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 4; r.fbtjg = 50; r.fdysdbdsc = 2; r.fdysdbdhjs = 15; r.fdesdbdhjs = 25; Stay(r, 10, "10:00", 10, "13:00"); },
     {{50, 1, 10, "10:00"}, {15, 1, 10, "12:00"}}},
    {"twoSegments_flatThenTimed_segment2",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 4; r.fdesdbd = 80; r.fdesdbdsc = 2; r.fdysdbdhjs = 15; r.fdesdbdhjs = 25; Stay(r, 10, "19:00", 10, "22:00"); },
     {{80, 1, 10, "19:00"}, {25, 1, 10, "21:00"}}},
    {"twoSegments_timedThenFlat_segment1",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 5; r.fdesdbd = 80; r.fdesdbdsc = 2; r.fdesdbdhjs = 25; Stay(r, 10, "16:00", 10, "23:00"); },
     {{20, 2, 10, "16:00"}, {80, 1, 10, "18:00"}, {25, 3, 10, "20:00"}}},
    {"twoSegments_timedThenFlat_segment2",
     [](UsageTariff& r) { TwoSegments(r); r.nfs = 5; r.fbtjg = 50; r.fdysdbdsc = 2; r.fdysdbdhjs = 15; Stay(r, 10, "19:00", 11, "11:00"); },
     {{30, 13, 10, "19:00"}, {50, 1, 11, "08:00"}, {15, 1, 11, "10:00"}}},

    // Segment starts stored as "hh:mm", the sample venue's own form: the
    // Part's example of two segments from 08:00 (20) and 18:00 (30).
    {"twoSegments_hhmm_intoSegment2",
     [](UsageTariff& r) { TwoSegments(r); r.strdysdks = "08:00"; r.strdesdks = "18:00"; Stay(r, 10, "16:00", 10, "19:20"); },
     {{20, 2, 10, "16:00"}, {30, 1.5, 10, "18:00"}}},
    {"twoSegments_hhmm_beforeFirstStartIsSegment2",
     [](UsageTariff& r) { TwoSegments(r); r.strdysdks = "08:00"; r.strdesdks = "18:00"; Stay(r, 10, "02:00", 10, "09:00"); },
     {{30, 6, 10, "02:00"}, {20, 1, 10, "08:00"}}},
    {"oneSegment_hhmm_allDayThenTimed",
     [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "12:00"; r.nfs = 2; r.fjg = 200; r.fdysdbdhjs = 20; Stay(r, 10, "10:00", 10, "14:00"); },
     {{200, 1, 10, "10:00"}, {20, 2, 10, "12:00"}}},
    {"serviceFee_hhmmWindow",
     [](UsageTariff& r) { r.fwyjg = 30; FeeWindow(r, "22:00", "23:59"); Stay(r, 10, "20:00", 10, "23:10"); },
     {{30, 3.5, 10, "20:00"}, {10, 1.5, 10, "20:00", true}}},

    // ---- three segments ----------------------------------------------------
    {"threeSegments_timed_intoNextSegment", [](UsageTariff& r) { ThreeSegments(r); Stay(r, 10, "13:00", 10, "15:40"); },
     {{10, 1, 10, "13:00"}, {20, 2, 10, "14:00"}}},
    {"threeSegments_timed_lastSegmentIntoNextMorning", [](UsageTariff& r) { ThreeSegments(r); Stay(r, 10, "23:00", 11, "07:00"); },
     {{30, 7, 10, "23:00"}, {10, 1, 11, "06:00"}}},
    {"threeSegments_timed_beforeFirstStartIsLastSegment", [](UsageTariff& r) { ThreeSegments(r); Stay(r, 10, "03:00", 10, "05:00"); },
     {{30, 2, 10, "03:00"}}},
    {"threeSegments_allDay", [](UsageTariff& r) { ThreeSegments(r); r.nfs = 1; r.fjg = 200; Stay(r, 10, "08:00", 11, "14:00"); },
     {{200, 1.5, 10, "08:00"}}},
    {"threeSegments_allDayThenTimed_timedPriceOfTheDayEnd",
     [](UsageTariff& r) { ThreeSegments(r); r.nfs = 2; r.fjg = 200; Stay(r, 10, "15:00", 11, "21:00"); },
     {{200, 1, 10, "15:00"}, {20, 6, 11, "15:00"}}},
    {"threeSegments_slotFlat_cutBySegmentStart",
     [](UsageTariff& r) { ThreeSegments(r); r.nfs = 3; Stay(r, 10, "12:00", 10, "16:00"); },
     {{100, 1, 10, "12:00"}, {20, 2, 10, "14:00"}}},
    {"threeSegments_flatThenTimed_withinSegment",
     [](UsageTariff& r) { ThreeSegments(r); r.nfs = 4; Stay(r, 10, "07:00", 10, "12:00"); },
     {{100, 1, 10, "07:00"}, {10, 2, 10, "10:00"}}},
    {"threeSegments_timedThenFlat",
     [](UsageTariff& r) { ThreeSegments(r); r.nfs = 5; Stay(r, 10, "12:00", 10, "20:00"); },
     {{10, 2, 10, "12:00"}, {200, 1, 10, "14:00"}, {20, 3, 10, "17:00"}}},
    {"segmentCount4_mode6_likeThreeSegmentsTimedThenFlat",
     [](UsageTariff& r) { ThreeSegments(r); r.nsds = 4; r.nfs = 6; Stay(r, 10, "12:00", 10, "20:00"); },
     {{10, 2, 10, "12:00"}, {200, 1, 10, "14:00"}, {20, 3, 10, "17:00"}}},
    {"segmentCountMinus1_likeThreeSegments", [](UsageTariff& r) { ThreeSegments(r); r.nsds = -1; Stay(r, 10, "13:00", 10, "15:40"); },
     {{10, 1, 10, "13:00"}, {20, 2, 10, "14:00"}}},

    // ---- end of the stay, exemption, service fee ---------------------------
    {"inUse_chargedToNow",
     [](UsageTariff& r) { r.fwyjg = 30; r.nztbz = 0; r.dtkssj = At(28, "09:00"); r.dtjssj = At(28, "09:30"); },
     {{30, 3, 28, "09:00"}}},
    {"exempt_noTimeLines", [](UsageTariff& r) { r.fwyjg = 30; r.nbjsbjf = 1; Stay(r, 10, "10:00", 10, "12:00"); }, {}},
    {"serviceFee_windowPart",
     [](UsageTariff& r) { r.fwyjg = 30; FeeWindow(r, "22:00:00", "23:59:59"); Stay(r, 10, "20:00", 10, "23:10"); },
     {{30, 3.5, 10, "20:00"}, {10, 1.5, 10, "20:00", true}}},
    {"serviceFee_exemptInUseUsesStoredEnd",
     [](UsageTariff& r) { r.nbjsbjf = 1; r.nztbz = 0; FeeWindow(r, "22:00:00", "23:59:59"); Stay(r, 10, "20:00", 10, "23:10"); },
     {{10, 1.5, 10, "20:00", true}}},
    {"serviceFee_stayStartsInWindow",
     [](UsageTariff& r) { r.nbjsbjf = 1; FeeWindow(r, "22:00:00", "23:59:59"); Stay(r, 10, "22:30", 10, "23:30"); },
     {{10, 1, 10, "22:30", true}}},
    {"serviceFee_endsBeforeWindowOnItsDay",
     [](UsageTariff& r) { r.nbjsbjf = 1; FeeWindow(r, "22:00:00", "23:59:59"); Stay(r, 10, "20:00", 11, "01:00"); }, {}},
    {"serviceFee_startsAfterWindow",
     [](UsageTariff& r) { r.nbjsbjf = 1; FeeWindow(r, "20:00:00", "21:00:00"); Stay(r, 10, "21:30", 10, "21:50"); }, {}},
    {"serviceFee_stayPastWindowPaysWholeWindow",
     [](UsageTariff& r) { r.nbjsbjf = 1; FeeWindow(r, "20:00:00", "22:00:00"); Stay(r, 10, "19:00", 10, "23:00"); },
     {{10, 2, 10, "19:00", true}}},
    {"serviceFee_onlyWhenFlagIs1",
     [](UsageTariff& r) { r.nbjsbjf = 1; FeeWindow(r, "22:00:00", "23:59:59"); r.njsfwf = 2; Stay(r, 10, "20:00", 10, "23:10"); }, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Modes, TimeChargeOfStay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChargeCase>& info) { return std::string(info.param.name); });

// A segment start or fee window that is no time of day is never read as
// midnight: the part it governs is not charged and the text is reported.
struct UnreadableCase {
    const char* name;
    std::function<void(UsageTariff&)> setup;
    // Only the count of lines that remain; their prices are the subject of the table above.
    size_t lines;
    // The stored texts exactly as they stand in the record, not the names of their fields; {}
    // means nothing may be reported.
    QStringList unreadable;
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimeChargeOfUnreadableTariff : public ::testing::TestWithParam<UnreadableCase> {};

// Checks both ways of finding bad texts on the same record: the list filled while charging, and
// the check made without charging.
TEST_P(TimeChargeOfUnreadableTariff, ChargesNothingOfItAndReportsTheText)
{
    const UnreadableCase& c = GetParam();
    UsageTariff record = BaseRecord();
    c.setup(record);
    // The same settings as the defaults of ChargeCase, so a stay used in both tables is counted
    // alike.
    const TimeChargeCalculator calculator({5, 0});
    QStringList unreadable;
    const std::vector<TimeChargeLine> lines = calculator.Compute(record, QStringLiteral("浴资"), kNow, &unreadable);
    // An unreadable segment start leaves no time line at all, even for a stay that another segment
    // would cover. An unreadable fee window costs only the fee: 20:00 to 23:10 gives two lines
    // with a good window and one here.
    EXPECT_EQ(lines.size(), c.lines);
    // Compares whole lists, so a text reported twice fails, and so does one from a segment that
    // the record does not use, like the "x" in the row with a single segment.
    EXPECT_EQ(unreadable, c.unreadable);
    // What a tariff is refused with before it is saved.
    EXPECT_EQ(TimeChargeCalculator::UnreadableTimes(record), c.unreadable);
}

// clang-format off
const UnreadableCase kUnreadableCases[] = {
    {"oneSegment_hourOnly", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "18"; r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:00"); },
     0, {"18"}},
    {"twoSegments_secondStartEmpty", [](UsageTariff& r) { TwoSegments(r); r.strdesdks = ""; Stay(r, 10, "10:00", 10, "12:00"); },
     0, {""}},
    {"threeSegments_words", [](UsageTariff& r) { ThreeSegments(r); r.strdssdks = "晚上十点"; Stay(r, 10, "10:00", 10, "12:00"); },
     0, {"晚上十点"}},
    {"threeSegments_impossibleHour", [](UsageTariff& r) { ThreeSegments(r); r.strdysdks = "25:00"; Stay(r, 10, "10:00", 10, "12:00"); },
     0, {"25:00"}},
    // Only the texts of the segments the record uses count.
    {"oneSegment_unusedStartsIgnored", [](UsageTariff& r) { r.nsds = 1; r.strdysdks = "08:00"; r.strdesdks = "x"; r.fwyjg = 30; Stay(r, 10, "10:00", 10, "12:00"); },
     1, {}},
    // The time lines stand; only the fee is left out.
    {"serviceFee_windowEndUnreadable",
     [](UsageTariff& r) { r.fwyjg = 30; FeeWindow(r, "22:00:00", "24:00"); Stay(r, 10, "20:00", 10, "23:10"); }, 1, {"24:00"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, TimeChargeOfUnreadableTariff, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The source values differ from one another, so two fields copied crosswise would show up.
TEST(TimeChargeLine, FillsABillItemOfKindZero)
{
    TimeChargeLine line;
    line.name = QStringLiteral("浴资");
    line.price = 30;
    line.quantity = 2.5;
    line.discount = 0.8;
    line.noDiscount = 1;
    line.number = QStringLiteral("A08");
    line.dept = QStringLiteral("桑拿部");
    CBillItem item;
    // A new item already has id 0, so the id and kind are first set to other values; otherwise the
    // checks below could not tell an overwritten field from an untouched one.
    item.m_nId = 7;
    item.m_nKind = BillItemGift;
    line.FillBillItem(item);
    EXPECT_EQ(item.m_nId, 0);
    EXPECT_EQ(item.m_nKind, BillItemTimeCharge);
    EXPECT_EQ(item.m_strName, QStringLiteral("浴资"));
    // The unit price is copied as it is: 30, not 75 for the 2.5 hours, and not reduced by the 0.8.
    EXPECT_DOUBLE_EQ(item.m_fPrice, 30);
    EXPECT_DOUBLE_EQ(item.m_fQuantity, 2.5);
    EXPECT_DOUBLE_EQ(item.m_fDiscount, 0.8);
    EXPECT_EQ(item.m_nNoDiscount, 1);
    EXPECT_EQ(item.m_strNumber, QStringLiteral("A08"));
    EXPECT_EQ(item.m_strDept, QStringLiteral("桑拿部"));
}

// Guards the numeric members above all: without initial values they would hold whatever was in
// memory, and an item filled only in part would carry that along.
TEST(BillItemRecord, StartsEmpty)
{
    // A const object without an initialiser compiles only if the class initialises itself, so
    // dropping that from CBillItem could already break the build here.
    const CBillItem item;
    EXPECT_EQ(item.m_nId, 0);
    EXPECT_TRUE(item.m_strName.isEmpty());
    // Exact comparison is fine for these three, since zero is a value set directly and not the
    // result of a calculation.
    EXPECT_EQ(item.m_fPrice, 0.0);
    EXPECT_EQ(item.m_fQuantity, 0.0);
    EXPECT_EQ(item.m_fDiscount, 0.0);
    EXPECT_EQ(item.m_nNoDiscount, 0);
    EXPECT_EQ(item.m_nKind, 0);
    EXPECT_TRUE(item.m_strNumber.isEmpty());
    EXPECT_TRUE(item.m_strDept.isEmpty());
}

} // namespace
