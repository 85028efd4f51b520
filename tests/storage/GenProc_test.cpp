/*
 * Tests of the general procedures: guarded division, money arithmetic and percentages, rounding by
 * kind, and ordering item lists by amount. They also cover how TItemList creates, numbers, inserts
 * and deletes items.
 */
#include "storage/GenProc.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace tavro;

namespace {
Money m(double x) { return Money::fromDouble(x); }
}

TEST(GenProc, DivisionsThatCannotFailGiveZero)
{
    struct Case { double a, b, result; };
    // Any result that overflows, underflows or involves NaN gives 0, just as division by zero
    // does.
    const Case cases[] = {
        {1, 0, 0}, {0, 0, 0}, {6, 3, 2}, {-1, 4, -0.25},
        {DBL_MAX, 1e-10, 0},        // overflow
        {DBL_MIN, 1e10, 0},         // underflow
        {std::numeric_limits<double>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeDiv(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(GenProc, AmountArithmetic)
{
    EXPECT_EQ(CurrDiv(m(5), m(0)), Money());
    EXPECT_EQ(CurrDiv(m(10), m(4)), m(2.5));
    // Dividing the largest raw amount by the smallest gives 1000000000 units.
    EXPECT_EQ(CurrDiv(Money::fromRaw(INT64_MAX), Money::fromRaw(1)), Money::fromUnits(1000000000));
    EXPECT_EQ(CurrPercent(m(3), m(0)), Money());
    // CurrPercent gives a as a percent of b. CurrPercentOf gives a percent of b, so 50% of 40 is
    // 20.
    EXPECT_EQ(CurrPercent(m(20), m(40)), m(50));
    EXPECT_EQ(CurrPercentOf(m(50), m(40)), m(20));
}

TEST(GenProc, RoundByKind)
{
    struct Case { int kind; double x, result; };
    // A positive kind rounds to 10^kind (kind 2 turns 1250 into 1200), and a negative kind keeps
    // that many decimals. Ties go to the even neighbour: 0.25 becomes 0.2, 2.5 becomes 2 and 3.5
    // becomes 4. Kind 7 gives the same result as -4.
    const Case cases[] = {
        {2, 1250.0, 1200}, {2, 1350.0, 1400}, {-1, 0.25, 0.2}, {-4, 1.23456, 1.2346},
        {7, 1.23456, 1.2346}, {0, 2.5, 2}, {0, 3.5, 4}, {1, 15, 20}, {4, 12345, 10000},
        {-3, 2.0625, 2.062}, {-2, 0.125, 0.12},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoundByKind(c.kind, c.x), c.result, 1e-12) << c.kind << " " << c.x;
}

TEST(GenProc, OrderByAmountAndIndexOfCode)
{
    TItemList<TNombre> list;
    // The codes returned are item positions. Sorted by descending amount, 7 (position 2) comes
    // first, then both 5s (positions 3 and 0), then 0 (position 1). Passing false leaves out the
    // zero amount.
    for (double v : {5.0, 0.0, 7.0, 5.0})
        list.Add().Valor = m(v);
    auto codes = [](const TItemList<TOrden>& l) {
        std::vector<int> r;
        for (int i = 0; i < l.Count(); ++i)
            r.push_back(l[i].Codigo);
        return r;
    };
    EXPECT_EQ(codes(OrderByAmount(list, false)), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(codes(OrderByAmount(list, true)), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(OrderByAmount(TItemList<TNombre>(), false).Count(), 0);

    const TItemList<TOrden> order = OrderByAmount(list, true);
    // IndexOfCode gives the position of a code in the list, so code 0 sits at position 2. An
    // absent code or a null list gives -1.
    EXPECT_EQ(IndexOfCode(&order, 0), 2);
    EXPECT_EQ(IndexOfCode(&order, 9), -1);
    EXPECT_EQ(IndexOfCode<TOrden>(nullptr, 0), -1);
}

TEST(ItemClasses, ListsOwnAndNumberTheirItems)
{
    TItemList<TInsumo> list;
    TInsumo& a = list.Add();
    EXPECT_EQ(a.Codigo, 0);
    EXPECT_EQ(a.Valor, Money());
    EXPECT_EQ(a.ValorReal, 0.0);
    EXPECT_FALSE(a.Fijo || a.Marcado || a.ConMin || a.ConMax);
    a.Codigo = 1;
    list.Add().Codigo = 3;
    // Insert shifts later items, and Index() follows each item's current position.
    list.Insert(1).Codigo = 2;
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].Codigo, i + 1);
        EXPECT_EQ(list[i].Index(), i);
    }
    list.Delete(0);
    EXPECT_EQ(list[0].Codigo, 2);
    EXPECT_EQ(list[0].Index(), 0);
    EXPECT_THROW(list.Items(2), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    TRecom r;
    r.Indice = 300;   // beyond 8 bits: formulas with more than 255 items
    r.Fila = 70000;
    EXPECT_EQ(r.Indice, 300);
    EXPECT_EQ(r.Fila, 70000);
}
