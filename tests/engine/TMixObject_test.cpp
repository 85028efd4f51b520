#include "support/FormulaFile.h"
#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

using namespace tavro;

namespace {

std::unique_ptr<MemoryMixObject> solve(const std::string& text)
{
    auto engine = std::make_unique<MemoryMixObject>();
    formulafile::loadFormula(formulafile::parseFormula(text), *engine);
    engine->Mix();
    return engine;
}

double amount(const MemoryMixObject& e, int k) { return e.Insumos[k].Valor.toDouble(); }

}  // namespace

TEST(MixExamples, SolveAsExpected)
{
    struct Case {
        const char* name;
        const char* formula;
        bool feasible;
        double cost;
        std::vector<double> amounts;
    };
    const Case cases[] = {
        {"nutrient minimum met by the cheaper pair",
         "ingredient 1 2.0 - -\ningredient 2 3.0 - -\ningredient 3 1.5 10 30\n"
         "nutrient 11 16 -\nvalue 1 11 20\nvalue 2 11 10\nvalue 3 11 12\n",
         true, 1.85, {70, 0, 30}},
        // The relaxed minimum row ends at level 0 and is dropped: the cheaper
        // ingredient takes everything and the other is marked below its minimum.
        {"two minima of 60 %", "ingredient 1 2.0 60 -\ningredient 2 3.0 60 -\n", false, 2.0, {100, 0}},
        // The reduction's mix (all of the first, content 10) breaks the maximum by 5;
        // the mix that breaks it least is all of the second (content 8).
        {"nutrient maximum above every ingredient's value",
         "ingredient 1 1.0 - -\ningredient 2 2.0 - -\nnutrient 11 - 5\nvalue 1 11 10\nvalue 2 11 8\n",
         false, 2.0, {0, 100}},
        // A pivot on a row at 0 used to push a basic amount below 0.
        {"bound met exactly and a zero ratio",
         "ingredient 1 2.5 40 60\ningredient 2 3.0 5 100\ningredient 3 0.5 0 40\n"
         "nutrient 11 5 12\nnutrient 12 5 12\nnutrient 13 12 -\n"
         "value 1 11 10\nvalue 2 11 5\nvalue 3 11 20\nvalue 1 12 5\nvalue 2 12 5\nvalue 3 12 5\n"
         "value 1 13 20\nvalue 2 13 5\nvalue 3 13 8\n",
         true, 1.9667, {40, 26.6667, 33.3333}},
        // Minima that add up to exactly 100 % leave the 100 % row's artificial at 0.
        {"minima adding up to 100 %", "ingredient 1 1.0 60 -\ningredient 2 2.0 40 -\n", true, 1.4, {60, 40}},
        {"one ingredient meeting its nutrient exactly",
         "ingredient 1 1.0 - -\nnutrient 11 5 -\nvalue 1 11 5\n", true, 1.0, {100}},
        {"a maximum of 0 is a bound of 0", "ingredient 1 1.0 - 0\ningredient 2 2.0 - -\n", true, 2.0, {0, 100}},
        {"minimum and maximum 0", "ingredient 1 1.0 0 0\ningredient 2 2.0 - -\n", true, 2.0, {0, 100}},
        {"equal prices", "ingredient 1 1.0 - -\ningredient 2 1.0 - -\ningredient 3 1.0 - 50\n"
                         "nutrient 11 5 5\nvalue 1 11 5\nvalue 2 11 5\nvalue 3 11 5\n",
         true, 1.0, {}},
        {"equality of an ingredient", "ingredient 1 1.0 20 20\ningredient 2 2.0 - -\n", true, 1.8, {20, 80}},
        {"thirds", "ingredient 1 1.0 - 33.3333\ningredient 2 1.0 - 33.3333\ningredient 3 1.0 - 33.3334\n",
         true, 1.0, {33.3333, 33.3333, 33.3334}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = solve(c.formula);
        EXPECT_EQ(e->Feasible, c.feasible);
        EXPECT_NEAR(e->SolutionCost.toDouble(), c.cost, 1e-9);
        std::int64_t total = 0;
        for (int k = 0; k < e->Insumos.Count(); ++k)
            total += e->Insumos[k].Valor.raw();
        EXPECT_EQ(total, 1000000);
        for (std::size_t k = 0; k < c.amounts.size(); ++k)
            EXPECT_NEAR(amount(*e, static_cast<int>(k)), c.amounts[k], 1e-9) << "ingredient " << k;
        EXPECT_TRUE(e->resultsSaved);
    }
}

TEST(MixExamples, SuggestionOfAnUnmetMinimum)
{
    auto e = solve("ingredient 1 2.0 60 -\ningredient 2 3.0 60 -\n");
    ASSERT_EQ(e->Sugerencias.Count(), 1);
    const TRecom& s = e->Sugerencias[0];
    EXPECT_EQ(s.Clase, 2);
    EXPECT_EQ(s.Limite, 6);
    EXPECT_EQ(s.Fila, 3);
    EXPECT_EQ(s.Indice, 1);
    EXPECT_EQ(s.Codigo, 2);
    EXPECT_EQ(s.Cambio, Money::fromUnits(20));
    EXPECT_EQ(s.Sugerido, Money::fromUnits(40));
    EXPECT_TRUE(e->Insumos[1].Marcado);
    EXPECT_FALSE(e->Insumos[0].Marcado);
}

// The pivots counted are those of the last solve only (the benchmark sets them
// beside GLPK's iterations).
TEST(MixExamples, PivotsAreCountedPerSolve)
{
    auto e = solve("ingredient 1 2.0 60 -\ningredient 2 3.0 60 -\n");
    const long long first = e->PivotCount();
    EXPECT_GT(first, 0);
    e->Mix();
    EXPECT_EQ(e->PivotCount(), first);
}

// A solve's moment reads as the local clock did then, every solve again.
TEST(MixExamples, TheSolveIsTimedByTheLocalClock)
{
    auto wall = [](const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC); };
    for (int round = 0; round < 3; ++round) {
        const QDateTime before = QDateTime::currentDateTime();
        auto e = solve("ingredient 1 2.0 - -\n");
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_LE(wall(before), wall(e->SolvedAt));
        EXPECT_LE(wall(e->SolvedAt), wall(after));
        EXPECT_EQ(e->SolvedAt.offsetFromUtc(), after.offsetFromUtc());
    }
}

