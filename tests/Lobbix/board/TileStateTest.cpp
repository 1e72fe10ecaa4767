/*
 * Checks how the data of one number becomes a painted tile, with plain TileData structs built in
 * memory and passed to TileStateCalculator. Number and Occupied build the base rows, single cases
 * change one or two inputs, and Filled adds the texts and amounts a tile can show. Three tables of
 * cases cover the state, the composed look and the service state. Separate tests cover rectangles,
 * name colours and a missing number. Expected coordinates belong to a tile of 60 by 66 unless a
 * test passes another width.
 */
#include <board/TileState.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A number row in a given NumberState, with the other inputs left empty.
TileData Number(int nbhzt)
{
    // Fields not set here keep TileData's defaults, so a case adds just the input it is about.
    // nbhzt is taken as given, which lets the state table feed in -1 and 4.
    TileData data;
    data.numberFound = true;
    data.nbhzt = nbhzt;
    data.strbhname = QStringLiteral("8101");
    return data;
}

TileData Occupied(int nlblx)
{
    // The guest kind in nlblx counts only together with state 1 and a found bill: Occupied(1) is a
    // group, but clearing billFound turns the same row into a walk-in.
    TileData data = Number(1);
    data.billFound = true;
    data.nlblx = nlblx;
    return data;
}

struct StateCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    std::string name;
    // A function instead of a finished TileData, so that a case can adjust a base row inside its
    // lambda; the row is built when the test body calls it.
    std::function<TileData()> make;
    TileState expected;
};

class TileStateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(TileStateTable, GetTileState)
{
    EXPECT_EQ(TileStateCalculator::GetTileState(GetParam().make()), GetParam().expected);
}

