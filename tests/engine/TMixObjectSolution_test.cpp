#include "support/FormulaFile.h"
#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tavro;

TEST(MixSolution, RoundsAmountsToExactly100)
{
    struct Case {
        const char* name;
        std::vector<double> real;
        std::vector<std::int64_t> units;
    };
    const Case cases[] = {
        {"equal fractions: the later item gets the unit", {100.0 / 3, 100.0 / 3, 100.0 / 3},
         {333333, 333333, 333334}},
        {"already whole", {60, 40}, {600000, 400000}},
        {"more than 100 stays truncated", {60.00005, 40.00005}, {600000, 400000}},
        {"largest fraction first", {10.00004, 19.99996, 70}, {100000, 200000, 700000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMixObject e;
        TItemList<TInsumo> list;
        for (double r : c.real)
            list.Add().ValorReal = r;
        e.RoundToTotal(list);
        for (std::size_t k = 0; k < c.units.size(); ++k)
            EXPECT_EQ(list[static_cast<int>(k)].Valor.raw(), c.units[k]) << k;
    }
}

TEST(MixSolution, DryBasisConversion)
{
    MemoryMixObject e;
    formulafile::loadFormula(formulafile::parseFormula("ingredient 1 1 50 50\ningredient 2 2 50 50\n"), e);
    e.formula().ingredients[0].dryMatter = Money::fromUnits(50);
    e.formula().ingredients[1].dryMatter = Money::fromUnits(100);
    e.DryBasis = true;
    e.Mix();
    ASSERT_EQ(e.Convertidos.Count(), 2);
    EXPECT_EQ(e.Convertidos[0].Valor, Money::fromDouble(66.6667));
    EXPECT_EQ(e.Convertidos[1].Valor, Money::fromDouble(33.3333));
    EXPECT_FLOAT_EQ(e.FreshTotal, 150.0f);
    // 66.6667 x 1 / 100 + 33.3333 x 2 / 100, rounded at each addition.
    EXPECT_EQ(e.SolutionCost, Money::fromDouble(1.3334));
}

TEST(MixSolution, PriceRanges)
{
    // The second ingredient is out of the solution with a reduced cost of 0.3; the
    // first has no column that limits its price from above.
    auto e = std::make_unique<MemoryMixObject>();
    formulafile::loadFormula(formulafile::parseFormula("ingredient 1 1.7 - -\ningredient 2 2.0 - -\n"), *e);
    e->Mix();
    EXPECT_EQ(e->Insumos[1].Valor, Money());
    EXPECT_EQ(e->Insumos[1].PrecioMin, Money::fromDouble(1.7));
    EXPECT_EQ(e->Insumos[1].PrecioMax, Money());
    EXPECT_EQ(e->Insumos[0].PrecioMin, Money::fromDouble(1.7));   // no lower limit: the price
    EXPECT_EQ(e->Insumos[0].PrecioMax, Money::fromDouble(2.0));
    // A basic ingredient without any limiting column: its price and price + 99999.9999.
    e = std::make_unique<MemoryMixObject>();
    formulafile::loadFormula(formulafile::parseFormula("ingredient 1 2.0 100 -\n"), *e);
    e->Mix();
    EXPECT_EQ(e->Insumos[0].PrecioMin, Money::fromDouble(2.0));
    EXPECT_EQ(e->Insumos[0].PrecioMax, Money::fromDouble(static_cast<float>(2.0 + 99999.9999)));
}

TEST(MixSolution, NutrientContentsAndSuggestions)
{
    // The content uses the full values with the unrounded amounts; within one unit
    // of the last decimal of its bound it is shown as the bound.
    auto e = std::make_unique<MemoryMixObject>();
    formulafile::loadFormula(formulafile::parseFormula(
        "ingredient 1 1 - -\ningredient 2 2 - -\nnutrient 11 16 -\nvalue 1 11 10\nvalue 2 11 20\n"), *e);
    e->Mix();
    EXPECT_TRUE(e->Feasible);
    EXPECT_EQ(e->Nutrientes[0].Valor, Money::fromUnits(16));
    EXPECT_EQ(e->Insumos[0].Valor, Money::fromUnits(40));
    EXPECT_GT(e->Nutrientes[0].PrecioSombra, Money());

    // A nutrient minimum no mix reaches: its row is dropped, the cheapest mix is
    // taken and the suggestion proposes the content that mix reached.
    e = std::make_unique<MemoryMixObject>();
    formulafile::loadFormula(formulafile::parseFormula(
        "ingredient 1 1 - -\ningredient 2 2 - -\nnutrient 11 16 -\nvalue 1 11 10\nvalue 2 11 14.5\n"), *e);
    e->Mix();
    EXPECT_FALSE(e->Feasible);
    ASSERT_EQ(e->Sugerencias.Count(), 1);
    EXPECT_EQ(e->Sugerencias[0].Clase, 3);
    EXPECT_EQ(e->Sugerencias[0].Sugerido, Money::fromUnits(10));
    EXPECT_EQ(e->Sugerencias[0].Cambio, Money::fromUnits(6));
    EXPECT_EQ(e->Insumos[0].Valor, Money::fromUnits(100));
    EXPECT_TRUE(e->Nutrientes[0].Marcado);
}

TEST(MixSolution, SuggestionsNameItemsBeyond255)
{
    // 300 ingredients, the last two with minima of 60 %: the suggestion must name
    // index 299 and its own row, which 8 bits cannot hold.
    std::ostringstream text;
    for (int k = 1; k <= 300; ++k)
        text << "ingredient " << k << ' ' << (k == 299 ? "1.0" : "2.0") << ' '
             << (k >= 299 ? "60" : "-") << (k < 299 ? " 50\n" : " -\n");
    MemoryMixObject e;
    formulafile::loadFormula(formulafile::parseFormula(text.str()), e);
    e.Mix();
    EXPECT_FALSE(e.Feasible);
    ASSERT_EQ(e.Sugerencias.Count(), 1);
    EXPECT_EQ(e.Sugerencias[0].Codigo, 300);
    EXPECT_EQ(e.Sugerencias[0].Indice, 299);
    EXPECT_EQ(e.Sugerencias[0].Fila, e.Insumos[299].FilaMin);
    EXPECT_GT(e.Sugerencias[0].Fila, 255);
    EXPECT_TRUE(e.Insumos[299].Marcado);
}
