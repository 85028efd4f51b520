// The road of a formula that cannot be met, at the engine: every suggested bound
// relaxes the one in force by at least one unit of its fourth decimal, a
// nutrient is marked exactly when its content breaks a bound by more than half a
// unit of the fourth decimal, and with every suggestion applied once (as the
// formulation window applies them) the next solve is "ÓPTIMA".  The formulas
// carry nutrient values at all four decimals, above 1024 as well, crossed
// bounds and equalities.

#include "MixChecks.h"
#include "engine/MemoryMixObject.h"
#include "support/FormulaFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::formulafile;

namespace {

class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    // An amount with all four decimals, from 0 to top.
    Money upTo(double top) { return Money::fromRaw(std::int64_t(unit() * top * 10000.0)); }

private:
    std::mt19937_64 engine_;
};

// A formula of a few ingredients and nutrients whose bounds lie around the
// content of the equal mix, so that minima and maxima both bind and often
// cannot all be met.
Formula roadFormula(std::uint64_t seed)
{
    Draw d(seed);
    Formula f;
    const int n = 3 + d.below(std::getenv("TAVRO_ROAD_LARGE") ? 40 : 10), m = 1 + d.below(std::getenv("TAVRO_ROAD_LARGE") ? 30 : 7);
    for (int k = 0; k < n; ++k) {
        Ingredient i{k + 1, d.upTo(5)};
        switch (d.below(6)) {
        case 0: i.min = d.upTo(35); break;
        case 1: i.max = Money::fromRaw(std::int64_t(50000 + d.below(600000))); break;
        case 2: i.min = d.upTo(20); i.max = Money::fromRaw(i.min->raw() + d.below(300000)); break;
        case 3: i.min = i.max = d.upTo(25); break;   // a fixed ingredient
        default: break;
        }
        f.ingredients.push_back(i);
    }
    const double scales[] = {1, 30, 1000, 5000, 70000};
    for (int j = 0; j < m; ++j) {
        const int code = 101 + j;
        const double scale = scales[d.below(5)];
        double mean = 0;
        for (int k = 0; k < n; ++k) {
            if (d.below(5) == 0) continue;
            const Money v = d.upTo(scale);
            f.values.push_back({k + 1, code, v});
            mean += v.toDouble() / n;
        }
        Nutrient nu{code};
        auto around = [&](double lo, double hi) { return Money::fromDouble(mean * (lo + (hi - lo) * d.unit())); };
        switch (d.below(6)) {
        case 0: nu.min = around(0.6, 1.4); break;
        case 1: nu.max = around(0.6, 1.4); break;
        case 2: nu.min = around(0.5, 1.1); nu.max = around(0.9, 1.6); break;
        case 3: nu.min = around(0.9, 1.3); nu.max = around(0.6, 0.95); break;   // crossed
        case 4: nu.min = nu.max = around(0.7, 1.2); break;                       // equality
        default: nu.min = around(0.95, 1.05); nu.max = Money::fromRaw(nu.min->raw() + 1 + d.below(20)); break;
        }
        f.nutrients.push_back(nu);
    }
    return f;
}

// What is wrong with the solve of f, or "".
std::string roadProblem(const Formula& f)
{
    MemoryMixObject e;
    loadFormula(f, e);
    try {
        e.Mix();
    } catch (const MixRangeError&) {
        return {};   // refused before a solve (maxima under 100 %): no road to walk
    }
    if (std::string p = test::amountsProblem(e); !p.empty())
        return p;
    constexpr double half = 0.00005, slack = 1e-9;
    for (int k = 0; k < e.Nutrientes.Count(); ++k) {
        const TNutriente& n = e.Nutrientes[k];
        const double c = n.ValorReal;
        const double below = n.ConMin ? n.Min.toDouble() - c : 0, above = n.ConMax ? c - n.Max.toDouble() : 0;
        const double miss = std::max(below, above);
        if (std::fabs(miss - half) < slack)
            continue;   // on the edge of the rule: either way
        if (n.Marcado != (miss > half))
            return "nutrient " + std::to_string(n.Codigo) + (n.Marcado ? " marked, content met" : " broken, not marked") +
                   " (content " + std::to_string(c) + ")";
    }
    if (e.Feasible) {
        if (e.Sugerencias.Count() != 0)
            return "ÓPTIMA with suggestions";
        return test::contentsProblem(e);
    }
    if (e.Sugerencias.Count() == 0)
        return "ALTERNA without a suggestion";
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        const Money actual = s.Cambio + s.Sugerido;
        if ((s.Limite == 6 && !(s.Sugerido < actual)) || (s.Limite == 7 && !(s.Sugerido > actual)) ||
            (s.Limite == 8 && s.Sugerido == actual))
            return "suggestion " + std::to_string(s.Clase) + " " + std::to_string(s.Codigo) + " limit " +
                   std::to_string(s.Limite) + " does not relax: " + std::to_string(actual.toDouble()) + " -> " +
                   std::to_string(s.Sugerido.toDouble());
    }
    const Formula applied = test::applySuggestions(f, e);
    if (!GlpkFormula::solveExact(applied).feasible)
        return "with every suggestion applied the formula still cannot be met (GLPK)";
    MemoryMixObject again;
    loadFormula(applied, again);
    try {
        again.Mix();
    } catch (const std::exception& error) {
        return std::string("with every suggestion applied: ") + error.what();
    }
    if (!again.Feasible)
        return "with every suggestion applied the engine still says ALTERNA";
    return {};
}

