#pragma once
// An engine bound to a formula held in memory instead of the work database: the
// ingredient restrictions with their prices, the nutrient restrictions, the values
// of nutrients in ingredients, names and units.  It counts, loads and builds the
// nutrient rows exactly as the database binding does, so tests and benchmarks solve
// what a user's formula would.

#include "engine/TMixObject.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

// Values by a 64-bit key in one open-addressed array: a formula's thousands of
// values are set and found without an allocation each.
class ValueTable {
public:
    void clear();
    // Room for count values in all without growing.
    void reserve(std::size_t count);
    void set(std::uint64_t key, Money value);
    // nullptr when the key has no value.
    const Money* find(std::uint64_t key) const;
    std::size_t size() const { return count_ + (hasLastKey_ ? 1 : 0); }

private:
    // The one key a slot cannot hold marks an empty slot; its value, when it
    // has one, is kept aside.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = kEmpty;
        Money value;
    };
    std::size_t slotOf(std::uint64_t key) const;
    void grow(std::size_t size);

    std::vector<Slot> slots_;   // a power of two in size, at most three quarters used
    std::size_t count_ = 0;
    bool hasLastKey_ = false;
    Money lastKeyValue_;
};

// The formula an in-memory engine solves; shared, so that many engines (one per
// solve) can solve one formula without copying it.
struct MemoryFormula {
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

    std::vector<Ingredient> ingredients;
    std::vector<Nutrient> nutrients;
    ValueTable values;   // by valueKey (ingredient, nutrient)
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> names;   // (kind, code)
    std::map<std::int32_t, std::string> units;

    static std::uint64_t valueKey(std::int32_t ingredient, std::int32_t nutrient)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ingredient)) << 32) |
               static_cast<std::uint32_t>(nutrient);
    }
    void ClearValues()
    {
        values.clear();
        coefficients_.clear();
        contents_.clear();
    }
    void SetValue(std::int32_t ingredient, std::int32_t nutrient, Money value)
    {
        values.set(valueKey(ingredient, nutrient), value);
        coefficients_.clear();
        contents_.clear();
    }
    // The nutrient rows' coefficients (value / 100, every decimal kept), nutrient by
    // nutrient in ingredient order; computed on first use for all the engines that
    // share the formula (SetValue resets it: fill the lists before solving).
    const std::vector<double>& Coefficients();
    // The values themselves in the same order, as a nutrient content adds them up.
    const std::vector<double>& Contents();

private:
    void FillDense();
    std::vector<double> coefficients_;
    std::vector<double> contents_;
};

class MemoryMixObject : public TMixObject {
public:
    using Ingredient = MemoryFormula::Ingredient;
    using Nutrient = MemoryFormula::Nutrient;

    explicit MemoryMixObject(ReportSink* reportEdit = nullptr, std::int32_t formulaCode = 0);
    MemoryMixObject(std::shared_ptr<MemoryFormula> formula, ReportSink* reportEdit = nullptr,
                    std::int32_t formulaCode = 0);

    MemoryFormula& formula() { return *formula_; }
    bool resultsSaved = false;

    void CountIngredientRows(std::int32_t& rowCount, Money& boundSum) override;
    void CountNutrientRows() override;
    void AddNutrientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                         std::int32_t& artificialColumn, std::int32_t& row) override;
    void FillNutrientTable() override {}
    const double* NutrientValues(int k) override;
    void LoadIngredients() override;
    void ReportHeader() override {}
    Money NutrientValue(std::int32_t ingredient, std::int32_t nutrient) override;
    void OpenValues() override {}
    std::string ItemName(std::int32_t kind, std::int32_t code) override;
    std::string NutrientUnit(std::int32_t code) override;
    void SaveResults() override { resultsSaved = true; }

private:
    std::shared_ptr<MemoryFormula> formula_;
    Money maxOf(const Ingredient& i) const { return i.max ? *i.max : Money::fromUnits(100); }
};

}  // namespace tavro
