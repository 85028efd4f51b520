#pragma once
// Guarded arithmetic on floats and on the fixed-point amount, rounding by a kind
// code, and the searching and ordering of item lists that the engine and the
// windows share.

#include "platform/format/Money.h"
#include "storage/ItemClasses.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace tavro {

// a / b in extended precision; 0 when the division fails in any floating-point way
// (division by zero, 0/0, overflow, underflow).
double SafeDiv(double a, double b);
// a / b of two amounts; 0 on division by zero or underflow, 1000000000 on overflow
// (also when the quotient does not fit the amount).
Money CurrDiv(Money a, Money b);
// a / b x 100 (fresh to dry basis when b is the dry matter); 0 when b is 0.
Money CurrPercent(Money a, Money b);
// a x b / 100 (dry to fresh basis when one operand is the dry matter).
Money CurrPercentOf(Money a, Money b);
// Rounds x by an ingredient's rounding digit: 0 units, 1..4 tens to ten-thousands,
// -1..-3 one to three decimals, anything else four decimals.  Halves to even.
double RoundByKind(int kind, double x);

// Index of the first item whose Codigo equals code; -1 when none or no list.
template <class T>
int IndexOfCode(const TItemList<T>* list, std::int32_t code)
{
    static_assert(std::is_base_of_v<TOrden, T>);
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i).Codigo == code)
            return i;
    return -1;
}

namespace detail {
std::vector<int> OrderIndicesByAmount(std::span<const Money> amounts, bool all);
}

// A new list of TOrden whose Codigo are indexes into list, by Valor descending; of
// two equal amounts the later item comes first.  With all false only amounts above 0.
template <class T>
TItemList<TOrden> OrderByAmount(const TItemList<T>& list, bool all)
{
    static_assert(std::is_base_of_v<TNombre, T>);
    std::vector<Money> amounts;
    amounts.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        amounts.push_back(list.Items(i).Valor);
    TItemList<TOrden> result;
    for (int index : detail::OrderIndicesByAmount(amounts, all))
        result.Add().Codigo = index;
    return result;
}

}  // namespace tavro
