#include "platform/format/Money.h"

#include <gtest/gtest.h>

#include <limits>

using tavro::Money;

TEST(Money, ConvertsWithHalvesToEven)
{
    struct Case { long double in; std::int64_t raw; };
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
    const Case cases[] = {
        {12345, 100, 123}, {12350, 100, 124}, {12250, 100, 122}, {-12350, 100, -124},
        {-12250, 100, -122}, {12351, 100, 124}, {1, 100, 0}, {50, 100, 0}, {150, 100, 2},
        {7, -2, -4}, {5, -2, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromRaw(c.raw).dividedBy(c.divisor).raw(), c.result) << c.raw << " / " << c.divisor;
    EXPECT_THROW(Money::fromRaw(1).dividedBy(0), tavro::MoneyRangeError);
}
