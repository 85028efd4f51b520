#pragma once
// An engine bound to a formula held in memory instead of the work database: the
// ingredient restrictions with their prices, the nutrient restrictions, the values
// of nutrients in ingredients, names and units.  It counts, loads and builds the
// nutrient rows exactly as the database binding does, so tests and benchmarks solve
// what a user's formula would.

#include "engine/TMixObject.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

class MemoryMixObject : public TMixObject {
public:
    struct Ingredient {
        std::int32_t code = 0;
        Money min;                  // a missing minimum reads 0
        std::optional<Money> max;   // a missing maximum reads 100 %
        Money price;
        Money dryMatter;
        std::uint8_t type = 0;
    };
    struct Nutrient {
        std::int32_t code = 0;
        Money min;   // a missing bound reads 0; a maximum of 0 is no maximum
        Money max;
    };

    explicit MemoryMixObject(ReportSink* reportEdit = nullptr, std::int32_t formulaCode = 0);

    std::vector<Ingredient> ingredients;
    std::vector<Nutrient> nutrients;
    std::map<std::pair<std::int32_t, std::int32_t>, Money> values;   // (ingredient, nutrient)
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> names;   // (kind, code)
    std::map<std::int32_t, std::string> units;
    bool resultsSaved = false;

    void SetValue(std::int32_t ingredient, std::int32_t nutrient, Money value)
    {
        values[{ingredient, nutrient}] = value;
    }

    void CountIngredientRows(std::int32_t& rowCount, Money& boundSum) override;
    void CountNutrientRows() override;
    void AddNutrientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                         std::int32_t& artificialColumn, std::int32_t& row) override;
    void FillNutrientTable() override {}
    void LoadIngredients() override;
    void ReportHeader() override {}
    Money NutrientValue(std::int32_t ingredient, std::int32_t nutrient) override;
    void OpenValues() override {}
    std::string ItemName(std::int32_t kind, std::int32_t code) override;
    std::string NutrientUnit(std::int32_t code) override;
    void SaveResults() override { resultsSaved = true; }

private:
    Money maxOf(const Ingredient& i) const { return i.max ? *i.max : Money::fromUnits(100); }
};

}  // namespace tavro
