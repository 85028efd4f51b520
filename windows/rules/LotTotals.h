#pragma once
// The rules of the lots window: the weight of a diet from the animals, their
// daily consumption and the days, the scaling of each diet to its weight and
// the lot report with its export table.  No widgets: the window shows the
// lines and the table.

#include "platform/format/Money.h"
#include "storage/Tdm.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro {

// A refused input of the lots window, with the user's text.
class LotInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// animals x consumption x days rounded to the step: up from a remainder of
// 0.45 of the step on.  LotInputError for a step of 0 or below.
Money DietWeight(std::int32_t animals, double consumption, std::int32_t days, std::int32_t step);

// "Calcula peso": writes the weight into the diet's Cant and sets
// DataChanged; a refused input is shown and Cant stays as it was.  false
// then.
bool CalculateDietWeight(Tdm& tdm, std::int32_t diet, std::int32_t animals, double consumption,
                         std::int32_t days, std::int32_t step);

// One row of the export table of the lot report.
struct LotExportRow {
    std::string Insumo;
    std::string Unidad;
    std::vector<Money> Dietas;
    Money Cantidad;
    Money Precio;
    Money Costo;
};

// A diet row whose ingredient is no longer in the catalogue.
struct LotMissingRow {
    std::string Dieta;     // the diet's name
    std::int32_t Ins = 0;  // the ingredient's code
    Money Valor;           // its kilograms
};

struct LotReport {
    std::vector<std::string> Lines;     // after the report heading
    std::vector<LotExportRow> Export;   // the ingredients, then the total row
    std::vector<std::string> LeftAlone; // names of the diets that have no weight
    std::vector<LotMissingRow> Missing; // rows the totals leave out
};

// "Calcular totales": scales every diet of the lot that has a weight to it
// (one transaction; DataChanged when a row changed) and builds the report.
// A diet whose weight is empty, 0 or negative keeps its rows, and the report
// says so.  A row whose ingredient was deleted stays out of the totals, and
// the report names it with its kilograms.
LotReport CalculateLot(Tdm& tdm, std::int32_t lot);

}  // namespace tavro

namespace tavro {
class ReportSink;
// Clears the editor and writes the report heading and the report's lines.
void WriteLotReport(ReportSink* editor, const LotReport& report);
}  // namespace tavro

namespace tavro::sheet {
class Workbook;
}
namespace tavro {
// The lot report's export table as a sheet named after the lot (made a valid
// sheet name): "Insumo", "Unidad", "Dieta1" ... "DietaN", "Cantidad",
// "Precio", "Costo", the figures shown with three decimals.
void AddLotSheet(sheet::Workbook& book, const std::string& lotName, const LotReport& report);
}  // namespace tavro
