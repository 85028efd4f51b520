#include "storage/GenProc.h"

#include <cfloat>
#include <cmath>

namespace tavro {

double SafeDiv(double a, double b)
{
    if (b == 0.0 || std::isnan(a) || std::isnan(b))
        return 0.0;
    const long double q = static_cast<long double>(a) / b;
    if (!std::isfinite(q))
        return 0.0;
    const double d = static_cast<double>(q);
    if (!std::isfinite(d))
        return 0.0;                         // overflow of the double result
    if (d != 0.0 && std::fabs(d) < DBL_MIN)
        return 0.0;                         // underflow into the subnormal range
    if (d == 0.0 && a != 0.0)
        return 0.0;
    return d;
}

Money CurrDiv(Money a, Money b)
{
    if (b.raw() == 0)
        return Money();
    const long double q = a.toExtended() / b.toExtended();
    if (!std::isfinite(q))
        return Money::fromUnits(1000000000);
    try {
        return Money::fromDouble(q);
    } catch (const MoneyRangeError&) {
        // A quotient beyond the amount's range is an overflow like any other.
        return Money::fromUnits(1000000000);
    }
}

Money CurrPercent(Money a, Money b)
{
    return Money::fromDouble(static_cast<long double>(SafeDiv(a.toDouble(), b.toDouble())) * 100);
}

Money CurrPercentOf(Money a, Money b)
{
    return Money::fromDouble(a.toExtended() * b.toExtended() / 100);
}

double RoundByKind(int kind, double x)
{
    const long double v = x;
    if (kind == 0)
        return static_cast<double>(roundHalfEven(v));
    if (kind >= 1 && kind <= 4) {
        const long double p = std::pow(10.0L, kind);
        return static_cast<double>(roundHalfEven(v / p) * p);
    }
    const int decimals = (kind >= -3 && kind <= -1) ? -kind : 4;
    const long double p = std::pow(10.0L, decimals);
    return static_cast<double>(roundHalfEven(v * p) / p);
}

namespace detail {

std::vector<int> OrderIndicesByAmount(std::span<const Money> amounts, bool all)
{
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(amounts.size()); ++i) {
        if (!all && amounts[i].raw() <= 0)
            continue;
        // Before the first entry whose amount is not larger: descending, and the
        // later of two equal amounts first.
        auto at = order.begin();
        while (at != order.end() && amounts[*at] > amounts[i])
            ++at;
        order.insert(at, i);
    }
    return order;
}

}  // namespace detail
}  // namespace tavro
