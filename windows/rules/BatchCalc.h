#pragma once
// The batch of a solved formula for the mixer wagon: the kilograms of each
// ingredient for a batch of a chosen weight, each rounded by its own digit,
// the texts of its report and the diet it becomes in the feed-lot tables.
// No widgets: the batch dialog shows the lines and takes the weight.

#include "engine/NutrientContentTable.h"
#include "platform/format/Money.h"
#include "storage/Tdm.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class TMixObject;
class TMixObject2;

// v rounded to a multiple of 10^digit, halves away from zero (digit -4 to 4;
// below -4 keeps four decimals).  The value is taken to four decimals first,
// so that 0.15 at digit -1 is the half it reads as.
double RoundToDigit(double v, int digit);

// Which ingredients of the solution go into the batch (the menu's Tag).
enum class BatchFilter : int { All = 0, NoForage = 1, ForageOnly = 2 };

// One ingredient of the solution as the batch takes it.
struct BatchSource {
    std::int32_t Codigo = 0;
    std::string Nombre;
    int Red = -4;      // rounding digit
    Money Valor;       // share of the solution (on the solved basis)
    Money Precio;      // price per kilogram
    Money MS;          // dry matter, percent
};

// One row of the batch.
struct BatchLine {
    std::string Insumo;     // cut to 25 characters
    int Red = -4;
    double ValorRed = 0;    // the share, then the rounded kilograms as fed
    std::int32_t Codigo = 0;
    Money Precio;
    Money Costo;
    Money MS;
    Money BS;               // dry share, then dry kilograms (dry-basis solutions)
    double BFP = 0;         // percent of the rounded batch
};

class BatchCalc {
public:
    explicit BatchCalc(bool dryBasisSolution) : dryBasis_(dryBasisSolution) {}

    // The rows of the engine's last solution, largest amount first.
    static BatchCalc FromSolution(TMixObject& engine, BatchFilter filter);

    void Add(const BatchSource& source);
    // The kilograms for a batch of weight kilograms, on dry matter when
    // expressedDry (only for a dry-basis solution).
    void Prepare(double weight, bool expressedDry);

    bool DryBasisSolution() const { return dryBasis_; }
    bool ExpressedDry() const { return expressedDry_; }
    double Weight() const { return weight_; }
    const std::vector<BatchLine>& Lines() const { return lines_; }
    Money DrySum() const { return drySum_; }   // D: sum of the dry shares
    Money Sum() const { return sum_; }         // S: sum of the amounts in the rows' unit
    Money TotalKg() const { return totalKg_; }
    Money TotalDry() const { return totalDry_; }
    Money TotalCost() const { return totalCost_; }

    // The report lines after the engine's heading, without their colours:
    // the title, its ruler, the weight line, the two column titles, the
    // ruler, the rows, the ruler and the total.
    std::vector<std::string> ReportLines(const std::string& weightText, const std::string& priceUnit) const;
    // The rows as the engine's batch content report takes them.
    BatchTable Table() const;
    // The quantity of the diet: the batch weight; on dry basis the total of
    // the rows written, which hold kilograms as fed.
    Money DietQuantity() const;
    // The diet's rows: each ingredient and its rounded kilograms.
    std::vector<DietItem> DietItems() const;

private:
    bool dryBasis_;
    bool expressedDry_ = false;
    double weight_ = 0;
    std::vector<BatchLine> lines_;
    Money drySum_, sum_, totalKg_, totalDry_, totalCost_;
};

// The batch report into the engine's editor: its heading, the batch and,
// when includeContent, the nutrient content of the batch, computed in a table
// of its own: the solution's content table keeps the solution.
void ReportBatch(TMixObject2& engine, const BatchCalc& batch, const std::string& weightText,
                 bool includeContent);

// The lot dialog: true when the user chose a lot (or a new one) and kept or
// edited the diet's name.
using LotDialog = std::function<bool(LotTarget& target, std::string& dietName)>;

// Sends the batch as a diet named after the formula (cut to 30 characters)
// to the lot the dialog chooses.  The diet's code, or none when the dialog
// was cancelled.
std::optional<std::int32_t> SendBatchToLot(Tdm& tdm, const BatchCalc& batch, const std::string& formulaName,
                                           double solvedAt, const LotDialog& dialog);

// The same for the engine's formula: its name and the time of its solve.
std::optional<std::int32_t> SendBatchToLot(Tdm& tdm, const BatchCalc& batch, const TMixObject& engine,
                                           const LotDialog& dialog);

}  // namespace tavro