// The reduction's mix would break the maximum with no suggestion naming it: the
// mix that breaks it least is given instead, and the suggestion names the maximum.
TEST(MixExamples, BrokenMaximumIsNamed)
{
    auto e = solve("ingredient 1 1.0 - -\ningredient 2 2.0 - -\nnutrient 11 - 5\nvalue 1 11 10\nvalue 2 11 8\n");
    ASSERT_EQ(e->Sugerencias.Count(), 1);
    const TRecom& s = e->Sugerencias[0];
    EXPECT_EQ(s.Clase, 3);
    EXPECT_EQ(s.Limite, 7);
    EXPECT_EQ(s.Cambio, Money::fromUnits(-3));
    EXPECT_EQ(s.Sugerido, Money::fromUnits(8));
    EXPECT_EQ(e->Nutrientes[0].Valor, Money::fromUnits(8));
    EXPECT_TRUE(e->Nutrientes[0].Marcado);
}

// A restriction that phase 1 met, though its artificial stayed basic at level 0,
// binds the alternative mix too; only the one that cannot be met is given up.
TEST(MixExamples, MetRestrictionKeepsItsRowBesideAnUnmetOne)
{
    auto e = solve("ingredient 1 0.5 - -\ningredient 2 2.0 - 50\ningredient 3 1.0 - -\n"
                   "nutrient 11 24.52 -\nnutrient 12 5 -\n"
                   "value 1 11 24.52\nvalue 2 11 20.53\nvalue 3 11 18.04\nvalue 2 12 10\nvalue 3 12 5\n");
    EXPECT_FALSE(e->Feasible);
    EXPECT_EQ(e->Nutrientes[1].Valor, Money::fromUnits(5));
    EXPECT_EQ(e->SolutionCost, Money::fromUnits(1));
    ASSERT_EQ(e->Sugerencias.Count(), 1);
    const TRecom& s = e->Sugerencias[0];
    EXPECT_EQ(s.Codigo, 11);
    EXPECT_EQ(s.Limite, 6);
    EXPECT_EQ(s.Sugerido, Money::fromDouble(18.04));
    EXPECT_EQ(s.Cambio, Money::fromDouble(6.48));
}