// Besides the plain states, the rows fix which input wins. A missing number row is vacant even
// with state 1 and a bill, hourly use beats the guest kind and needs no bill, and repair beats a
// reservation. Values outside the known ones fall back: states 4 and -1 to vacant, guest kinds 5
// and -1 to own use.
INSTANTIATE_TEST_SUITE_P(
    Rows, TileStateTable,
    ::testing::Values(
        StateCase{"missingNumberRow", [] { TileData d; d.nbhzt = 1; d.billFound = true; return d; }, TileVacant},
        StateCase{"vacant", [] { return Number(0); }, TileVacant},
        StateCase{"vacantReserved",
                  [] { TileData d = Number(0); d.reservationInForce = true; return d; }, TileReserved},
        StateCase{"walkIn", [] { return Occupied(0); }, TileWalkIn},
        StateCase{"group", [] { return Occupied(1); }, TileGroup},
        StateCase{"contract", [] { return Occupied(2); }, TileContract},
        StateCase{"longStay", [] { return Occupied(3); }, TileLongStay},
        StateCase{"signed", [] { return Occupied(4); }, TileSigned},
        StateCase{"ownUseKind5", [] { return Occupied(5); }, TileOwnUse},
        StateCase{"ownUseNegativeKind", [] { return Occupied(-1); }, TileOwnUse},
        StateCase{"billHeaderMissing", [] { TileData d = Occupied(1); d.billFound = false; return d; }, TileWalkIn},
        StateCase{"hourlyWinsOverGuestKind",
                  [] { TileData d = Occupied(1); d.hourlyUsage = true; return d; }, TileHourly},
        StateCase{"hourlyWithoutBill",
                  [] { TileData d = Number(1); d.hourlyUsage = true; return d; }, TileHourly},
        StateCase{"repair", [] { return Number(2); }, TileRepair},
        StateCase{"repairIgnoresReservation",
                  [] { TileData d = Number(2); d.reservationInForce = true; return d; }, TileRepair},
        StateCase{"dirty", [] { return Number(3); }, TileDirty},
        StateCase{"stateOutOfRange", [] { return Number(4); }, TileVacant},
        StateCase{"negativeState", [] { return Number(-1); }, TileVacant}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// Texts of the occupied, reserved and vacant fixtures.
TileData Filled(TileData data)
{
    // The values all differ, so a line that shows the wrong field fails the comparison. The
    // amounts also fix the format: 288 must appear as "288.00" and 500.5 as "500.50".
    data.guestName = QStringLiteral("张三");
    data.price = 288;
    data.amountPaid = 500.5;
    data.typeName = QStringLiteral("标准间");
    data.allDayPrice = 198;
    data.reserver = QStringLiteral("李四");
    data.reservationSecond = QStringLiteral("东方公司");
    data.alias = QStringLiteral("贵宾1");
    data.startTime = QStringLiteral("09:05");
    return data;
}

// One expected look. The same row can give different lines for venue kinds 1 and 3, so the kind is
// part of the case.
struct LookCase {
    std::string name;
    int venueKind;
    std::function<TileData()> make;
    QColor fill;              // invalid: no fill
    TilePicture picture;
    QStringList texts;        // the name line last
};

class TileLookTable : public ::testing::TestWithParam<LookCase> {};

TEST_P(TileLookTable, FillPictureAndTexts)
{
    const LookCase& c = GetParam();
    const TileLook look = TileStateCalculator::Compose(Filled(c.make()), c.venueKind, 60, 66);
    EXPECT_EQ(look.hasFill, c.fill.isValid());
    if (c.fill.isValid()) {
        EXPECT_EQ(look.fill, c.fill);
    }
    EXPECT_EQ(look.picture, c.picture);
    // Only the strings are gathered, in painting order, so a missing, extra or swapped line fails
    // here; the bands have their own test.
    QStringList texts;
    for (const TileText& text : look.texts)
        texts << text.text;
    EXPECT_EQ(texts, c.texts);
}

// Shared by the occupied cases. Hourly use has its own fill for venue kind 1 only; for kind 3 it
// stays this pink.
const QColor kPink(235, 135, 135);
const QColor kYellow(255, 255, 0);
const QColor kGreen(164, 238, 108);

// An occupied tile of kind 1 lists guest, price, amount paid and name, whatever the guest kind;
// one of kind 3 lists start time, amount paid, alias and name. Repair and dirty replace the fill
// with a picture and leave out guest and price lines.
INSTANTIATE_TEST_SUITE_P(
    Fixture, TileLookTable,
    ::testing::Values(
        LookCase{"roomOwnUse", 1, [] { return Occupied(9); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomContract", 1, [] { return Occupied(2); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomGroup", 1, [] { return Occupied(1); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomWalkIn", 1, [] { return Occupied(0); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomSigned", 1, [] { return Occupied(4); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomLongStay", 1, [] { return Occupied(3); }, kPink, TilePicture::None,
                 {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomHourly", 1, [] { TileData d = Occupied(0); d.hourlyUsage = true; return d; },
                 QColor(242, 176, 223), TilePicture::None, {"张三", "288.00", "500.50", "8101"}},
        LookCase{"roomReserved", 1, [] { TileData d = Number(0); d.reservationInForce = true; return d; }, kYellow,
                 TilePicture::None, {"预定", "李四", "东方公司", "8101"}},
        LookCase{"roomVacant", 1, [] { return Number(0); }, kGreen, TilePicture::None, {"标准间", "198.00", "8101"}},
        LookCase{"roomRepair", 1, [] { return Number(2); }, QColor(), TilePicture::Repair, {"8101"}},
        LookCase{"roomDirty", 1, [] { return Number(3); }, QColor(), TilePicture::Dirty, {"8101"}},
        LookCase{"numberReserved", 3, [] { TileData d = Number(0); d.reservationInForce = true; return d; }, kYellow,
                 TilePicture::None, {"预定", "李四", "东方公司", "8101"}},
        LookCase{"numberRepair", 3, [] { return Number(2); }, QColor(), TilePicture::Repair, {"贵宾1", "8101"}},
        LookCase{"numberDirty", 3, [] { return Number(3); }, QColor(), TilePicture::Dirty, {"贵宾1", "8101"}},
        LookCase{"numberVacant", 3, [] { return Number(0); }, kGreen, TilePicture::None, {"贵宾1", "8101"}},
        LookCase{"numberOccupied", 3, [] { return Occupied(1); }, kPink, TilePicture::None,
                 {"09:05", "500.50", "贵宾1", "8101"}},
        LookCase{"numberHourly", 3, [] { TileData d = Occupied(0); d.hourlyUsage = true; return d; }, kPink,
                 TilePicture::None, {"09:05", "500.50", "贵宾1", "8101"}}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; });

TEST(TileLook, MissingNumberPaintsVacantWithEmptyTexts)
{
    // numberFound is not set, and Filled is not applied, so the vacant layout has to cope with an
    // empty type name and a price of zero, shown as "0.00".
    TileData missing;
    missing.strbhname = QStringLiteral("8101");
    const TileLook look = TileStateCalculator::Compose(missing, 1, 60, 66);
    EXPECT_EQ(look.state, TileVacant);
    // Has to be an ASSERT: the lines below index into texts and must not run if it is shorter.
    ASSERT_EQ(look.texts.size(), 3u);
    EXPECT_EQ(look.texts[0].text, QString());
    EXPECT_EQ(look.texts[1].text, QStringLiteral("0.00"));
}

TEST(TileLook, FillsAndPictureSitWhereTheTileExpectsThem)
{
    // Hourly use widens the fill from 50 to 55 pixels; its corner and height stay the same.
    TileData occupied = Occupied(0);
    EXPECT_EQ(TileStateCalculator::Compose(occupied, 1, 60, 66).fillRect, QRect(5, 5, 50, 45));
    occupied.hourlyUsage = true;
    EXPECT_EQ(TileStateCalculator::Compose(occupied, 1, 60, 66).fillRect, QRect(5, 5, 55, 45));

    const TileLook repair = TileStateCalculator::Compose(Number(2), 1, 60, 66);
    // The clip starts at the picture's own position, so the two must move together.
    EXPECT_EQ(repair.picturePos, QPoint(6, 8));
    EXPECT_EQ(repair.pictureClip, QRect(6, 8, 51, 46));
}

TEST(TileLook, LineBandsFollowTheTileSize)
{
    const TileLook look = TileStateCalculator::Compose(Filled(Occupied(0)), 1, 60, 66);
    ASSERT_EQ(look.texts.size(), 4u);
    // Built from two corner points, both inclusive: x from 9 to 51 is a width of 43. The first
    // three bands start 25 pixels apart (-41, -16, 9) and overlap, and negative tops are expected.
    EXPECT_EQ(look.texts[0].band, QRect(QPoint(9, -41), QPoint(51, 59)));
    EXPECT_EQ(look.texts[1].band, QRect(QPoint(9, -16), QPoint(51, 64)));
    EXPECT_EQ(look.texts[2].band, QRect(QPoint(9, 9), QPoint(51, 69)));
    EXPECT_EQ(look.texts[3].band, QRect(QPoint(9, 51), QPoint(51, 60)));

    // The vacant layout starts its lines at the same tops as the occupied one but ends them lower,
    // at 60 and 79 instead of 59 and 64, so the bands cannot be shared between the two.
    const TileLook vacant = TileStateCalculator::Compose(Filled(Number(0)), 1, 60, 66);
    EXPECT_EQ(vacant.texts[0].band, QRect(QPoint(9, -41), QPoint(51, 60)));
    EXPECT_EQ(vacant.texts[1].band, QRect(QPoint(9, -16), QPoint(51, 79)));

    const TileLook dirty = TileStateCalculator::Compose(Filled(Number(3)), 5, 60, 66);
    EXPECT_EQ(dirty.texts[0].band, QRect(QPoint(9, 17), QPoint(51, 77)));
}

TEST(TileLook, TrimmedTileShiftsItsTextsLeft)
{
    // tbpyl 5: composed 55 pixels wide instead of 60.
    const QRect wide = TileStateCalculator::Compose(Occupied(0), 1, 60, 66).texts[0].band;
    // The shift is not a constant for 5 pixels less. It fits half the width in whole numbers: 60
    // and 55 give 30 and 27, a shift of 3, while 61 and 56 give 30 and 28, a shift of 2.
    const QRect narrow = TileStateCalculator::Compose(Occupied(0), 1, 55, 66).texts[0].band;
    EXPECT_EQ(wide.left() - narrow.left(), 3);
    EXPECT_EQ(narrow.width(), wide.width());
    const QRect odd = TileStateCalculator::Compose(Occupied(0), 1, 61, 66).texts[0].band;
    const QRect oddTrimmed = TileStateCalculator::Compose(Occupied(0), 1, 56, 66).texts[0].band;
    EXPECT_EQ(odd.left() - oddTrimmed.left(), 2);
}

TEST(TileLook, NameColourOfNumbersFollowsTheService)
{
    TileData number = Filled(Occupied(0));
    // Indexed by serviceState, 0 to 3, the same range that GetServiceState is expected to return
    // below.
    const QColor expected[] = {QColor(0, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    for (int service = 0; service < 4; ++service) {
        number.serviceState = service;
        EXPECT_EQ(TileStateCalculator::Compose(number, 3, 60, 66).texts.back().colour, expected[service]) << service;
        // Rooms keep a black name whatever the service.
        EXPECT_EQ(TileStateCalculator::Compose(number, 1, 60, 66).texts.back().colour, QColor(0, 0, 0)) << service;
    }
}

struct ServiceCase {
    std::string name;
    bool found;
    // Negative once the end has passed. The noService case sets -3600 to show that the end time is
    // ignored when found is false.
    int secondsToEnd; // planned end minus server time
    int expected;
};

class ServiceStateTable : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceStateTable, GetServiceState)
{
    // A fixed time keeps the result independent of the clock: 600 seconds give an end of 14:10:00,
    // and -1 gives 13:59:59.
    const QDateTime now(QDate(2026, 5, 1), QTime(14, 0, 0));
    const ServiceCase& c = GetParam();
    EXPECT_EQ(TileStateCalculator::GetServiceState(c.found, now.addSecs(c.secondsToEnd), now), c.expected);
}

// The cases sit on the boundaries: exactly 300 seconds left still counts as 1, 180 and 0 give 2,
// and one second past the end gives 3.
INSTANTIATE_TEST_SUITE_P(
    Ends, ServiceStateTable,
    ::testing::Values(ServiceCase{"noService", false, -3600, 0}, ServiceCase{"endsInTenMinutes", true, 600, 1},
                      ServiceCase{"endsInExactlyFiveMinutes", true, 300, 1},
                      ServiceCase{"endsInThreeMinutes", true, 180, 2}, ServiceCase{"endsNow", true, 0, 2},
                      ServiceCase{"endPassed", true, -1, 3}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

} // namespace
