#include "platform/format/Money.h"

#include <cfenv>
#include <cmath>

namespace tavro {

long double roundHalfEven(long double x)
{
    // nearbyintl honours the current rounding mode; the system always runs
    // with round-to-nearest-even, so make that explicit rather than assumed.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(x);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return r;
}

Money Money::fromDouble(long double value)
{
    if (!std::isfinite(value))
        throw MoneyRangeError("Error: valor fuera de rango");
    const long double scaled = roundHalfEven(value * Scale);
    // 2^63 is exactly representable in long double; the range is [-2^63, 2^63).
    constexpr long double limit = 9223372036854775808.0L;
    if (scaled >= limit || scaled < -limit)
        throw MoneyRangeError("Error: valor fuera de rango");
    return fromRaw(static_cast<std::int64_t>(scaled));
}

Money Money::operator+(Money o) const
{
    std::int64_t r;
    if (__builtin_add_overflow(raw_, o.raw_, &r))
        throw MoneyRangeError("Error: valor fuera de rango");
    return fromRaw(r);
}

Money Money::operator-(Money o) const
{
    std::int64_t r;
    if (__builtin_sub_overflow(raw_, o.raw_, &r))
        throw MoneyRangeError("Error: valor fuera de rango");
    return fromRaw(r);
}

}  // namespace tavro
