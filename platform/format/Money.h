#pragma once
// The fixed-point amount of the work database and the engine: a 64-bit integer
// scaled by 10^4 (four decimals; 100 % is 1000000).  Conversions from floating
// point round to the nearest 10^-4 with halves to the even neighbour, and refuse
// values outside the 64-bit range instead of wrapping.

#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>
#include <stdexcept>

namespace tavro {

class MoneyRangeError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t raw) { Money m; m.raw_ = raw; return m; }
    static constexpr Money fromUnits(std::int64_t units) { return fromRaw(units * Scale); }
    // Half-to-even rounding to four decimals; NaN, infinities and values
    // outside the range throw MoneyRangeError.
    static Money fromDouble(long double value);
    // The same for a double, on a short road where its scaled value is too far
    // from a half for the product's rounding, in double or in long double, to
    // carry it across: the engine converts every amount it reports.
    static Money fromDouble(double value)
    {
        const double scaled = value * static_cast<double>(Scale);
        if (std::fabs(scaled) < 0x1p40) {
            // Below 2^40 the product is within 2^-13 of the exact one (and of the
            // long double one), and its distance to the nearest whole is exact.
            const long long nearest = std::llrint(scaled);
            if (std::fabs(scaled - static_cast<double>(nearest)) < 0.5 - 0x1p-12)
                return fromRaw(nearest);
        }
        return fromDouble(static_cast<long double>(value));
    }
    template <std::integral T>
    static Money fromDouble(T value) { return fromDouble(static_cast<long double>(value)); }

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / Scale; }
    long double toExtended() const { return static_cast<long double>(raw_) / Scale; }

    // The amount divided by a whole number, rounded to four decimals with halves to
    // even, exactly (no floating point).
    Money dividedBy(std::int64_t divisor) const;

    constexpr Money operator-() const { return fromRaw(-raw_); }
    Money operator+(Money o) const;   // throws MoneyRangeError on overflow
    Money operator-(Money o) const;   // throws MoneyRangeError on overflow
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }

    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool operator==(const Money&) const = default;

private:
    std::int64_t raw_ = 0;
};

// Round to an integer with halves to the even neighbour (the rounding every
// conversion of the system uses).
long double roundHalfEven(long double x);

}  // namespace tavro
