#pragma once
// The engine bound to the open work database (alias "dbQuor"): it reads the
// formula's row of LR, its ingredient restrictions (RIn) and nutrient
// restrictions (RNu) and the values of its ingredients (Val), asks the
// catalogue module (the global dm) for names, units, types and the group's
// price nutrient, fills the window's nutrient-content table and writes the
// results back into LR, RIn and RNu.  It also writes the report heading, the
// solution summary and the nutrient-content reports.
//
// The formula is read once per solve, at its start, into the in-memory formula
// of MemoryMixObject, whose counting and building of the rows it shares: the
// tableau of a stored formula is built by the same code as that of a formula
// held in memory.  One engine object serves one solve.

#include "engine/MemoryMixObject.h"
#include "engine/NutrientContentTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavro {

namespace db {
class Params;
class Query;
}

// The formula's rows of a restriction table ("RIn" or "RNu"), in the order of
// the table's key; not opened.
std::unique_ptr<db::Query> CreateFormulaQuery(const std::string& table, std::int32_t formulaCode);

class TMixObject2 : public MemoryMixObject {
public:
    // Reads the formula's group, feed weight and as-fed flag from LR and the
    // price and dry-matter nutrients; a code without a row reads all of them 0.
    TMixObject2(ReportSink* reportEdit, std::int32_t formulaCode);
    ~TMixObject2() override;

    void FillNutrientTable() override;
    void ReportHeader() override;
    Money NutrientValue(std::int32_t ingredient, std::int32_t nutrient) override;
    // Opens the shared value table and reads the formula's restrictions and
    // the values of its ingredients.
    void OpenValues() override;
    std::string ItemName(std::int32_t kind, std::int32_t code) override;
    std::string NutrientUnit(std::int32_t code) override;
    void SaveResults() override;
    virtual void ReportSummary();

    // The nutrient-content table as the window shows it, in kilograms of the
    // feed weight too when byWeight.
    void ReportNutrientContent(bool byWeight);
    // Refills the content table with the contents of the batch (amounts in the
    // unit of batchWeight) and reports them; the caller brackets the call in
    // its own begin/end update.
    void ReportBatchContent(NutrientContentTable& content, const BatchTable& batch, Money batchWeight);

    std::unique_ptr<db::Query> RInQuery;
    std::unique_ptr<db::Query> RNuQuery;
    std::int32_t GroupCode = 0;
    NutrientContentTable* ContentTable = nullptr;   // the window's; none: nothing is filled

protected:
    // The red title of the summaries.
    void ReportSummaryTitle();
    // The end of the summaries: the ingredient table's closing ruler, the
    // cost, and the formula's nutrient contents under the two title lines.
    void ReportSummaryEnd(const std::string& ingredientRuler, std::string_view valueTitle,
                          std::string_view nameTitle, std::int64_t costFactor);
    // The nutrient lines of the summaries: one per content row; a restricted
    // nutrient's cost column shows its shadow price times costFactor.
    void ReportContentRows(std::int64_t costFactor);
    // The group's nutrients as empty content rows.
    void RefillContentRows(NutrientContentTable& table, std::optional<std::int32_t> nutId);

private:
    void ReadRestrictions();
    void ReadValues();

    // The ingredients whose values were all read with the formula; any other
    // value is looked up as it is now.
    std::unordered_set<std::int32_t> completeIngredients_;
};

// The application's banner, the title of every report heading.
extern const char* const ReportBanner;

}  // namespace tavro
