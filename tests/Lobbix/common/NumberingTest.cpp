// Bill numbers, receipt serials and door-card serials; guest-kind and
// rate-mode names.

#include "NumberingFixture.h"

#include <common/LobbixApp.h>
#include <common/NameLookups.h>
#include <common/Numbering.h>

#include <Tablor/AdoError.h>

#include <platform/DateTime.h>
#include <platform/Profile.h>

#include <QTemporaryDir>

namespace {

using testsupport::At;

// ---------------------------------------------------------------- business day

struct BusinessDayCase {
    const char* label;
    const char* now;
    const char* shiftStart;
    // The expected start only; the end is not listed, as the test derives it from the start.
    const char* start;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in a failure instead of
// the struct's bytes.
void PrintTo(const BusinessDayCase& c, std::ostream* out)
{
    *out << c.label;
}


class BusinessDayTest : public ::testing::TestWithParam<BusinessDayCase> {};

// The day starts at the latest shift start that is not after the given moment. With a 09:00:00
// shift, 08:59:59 on the 10th still belongs to the day begun on the 9th, while 09:00:00 opens a
// new one.
TEST_P(BusinessDayTest, RunsFromShiftStartToShiftStart)
{
    const BusinessDayCase& c = GetParam();
    const lobbix::Period day = lobbix::BusinessDayAt(At(c.now), QString::fromLatin1(c.shiftStart));
    EXPECT_EQ(platform::FormatDateTime(day.start), QString::fromLatin1(c.start));
    EXPECT_EQ(day.end, day.start.addDays(1));
}

// The cases cross a year's end and a leap day: 06:30:00 on 1 March 2028 is before the 07:15:30
// shift, so its day began on 29 February. A shift time that cannot be parsed counts as midnight.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusinessDayTest,
    ::testing::Values(
        BusinessDayCase{"secondBeforeShift", "2026-03-10 08:59:59", "09:00:00", "2026-03-09 09:00:00"},
        BusinessDayCase{"atShift", "2026-03-10 09:00:00", "09:00:00", "2026-03-10 09:00:00"},
        BusinessDayCase{"lateEvening", "2026-03-10 23:59:59", "09:00:00", "2026-03-10 09:00:00"},
        BusinessDayCase{"earlyNewYear", "2027-01-01 03:00:00", "09:00:00", "2026-12-31 09:00:00"},
        BusinessDayCase{"afterLeapDay", "2028-03-01 06:30:00", "07:15:30", "2028-02-29 07:15:30"},
        BusinessDayCase{"midnightShift", "2026-03-10 00:00:00", "00:00:00", "2026-03-10 00:00:00"},
        BusinessDayCase{"unreadableShiftIsMidnight", "2026-03-10 05:00:00", "xx:yy:zz", "2026-03-10 00:00:00"}),
    [](const ::testing::TestParamInfo<BusinessDayCase>& info) { return info.param.label; });

TEST(Numbering, FormatsOfBillNumberAndReceiptSerial)
{
    // Eight digits of date, two of venue kind and six of counter: 20260309, 01, 000001.
    EXPECT_EQ(lobbix::FormatBillNumber(QDate(2026, 3, 9), 1, 1), QStringLiteral("2026030901000001"));
    // The letter L, four digits of year, two for the second argument and eight for the counter: L,
    // 2026, 02, 00000123, which makes the 15 characters checked below.
    EXPECT_EQ(lobbix::FormatReceiptSerial(2026, 2, 123), QStringLiteral("L20260200000123"));
    EXPECT_EQ(lobbix::FormatReceiptSerial(2026, 2, 123).size(), 15);
}

// ---------------------------------------------------------------- door cards

TEST(DoorCardSerial, SixtyFourthCardOfAnHourIsZero)
{
    EXPECT_EQ(lobbix::DoorCardSerialOf(1), 1);
    EXPECT_EQ(lobbix::DoorCardSerialOf(63), 63);
    // The values fit the count modulo 64, which keeps a serial within 0 to 63: 64 gives 0 and 65
    // gives 1.
    EXPECT_EQ(lobbix::DoorCardSerialOf(64), 0);
    EXPECT_EQ(lobbix::DoorCardSerialOf(65), 1);
    // The hour follows the clock face and does not start with a card: 14:59:59 falls into 14:00:00
    // to 15:00:00.
    const lobbix::Period hour = lobbix::ClockHourAt(At("2026-03-10 14:59:59"));
    EXPECT_EQ(hour.start, At("2026-03-10 14:00:00"));
    EXPECT_EQ(hour.end, At("2026-03-10 15:00:00"));
}

// ---------------------------------------------------------------- guest kinds

TEST(GuestTypeName, NamesEveryCode)
{
    // 7 and -1 lie outside the run of codes 0 to 5 and fall back to the name of 5.
    const std::vector<std::pair<int, QString>> names = {
        {0, QStringLiteral("散客")}, {1, QStringLiteral("团队")}, {2, QStringLiteral("协议")},
        {3, QStringLiteral("常住")}, {4, QStringLiteral("签单")}, {5, QStringLiteral("自用")},
        {7, QStringLiteral("自用")}, {-1, QStringLiteral("自用")}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(lobbix::GuestTypeName(1, code), name) << code;
    // Venue kind 0 has no guest kinds, so even a code named above gives an empty string.
    EXPECT_EQ(lobbix::GuestTypeName(0, 1), QString());
    CLobbixApp app;
    app.m_nVenueKind = 3;
    EXPECT_EQ(app.GetGuestTypeName(7), QStringLiteral("自用"));
}

// ---------------------------------------------------------------- database counters

class CounterTest : public NumberingDatabaseTest {
protected:
    // The base set-up can skip or fail the test, and then there is no database worth handing to
    // the application object.
    void SetUp() override
    {
        NumberingDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_app.m_pMainDatabase = &m_db;
        m_app.m_nVenueKind = 1;
        // Reads m_clock at each call, so a test moves the server's time by assigning m_clock
        // between two draws.
        m_app.m_serverDate = [this](QDateTime& now) { now = m_clock; };
    }

    CLobbixApp m_app;
    QDateTime m_clock;
};

TEST_P(CounterTest, BillNumbersFollowTheBusinessDay)
{
    // One second before the 09:00:00 shift start that the constructor sets, so the number carries
    // the 9th although the clock shows the 10th.
    m_clock = At("2026-03-10 08:59:59");
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026030901000001"));
    // The row holds the next number to give, not the last one given: after 1 was drawn it stands
    // at 2.
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), QStringList{"2026-03-09 09:00:00|1|2"});
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026030901000002"));

