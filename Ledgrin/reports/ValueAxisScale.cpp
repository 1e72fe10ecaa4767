#include "ValueAxisScale.h"

#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// The smallest of 1, 2, 5 and 10 times a power of ten that is at least `raw`.
double NiceStep(double raw)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    // A little slack so 2.0000000001 from rounding still counts as 2.
    constexpr double kSlack = 1e-9;
    for (double nice : {1.0, 2.0, 5.0}) {
        if (normalised <= nice + kSlack)
            return nice * magnitude;
    }
    return 10.0 * magnitude;
}

} // namespace

ValueAxisScale NiceValueAxis(double low, double high, int intervals)
{
    intervals = std::max(1, intervals);
    if (!std::isfinite(low) || !std::isfinite(high))
        low = high = 0.0;
    if (high < low)
        std::swap(low, high);
    double span = high - low;
    if (span <= 0.0) {
        span = low == 0.0 ? 1.0 : std::fabs(low);
        high = low + span;
    }
    ValueAxisScale scale;
    scale.step = NiceStep(span / intervals);
    // Ends on whole steps; the small tolerance keeps an end already on a step
    // from moving out by one through floating-point error.
    const double tolerance = scale.step * 1e-9;
    scale.minimum = std::floor((low + tolerance) / scale.step) * scale.step;
    scale.maximum = std::ceil((high - tolerance) / scale.step) * scale.step;
    if (scale.maximum <= scale.minimum)
        scale.maximum = scale.minimum + scale.step;
    scale.tickCount = static_cast<int>(std::lround((scale.maximum - scale.minimum) / scale.step)) + 1;
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(scale.step) + 1e-9)));
    scale.labelFormat = QStringLiteral("%.%1f").arg(decimals);
    return scale;
}

void ApplyValueAxisScale(QValueAxis& axis, const ValueAxisScale& scale)
{
    axis.setRange(scale.minimum, scale.maximum);
    axis.setTickCount(scale.tickCount);
    axis.setLabelFormat(scale.labelFormat);
}

} // namespace reports
