#pragma once
// The whole-number form of an amount, part of the money module (Money.cpp):
// kept in a header of its own so the many users of Money.h need not change.

#include <platform/PlatformExport.h>

#include <QString>

namespace money {

// The amount as a whole number, rounded half away from zero after rounding
// to cents ("100" for 99.5, "99" for 99.4, "0" also for -0.4): the form of
// the front desk's member balance list.
PLATFORM_CORE_EXPORT QString FormatWhole(double amount);

} // namespace money