TEST(MixErrors, RestrictionsThatCannotBeMixed)
{
    struct Case { const char* formula; const char* message; };
    const Case cases[] = {
        {"nutrient 11 1 -\n", "Error: Se intentó mezclar una fórmula sin insumos"},
        {"ingredient 1 1.0 - 50\ningredient 2 1.0 - 49.9999\n",
         "Error: La suma de máximos es menor al 100% en la lista de insumos."},
    };
    for (const Case& c : cases) {
        try {
            solve(c.formula);
            ADD_FAILURE() << c.formula;
        } catch (const MixRangeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_NO_THROW(solve("ingredient 1 1.0 - 50\ningredient 2 1.0 - 50\n"));
}

// The first tableau: each restriction is a row that a mix meets exactly when
// it meets the restriction, and phase 1 starts from unit columns on right-hand
// sides of no sign to fix, costing the artificial columns alone.
TEST(MixTableau, EachRestrictionIsARowThatAMixMeetsWhenItMeetsTheRestriction)
{
    MemoryMixObject e;
    formulafile::loadFormula(formulafile::parseFormula(
        "ingredient 1 1 10 50\ningredient 2 1 0 100\ningredient 3 1 20 20\nnutrient 11 16 0\n"
        "value 1 11 30\nvalue 2 11 10\nvalue 3 11 15\n"), e);
    e.CheckRestrictions();
    e.LoadIngredients();
    e.CountNutrientRows();
    e.CountSumRow();
    e.AllocateTableau();
    std::int32_t x = 0, s = 0, a = 0, r = 0;
    e.ClearTableau(x, s, a, r);
    e.AddSumRow(x, s, a, r);
    e.AddIngredientRows(x, s, a, r);
    e.AddNutrientRows(x, s, a, r);
    ASSERT_EQ(e.IngredientColumnCount, 3);
    const int rows = e.RowCount, columns = e.ColumnCount;
    ASSERT_EQ(e.RhsColumn, columns + 1);
    EXPECT_THROW(e.Tableau(e.RhsColumn + 1, 1), std::out_of_range);

    // Starting basis: a unit column per row; phase 1 costs the artificial ones.
    for (int i = 1; i <= rows; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_GE(e.Tableau(e.RhsColumn, i), 0.0);
        for (int k = 1; k <= rows; ++k) EXPECT_EQ(e.Tableau(e.Basis[i], k), k == i ? 1.0 : 0.0) << "row " << k;
    }
    for (int j = 1; j <= columns; ++j)
        EXPECT_EQ(e.Costs[j], j > e.IngredientColumnCount + e.SlackColumnCount ? 1.0 : 0.0) << "column " << j;

    // Whether a mix (in %) meets row i as the tableau writes it.
    const auto meets = [&](int i, const std::vector<double>& mix) {
        double activity = 0;
        for (int j = 1; j <= 3; ++j) activity += e.Tableau(j, i) * mix[std::size_t(j - 1)];
        const double rhs = e.Tableau(e.RhsColumn, i), slack = e.RowSlack[i] ? e.Tableau(e.RowSlack[i], i) : 0.0;
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(rhs));
        if (slack < 0) return activity >= rhs - tolerance;
        if (slack > 0) return activity <= rhs + tolerance;
        return std::fabs(activity - rhs) <= tolerance;
    };
    // Each row with the restriction it stands for, checked on the mix itself.
    std::vector<std::pair<int, std::function<bool(const std::vector<double>&)>>> restrictions;
    const double minimum[3] = {10, 0, 20}, maximum[3] = {50, 100, 20}, value[3] = {30, 10, 15};
    for (int k = 0; k < 3; ++k) {
        const auto& item = e.Insumos[k];
        if (minimum[k] == maximum[k]) {   // a fixed share: one row
            restrictions.emplace_back(item.FilaMin ? item.FilaMin : item.FilaMax,
                                      [=](const auto& m) { return m[std::size_t(k)] == minimum[k]; });
            continue;
        }
        if (item.FilaMin != 0)
            restrictions.emplace_back(item.FilaMin, [=](const auto& m) { return m[std::size_t(k)] >= minimum[k]; });
        if (item.FilaMax != 0)
            restrictions.emplace_back(item.FilaMax, [=](const auto& m) { return m[std::size_t(k)] <= maximum[k]; });
    }
    restrictions.emplace_back(e.Nutrientes[0].FilaMin, [=](const auto& m) {
        return value[0] * m[0] + value[1] * m[1] + value[2] * m[2] >= 16 * 100;
    });
    std::vector<bool> named(std::size_t(rows) + 1, false);
    for (const auto& [row, _] : restrictions) {
        ASSERT_TRUE(row >= 1 && row <= rows) << row;
        EXPECT_FALSE(named[std::size_t(row)]) << "two restrictions in row " << row;
        named[std::size_t(row)] = true;
    }
    // The one row left over holds the mix to 100 %.
    ASSERT_EQ(std::count(named.begin() + 1, named.end(), false), 1);
    const int sumRow = int(std::find(named.begin() + 1, named.end(), false) - named.begin());
    restrictions.emplace_back(sumRow, [](const auto& m) { return m[0] + m[1] + m[2] == 100; });

    const std::vector<std::vector<double>> mixes = {
        {40, 40, 20},   // meets everything
        {10, 70, 20},   // the nutrient short
        {5, 75, 20},    // ingredient 1 below its minimum
        {60, 20, 20},   // above its maximum
        {30, 45, 25},   // ingredient 3 off its fixed share
        {40, 40, 10},   // 90 % in all
        {0, 0, 0},
    };
    for (const auto& mix : mixes)
        for (const auto& [row, holds] : restrictions)
            EXPECT_EQ(meets(row, mix), holds(mix))
                << "row " << row << ", mix " << mix[0] << " " << mix[1] << " " << mix[2];
}
