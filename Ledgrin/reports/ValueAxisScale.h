#pragma once
// Round ticks for a chart's value axis: the step is 1, 2 or 5 times a power
// of ten, and both ends of the axis lie on whole steps, so the labels read
// 0, 50, 100, 150 rather than 0, 50.3, 100.7, 151.0. Without widgets; the
// charts apply the scale to their QValueAxis.

#include <QString>

class QValueAxis;

namespace reports {

struct ValueAxisScale {
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 1.0;
    int tickCount = 2;  // ticks including both ends
    QString labelFormat; // printf format with as many decimals as the step needs
};

// The scale that covers [low, high] in about `intervals` round steps (never
// fewer than the span needs); an empty span gets one step above `low`.
ValueAxisScale NiceValueAxis(double low, double high, int intervals = 5);

// Sets the axis's range, tick count and label format from the scale.
void ApplyValueAxisScale(QValueAxis& axis, const ValueAxisScale& scale);

} // namespace reports
