// Checkout totals: the gross total, effective factors, the minimum charge,
// the rounding modes and the change.

#include <tags/BillItem.h>
#include <tags/CheckoutTotals.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

// One bill line in plain values, which Bill turns into a CBillItem. The case rows fill it by
// position, so the field order matters; the last two may be left off, and {kMin, 10, 2} then has
// factor 1.0 and no exemption from the discount.
struct Line {
    int kind;
    double price;
    double quantity;
    double factor = 1.0;
    int noDiscount = 0;
};

// Owns the items of a case and hands them out as the raw pointers CheckoutTotals takes. The
// pointers are valid only while the Bill lives.
class Bill {
public:
    explicit Bill(const std::vector<Line>& lines)
    {
        for (const Line& line : lines) {
            auto item = std::make_unique<CBillItem>();
            item->m_nKind = line.kind;
            item->m_fPrice = line.price;
            item->m_fQuantity = line.quantity;
            item->m_fDiscount = line.factor;
            item->m_nNoDiscount = line.noDiscount;
            // Taken before the move below, which leaves item null.
            m_view.push_back(item.get());
            m_items.push_back(std::move(item));
        }
    }
    const std::vector<const CBillItem*>& Lines() const { return m_view; }

private:
    // Held by pointer so that an item keeps its address when the vector grows; m_view relies on
    // that.
    std::vector<std::unique_ptr<CBillItem>> m_items;
    std::vector<const CBillItem*> m_view;
};