    m_clock = At("2026-03-10 09:00:00");
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026031001000001"));
    // 08:00:00 on the 11th still belongs to the business day of the 10th, so the sequence goes on
    // with 2.
    m_clock = At("2026-03-11 08:00:00");
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026031001000002"));

    // Venue kinds count apart, and the kind is part of the number.
    m_app.m_nVenueKind = 2;
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026031002000001"));
    // Kind 1 drew two numbers on each day, which leaves 3 in both rows; kind 2 drew one, which
    // leaves 2.
    EXPECT_EQ(Rows("tbl_jz_kdhscb"),
              (QStringList{"2026-03-09 09:00:00|1|3", "2026-03-10 09:00:00|1|3", "2026-03-10 09:00:00|2|2"}));
}

TEST_P(CounterTest, ExistingRowAnywhereInTheDayIsContinued)
{
    // A row written when the shift started at another time of day.
    Run(QStringLiteral("insert into tbl_jz_kdhscb (dtrq, nxt, nxh) values (?, 1, 41)"), {At("2026-03-10 10:00:00")});
    m_clock = At("2026-03-10 18:00:00");
    // The row's 10:00:00 lies within the day that runs from 09:00:00 to 09:00:00, so it is found
    // although it does not match the day's start. Its 41 is given out, 42 is stored, and no second
    // row for 09:00:00 appears.
    EXPECT_EQ(m_app.GetNextBillNo(), QStringLiteral("2026031001000041"));
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), QStringList{"2026-03-10 10:00:00|1|42"});
}

TEST_P(CounterTest, ReceiptSerialsRestartAtMidnightOfNewYear)
{
    m_clock = At("2026-12-31 23:59:59");
    EXPECT_EQ(m_app.GetNextSerialNo(), QStringLiteral("L20260100000001"));
    EXPECT_EQ(m_app.GetNextSerialNo(), QStringLiteral("L20260100000002"));
    m_clock = At("2027-01-01 00:00:00"); // before JIAOBAN: the year, not the business day, counts
    const QString first = m_app.GetNextSerialNo();
    EXPECT_EQ(first, QStringLiteral("L20270100000001"));
    EXPECT_EQ(first.size(), 15);
    // One row per year, dated midnight of 1 January. Two draws leave 3 and one draw leaves 2.
    EXPECT_EQ(Rows("tbl_jz_lshScb"), (QStringList{"2026-01-01 00:00:00|1|3", "2027-01-01 00:00:00|1|2"}));
    // Receipt serials leave the bill numbers' table untouched, so the two sequences run
    // independently.
    EXPECT_TRUE(Rows("tbl_jz_kdhscb").isEmpty());
}

