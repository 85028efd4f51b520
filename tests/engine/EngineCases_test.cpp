// Small formulas on which the engine once went wrong: drift on wide coefficient
// ranges, phase 1 ending early, the cost of a mix at or below 0, a shortfall of one
// unit of the last decimal, a premix turning a hair of one broken maximum into a
// cheaper mix, and alternative mixes whose suggestions led nowhere.

#include "MixChecks.h"
#include "support/FormulaFile.h"
#include "support/FormulaGenerator.h"
#include "support/GlpkFormula.h"
#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::formulafile;

TEST(EngineCases, RightAnswers)
{
    struct Case {
        const char* file;
        bool feasible;
        double cost;             // of an "ÓPTIMA" result
        // Of an "ALTERNA" one, every suggestion: "clase limite codigo cambio sugerido",
        // joined by "; " (or "" where they are not looked at).
        const char* suggestion;
    };
    const Case cases[] = {
        {"premix-cost.txt", true, 1.0, ""},
        {"optimal-breaks-minimum.txt", true, 1.0, ""},
        {"phase1-stops-early.txt", true, 1.0, ""},
        {"total-short-by-round-off.txt", true, 2.3475, ""},
        {"premix-buys-minimum.txt", true, 2.3915, ""},
        // Premixes in most rows: the rebuilt tableau shows basic values far below
        // zero, and the dual pivots that put them right must not take a tiny entry.
        {"premixes-met-through-drift.txt", true, 2.1128, ""},
        // Phase 1 meets it; phase 2's optimum rests on a premix at -4e-9 %, which
        // passes for round-off but, shown as 0, breaks an equality by 0.0003.
        {"premix-below-zero-at-optimum.txt", true, 1.1717, ""},
        // The optimum meets two premix maxima of about 2,000,000 exactly; the
        // tableau's values miss them by 0.0002, solved again from the built rows not.
        {"premix-maxima-missed-by-drift.txt", true, 2.3046, ""},
        {"negative-prices.txt", true, -3.0, ""},
        {"shortfall-counts-as-met.txt", false, 0, "3 6 50191 0.0001 730.28"},
        {"broken-maximum-unnamed.txt", false, 0, "3 7 10 -3 8"},
        {"suggestion-not-the-mix.txt", false, 0, ""},
        {"alternate-adds-to-94.txt", false, 0, ""},
        {"ingredient-shown-below-minimum.txt", false, 0, ""},
        {"suggestion-above-the-mix.txt", false, 0, ""},
        // An equality moved on its minimum side keeps its maximum: the mix of the
        // relaxed formula meets that, and is the one given.
        {"equality-moved-on-one-side.txt", false, 0, "2 6 3 15.9585 9.0415; 3 6 1001 2.1577 21.4223"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Formula f = readFormulaFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + c.file);
        const GlpkResult exact = GlpkFormula::solveExact(f);
        ASSERT_EQ(exact.feasible, c.feasible);
        MemoryMixObject e;
        loadFormula(f, e);
        e.Mix();
        EXPECT_EQ(e.Feasible, c.feasible);
        EXPECT_EQ(test::amountsProblem(e), "");
        if (c.feasible) {
            EXPECT_NEAR(e.SolutionCost.toDouble(), c.cost, 1e-9);
            EXPECT_NEAR(exact.objective / 100.0, c.cost, 0.00005);   // the optimum at four decimals
            EXPECT_EQ(e.Sugerencias.Count(), 0);
            // Every content as it is, within its bounds.
            EXPECT_EQ(test::contentsProblem(e), "");
            continue;
        }
        EXPECT_EQ(test::alternativeProblem(f, e), "");
        if (*c.suggestion) {
            std::string all;
            for (int k = 0; k < e.Sugerencias.Count(); ++k) {
                const TRecom& s = e.Sugerencias[k];
                char text[128];
                std::snprintf(text, sizeof text, "%s%d %d %d %g %g", k > 0 ? "; " : "", s.Clase, s.Limite, s.Codigo,
                              s.Cambio.toDouble(), s.Sugerido.toDouble());
                all += text;
            }
            EXPECT_EQ(all, c.suggestion);
        }
    }
}

// A formula that cannot be met whose suggestions move nutrient 1043, held at one
// value, on its minimum side only.  No mix at hand meets the suggested bounds, and
// phase 1 with the nutrient held at its new minimum cannot meet them; with the
// range the formulation window leaves (the new minimum, the old maximum) it can.
// Once that check gave the relaxed formula's mix up for the least-violation one,
// which named 26 restrictions to relax instead of 7.
TEST(EngineCases, SuggestionsCheckedWithTheRangeTheyLeave)
{
    FormulaGenerator gen(1552137);
    const Formula f = gen.generate(200, 60, FormulaGenerator::Kind::Unmet);
    MemoryMixObject e;
    loadFormula(f, e);
    e.Mix();
    ASSERT_FALSE(e.Feasible);
    EXPECT_EQ(test::alternativeProblem(f, e), "");
    EXPECT_EQ(e.Sugerencias.Count(), 7);
    bool rangeOn1043 = false;
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        rangeOn1043 = rangeOn1043 || (s.Clase == 3 && s.Codigo == 1043 && s.Limite == 6);
    }
    EXPECT_TRUE(rangeOn1043);
}

