// Formulas stored in a work database and solved through the dairy-ration engine,
// checked against an independent solver on the linear program the tables define,
// and the results the engine writes back checked against what it reports.

#include "MixChecks.h"
#include "WorkDatabaseFixture.h"
#include "support/FormulaGenerator.h"
#include "support/GlpkFormula.h"

#include <cmath>
#include <map>
#include <random>
#include <sstream>

namespace tavro {
namespace {

using namespace tavro::testing;
namespace ff = tavro::formulafile;

// How one formula is stored: the generator's restrictions plus the ways a user
// leaves a bound empty or writes one that means nothing.
struct Stored {
    // The program the engine should solve: bounds as read in single precision, empty value cells
    // dropped and, when restricted, the dry matter values added.
    ff::Formula lp;   // the program as the tables define it
    // Keyed by stored ingredient code; a price whose row was left out is recorded as zero.
    std::map<std::int32_t, Money> price, dryMatter;
    // With 1 the results are by weight: RIn.Resul is scaled by cons/100 and must add up to cons.
    int defCon = 0;
    // Drawn from 0.5 to 30.0 in steps of 0.1 when defCon is 1, otherwise 0.
    double cons = 0;
    // Written only to LR.TCO; check never reads it.
    int tco = 0;
    // Copied into DBDef.UsarMS before the solve, and it changes the cost check expects.
    bool dryBasis = false;
};

// Seventeen significant digits let a double written into the SQL text read back as the same
// double.
std::string text(double x)
{
    std::ostringstream s;
    s.precision(17);
    s << x;
    return s.str();
}

// A bound as a restriction table holds it: read in single precision.
Money asRead(Money m) { return Money::fromDouble(static_cast<double>(static_cast<float>(m.toDouble()))); }

// rng_ has a fixed seed, so every run stores the same formulas; each draw shifts every later one,
// so adding or reordering a chance() or rng_() call changes all the formulas after it.
class DatabaseCrossCheck : public WorkDatabase {
protected:
    std::mt19937 rng_{20250117};
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // An absent bound goes into the table as NULL, the empty cell.
    std::string cell(const std::optional<Money>& m) { return m ? text(m->toDouble()) : "NULL"; }

