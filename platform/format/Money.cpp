#include "platform/format/Money.h"

#include <cmath>

namespace tavro {

long double roundHalfEven(long double x)
{
    // Exact in long double: below 2^63 the fraction x - floor(x) has no rounding
    // error.  Larger values (and NaN, infinities) are already whole or meaningless.
    if (!(std::fabs(x) < 4611686018427387904.0L))
        return x;
    long double r = std::floor(x);
    const long double fraction = x - r;
    if (fraction > 0.5L || (fraction == 0.5L && (static_cast<std::int64_t>(r) & 1) != 0))
        r += 1.0L;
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

Money Money::dividedBy(std::int64_t divisor) const
{
    if (divisor == 0)
        throw MoneyRangeError("Error: división por cero");
    std::int64_t q = raw_ / divisor;
    const std::int64_t r = raw_ % divisor;
    // Compare twice the remainder with the divisor, in magnitudes.
    const unsigned long long twice = 2ULL * static_cast<unsigned long long>(r < 0 ? -r : r);
    const unsigned long long d = static_cast<unsigned long long>(divisor < 0 ? -divisor : divisor);
    const bool negative = (raw_ < 0) != (divisor < 0);
    if (twice > d || (twice == d && (q & 1) != 0))
        q += negative ? -1 : 1;
    return fromRaw(q);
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
