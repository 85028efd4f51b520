#pragma once
// Checks shared by the tests that compare the engine with another solver.

#include "support/FormulaFile.h"
#include "support/GlpkFormula.h"
#include "engine/MemoryMixObject.h"
#include "engine/TMixObject.h"

#include <cstdint>
#include <string>

namespace tavro::test {

// "" when every amount is >= 0 and they add up to exactly 100.0000 %,
// else what is wrong.
inline std::string amountsProblem(const TMixObject& e)
{
    std::int64_t total = 0;
    for (int k = 0; k < e.Insumos.Count(); ++k) {
        if (e.Insumos[k].Valor.raw() < 0)
            return "negative amount";
        total += e.Insumos[k].Valor.raw();
    }
    if (total != 1000000)
        return "amounts add up to " + std::to_string(total);
    return {};
}

// "" when every nutrient content lies within its bounds, as reported (an "ÓPTIMA"
// result), else the first nutrient that does not.
inline std::string contentsProblem(const TMixObject& e)
{
    for (int k = 0; k < e.Nutrientes.Count(); ++k) {
        const TNutriente& n = e.Nutrientes[k];
        if (n.Min.raw() > 0 && n.Valor < n.Min)
            return "nutrient " + std::to_string(n.Codigo) + " below its minimum";
        if (n.Max.raw() > 0 && n.Valor > n.Max)
            return "nutrient " + std::to_string(n.Codigo) + " above its maximum";
    }
    return {};
}

// The formula with every suggestion of the engine applied, as the formulation
// window applies them: a minimum or an equality takes `Sugerido` as its minimum, a
// maximum or an equality as its maximum.
inline formulafile::Formula applySuggestions(formulafile::Formula f, const TMixObject& e)
{
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        auto apply = [&](auto& item) {
            if (s.Limite == 6 || s.Limite == 8)
                item.min = s.Sugerido;
            if (s.Limite == 7 || s.Limite == 8)
                item.max = s.Sugerido;
        };
        if (s.Clase == 2)
            for (auto& i : f.ingredients)
                if (i.code == s.Codigo)
                    apply(i);
        if (s.Clase == 3)
            for (auto& n : f.nutrients)
                if (n.code == s.Codigo)
                    apply(n);
    }
    return f;
}

// "" when the result of a formula that cannot be met is sound, else what is wrong:
// the mix adds up to 100 %, every restriction it breaks is named by a suggestion,
// every suggested bound relaxes the one in force, and with every suggestion applied
// the formula can be met (GLPK) and the engine solves it as "ÓPTIMA".
inline std::string alternativeProblem(const formulafile::Formula& f, const TMixObject& e)
{
    if (const std::string problem = amountsProblem(e); !problem.empty())
        return problem;
    auto named = [&](int clase, int index, int limite) {
        for (int k = 0; k < e.Sugerencias.Count(); ++k) {
            const TRecom& s = e.Sugerencias[k];
            if (s.Clase == clase && s.Indice == index && (s.Limite == limite || s.Limite == 8))
                return true;
        }
        return false;
    };
    const Money hundred = Money::fromUnits(100);
    for (int k = 0; k < e.Insumos.Count(); ++k) {
        const TInsumo& i = e.Insumos[k];
        if (i.Min.raw() != 0 && i.Valor < i.Min && !named(2, k, 6))
            return "ingredient " + std::to_string(i.Codigo) + " below its minimum, not named";
        if (i.Max < hundred && i.Valor > i.Max && !named(2, k, 7))
            return "ingredient " + std::to_string(i.Codigo) + " above its maximum, not named";
    }
    for (int k = 0; k < e.Nutrientes.Count(); ++k) {
        const TNutriente& n = e.Nutrientes[k];
        if (n.Min.raw() > 0 && n.Valor < n.Min && !named(3, k, 6))
            return "nutrient " + std::to_string(n.Codigo) + " below its minimum, not named";
        if (n.Max.raw() > 0 && n.Valor > n.Max && !named(3, k, 7))
            return "nutrient " + std::to_string(n.Codigo) + " above its maximum, not named";
    }
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        const Money bound = s.Cambio + s.Sugerido;
        if ((s.Limite == 6 && s.Sugerido > bound) || (s.Limite == 7 && s.Sugerido < bound))
            return "suggestion " + std::to_string(s.Codigo) + " does not relax its bound";
    }
    const formulafile::Formula applied = applySuggestions(f, e);
    if (!formulafile::GlpkFormula::solveExact(applied).feasible)
        return "with every suggestion applied the formula still cannot be met (GLPK)";
    MemoryMixObject again;
    formulafile::loadFormula(applied, again);
    again.Mix();
    if (!again.Feasible)
        return "with every suggestion applied the engine still says ALTERNA";
    return {};
}

}  // namespace tavro::test