// Two ingredients held at 30 % and 70 % whose values of N give a content of
// 17.00009 (17.0003 and 17.0000) or 17.00003 (17.0001 and 17.0000): its fifth
// decimal decides which way a suggestion rounds.  Each suggested bound is the
// content rounded the way that relaxes its own bound, so that the mix meets it.
TEST(SuggestionRoad, SuggestedBoundsRoundTheWayTheyRelax)
{
    struct Expect {
        int limite;
        double actual, sugerido;
    };
    struct Case {
        const char* what;
        const char* valueOfA;
        const char* min;
        const char* max;
        std::vector<Expect> suggestions;   // none: "ÓPTIMA"
        double shown;                      // the content as the solution shows it
    } cases[] = {
        {"minimum above the content", "17.0003", "18", "-", {{6, 18, 17.0000}}, 17.0001},
        {"maximum below the content", "17.0001", "-", "16", {{7, 16, 17.0001}}, 17.0000},
        {"equality above the content", "17.0003", "18", "18", {{6, 18, 17.0000}}, 17.0001},
        {"equality below the content", "17.0001", "16", "16", {{7, 16, 17.0001}}, 17.0000},
        {"crossed bounds, content between", "17.0003", "18", "16", {{6, 18, 17.0000}, {7, 16, 17.0001}}, 17.0001},
        {"crossed bounds, content near the maximum", "17.0001", "18", "17", {{6, 18, 17.0000}, {7, 17, 17.0001}},
         17.0000},
        // Missed by less than half a unit of the fourth decimal: met, and shown at the bound.
        {"minimum missed by 0.00001", "17.0003", "17.0001", "-", {}, 17.0001},
        {"maximum missed by 0.00003", "17.0001", "-", "17", {}, 17.0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Formula f = parseFormula(std::string("ingredient 1 1.0 30 30\n"
                                                   "ingredient 2 2.0 70 70\n"
                                                   "nutrient 9 ") +
                                       c.min + " " + c.max + "\nvalue 1 9 " + c.valueOfA + "\nvalue 2 9 17.0000\n");
        MemoryMixObject e;
        loadFormula(f, e);
        e.Mix();
        ASSERT_EQ(e.Nutrientes.Count(), 1);
        EXPECT_EQ(e.Nutrientes[0].Valor, Money::fromDouble(c.shown));
        EXPECT_EQ(e.Feasible, c.suggestions.empty());
        EXPECT_EQ(e.Nutrientes[0].Marcado, !c.suggestions.empty());
        ASSERT_EQ(e.Sugerencias.Count(), int(c.suggestions.size()));
        for (std::size_t k = 0; k < c.suggestions.size(); ++k) {
            const TRecom& s = e.Sugerencias[int(k)];
            EXPECT_EQ(s.Clase, 3);
            EXPECT_EQ(s.Limite, c.suggestions[k].limite) << k;
            EXPECT_EQ(s.Cambio + s.Sugerido, Money::fromDouble(c.suggestions[k].actual)) << k;
            EXPECT_EQ(s.Sugerido, Money::fromDouble(c.suggestions[k].sugerido)) << k;
        }
        if (!c.suggestions.empty()) {
            EXPECT_EQ(roadProblem(f), "");
        }
    }
}

TEST(SuggestionRoad, OneRoundOfSuggestionsMeetsTheFormula)
{
    const char* env = std::getenv("TAVRO_ROAD_FORMULAS");
    const int count = env ? std::atoi(env) : 400;
    int infeasible = 0;
    for (int seed = 1; seed <= count; ++seed) {
        const Formula f = roadFormula(std::uint64_t(seed));
        EXPECT_EQ(roadProblem(f), "") << "seed " << seed;
        MemoryMixObject e;
        loadFormula(f, e);
        try {
            e.Mix();
            infeasible += !e.Feasible;
        } catch (const MixRangeError&) {
        }
    }
    // The formulas test the road only while many of them cannot be met.
    EXPECT_GT(infeasible, count / 4);
}

}  // namespace

