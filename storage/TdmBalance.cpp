// The derived electrolyte-balance nutrients of every ingredient.

#include "storage/Tdm.h"

#include "storage/GenProc.h"

#include <array>
#include <unordered_map>

namespace tavro {

namespace {
constexpr std::size_t MaxTerms = 4;
}

// Builds one derived nutrient as a signed sum of up to MaxTerms source nutrients and writes it for
// every ingredient in one transaction. It returns the target code, which is newly created when
// target is 0.
std::int32_t Tdm::addBalance(const char* name, const char* unit,
                             const std::vector<BalanceTerm>& terms, std::int32_t target)
{
    atomically([&] {
        // A target of 0 asks for a new nutrient, ordered after the current last one and set up
        // before any value is written.
        if (target == 0) {
            target = AddNutrient(name, unit, 0, 0, MaxNutrientOrder() + 1);
            InitNutrientValues(target);
            AddToAllCategories(target, Membership::EN);
        }

        // The source values of every ingredient, by term.
        db::Query values(db_, "SELECT Ins, Nut, Valor FROM Val WHERE Nut IN (:N0, :N1, :N2, :N3)");
        // Each of the four placeholders is always bound. Slots past the given terms get 0, and a
        // term whose nutrient is 0 never collects a value.
        for (std::size_t i = 0; i < MaxTerms; ++i)
            values.param("N" + std::to_string(i)).setInteger(i < terms.size() ? terms[i].nutrient : 0);
        values.open();
        // Each ingredient gets one slot per term, indexed like terms. Two terms naming the same
        // nutrient therefore both receive its value.
        std::unordered_map<std::int32_t, std::array<db::Value, MaxTerms>> byIngredient;
        for (int row = 0; row < values.rowCount(); ++row) {
            const auto nut = values.value(row, 1).asInteger();
            for (std::size_t i = 0; i < terms.size(); ++i)
                if (terms[i].nutrient != 0 && terms[i].nutrient == nut)
                    byIngredient[static_cast<std::int32_t>(values.value(row, 0).asInteger())][i] =
                        values.value(row, 2);
        }
        values.close();

        // Every ingredient is written, including those with no source rows, which get a sum of 0.
        for (std::int32_t ingredient : allCodes("Ins")) {
            double sum = 0;
            if (auto found = byIngredient.find(ingredient); found != byIngredient.end()) {
                for (std::size_t i = 0; i < terms.size(); ++i) {
                    const db::Value& v = found->second[i];
                    if (v.isNull()) continue;   // no value: the term counts 0
                    const BalanceTerm& t = terms[i];
                    // A non-zero floatDivisor chooses floating division. Otherwise the value is
                    // divided in fixed point by fixedDivisor. For example, a potassium value of 1
                    // gives 1 / 0.00391, about 255.75.
                    const double term = t.floatDivisor != 0
                                            ? v.asFloat() / t.floatDivisor
                                            : CurrDiv(v.asMoney(), t.fixedDivisor).toDouble();
                    // The sign decides whether the term is added or subtracted. Chlorine and
                    // sulphur subtract.
                    sum += t.sign * term;
                }
            }
            updateValue(ingredient, target, Money::fromDouble(sum));
        }
    });
    // Runs after the transaction, so the cached value table shows the committed results.
    reread({&tabVal});
    return target;
}

std::int32_t Tdm::AddElectrolyteBalance(std::int32_t sodium, std::int32_t potassium,
                                        std::int32_t chlorine, std::int32_t target)
{
    // Sodium has no floatDivisor, so it uses the fixed-point path, while potassium and chlorine
    // use float divisors.
    return addBalance("Balance Electrolítico", "mEq/Kg.",
                      {{sodium, +1, Money::fromRaw(23), 0},
                       {potassium, +1, Money(), 0.00391},
                       {chlorine, -1, Money(), 0.00355}},
                      target);
}

std::int32_t Tdm::AddCowElectrolyteBalance(std::int32_t sodium, std::int32_t potassium,
                                           std::int32_t chlorine, std::int32_t sulphur,
                                           std::int32_t target)
{
    // All four terms use fixed divisors, and sulphur is subtracted along with chlorine.
    return addBalance("BE Vacas", "mEq/100g.",
                      {{sodium, +1, Money::fromRaw(230), 0},
                       {potassium, +1, Money::fromRaw(391), 0},
                       {chlorine, -1, Money::fromRaw(355), 0},
                       {sulphur, -1, Money::fromRaw(160), 0}},
                      target);
}

}  // namespace tavro