// Premixes at millions per kg next to trace minerals at hundredths, at the sizes of
// real formulas: formulas of the generator's wide-range kind on which the engine
// once said "ALTERNA" with amounts adding up to 46 %, 104 % or 8,906 %.  The least
// costs were found once by GLPK's exact simplex, which takes minutes on them.
TEST(EngineCases, WideRangesAtFullSize)
{
    struct Case {
        int ingredients, nutrients;
        std::uint64_t seed;
        bool feasible;
        double cost;   // of an "ÓPTIMA" result
    };
    const Case cases[] = {
        {40, 80, 87122, true, 3.1226},   {100, 50, 174231, true, 2.0518}, {200, 100, 39608, true, 2.7973},
        {200, 60, 364287, true, 0.9390}, {150, 100, 269259, true, 2.8822}, {200, 100, 118798, false, 0},
        {120, 80, 894860, false, 0},     {30, 100, 688966, false, 0},
        // The optimum's amounts shown at four decimals meet every restriction, its
        // premix amounts of 1e-6 %, too small to show, move contents past their
        // maxima: "ÓPTIMA" with the amounts shown.
        {40, 60, 688966, true, 2.3130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ingredients << " x " << c.nutrients << " seed " << c.seed);
        FormulaGenerator gen(c.seed);
        const Formula f = gen.generate(c.ingredients, c.nutrients, FormulaGenerator::Kind::WideRange);
        MemoryMixObject e;
        loadFormula(f, e);
        e.Mix();
        EXPECT_EQ(e.Feasible, c.feasible);
        EXPECT_EQ(test::amountsProblem(e), "");
        if (c.feasible) {
            EXPECT_NEAR(e.SolutionCost.toDouble(), c.cost, 0.00015);
            EXPECT_EQ(test::contentsProblem(e), "");
        }
    }
}

// Many more of them, checked for what needs no other solver: amounts that add up to
// 100 %, an "ÓPTIMA" mix within every bound, and an "ALTERNA" one that names every
// restriction it is shown to break.  The last three once came out "ALTERNA" naming
// nothing: a bound in the millions broken by round-off beyond the met level, and
// premix amounts of -1e-9 % shown as 0 that moved a content past its maximum.
TEST(EngineCases, WideRangesAtFullSizeGiveSoundMixes)
{
    struct Size {
        int ingredients, nutrients;
        std::uint64_t seed;
    };
    std::vector<Size> cases;
    const int sizes[][2] = {{40, 80}, {100, 50}, {120, 80}, {150, 100}, {200, 100}, {200, 60}, {30, 100}};
    for (int n = 0; n < 28; ++n)
        cases.push_back({sizes[n % 7][0], sizes[n % 7][1], 5000000 + 7919ULL * n});
    cases.push_back({17, 24, 1013904248});
    cases.push_back({150, 100, 867208427});
    cases.push_back({200, 100, 4785131766});
    for (const Size& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ingredients << " x " << c.nutrients << " seed " << c.seed);
        FormulaGenerator gen(c.seed);
        const Formula f = gen.generate(c.ingredients, c.nutrients, FormulaGenerator::Kind::WideRange);
        MemoryMixObject e;
        loadFormula(f, e);
        e.Mix();
        EXPECT_EQ(test::amountsProblem(e), "");
        if (e.Feasible)
            EXPECT_EQ(test::contentsProblem(e), "");
        else
            EXPECT_EQ(test::alternativeProblem(f, e), "");
    }
}

TEST(EngineCases, StallingFormulasAtFullSize)
{
    // Every nutrient restricted and most ingredients bounded: long runs of pivots
    // that gain nothing, which the solve breaks by lifting the stalled rows and
    // then puts back.  The answer is the formula's own, as GLPK finds it.
    for (const std::uint64_t seed : {1, 5, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        FormulaGenerator gen(seed);
        const Formula f = gen.generate(200, 100, FormulaGenerator::Kind::Restricted);
        MemoryMixObject e;
        loadFormula(f, e);
        e.Mix();
        const GlpkResult g = GlpkFormula(f).solve();
        ASSERT_TRUE(g.feasible);
        EXPECT_TRUE(e.Feasible);
        EXPECT_EQ(test::amountsProblem(e), "");
        EXPECT_NEAR(e.SolutionCost.toDouble(), g.objective / 100.0, 0.0001);
    }
}

// One engine solving one formula after another of the same size, as a window does
// when its formula changes: each result is the one a fresh engine gives (the rows
// kept from the last build must not outlive it, nor the last solve's state).
TEST(EngineCases, EachSolveOfAnEngineIsItsFormulasOwn)
{
    auto result = [](MemoryMixObject& e) {
        std::string s = (e.Feasible ? "optimal " : "alternate ") + std::to_string(e.SolutionCost.raw());
        for (int k = 0; k < e.Insumos.Count(); ++k)
            s += " " + std::to_string(e.Insumos[k].Valor.raw());
        for (int k = 0; k < e.Sugerencias.Count(); ++k)
            s += " /" + std::to_string(e.Sugerencias[k].Codigo) + ":" + std::to_string(e.Sugerencias[k].Sugerido.raw());
        return s;
    };
    const FormulaGenerator::Kind kinds[] = {FormulaGenerator::Kind::Unmet, FormulaGenerator::Kind::WideRange,
                                            FormulaGenerator::Kind::Restricted};
    MemoryMixObject reused;
    int alternate = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        FormulaGenerator gen(seed);
        const Formula f = gen.generate(30, 20, kinds[seed % 3]);
        // The same rows with other values: a tableau of the same shape.
        Formula g = f;
        for (Value& v : g.values)
            v.value = Money::fromRaw(v.value.raw() / 100 * (v.ingredient % 3 + 1) * 50);
        for (const Formula* next : {&f, static_cast<const Formula*>(&g)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (next == &g ? ", other values" : ""));
            loadFormula(*next, reused);
            reused.Mix();
            MemoryMixObject fresh;
            loadFormula(*next, fresh);
            fresh.Mix();
            EXPECT_EQ(result(reused), result(fresh));
            alternate += !fresh.Feasible;
        }
    }
    EXPECT_GE(alternate, 6);   // formulas that are solved more than once among them
}
