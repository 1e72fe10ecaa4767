// The room check-in and deposit postings check the room prices and the
// estimate themselves, as the checkouts check theirs: a value no dialog lets
// through (not a number, infinite, beyond the largest amount, below zero) is
// refused at library level on both engines, and nothing is written or
// charged.

#include "RoomsFixture.h"

#include <rooms/RoomCheckInPosting.h>
#include <rooms/RoomDepositPosting.h>

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <limits>
#include <memory>
#include <ostream>
#include <tuple>

namespace {

using namespace roomstest;

// Both the clock of the installation and the time given to the postings, so the two agree.
const QDateTime kNow = At("2026-06-12 14:00:00");
// Not a number compares false with everything, so a check written only as "below zero or above the
// largest" would let it pass.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class Posting { CheckIn, Deposit };
// SecondRoomPrice spoils the last of two rooms while the first stays valid, which catches a check
// that looks at the first room only. The deposit branch of the test does not read this field and
// spoils the total in any case.
enum class Field { SecondRoomPrice, Total };

struct OutOfRange {
    const char* name;
    Posting posting;
    Field field;
    double value;
};

// Gives failure messages the case name instead of the bytes of the struct.
void PrintTo(const OutOfRange& value, std::ostream* out)
{
    *out << value.name;
}

// 1e308 is finite, so a test for infinity alone would not refuse it, and -0.01 is a single cent
// below zero. The names are joined to the engine name to form test names, so they must stay unique
// and free of spaces.
const OutOfRange kCases[] = {
    {"CheckInPriceNaN", Posting::CheckIn, Field::SecondRoomPrice, kNaN},
    {"CheckInPriceInfinite", Posting::CheckIn, Field::SecondRoomPrice, kInfinity},
    {"CheckInPriceMinusInfinite", Posting::CheckIn, Field::SecondRoomPrice, -kInfinity},
    {"CheckInPriceHuge", Posting::CheckIn, Field::SecondRoomPrice, 1e308},
    {"CheckInPriceBelowZero", Posting::CheckIn, Field::SecondRoomPrice, -0.01},
    {"CheckInTotalBelowZero", Posting::CheckIn, Field::Total, -100.0},
    {"CheckInTotalAboveTheLargestAmount", Posting::CheckIn, Field::Total, 99999999.995},
    {"CheckInTotalNaN", Posting::CheckIn, Field::Total, kNaN},
    {"DepositTotalBelowZero", Posting::Deposit, Field::Total, -100.0},
    {"DepositTotalAboveTheLargestAmount", Posting::Deposit, Field::Total, 99999999.995},
    {"DepositTotalInfinite", Posting::Deposit, Field::Total, kInfinity},
};

// Runs once for each pair of engine and case. Combine varies its last list fastest, so the cases
// of one engine normally follow each other and the costly installation is made once per engine. In
// a shuffled run it is made again whenever the engine changes, which costs time but not
// correctness.
class RoomAmountRangeTest : public ::testing::TestWithParam<std::tuple<Engine, OutOfRange>> {
protected:
    // A refusal writes nothing, so the cases of one engine share its
    // installation: each compares what is written before and after itself.
    void SetUp() override
    {
        const Engine engine = std::get<0>(GetParam());
        if (!s_desk || s_engine != engine) {
            // The old installation is released first; assigning the new one directly would build
            // it while the old one still exists.
            s_desk.reset();
            s_desk = std::make_unique<RoomsDesk>();
            s_engine = engine;
            if (!s_desk->Make(engine, kNow)) {
                // An installation that could not be made must not stay behind: with the pointer
                // empty, the next case tries again instead of using it.
                s_desk.reset();
                GTEST_SKIP() << "engine not available";
            }
            // Bill B1 is the open bill the deposit cases post to and the one Written() reads. It
            // is created together with the installation, so once for the cases that share it.
            s_desk->Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-11 14:30:00"),
                           At("2026-06-13 12:00:00"), 168.0, 1);
        }
    }
    // Releases the last installation when the suite ends instead of leaving it to the destruction
    // of statics at program exit.
    static void TearDownTestSuite() { s_desk.reset(); }

