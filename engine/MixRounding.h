#pragma once
// Conversions of the engine's doubles to amounts that must not fail: a value
// outside the amount's range gives the fallback instead.

#include "platform/format/Money.h"

#include <algorithm>
#include <cmath>

namespace tavro {

inline Money roundedOr(double x, Money fallback)
{
    try {
        return Money::fromDouble(x);
    } catch (const MoneyRangeError&) {
        return fallback;
    }
}

// How far below or above a value at four decimals x may lie and still be taken for
// it when a suggested bound is rounded: round-off of x only, a part in 10^12 of
// it, and never more than 1e-9.  A real shortfall of 1.6e-10 on a content of 0.228
// is not round-off; suggesting 0.2280 there would ask for what the mix lacks.
inline double suggestionRoundOff(double x)
{
    return std::min(1e-9, 1e-12 * std::max(1.0, std::fabs(x)));
}

// The amount below or above x at four decimals: a suggested minimum never above
// what the mix holds (nor below 0: a bound is never negative), a suggested
// maximum never below.
inline Money amountDown(double x, Money fallback = Money())
{
    return roundedOr(std::max(0.0, std::floor((x + suggestionRoundOff(x)) * 10000.0) / 10000.0), fallback);
}
inline Money amountUp(double x, Money fallback = Money())
{
    return roundedOr(std::ceil((x - suggestionRoundOff(x)) * 10000.0) / 10000.0, fallback);
}

}  // namespace tavro
