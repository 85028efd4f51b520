#include "platform/format/Money.h"

#include <cmath>

namespace tavro {

long double roundHalfEven(long double x)
{
    // Larger values (and NaN, infinities) are already whole or meaningless.
    if (!(std::fabs(x) < 4611686018427387904.0L))
        return x;
    // rint rounds half to even in the default rounding mode, which the program never
    // changes; unlike floor it needs no switch of the x87 control word, which made
    // every conversion of an amount slow.  A negative value that rounds to zero
    // gives +0, as rounding through floor did.
    long double r = std::rint(x);
    if (r == 0.0L && x != 0.0L)
        r = 0.0L;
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
    return fromRaw(std::llrint(scaled));   // whole already: exact, without a mode switch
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
