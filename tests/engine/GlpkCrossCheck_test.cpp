// The engine against an independent solver on random formulas from fixed seeds.

#include "MixChecks.h"
#include "support/FormulaGenerator.h"
#include "support/GlpkFormula.h"
#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace tavro;
using namespace tavro::formulafile;

namespace {

struct Tally {
    int feasible = 0, infeasible = 0, failures = 0;
};

// Describes the first way in which the engine's answer is wrong, or "".
std::string check(const Formula& f, MemoryMixObject& e, const GlpkResult& g)
{
    std::ostringstream why;
    if (const std::string problem = test::amountsProblem(e); !problem.empty())
        return problem;
    if (!g.feasible)
        return e.Feasible ? "ÓPTIMA for a formula that cannot be met" : "";
    if (!e.Feasible)
        return "ALTERNA for a formula that can be met";
    const double cost = e.SolutionCost.toDouble();
    if (std::fabs(cost - g.objective / 100.0) > 0.0001) {
        why << "cost " << cost << ", optimum " << g.objective / 100.0;
        return why.str();
    }
    for (int k = 0; k < e.Insumos.Count(); ++k) {
        const TInsumo& i = e.Insumos[k];
        if (i.Valor - i.Max >= Money::fromRaw(1) || i.Min - i.Valor >= Money::fromRaw(1))
            return "ingredient bound broken";
    }
    std::map<std::pair<int, int>, double> coefficient;
    for (const Value& v : f.values)
        coefficient[{v.ingredient, v.nutrient}] = v.value.dividedBy(100).toDouble();
    for (const Nutrient& n : f.nutrients) {
        double content = 0.0, size = 0.0;
        for (int k = 0; k < e.Insumos.Count(); ++k) {
            const auto it = coefficient.find({e.Insumos[k].Codigo, n.code});
            if (it == coefficient.end())
                continue;
            content += it->second * e.Insumos[k].Valor.toDouble();
            size = std::max(size, std::fabs(it->second));
        }
        // Within rounding: the amounts carry four decimals each.
        const double tol = 0.0001 + size * 0.0001 * e.Insumos.Count();
        if (n.min && n.min->raw() > 0 && content < n.min->toDouble() - tol)
            return "nutrient minimum broken";
        if (n.max && n.max->raw() > 0 && content > n.max->toDouble() + tol)
            return "nutrient maximum broken";
    }
    return "";
}

Tally crossCheck(std::uint64_t seed, int formulas, int minIngredients, int maxIngredients,
                 int minNutrients, int maxNutrients)
{
    FormulaGenerator gen(seed);
    std::mt19937 sizes(static_cast<unsigned>(seed));
    Tally t;
    for (int n = 0; n < formulas; ++n) {
        const int ni = std::uniform_int_distribution<int>(minIngredients, maxIngredients)(sizes);
        const int nn = std::uniform_int_distribution<int>(minNutrients, maxNutrients)(sizes);
        const Formula f = gen.generate(ni, nn);
        GlpkFormula glpk(f);
        const GlpkResult g = glpk.solve();
        (g.feasible ? t.feasible : t.infeasible)++;
        MemoryMixObject e;
        loadFormula(f, e);
        std::string why;
        try {
            e.Mix();
            why = check(f, e, g);
        } catch (const std::exception& ex) {
            why = ex.what();
        }
        if (!why.empty()) {
            ++t.failures;
            ADD_FAILURE() << "seed " << seed << " formula " << n << " (" << ni << " x " << nn << "): " << why;
        }
    }
    return t;
}

}  // namespace

TEST(GlpkCrossCheck, SmallDegenerateFormulas)
{
    const Tally t = crossCheck(20240601, 3000, 3, 12, 1, 8);
    EXPECT_EQ(t.failures, 0);
    EXPECT_GT(t.feasible, 300);
    EXPECT_GT(t.infeasible, 300);
}

TEST(GlpkCrossCheck, MediumFormulas)
{
    const Tally t = crossCheck(7, 400, 10, 60, 5, 40);
    EXPECT_EQ(t.failures, 0);
    EXPECT_GT(t.feasible, 100);
    EXPECT_GT(t.infeasible, 50);
}

TEST(GlpkCrossCheck, LargeFormulas)
{
    const Tally t = crossCheck(99, 16, 150, 200, 60, 80);
    EXPECT_EQ(t.failures, 0);
    EXPECT_GT(t.feasible, 4);
}
