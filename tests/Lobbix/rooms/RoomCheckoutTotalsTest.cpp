// The amounts of a room checkout: the rounding modes on the total, what
// counts where, and the balance in whole cents.

#include <rooms/RoomCheckoutTotals.h>

#include <tags/BillItem.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The line charges price times quantity times factor, and the default factor of 1.0 leaves it
// undiscounted. The caller owns the line and must keep it alive while Compute reads it through a
// raw pointer.
std::unique_ptr<CBillItem> Line(int kind, double price, double quantity, double factor = 1.0)
{
    auto line = std::make_unique<CBillItem>();
    line->m_nKind = kind;
    line->m_fPrice = price;
    line->m_fQuantity = quantity;
    line->m_fDiscount = factor;
    return line;
}

struct RoundingCase {
    const char* name;
    double amount;
    int mode;
    double total;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RoundingCase. A failure then prints the case name instead of the raw bytes of the struct.
void PrintTo(const RoundingCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoomCheckoutRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RoomCheckoutRounding, RoundsTheTotalByTheMode)
{
    const RoundingCase& c = GetParam();
    // With quantity 1 and no discount the unrounded total equals c.amount, so the mode alone
    // decides the result.
    const auto line = Line(BillItemMinimumGroup, c.amount, 1);
    EXPECT_DOUBLE_EQ(RoomCheckoutTotals::Compute({line.get()}, c.mode).total, c.total);
}

// Mode 0 keeps 123.45, mode 1 drops the cents, and mode 2 splits at the half: 123.45 gives 123,
// 123.5 gives 124. Mode 3 and the unlisted mode 7 go up, yet 123 must not become 124.
INSTANTIATE_TEST_SUITE_P(Modes, RoomCheckoutRounding,
                         ::testing::Values(RoundingCase{"KeepCents", 123.45, 0, 123.45},
                                           RoundingCase{"Truncate", 123.45, 1, 123},
                                           RoundingCase{"HalfUpBelowHalf", 123.45, 2, 123},
                                           RoundingCase{"HalfUpAtHalf", 123.5, 2, 124},
                                           RoundingCase{"Up", 123.45, 3, 124},
                                           RoundingCase{"AnyOtherModeRoundsUp", 123.01, 7, 124},
                                           RoundingCase{"WholeStaysWhole", 123, 3, 123}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoomCheckoutTotalsTest, RoomChargesConsumptionAndGiftsCountWhereTheyBelong)
{
    std::vector<std::unique_ptr<CBillItem>> lines;
    // The two time charges make the room charge: 40 * 1 + 200 * 2.5 = 540.
    lines.push_back(Line(BillItemTimeCharge, 40, 1));
    lines.push_back(Line(BillItemTimeCharge, 200, 2.5));
    lines.push_back(Line(BillItemMinimumGroup, 200, 1)); // the night audit's line
    lines.push_back(Line(BillItemMinimumGroup, 10, 3, 0.8));
    lines.push_back(Line(BillItemOutsideMinimum, 8, 1));
    // The gift's 5 * 2 = 10 must show up in no sum: 540 + 232 is already the whole total of 772.
    lines.push_back(Line(BillItemGift, 5, 2));
    std::vector<const CBillItem*> view;
    for (const auto& line : lines)
        view.push_back(line.get());
    // A null entry in the view has to be passed over without changing a sum.
    view.push_back(nullptr);

    const RoomCheckoutAmounts amounts = RoomCheckoutTotals::Compute(view, 0);
    EXPECT_DOUBLE_EQ(amounts.roomCharge, 540);
    EXPECT_DOUBLE_EQ(amounts.consumption, 232); // 200 + 24 + 8
    EXPECT_DOUBLE_EQ(amounts.total, 772);
}

TEST(RoomCheckoutTotalsTest, TheBalanceIsTakenInWholeCents)
{
    RoomCheckoutPayments payments;
    payments.paidBefore = 0.1;
    payments.cash = 0.2;
    // 0.3 - 0.1 - 0.2 is not 0 in doubles, but it is in cents.
    EXPECT_EQ(RoomCheckoutTotals::Balance(0.3, payments), 0.0);

    // A negative cash amount is money handed back, so PaidNow is -100 + 20 + 30 + 10 = -40. The
    // allowance is not part of PaidNow but does lower the balance, and paidBefore is still 0.1
    // from above: 100 - 0.1 + 40 - 5.5 = 134.4.
    payments.cash = -100;
    payments.card = 20;
    payments.preAuth = 30;
    payments.member = 10;
    payments.allowance = 5.5;
    EXPECT_DOUBLE_EQ(RoomCheckoutTotals::PaidNow(payments), -40);
    EXPECT_DOUBLE_EQ(RoomCheckoutTotals::Balance(100, payments), 134.4);
}

} // namespace
