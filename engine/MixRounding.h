#pragma once
// Conversions of the engine's doubles to amounts that must not fail: a value
// outside the amount's range gives the fallback instead.

#include "platform/format/Money.h"

namespace tavro {

inline Money roundedOr(double x, Money fallback)
{
    try {
        return Money::fromDouble(x);
    } catch (const MoneyRangeError&) {
        return fallback;
    }
}

}  // namespace tavro