    // Everything either posting writes or charges, as one text.
    QString Written()
    {
        RoomsDesk& desk = *s_desk;
        QStringList counts;
        for (const char* table : {"tbl_jz_kdjl", "tbl_jz_kdbhsyb", "tbl_jz_skjl", "tbl_jz_bkxfb"})
            counts << QString::number(desk.Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
        // A check-in that went through would raise the number of rooms in state 1.
        counts << QString::number(desk.Count(QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt=1")));
        counts << money::Format(desk.Amount(QStringLiteral("select fjzje from tbl_jz_kdjl where strkdh='B1'")));
        counts << money::Format(desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh='B1'")));
        // The member records lie in a database of their own, so a charge there would not show in
        // the bill tables counted above.
        counts << QString::number(
            desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, desk.MemberDb()));
        // The card both postings try to charge with 50.
        counts << money::Format(desk.MemberBalance(QStringLiteral("80001")));
        // The separator keeps neighbouring numbers apart: without it 1 and 12 would read the same
        // as 11 and 2.
        return counts.join(QLatin1Char('|'));
    }

    static std::unique_ptr<RoomsDesk> s_desk;
    static Engine s_engine;
    platform::MessageBoxScript m_boxes;
};

std::unique_ptr<RoomsDesk> RoomAmountRangeTest::s_desk;
// The starting value has no effect, because the empty s_desk already forces the first case to make
// an installation.
Engine RoomAmountRangeTest::s_engine = Engine::SQLite;

TEST_P(RoomAmountRangeTest, IsRefusedAndNothingIsWritten)
{
    RoomsDesk& desk = *s_desk;
    const OutOfRange bad = std::get<1>(GetParam());
    const QString before = Written();
    if (bad.posting == Posting::CheckIn) {
        // A check-in that is valid but for one number: the total of 1452 is (238 + 488) * 2, and
        // the cash and the card payment are ordinary. The conditional assignment at the end picks
        // either the total or the price of the last room and overwrites just that.
        RoomCheckInInput input;
        input.rooms = {Room(desk, QStringLiteral("201"), 238.0, 2, kNow, At("2026-06-13 12:00:00")),
                       Room(desk, QStringLiteral("301"), 488.0, 2, kNow, At("2026-06-13 12:00:00"))};
        input.billNo = QStringLiteral("B2");
        input.venueKind = 1;
        input.total = 1452.0;
        input.cash = 100.0;
        input.memberCard = 50.0;
        input.memberNo = QStringLiteral("80001");
        input.account = 1;
        input.now = kNow;
        (bad.field == Field::Total ? input.total : input.rooms.back().m_fPrice) = bad.value;
        // The outcome must be InvalidAmount itself; a refusal for some other reason would mean the
        // amount was not what stopped the posting.
        EXPECT_EQ(roomcheckin::PostRoomCheckIn(*desk.Db(), desk.MemberDb(), input).outcome,
                  RoomCheckInOutcome::InvalidAmount);
    } else {
        RoomDepositInput input;
        input.billNo = QStringLiteral("B1");
        // The bill exists and the key is freshly made for it, which leaves the total as the only
        // thing wrong with this deposit.
        input.postingKey = roomdeposit::NewPostingKey(input.billNo);
        input.total = bad.value;
        input.cash = 100.0;
        input.memberCard = 50.0;
        input.memberNo = QStringLiteral("80001");
        input.venueKind = 1;
        input.account = 1;
        input.now = kNow;
        EXPECT_EQ(roomdeposit::PostDeposit(*desk.Db(), desk.MemberDb(), input).outcome,
                  RoomDepositOutcome::InvalidAmount);
    }
    // This comparison is also what allows the cases to share an installation: a case that wrote
    // something fails here.
    EXPECT_EQ(Written(), before);
    // The refusal is told through the result alone; a posting at this level opens no message box.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, RoomAmountRangeTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + std::string(std::get<1>(info.param).name);
                         });

// The edges themselves are taken: a free room, no estimate, and the largest amount.
TEST(RoomAmountRangeEdgeTest, ZeroAndTheLargestAmountArePosted)
{
    // Has an installation of its own, because unlike the refused cases this test does write.
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, kNow));
    platform::MessageBoxScript boxes;
    RoomCheckInInput input;
    // Price and estimate are both exactly zero, the lower edge, while 100 in cash is still paid.
    input.rooms = {Room(desk, QStringLiteral("201"), 0.0, 2, kNow, At("2026-06-13 12:00:00"))};
    input.billNo = QStringLiteral("B2");
    input.venueKind = 1;
    input.total = 0.0;
    input.cash = 100.0;
    input.account = 1;
    input.now = kNow;
    const RoomCheckInResult checkedIn = roomcheckin::PostRoomCheckIn(*desk.Db(), desk.MemberDb(), input);
    // The deposit below goes to bill B2, so there is no point in going on when the check-in was
    // not saved.
    ASSERT_EQ(checkedIn.outcome, RoomCheckInOutcome::Saved) << checkedIn.message.toStdString();

    RoomDepositInput deposit;
    deposit.billNo = QStringLiteral("B2");
    deposit.postingKey = roomdeposit::NewPostingKey(deposit.billNo);
    deposit.total = money::kLargestTypedAmount;
    deposit.cash = 100.0;
    deposit.venueKind = 1;
    deposit.account = 1;
    deposit.now = kNow;
    const RoomDepositResult deposited = roomdeposit::PostDeposit(*desk.Db(), desk.MemberDb(), deposit);
    ASSERT_EQ(deposited.outcome, RoomDepositOutcome::Saved) << deposited.message.toStdString();
    // The check-in gave an estimate of 0, so the largest amount read here can only have come from
    // the deposit.
    EXPECT_DOUBLE_EQ(desk.Amount(QStringLiteral("select fjzje from tbl_jz_kdjl where strkdh='B2'")),
                     money::kLargestTypedAmount);
}

} // namespace