struct TotalsCase {
    const char* name;
    std::vector<Line> lines;
    // Filled by position: discount rate, the flag that lets the rate override a line's noDiscount,
    // minimum charge, rounding mode.
    CheckoutTotalsInput input;
    // Price times quantity before any factor or minimum: 10 x 2 at rate 0.8 is still 20 here,
    // while toSettle is 16.
    double gross;
    // The time lines alone, after their factors: 10 x 0.8 x 0.9 = 7.2.
    double roomFee;
    // True only for a minimum above zero that the discounted kMin lines stay below. A sum of
    // exactly 50 against 50 does not count, but an empty bill against 50 does.
    bool minimumApplies;
    // What the kMin lines lack after discount: 100 x 0.4 = 40 against a minimum of 50 gives 10.
    // Zero when the minimum does not apply.
    double minAdjust;
    // Discounted lines plus minAdjust, then rounded by the mode. 11.7 + 0.1 + 0.2 must give 12
    // under truncation, although a binary sum can fall just below 12.
    double toSettle;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TotalsCase; failures then show the case name instead of raw bytes.
void PrintTo(const TotalsCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckoutTotalsOfBill : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(CheckoutTotalsOfBill, ComputesTheFields)
{
    const TotalsCase& c = GetParam();
    // Must outlive both calls below, as they read the items through its pointers.
    const Bill bill(c.lines);
    const CheckoutTotalsResult result = CheckoutTotals::Compute(bill.Lines(), c.input);
    EXPECT_DOUBLE_EQ(CheckoutTotals::GrossTotal(bill.Lines()), c.gross);
    EXPECT_DOUBLE_EQ(result.roomFee, c.roomFee);
    EXPECT_EQ(result.minimumApplies, c.minimumApplies);
    EXPECT_DOUBLE_EQ(result.minAdjust, c.minAdjust);
    EXPECT_DOUBLE_EQ(result.toSettle, c.toSettle);
}

constexpr int kTime = BillItemTimeCharge;
constexpr int kMin = BillItemMinimumGroup;
constexpr int kGift = BillItemGift;
constexpr int kOut = BillItemOutsideMinimum;

// clang-format off
const TotalsCase kTotals[] = {
    {"emptyBill", {}, {1.0, 0, 0.0, 0}, 0, 0, false, 0, 0},
    {"emptyBillStillOwesTheMinimum", {}, {1.0, 0, 50.0, 0}, 0, 0, true, 50, 50},
    {"noMinimumGroupLines_raisedToMinimum", {{kTime, 30, 2}, {kOut, 10, 1}}, {1.0, 0, 50.0, 0},
     70, 60, true, 50, 120},
    {"groupEqualToMinimum_notApplied", {{kMin, 25, 2}}, {1.0, 0, 50.0, 0}, 50, 0, false, 0, 50},
    {"groupAboveMinimum_notApplied", {{kMin, 30, 2}}, {1.0, 0, 50.0, 0}, 60, 0, false, 0, 60},
    {"zeroMinimum_neverApplied", {{kMin, 10, 1}}, {1.0, 0, 0.0, 0}, 10, 0, false, 0, 10},
    {"negativeMinimum_neverApplied", {{kMin, 10, 1}}, {1.0, 0, -5.0, 0}, 10, 0, false, 0, 10},
    {"timeAndOutsideLinesNeitherCountNorRaised", {{kTime, 100, 1}, {kMin, 20, 1}, {kOut, 100, 1}}, {1.0, 0, 50.0, 0},
     220, 100, true, 30, 250},
    {"minimumComparedAfterDiscount", {{kMin, 100, 1}}, {0.4, 0, 50.0, 0}, 100, 0, true, 10, 50},
    {"rateDiscountsTheLine", {{kMin, 10, 2}}, {0.8, 0, 0.0, 0}, 20, 0, false, 0, 16},
    {"neverDiscountKeepsItsOwnFactor", {{kMin, 10, 2, 1.0, 1}}, {0.8, 0, 0.0, 0}, 20, 0, false, 0, 20},
    {"gradeDiscountingAllItemsOverridesTheFlag", {{kMin, 10, 2, 1.0, 1}}, {0.8, 1, 0.0, 0}, 20, 0, false, 0, 16},
    {"rateTimesLineFactor", {{kTime, 10, 1, 0.8}}, {0.9, 0, 0.0, 0}, 10, 7.2, false, 0, 7.2},
    {"neverDiscountLineWithOwnFactor", {{kTime, 10, 1, 0.8, 1}}, {0.5, 0, 0.0, 0}, 10, 8, false, 0, 8},
    {"giftsCountNowhere", {{kMin, 10, 1}, {kGift, 999, 3}}, {1.0, 0, 0.0, 0}, 10, 0, false, 0, 10},
    {"unknownKindCountsNowhere", {{kMin, 10, 1}, {4, 999, 3}}, {1.0, 0, 0.0, 0}, 10, 0, false, 0, 10},
    {"dueRoundedByMode", {{kOut, 12.5, 1}}, {1.0, 0, 0.0, 2}, 12.5, 0, false, 0, 13},
    {"minutePricedLineToCents", {{kTime, 30, 140.0 / 60.0}}, {1.0, 0, 0.0, 0}, 70, 70, false, 0, 70},
    {"centsSumsKeepAWholeDueWhole", {{kOut, 11.7, 1}, {kOut, 0.1, 1}, {kOut, 0.2, 1}}, {1.0, 0, 0.0, 1},
     12, 0, false, 0, 12},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Bills, CheckoutTotalsOfBill, ::testing::ValuesIn(kTotals),
                         [](const ::testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

struct RoundingCase {
    const char* name;
    double amount;
    // 0 keeps the amount, 1 drops the fraction, 2 rounds halves up, and other values, such as 7 or
    // -1, round up like 3.
    int mode;
    // Below zero, modes 1, 2 and 3 all turn -2.7 into -2, so mode 2 is not nearest-integer
    // rounding there.
    double expected;
};

void PrintTo(const RoundingCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckoutRoundingMode : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(CheckoutRoundingMode, RoundsTheDue)
{
    const RoundingCase& c = GetParam();
    EXPECT_DOUBLE_EQ(CheckoutTotals::ApplyRounding(c.amount, c.mode), c.expected);
}

// clang-format off
const RoundingCase kRounding[] = {
    {"keep_12_50", 12.5, 0, 12.5},
    {"truncate_12_50", 12.5, 1, 12},
    {"half_12_50", 12.5, 2, 13},
    {"up_12_50", 12.5, 3, 13},
    {"truncate_12_01", 12.01, 1, 12},
    {"half_12_01", 12.01, 2, 12},
    {"up_12_01", 12.01, 3, 13},
    {"keep_12_00", 12.0, 0, 12},
    {"truncate_12_00", 12.0, 1, 12},
    {"half_12_00", 12.0, 2, 12},
    {"up_12_00", 12.0, 3, 12},
    {"truncate_12_99", 12.99, 1, 12},
    {"half_12_49", 12.49, 2, 12},
    {"truncate_negative", -2.7, 1, -2},
    {"half_negative", -2.7, 2, -2},
    {"up_negative", -2.7, 3, -2},
    {"mode7_roundsUp", 12.01, 7, 13},
    {"modeMinus1_roundsUp", 12.01, -1, 13},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Modes, CheckoutRoundingMode, ::testing::ValuesIn(kRounding),
                         [](const ::testing::TestParamInfo<RoundingCase>& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    // All six amounts count towards the change: 1 + 10 + 20 + 30 + 40 + 5.55 = 106.55, which
    // leaves 6.55 on a due of 100.
    CheckoutPayments payments;
    double due;
    // Negative when the payments fall short: 90 - 95.5 = -5.5.
    double expected;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckoutChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CheckoutChange, IsWhatWasHandedOverMinusTheDue)
{
    const ChangeCase& c = GetParam();
    // The comparison has practically no tolerance around zero, so the toCents row passes only if
    // the tiny binary remainder of 0.1 + 0.2 - 0.3 is rounded away.
    EXPECT_DOUBLE_EQ(CheckoutTotals::Change(c.payments, c.due), c.expected);
}

// clang-format off
const ChangeCase kChange[] = {
    {"cashCoversTheDue", {0, 100, 0, 0, 0, 0}, 95.5, 4.5},
    {"cashShort_negative", {0, 90, 0, 0, 0, 0}, 95.5, -5.5},
    {"everyPaymentAndThePrepaidCount", {1, 10, 20, 30, 40, 5.55}, 100, 6.55},
    {"toCents", {0, 0.1, 0.2, 0, 0, 0}, 0.3, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Payments, CheckoutChange, ::testing::ValuesIn(kChange),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(CheckoutTotalsOfList, NullEntriesAreSkipped)
{
    const Bill bill({{kMin, 10, 1}});
    // A copy, because Lines() is const and the null must not enter the bill's own view.
    std::vector<const CBillItem*> lines = bill.Lines();
    lines.push_back(nullptr);
    EXPECT_DOUBLE_EQ(CheckoutTotals::GrossTotal(lines), 10);
    // The empty input also pins the defaults: a line of 10 must come out as 10, with no discount
    // and no minimum added.
    EXPECT_DOUBLE_EQ(CheckoutTotals::Compute(lines, {}).toSettle, 10);
}

} // namespace