TEST_P(CounterTest, CounterThatCannotBeReadIsAnErrorNeverNumberOne)
{
    m_clock = At("2026-03-10 12:00:00");
    // The row exists but its counter is NULL. Taking that for a fresh day would start at 1 again
    // and could repeat numbers already given.
    Run(QStringLiteral("insert into tbl_jz_kdhscb (dtrq, nxt, nxh) values (?, 1, null)"), {At("2026-03-10 09:00:00")});
    platform::MessageBoxScript boxes;
    EXPECT_THROW(m_app.GetNextBillNo(), CAdoError);
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), QStringList{"2026-03-10 09:00:00|1|0"}); // still NULL, no second row

    Run(QStringLiteral("drop table tbl_jz_lshScb"));
    EXPECT_THROW(m_app.GetNextSerialNo(), CAdoError);
    // The failed draws must not leave a transaction open on the connection, or later work would
    // become part of it.
    EXPECT_EQ(m_db.TransactionDepth(), 0);

    // The constructor leaves the main database null, and a draw then ends in the same exception
    // type as a failed read.
    CLobbixApp unconnected;
    EXPECT_THROW(unconnected.GetNextBillNo(), CAdoError);
}

TEST_P(CounterTest, NumberTakenInARolledBackPostingIsGivenAgain)
{
    m_clock = At("2026-03-10 12:00:00");
    EXPECT_EQ(m_app.GetNextBillNo().right(6), QStringLiteral("000001"));
    // A type of its own, so that an error from the database cannot satisfy the EXPECT_THROW.
    struct Abandoned {};
    // The draw takes part in the surrounding transaction. It gives 2 and moves the counter to 3;
    // the exception leaving the lambda rolls that back to 2, so the next draw gives 2 again.
    EXPECT_THROW(m_db.RunInTransaction([&] {
        EXPECT_EQ(m_app.GetNextBillNo().right(6), QStringLiteral("000002"));
        throw Abandoned();
    }),
                 Abandoned);
    EXPECT_EQ(m_app.GetNextBillNo().right(6), QStringLiteral("000002"));
}

// Every workstation draws from the one counter of the hour: a second
// application object on the same database continues the sequence, and the
// next clock hour (of any day) starts again at 1.
TEST_P(CounterTest, DoorCardSerialsAreCountedPerHourInTheDatabase)
{
    m_clock = At("2026-03-10 14:20:00");
    // Preset to 62 so that the draws cross the 64th card: the counts 62, 63, 64 and 65 give the
    // serials 62, 63, 0 and 1.
    Run(QStringLiteral("insert into tbl_jz_mkxhScb (dtrq, nxt, nxh) values (?, 1, 62)"), {At("2026-03-10 14:00:00")});
    EXPECT_EQ(m_app.GetNextDoorCardSerial(), 62);
    CLobbixApp other;
    other.m_pMainDatabase = &m_db;
    other.m_nVenueKind = 1;
    // The copied function still reads this fixture's m_clock, so both objects see the same time.
    other.m_serverDate = m_app.m_serverDate;
    EXPECT_EQ(other.GetNextDoorCardSerial(), 63);
    EXPECT_EQ(m_app.GetNextDoorCardSerial(), 0);
    EXPECT_EQ(other.GetNextDoorCardSerial(), 1);

    m_clock = At("2026-03-10 15:07:42");
    EXPECT_EQ(m_app.GetNextDoorCardSerial(), 1);
    m_clock = At("2026-03-11 15:00:00");
    EXPECT_EQ(m_app.GetNextDoorCardSerial(), 1);
    // The table keeps the running count, not the wrapped serial: after the count of 65 it holds
    // 66, although the serial given was 1.
    EXPECT_EQ(Rows("tbl_jz_mkxhScb"), (QStringList{"2026-03-10 14:00:00|1|66", "2026-03-10 15:00:00|1|2",
                                                   "2026-03-11 15:00:00|1|2"}));
}

TEST_P(CounterTest, RoomTypeNames)
{
    // No id is given, so the look-ups of 1 and 2 below rely on the fresh table numbering its rows
    // from 1 in the order of insertion.
    Run(QStringLiteral("insert into tbl_base_leixing (strlxname, nxtlbIndex) values (?, 1)"), {QStringLiteral("标准间")});
    Run(QStringLiteral("insert into tbl_base_leixing (strlxname, nxtlbIndex) values (?, 2)"), {QStringLiteral("大厅")});
    EXPECT_EQ(m_app.GetRoomTypeName(1), QStringLiteral("标准间"));
    EXPECT_EQ(m_app.GetRoomTypeName(2), QString()); // a type of another venue kind
    EXPECT_EQ(m_app.GetRoomTypeName(7), QString());
    // The negative codes have no row in the table; their names are built in, but only apply with a
    // venue kind that has them, as the check with kind 0 shows.
    EXPECT_EQ(m_app.GetRoomTypeName(-1), QStringLiteral("钟点房"));
    EXPECT_EQ(m_app.GetRoomTypeName(-2), QStringLiteral("24小时房"));
    m_app.m_nVenueKind = 0;
    EXPECT_EQ(m_app.GetRoomTypeName(-1), QString());
    // Without a database a name look-up gives an empty string, unlike the counters, which throw.
    EXPECT_EQ(lobbix::RoomTypeName(nullptr, 1, 1), QString());
}

INSTANTIATE_NUMBERING_ON_BOTH_ENGINES(CounterTest);

} // namespace