    // Stores formula `code` and returns what it means.
    Stored store(int code, const ff::Formula& f)
    {
        Stored s;
        s.dryBasis = chance(0.35);
        s.defCon = chance(0.4) ? 1 : 0;
        // A draw of 123 gives 12.3.
        s.cons = s.defCon ? std::uniform_int_distribution<int>(5, 300)(rng_) / 10.0 : 0.0;
        s.tco = chance(0.25) ? 1 : 0;
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (" + std::to_string(code) +
            ", 'F" + std::to_string(code) + "', 1, " + text(s.cons) + ", " + std::to_string(s.tco) + ", " +
            std::to_string(s.defCon) + ")");
        std::map<std::int32_t, std::int32_t> ingredient;   // generator's code -> stored code
        for (const ff::Ingredient& i : f.ingredients) {
            // Formula 17's ingredient 3 becomes 1703; codes stay distinct across formulas only
            // while the generator's codes are below 100.
            const std::int32_t c = code * 100 + i.code;
            ingredient[i.code] = c;
            sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES (" + std::to_string(c) + ", 'I" +
                std::to_string(c) + "', '-4', " + (chance(0.4) ? "1" : "3") + ")");
            // One of five fixed raw dry-matter values, chosen by rng_() % 5.
            const Money ms = Money::fromRaw(std::vector<std::int64_t>{250000, 355000, 500000, 880000,
                                                                      1000000}[rng_() % 5]);
            // An ingredient without a price row costs nothing.
            const Money price = chance(0.05) ? Money() : i.price;
            // The row is skipped only when the price was dropped; if i.price is itself zero, the
            // row is written either way, which is consistent because both mean zero.
            if (price == i.price)
                sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(c) + ", " +
                    std::to_string(nPrice) + ", " + text(price.toDouble()) + ")");
            sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(c) + ", " +
                std::to_string(nDryMatter) + ", " + text(ms.toDouble()) + ")");
            // Records the price the engine should see, so a dropped row counts as zero in the cost
            // checks.
            s.price[c] = price;
            s.dryMatter[c] = ms;
            // An empty minimum and a minimum of 0 mean the same; so do an empty
            // maximum and one of 100 % or more.
            std::optional<Money> min = i.min, max = i.max;
            // Stored as 0 while lp keeps no minimum; the two must solve alike.
            if (!min && chance(0.3))
                min = Money();
            // 100 % and 150 % are both stored, and lp keeps no maximum for either.
            if (!max && chance(0.2))
                max = Money::fromUnits(chance(0.5) ? 100 : 150);
            sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " + std::to_string(c) +
                ", " + cell(min) + ", " + cell(max) + ")");
            // lp takes the generator's own bounds through asRead, so the equivalent empty, 0 and
            // 100 % forms stored above never enter the program.
            s.lp.ingredients.push_back({c, price, i.min ? std::optional(asRead(*i.min)) : std::nullopt,
                                        i.max ? std::optional(asRead(*i.max)) : std::nullopt});
        }
        // A value left empty is no value.
        for (const ff::Value& v : f.values) {
            // About 3 % of value cells are stored as NULL and left out of lp.
            const bool empty = chance(0.03);
            sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(ingredient[v.ingredient]) + ", " +
                std::to_string(v.nutrient) + ", " + (empty ? "NULL" : text(v.value.toDouble())) + ")");
            if (!empty)
                s.lp.values.push_back({ingredient[v.ingredient], v.nutrient, v.value});
        }
        // Dairy formulas restrict the dry matter itself.
        if (chance(0.25)) {
            // The minimum is 30 to 90 units, with no maximum.
            const Money min = Money::fromUnits(std::uniform_int_distribution<int>(30, 90)(rng_));
            sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " +
                std::to_string(nDryMatter) + ", " + text(min.toDouble()) + ", NULL)");
            s.lp.nutrients.push_back({nDryMatter, min, std::nullopt});
            // Dry matter values enter lp only here, where the formula restricts them.
            for (const auto& [c, ms] : s.dryMatter)
                s.lp.values.push_back({c, nDryMatter, ms});
        }
        for (const ff::Nutrient& n : f.nutrients) {
            std::optional<Money> min = n.min, max = n.max;
            // A maximum of 0 is stored where there is none, and lp keeps none.
            if (!max && chance(0.3))
                max = Money();   // a nutrient maximum of 0 is none
            sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " +
                std::to_string(n.code) + ", " + cell(min) + ", " + cell(max) + ")");
            s.lp.nutrients.push_back({n.code, n.min ? std::optional(asRead(*n.min)) : std::nullopt,
                                      n.max ? std::optional(asRead(*n.max)) : std::nullopt});
        }
        return s;
    }

    // A NULL result reads as raw -999999999, so a missing write fails the comparisons instead of
    // reading as zero.
    Money stored(const std::string& select)
    {
        const db::Value v = first(select);
        return v.isNull() ? Money::fromRaw(-999999999) : v.asMoney();
    }

    // Describes the first way in which the stored solve is wrong, or "".
    std::string check(int code, const Stored& s, TMixObject3& e, const ff::GlpkResult& g)
    {
        std::ostringstream why;
        // Amount problems are reported before any other check.
        if (const std::string problem = test::amountsProblem(e); !problem.empty())
            return problem;
        // Money comparison, so the sum must be exactly 100 units.
        if (e.ForageTotal + e.ConcentrateTotal != Money::fromUnits(100))
            return "forage and concentrate do not add up to 100 %";
        // The engine's result must match GLPK's on whether the formula can be met.
        if (g.feasible != e.Feasible)
            return e.Feasible ? "ÓPTIMA for a formula that cannot be met" : "ALTERNA for a formula that can be met";

        // The cost of the amounts on the solved basis.
        double cost = 0;
        // Amounts are percentages: 40 % at 2.5 plus 60 % at 1.0 costs 1.6; GLPK's objective is in
        // percent times price, hence its division by 100.
        for (int k = 0; k < e.Insumos.Count(); ++k)
            cost += e.Insumos[k].Valor.toDouble() * s.price.at(e.Insumos[k].Codigo).toDouble() / 100;
        // Relative tolerance of 1e-4 on the optimum.
        if (g.feasible && std::fabs(cost - g.objective / 100) > 0.0001 * (1 + g.objective / 100)) {
            why << "cost of the amounts " << cost << ", optimum " << g.objective / 100;
            return why.str();
        }
        // On a dry basis or for the as-fed table the cost is that of the as-fed mix.
        double expected = cost;
        // On a dry basis the amounts are dry matter, and the as-fed amount is amount*100/ms; dry
        // amounts of 50 and 50 at ms 50 and 100 give 100 and 50 as fed, and prices 1 and 4 give
        // (100+200)/150 = 2.
        if (s.dryBasis) {
            double fresh = 0, money = 0;
            for (int k = 0; k < e.Insumos.Count(); ++k) {
                const double ms = s.dryMatter.at(e.Insumos[k].Codigo).toDouble();
                const double asFed = e.Insumos[k].Valor.toDouble() * 100 / ms;
                fresh += asFed;
                money += asFed * s.price.at(e.Insumos[k].Codigo).toDouble();
            }
            expected = money / fresh;
        }
        // The reported cost is compared with a looser 2e-4 relative tolerance.
        if (g.feasible && std::fabs(e.SolutionCost.toDouble() - expected) > 0.0002 * (1 + expected)) {
            why << "cost " << e.SolutionCost.toDouble() << ", expected " << expected;
            return why.str();
        }
        if (g.feasible)
            for (int k = 0; k < e.Insumos.Count(); ++k) {
                const TInsumo& i = e.Insumos[k];
                // A bound may be missed by less than one raw unit; checked only when the formula
                // can be met.
                if (i.Valor - i.Max >= Money::fromRaw(1) || i.Min - i.Valor >= Money::fromRaw(1))
                    return "ingredient bound broken";
            }

        // What is written back is what the engine reports.
        if (stored("SELECT Valor FROM LR WHERE Codigo = " + std::to_string(code)) != e.SolutionCost)
            return "LR.Valor is not the solution's cost";
        // Only checks that LR.Ultima was written, not its value.
        if (first("SELECT Ultima FROM LR WHERE Codigo = " + std::to_string(code)).isNull())
            return "LR.Ultima not written";
        double weight = 0;
        for (int k = 0; k < e.Insumos.Count(); ++k) {
            const TInsumo& i = e.Insumos[k];
            const Money resul = stored("SELECT Resul FROM RIn WHERE LR = " + std::to_string(code) +
                                       " AND CNI = " + std::to_string(i.Codigo));
            // By weight, 25 % of cons 12.3 must be stored as 3.075.
            const double want = s.defCon == 1 ? i.Valor.toDouble() * s.cons / 100 : i.Valor.toDouble();
            if (std::fabs(resul.toDouble() - want) > 0.00006) {
                why << "RIn.Resul of " << i.Codigo << " is " << resul.toDouble() << ", amount " << want;
                return why.str();
            }
            weight += resul.toDouble();
        }
        // The stored results must add up to cons or to 100, within a tolerance that grows with the
        // number of ingredients.
        const double full = s.defCon == 1 ? s.cons : 100.0;
        if (std::fabs(weight - full) > 0.0001 * e.Insumos.Count())
            return "RIn.Resul does not add up to the feed weight";
        // Built from lp, so dropped NULL cells contribute nothing, as in the program.
        std::map<std::pair<int, int>, double> value;
        for (const ff::Value& v : s.lp.values)
            value[{v.ingredient, v.nutrient}] = v.value.toDouble();
        for (int k = 0; k < e.Nutrientes.Count(); ++k) {
            const TNutriente& n = e.Nutrientes[k];
            const Money resul = stored("SELECT Resul FROM RNu WHERE LR = " + std::to_string(code) +
                                       " AND CNI = " + std::to_string(n.Codigo));
            // The stored content must equal the reported one exactly.
            if (resul != n.Valor)
                return "RNu.Resul is not the reported content";
            double content = 0, size = 0;
            for (int j = 0; j < e.Insumos.Count(); ++j) {
                const auto it = value.find({e.Insumos[j].Codigo, n.Codigo});
                if (it == value.end())
                    continue;
                content += e.Insumos[j].Valor.toDouble() * it->second / 100;
                // The largest coefficient magnitude widens the tolerance for formulas whose values
                // span wide ranges.
                size = std::max(size, std::fabs(it->second));
            }
            if (std::fabs(content - n.Valor.toDouble()) > 0.0002 + size * 0.000001 * e.Insumos.Count()) {
                why << "content of " << n.Codigo << " is " << n.Valor.toDouble() << ", amounts give " << content;
                return why.str();
            }
        }
        // An empty string means every check passed.
        return "";
    }
};

