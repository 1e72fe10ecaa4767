// The total of an earlier hand-tag bill: bath-fee days, the minimum charge
// per number, the global discount and the rounding to whole units as a
// table of named cases; the checkout example through the database on both
// engines; and the checkout serial handed out per business day.

#include "OldTagsFixture.h"

#include <oldtags/OldTagTotals.h>

namespace {

using namespace oldtagstest;

const QDateTime k1000(QDate(2026, 5, 1), QTime(10, 0));

struct DaysCase {
    const char* name;
    QDateTime end;
    int days;
};

class BathFeeDaysTest : public ::testing::TestWithParam<DaysCase> {};

TEST_P(BathFeeDaysTest, CountsStartedDays)
{
    EXPECT_EQ(oldtags::BathFeeDays(k1000, GetParam().end), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BathFeeDaysTest,
    ::testing::Values(DaysCase{"sameMinute", k1000, 1}, DaysCase{"sameDayBeforeMidnight", k1000.addSecs(13 * 3600 + 59 * 60), 1},
                      DaysCase{"exactlyOneDay", k1000.addDays(1), 2},
                      DaysCase{"oneSecondShort", k1000.addDays(1).addSecs(-1), 1},
                      DaysCase{"threeDaysAndAnHour", k1000.addDays(3).addSecs(3600), 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct TotalCase {
    const char* name;
    std::vector<oldtags::ConsumeLine> lines;
    bool discountOn;
    double rate;
    double total; // after discount and rounding
};

class BillTotalTest : public ::testing::TestWithParam<TotalCase> {};

TEST_P(BillTotalTest, AppliesMinimumDiscountAndRounding)
{
    const TotalCase& c = GetParam();
    EXPECT_DOUBLE_EQ(oldtags::RoundToWholeUnits(
                         oldtags::ApplyGlobalDiscount(oldtags::ConsumptionTotal(c.lines), c.discountOn, c.rate)),
                     c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BillTotalTest,
    ::testing::Values(
        TotalCase{"minimumAdded", {{"V1", 50, 100, 1}, {"V1", 30, 0, 1}}, false, 1, 100},
        TotalCase{"minimumExceeded", {{"V1", 120, 100, 1}}, false, 1, 120},
        TotalCase{"minimumPerNumberOnly", {{"V1", 80, 100, 1}, {"", 25, 0, 1}}, false, 1, 125},
        TotalCase{"minimumTimesCount", {{"V1", 30, 20, 2}}, false, 1, 40},
        TotalCase{"globalDiscount", {{"", 100, 0, 1}}, true, 0.9, 90},
        TotalCase{"discountOff", {{"", 100, 0, 1}}, false, 0.9, 100},
        TotalCase{"rateAboveOneIgnored", {{"", 100, 0, 1}}, true, 1.5, 100},
        TotalCase{"negativeRateIgnored", {{"", 100, 0, 1}}, true, -0.5, 100},
        TotalCase{"halfRoundsDown", {{"", 57.5, 0, 1}}, false, 1, 57},
        TotalCase{"aboveHalfRoundsUp", {{"", 57.51, 0, 1}}, false, 1, 58},
        TotalCase{"twelveAndAHalf", {{"", 12.5, 0, 1}}, false, 1, 12}),
    [](const auto& info) { return std::string(info.param.name); });

class OldTagCheckoutTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    OldTagsInstallation m_inst;
};

TEST_P(OldTagCheckoutTest, TheCheckoutExample)
{
    // A tag in from 10:00, checked out at 23:59: one day at 38.00; box V1
    // with 20.00 of lines and a minimum of 30.00; a drink of 5.50 elsewhere;
    // the global discount at 0.9: (38 + 30 + 5.5) x 0.9 = 66.15, shown 66.
    const int ticket = m_inst.Ticket(QStringLiteral("普通浴资"), 38);
    const int tag = m_inst.Tag(QStringLiteral("A01"), 1, QStringLiteral("b1"));
    m_inst.Bill(QStringLiteral("b1"), QString());
    m_inst.Stay(QStringLiteral("b1"), tag, ticket, k1000);
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b1"), tag, QStringLiteral("V1"), 10, 2, k1000, 15);
    m_inst.Line(QStringLiteral("l2"), QStringLiteral("b1"), tag, QString(), 5.5, 1, k1000);
    m_inst.Run(QStringLiteral("insert into tbl_Global_Discount (nIsGlobalOpen, fGD_Rate, njifen, fjifenRate) values (1, 0.9, 0, 0)"));

    const QDateTime at2359(QDate(2026, 5, 1), QTime(23, 59));
    const oldtags::BillTotal total = oldtags::ComputeBillTotal(*m_inst.Db(), QStringLiteral("b1"), at2359);
    EXPECT_DOUBLE_EQ(total.bathFees, 38);
    EXPECT_DOUBLE_EQ(total.total, 66);
    // The next morning the stay has started a second day: (76 + 35.5) x 0.9 = 100.35.
    EXPECT_DOUBLE_EQ(oldtags::ComputeBillTotal(*m_inst.Db(), QStringLiteral("b1"), k1000.addDays(1)).total, 100);
}

TEST_P(OldTagCheckoutTest, SerialsCountPerBusinessDay)
{
    const QString shift = QStringLiteral("09:00:00");
    const QDateTime morning(QDate(2026, 5, 1), QTime(9, 30));
    EXPECT_EQ(oldtags::TakeCheckoutSerial(*m_inst.Db(), morning, shift), 1);
    EXPECT_EQ(oldtags::TakeCheckoutSerial(*m_inst.Db(), morning.addSecs(3600), shift), 2);
    // Before the shift start the previous business day goes on.
    EXPECT_EQ(oldtags::TakeCheckoutSerial(*m_inst.Db(), QDateTime(QDate(2026, 5, 2), QTime(8, 59)), shift), 3);
    EXPECT_EQ(oldtags::TakeCheckoutSerial(*m_inst.Db(), QDateTime(QDate(2026, 5, 2), QTime(9, 0)), shift), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, OldTagCheckoutTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
