// The engine against an independent solver on random formulas from fixed seeds.

#include "MixChecks.h"
#include "support/FormulaGenerator.h"
#include "support/GlpkFormula.h"
#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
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
        return e.Feasible ? "ÓPTIMA for a formula that cannot be met" : test::alternativeProblem(f, e);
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

// kind: the generator's ordinary formulas when empty.  exact: GLPK's answer is
// finished in exact arithmetic (its doubles are not to be trusted on the widest
// coefficient ranges).
Tally crossCheck(std::uint64_t seed, int formulas, int minIngredients, int maxIngredients,
                 int minNutrients, int maxNutrients, std::optional<FormulaGenerator::Kind> kind = {},
                 bool exact = false)
{
    // TAVRO_CROSSCHECK_ROUNDS=N: N times the formulas, from further seeds (by hand).
    const char* rounds = std::getenv("TAVRO_CROSSCHECK_ROUNDS");
    Tally t;
    for (int round = 0, count = rounds ? std::max(1, std::atoi(rounds)) : 1; round < count; ++round) {
    if (round > 0)
        seed += 1000003;
    FormulaGenerator gen(seed);
    std::mt19937 sizes(static_cast<unsigned>(seed));
    for (int n = 0; n < formulas; ++n) {
        const int ni = std::uniform_int_distribution<int>(minIngredients, maxIngredients)(sizes);
        const int nn = std::uniform_int_distribution<int>(minNutrients, maxNutrients)(sizes);
        const Formula f = kind ? gen.generate(ni, nn, *kind) : gen.generate(ni, nn);
        const GlpkResult g = exact ? GlpkFormula::solveExact(f) : GlpkFormula(f).solve();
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
            // For a closer look: TAVRO_DUMP_DIR=folder writes each failing formula there.
            if (const char* dir = std::getenv("TAVRO_DUMP_DIR")) {
                std::ofstream out(std::string(dir) + "/" + std::to_string(seed) + "-" + std::to_string(n) + ".txt");
                out << "# " << why << '\n';
                writeFormula(f, out);
            }
        }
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

// The kinds of formula that once found wrong answers, against GLPK's exact
// arithmetic (its doubles are not to be trusted on the widest ranges).  For the
// formulas that cannot be met: the alternative mix adds up to 100 %, every
// restriction it breaks is named, and the suggestions lead to a formula that can.
TEST(GlpkCrossCheck, AwkwardKinds)
{
    using Kind = FormulaGenerator::Kind;
    const struct {
        const char* name;
        Kind kind;
        std::uint64_t seed;
        int formulas, minIngredients, maxIngredients, minNutrients, maxNutrients;
        int minFeasible, minInfeasible;
    } kinds[] = {
        // Premixes (values up to 7,000,000) beside trace minerals (0.01), in one row too.
        {"wide coefficient ranges", Kind::WideRange, 31, 600, 3, 14, 2, 8, 200, 20},
        {"equalities, fixed ingredients, duplicate columns", Kind::Equalities, 32, 600, 4, 20, 2, 12, 200, 0},
        {"negative and equal prices", Kind::Prices, 33, 400, 3, 16, 1, 8, 150, 0},
        {"every nutrient restricted", Kind::Restricted, 34, 120, 10, 40, 5, 30, 30, 10},
        {"restrictions that cannot all be met", Kind::Unmet, 35, 500, 3, 16, 1, 10, 0, 300},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const Tally t = crossCheck(k.seed, k.formulas, k.minIngredients, k.maxIngredients, k.minNutrients,
                                   k.maxNutrients, k.kind, true);
        EXPECT_EQ(t.failures, 0);
        EXPECT_GE(t.feasible, k.minFeasible);
        EXPECT_GE(t.infeasible, k.minInfeasible);
    }
}