TEST_F(DatabaseCrossCheck, StoredFormulasSolveAsTheIndependentSolverSolvesThem)
{
    // A fixed generator seed, so the formulas repeat from run to run.
    ff::FormulaGenerator gen(424242);
    int feasible = 0, infeasible = 0, failures = 0;
    for (int n = 0; n < 100; ++n) {
        const int code = 10 + n;
        // Sizes come from the fixture's rng_, interleaved with the draws in store, so they shift
        // when store's draws change.
        const int ni = std::uniform_int_distribution<int>(2, 12)(rng_);
        const int nn = std::uniform_int_distribution<int>(1, 8)(rng_);
        // Formula codes run from 10 to 109.
        const Stored s = store(code, gen.generate(ni, nn));
        ff::GlpkFormula glpk(s.lp);
        const ff::GlpkResult g = glpk.solve();
        (g.feasible ? feasible : infeasible)++;
        DBDef.UsarMS = s.dryBasis;
        std::string why;
        try {
            // An exception from the solve or the checks becomes this formula's failure message,
            // and the loop goes on.
            why = check(code, s, solve(code, s.defCon, static_cast<float>(s.cons)), g);
        } catch (const std::exception& ex) {
            why = ex.what();
        }
        if (!why.empty()) {
            ++failures;
            // ADD_FAILURE records the failure without stopping the loop, so every formula is
            // tried.
            ADD_FAILURE() << "formula " << code << " (" << ni << " x " << nn << (s.dryBasis ? ", dry" : "")
                          << (s.defCon ? ", by weight" : "") << "): " << why;
        }
    }
    EXPECT_EQ(failures, 0);
    // These counts show the random formulas cover both outcomes; they hold for the fixed seeds.
    EXPECT_GT(feasible, 20);
    EXPECT_GT(infeasible, 10);
}

}  // namespace
}  // namespace tavro
