/*
 * Tests Money, an amount kept as a 64-bit raw count of ten-thousandths, so 100.0 is raw 1000000.
 * Conversion from floating point and whole-number division round halves to even. Values outside
 * the raw range and division by zero throw MoneyRangeError, and a double must convert exactly as
 * the same value widened to long double.
 */
#include "platform/format/Money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using tavro::Money;

TEST(Money, ConvertsWithHalvesToEven)
{
    struct Case { long double in; std::int64_t raw; };
    // 0.00015 is raw 1.5 and goes up to 2, while 0.00025 is 2.5 and goes down to 2, the even
    // neighbour.
    const Case cases[] = {
        {100.0L, 1000000}, {0.00005L, 0}, {0.00015L, 2}, {0.00025L, 2},
        {-0.00015L, -2}, {1.23456L, 12346}, {-1.23454L, -12345}, {0.0L, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromDouble(c.in).raw(), c.raw) << static_cast<double>(c.in);
}

TEST(Money, RefusesValuesOutsideItsRange)
{
    EXPECT_THROW(Money::fromDouble(1e20L), tavro::MoneyRangeError);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<long double>::quiet_NaN()), tavro::MoneyRangeError);
    EXPECT_THROW(Money::fromRaw(std::numeric_limits<std::int64_t>::max()) + Money::fromRaw(1),
                 tavro::MoneyRangeError);
    EXPECT_EQ((Money::fromUnits(3) - Money::fromRaw(1)).raw(), 29999);
}

TEST(Money, DividesByWholeNumbersWithHalvesToEven)
{
    struct Case { std::int64_t raw, divisor, result; };
    // 12350/100 is 123.5 and gives 124, 12250/100 gives 122, 7/-2 is -3.5 and gives -4, and 5/-2
    // gives -2.
    const Case cases[] = {
        {12345, 100, 123}, {12350, 100, 124}, {12250, 100, 122}, {-12350, 100, -124},
        {-12250, 100, -122}, {12351, 100, 124}, {1, 100, 0}, {50, 100, 0}, {150, 100, 2},
        {7, -2, -4}, {5, -2, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromRaw(c.raw).dividedBy(c.divisor).raw(), c.result) << c.raw << " / " << c.divisor;
    EXPECT_THROW(Money::fromRaw(1).dividedBy(0), tavro::MoneyRangeError);
}

TEST(Money, ADoubleConvertsAsTheSameValueInLongDouble)
{
    // A double has a road of its own; it must give every result the long double
    // one gives, halves and the values beside them above all.
    auto expectSame = [](double x) {
        // Widening keeps the double's value, so both paths start from one number; if the wide one
        // throws, the double one must throw too.
        const long double wide = x;
        try {
            const Money want = Money::fromDouble(wide);
            EXPECT_EQ(Money::fromDouble(x).raw(), want.raw()) << x;
        } catch (const tavro::MoneyRangeError&) {
            EXPECT_THROW(Money::fromDouble(x), tavro::MoneyRangeError) << x;
        }
    };
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> exponent(-12.0, 16.0);
    // Magnitudes run from 1e-12 to 1e16 with a random sign, crossing the top of the raw range near
    // 9.22e14.
    for (int n = 0; n < 200000; ++n) {
        const double x = std::pow(10.0, exponent(random)) * (random() & 1 ? 1.0 : -1.0);
        expectSame(x);
        // The same amount at four decimals, and a half-unit beside it, either side.
        const double units = std::round(x * 10000.0);
        // units/10000 is the nearest four-decimal amount and the ±0.5 values are the halves beside
        // it; each is checked with neighbours one step either way and two steps down.
        for (const double at : {units / 10000.0, (units + 0.5) / 10000.0, (units - 0.5) / 10000.0})
            for (const double y : {at, std::nextafter(at, 0.0), std::nextafter(at, HUGE_VAL),
                                   std::nextafter(std::nextafter(at, -HUGE_VAL), -HUGE_VAL)})
                expectSame(y);
    }
    for (const double x : {0.0, -0.0, 0.00005, -0.00005, 0.00015, 109951162.77755, 109951162.77765,
                           1e15, 9.2233720368547e14, -9.2233720368547e14, 1e300, -1e300, HUGE_VAL,
                           -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min()})
        expectSame(x);
}
