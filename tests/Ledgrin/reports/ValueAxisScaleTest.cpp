// The charts' value axes tick at round steps (1, 2 or 5 times a power of
// ten) with both ends on a step, whatever the largest value.

#include <reports/ValueAxisScale.h>

#include <QValueAxis>

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

namespace {

struct AxisCase {
    const char* name;
    double low;
    double high;
    double minimum;
    double maximum;
    double step;
    int ticks;
    const char* format;
};

void PrintTo(const AxisCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueAxisScaleTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ValueAxisScaleTest, RoundStepsAndEnds)
{
    const AxisCase& c = GetParam();
    const reports::ValueAxisScale scale = reports::NiceValueAxis(c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.minimum, c.minimum);
    EXPECT_DOUBLE_EQ(scale.maximum, c.maximum);
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    EXPECT_EQ(scale.tickCount, c.ticks);
    EXPECT_EQ(scale.labelFormat, QString::fromLatin1(c.format));
    // Every tick is a whole number of steps.
    for (int k = 0; k < scale.tickCount; ++k) {
        const double tick = scale.minimum + k * scale.step;
        EXPECT_NEAR(tick / scale.step, std::round(tick / scale.step), 1e-9);
    }
    // The axis the chart gets.
    QValueAxis axis;
    reports::ApplyValueAxisScale(axis, scale);
    EXPECT_DOUBLE_EQ(axis.min(), c.minimum);
    EXPECT_DOUBLE_EQ(axis.max(), c.maximum);
    EXPECT_EQ(axis.tickCount(), c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Maxima, ValueAxisScaleTest,
    ::testing::Values(
        // 137.3 with 10 % room above once ticked 50.3, 100.7, 151.0.
        AxisCase{"maximumNotOnARoundStep", 0.0, 151.03, 0.0, 200.0, 50.0, 5, "%.0f"},
        AxisCase{"exactlyOnAStep", 0.0, 100.0, 0.0, 100.0, 20.0, 6, "%.0f"},
        AxisCase{"largeRevenue", 0.0, 1234567.0, 0.0, 1500000.0, 500000.0, 4, "%.0f"},
        AxisCase{"smallAmounts", 0.0, 0.37, 0.0, 0.4, 0.1, 5, "%.1f"},
        AxisCase{"emptyChart", 0.0, 0.0, 0.0, 1.0, 0.2, 6, "%.1f"},
        AxisCase{"negativeValues", -23.0, 88.0, -50.0, 100.0, 50.0, 4, "%.0f"},
        AxisCase{"theLargestTypedAmount", 0.0, 99999999.99, 0.0, 100000000.0, 20000000.0, 6, "%.0f"}),
    [](const ::testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

} // namespace
