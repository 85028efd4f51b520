/*
 * Computes a diet's weight from its animals, daily consumption and days, scales each diet of a lot
 * so that its ingredient rows add up to that weight, and builds the lot report. CalculateLot first
 * scales every diet that has a weight inside one transaction. It then rereads the rows, so the
 * totals show the scaled amounts, sums them per ingredient and per diet, orders the ingredients by
 * amount, and writes a text line and an export row for each. WriteLotReport prints those lines to
 * an editor, and AddLotSheet turns the export rows into a sheet; both only read a finished
 * LotReport.
 */
#include "windows/rules/LotTotals.h"

#include "platform/Prompts.h"
#include "platform/format/Format.h"
#include "platform/spreadsheet/Workbook.h"
#include "storage/DBDefinition.h"
#include "storage/GenProc.h"
#include "storage/GenProcReport.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/BatchCalc.h"

#include <cmath>
#include <map>

namespace tavro {

// Only the whole kilograms of the product are rounded to the step, since its fraction is dropped
// first. Example: 10 animals x 2.5 kg x 7 days gives 175; a step of 50 gives quotient 3 and
// remainder 25. That fraction of 0.5 reaches the header's 0.45 threshold, so the weight is 4 x 50
// = 200.
Money DietWeight(std::int32_t animals, double consumption, std::int32_t days, std::int32_t step)
{
    // Checked first, because the division and the modulo below need a positive step.
    if (step <= 0)
        throw LotInputError("Error: El redondeo de la preparación debe ser mayor que 0");
    const Money total = Money::fromDouble(static_cast<long double>(animals) * consumption * days);
    const std::int64_t whole = total.raw() / Money::Scale;
    const std::int64_t quotient = whole / step;
    const std::int64_t remainder = whole % step;
    const Money fraction = Money::fromDouble(static_cast<long double>(remainder) / step);
    const std::int64_t weight = (fraction >= Money::fromRaw(4500) ? quotient + 1 : quotient) * step;
    return Money::fromUnits(weight);
}

bool CalculateDietWeight(Tdm& tdm, std::int32_t diet, std::int32_t animals, double consumption,
                         std::int32_t days, std::int32_t step)
{
    Money weight;
    // Any exception from the computation is shown, not only LotInputError, and it returns before
    // the database is touched.
    try {
        weight = DietWeight(animals, consumption, days, step);
    } catch (const std::exception& e) {
        prompts().message(e.what(), "", MessageKind::Error, mbOK);
        return false;
    }
    db::Params p;
    p["C"].setMoney(weight);
    p["D"].setInteger(diet);
    // DataChanged is set only after the update and the flush return; an exception from either goes
    // on to the caller with the flag untouched.
    tdm.database().execute("UPDATE DIETAS SET Cant = :C WHERE Codigo = :D", p);
    tdm.database().flushTable("DIETAS");
    DataChanged = true;
    return true;
}

namespace {

struct Diet {
    std::int32_t Codigo = 0;
    std::string Nombre;
    db::Value Cant;
};

struct DietRow {
    std::int32_t Ins = 0;
    Money Valor;
};

// Each call queries the database, so rows changed by an earlier scaling are seen.
std::vector<DietRow> rowsOf(db::Database& d, std::int32_t diet)
{
    db::Query q(d, "SELECT Ins, Valor FROM DETDIE WHERE Die = :D ORDER BY Ins");
    q.param("D").setInteger(diet);
    q.open();
    std::vector<DietRow> rows;
    for (int r = 0; r < q.rowCount(); ++r)
        rows.push_back({static_cast<std::int32_t>(q.value(r, 0).asInteger()), q.value(r, 1).asMoney()});
    return rows;
}

// Scales the diet's rows to its weight; true when a row changed.
bool normalize(Tdm& tdm, const Diet& diet)
{
    db::Database& d = tdm.database();
    const std::vector<DietRow> rows = rowsOf(d, diet.Codigo);
    Money sum;
    for (const DietRow& r : rows) sum += r.Valor;
    // A diet with no rows or a sum of 0 or less has nothing to scale, which also keeps the ratio
    // from dividing by zero.
    if (sum <= Money())
        return false;
    const float ratio = static_cast<float>(diet.Cant.asFloat() / sum.toDouble());
    if (ratio == 1.0f)
        return false;
    db::Query update(d, "UPDATE DETDIE SET Valor = :V WHERE Die = :D AND Ins = :I");
    for (const DietRow& r : rows) {
        // Each scaled amount is rounded to its own ingredient's digit, so the rounded rows can
        // miss the weight slightly. Example: a weight of 1000 over rows of 300 and 200 gives a
        // ratio of 2 and rows of 600 and 400.
        const double scaled = RoundToDigit(r.Valor.toDouble() * ratio, tdm.RoundingOf(r.Ins));
        update.param("V").setMoney(Money::fromDouble(scaled));
        update.param("D").setInteger(diet.Codigo);
        update.param("I").setInteger(r.Ins);
        update.execSql();
    }
    return true;
}

// The unit code must be 1, 2 or 3 (grams, kilograms, tonnes), because it indexes a three-entry
// table.
const char* unitName(int unit)
{
    static const char* names[] = {"g.", "Kg", "TM"};
    return names[unit - 1];
}

// Multiplies kilograms into the unit of the same code: 1000 for grams, 1 for kilograms, 0.001 for
// tonnes.
float unitFactor(int unit)
{
    static const float factors[] = {1000.0f, 1.0f, 0.001f};
    return factors[unit - 1];
}

}  // namespace

LotReport CalculateLot(Tdm& tdm, std::int32_t lot)
{
    db::Database& d = tdm.database();
    LotReport report;
    std::vector<Diet> diets;
    {
        // The diets are read once, before the scaling; their Cant values are the weights that the
        // rows are scaled to.
        db::Query q(d, "SELECT Codigo, Nombre, Cant FROM DIETAS WHERE LoteId = :L ORDER BY Codigo");
        q.param("L").setInteger(lot);
        q.open();
        for (int r = 0; r < q.rowCount(); ++r)
            diets.push_back({static_cast<std::int32_t>(q.value(r, 0).asInteger()), q.value(r, 1).asString(),
                             q.value(r, 2)});
    }

    // 1. Each diet to its weight, all or none.
    bool changed = false;
    tdm.atomically([&] {
        for (const Diet& diet : diets) {
            if (diet.Cant.isNull() || diet.Cant.asFloat() <= 0) {
                report.LeftAlone.push_back(diet.Nombre);
                continue;
            }
            // normalize comes first in the or, so every diet is still scaled after an earlier one
            // has reported a change.
            changed = normalize(tdm, diet) || changed;
        }
    });
    // Raised only after the transaction returns; an exception from it skips this line.
    if (changed) DataChanged = true;

    // 2-3. The catalogue's ingredients with their amounts per diet.
    struct Ingredient {
        std::string Nombre;
        std::vector<Money> perDiet;
    };
    TItemList<TNombre> totals;
    std::vector<Ingredient> ingredients;
    std::map<std::int32_t, int> indexOf;
    {
        // Every catalogue ingredient gets a slot, used or not: its position r is the same in
        // totals and in ingredients, and indexOf maps a code to that position.
        db::Query q(d, "SELECT Codigo, Nombre FROM Ins ORDER BY Codigo");
        q.open();
        for (int r = 0; r < q.rowCount(); ++r) {
            TNombre& item = totals.Add();
            item.Codigo = static_cast<std::int32_t>(q.value(r, 0).asInteger());
            indexOf[item.Codigo] = r;
            ingredients.push_back({q.value(r, 1).asString(), std::vector<Money>(diets.size())});
        }
    }
    // The rows are reread after the scaling; dietTotals count only the rows whose ingredient is in
    // the catalogue.
    std::vector<Money> dietTotals(diets.size());
    for (std::size_t k = 0; k < diets.size(); ++k)
        for (const DietRow& row : rowsOf(d, diets[k].Codigo)) {
            const auto found = indexOf.find(row.Ins);
            if (found == indexOf.end()) {
                // Not in the catalogue: the report says what it leaves out.
                report.Missing.push_back({diets[k].Nombre, row.Ins, row.Valor});
                continue;
            }
            ingredients[found->second].perDiet[k] = row.Valor;
            dietTotals[k] += row.Valor;
            totals.Items(found->second).Valor += row.Valor;
        }
    // The Codigo of each entry is used below as a position in totals and ingredients, not as an
    // ingredient code.
    const TItemList<TOrden> order = OrderByAmount(totals, false);

    // 5-7. Heading lines, diets, columns.
    std::string lotName;
    for (const LotEntry& l : tdm.Lots())
        if (l.Codigo == lot) lotName = l.Nombre;
    auto& lines = report.Lines;
    lines.push_back(Tdmqvw::DatabaseLineText());
    lines.push_back(Format("         Lote: %s", {lotName}));
    for (std::size_t k = 0; k < diets.size(); ++k)
        lines.push_back(Format("     Dieta %2d: %s", {static_cast<int>(k + 1), diets[k].Nombre}));
    for (const std::string& name : report.LeftAlone)
        lines.push_back("La dieta \"" + name + "\" no tiene peso: sus cantidades no se ajustaron.");
    for (const LotMissingRow& m : report.Missing)
        lines.push_back(Format("La dieta \"%s\" tiene %.3f Kg de un insumo que ya no existe (código %d): no se "
                               "cuentan en los totales.",
                               {m.Dieta, m.Valor, m.Ins}));
    lines.push_back("");
    std::string header = "Insumos                   Unid";
    std::string ruler = "========================= ====";
    for (std::size_t k = 0; k < diets.size(); ++k) {
        header += Format("  Dieta %2d", {static_cast<int>(k + 1)});
        ruler += "  ========";
    }
    header += "  Cantidad   Precio     Costo";
    ruler += "  ========  ========  =========";
    lines.push_back(header);
    lines.push_back(ruler);

    // 9. One line per ingredient used.
    float totalAmount = 0;
    Money totalCost;
    for (int i = 0; i < order.Count(); ++i) {
        const int at = order.Items(i).Codigo;
        const float t = static_cast<float>(totals.Items(at).Valor.toDouble());
        // The unit comes from the ingredient's total over all diets, and its per-diet amounts use
        // the same factor, so a line keeps to one unit.
        const int unit = WeightUnit(t);
        const float factor = unitFactor(unit);
        LotExportRow row;
        row.Insumo = ingredients[at].Nombre;
        row.Unidad = unitName(unit);
        std::string line = Format("%-25s  %-3s", {row.Insumo, row.Unidad});
        for (const Money& amount : ingredients[at].perDiet) {
            const long double inUnit = amount.toExtended() * factor;
            line += Format("  %8.3f", {inUnit});
            row.Dietas.push_back(Money::fromDouble(inUnit));
        }
        const float quantity = t * factor;
        row.Cantidad = Money::fromDouble(quantity);
        const Money price = tdm.ValueOf(totals.Items(at).Codigo, DBDef.Precio);
        // Per gram, kilogram or tonne exactly: the single-precision factor
        // would make 2 a kilogram 1999.9999 a tonne.
        row.Precio = unit == 1 ? price.dividedBy(1000) : unit == 3 ? Money::fromRaw(price.raw() * 1000) : price;
        // Quantity and price are in the same unit, so the cost does not depend on which unit was
        // chosen.
        row.Costo = Money::fromDouble(static_cast<long double>(quantity) * row.Precio.toExtended());
        line += Format("  %8.3f  %8.2f  %9.2f", {quantity, row.Precio, row.Costo});
        lines.push_back(line);
        report.Export.push_back(row);
        // The grand total is kept in kilograms, before conversion, so the total line can choose
        // its own unit.
        totalAmount += t;
        totalCost += row.Costo;
    }

    // 10. The total line.
    lines.push_back(ruler);
    // The total line's unit comes from the grand total and can differ from the units of the
    // ingredient lines; its Precio stays at the default Money.
    const int unit = WeightUnit(totalAmount);
    const float factor = unitFactor(unit);
    LotExportRow total;
    total.Insumo = "TOTAL";
    total.Unidad = unitName(unit);
    std::string line = Format("TOTAL %23s ", {total.Unidad});
    for (const Money& amount : dietTotals) {
        const long double inUnit = amount.toExtended() * factor;
        line += Format("  %8.3f", {inUnit});
        total.Dietas.push_back(Money::fromDouble(inUnit));
    }
    const float quantity = totalAmount * factor;
    line += Format("  %8.3f            %9.2f", {quantity, totalCost});
    lines.push_back(line);
    total.Cantidad = Money::fromDouble(quantity);
    total.Costo = totalCost;
    report.Export.push_back(total);
    return report;
}

void WriteLotReport(ReportSink* editor, const LotReport& report)
{
    if (!editor) return;
    ReportUpdate update(editor);
    editor->clear();
    ReportHeading(editor, "Pelvar - Formulador de Lotes para Tavro");
    for (const std::string& line : report.Lines) editor->addLine(line);
}

void AddLotSheet(sheet::Workbook& book, const std::string& lotName, const LotReport& report)
{
    sheet::Sheet& sheet = book.addSheet(lotName);
    // The number of diet columns is the length of the longest Dietas list; shorter rows are padded
    // with zero below.
    std::size_t diets = 0;
    for (const LotExportRow& row : report.Export) diets = std::max(diets, row.Dietas.size());
    std::vector<std::string> header = {"Insumo", "Unidad"};
    for (std::size_t k = 0; k < diets; ++k) header.push_back("Dieta" + std::to_string(k + 1));
    for (const char* title : {"Cantidad", "Precio", "Costo"}) header.push_back(title);
    // Every column from the third on (diets, quantity, price and cost) gets a three-decimal
    // format.
    for (int column = 2; column < static_cast<int>(header.size()); ++column) sheet.setNumberFormat(column, "0.000");
    sheet.setHeader(std::move(header));
    for (const LotExportRow& row : report.Export) {
        std::vector<sheet::Cell> cells;
        cells.reserve(diets + 5);
        cells.emplace_back(std::in_place_type<std::string>, row.Insumo);
        cells.emplace_back(std::in_place_type<std::string>, row.Unidad);
        for (std::size_t k = 0; k < diets; ++k)
            cells.emplace_back(std::in_place_type<Money>, k < row.Dietas.size() ? row.Dietas[k] : Money());
        for (const Money& m : {row.Cantidad, row.Precio, row.Costo}) cells.emplace_back(std::in_place_type<Money>, m);
        sheet.addRow(std::move(cells));
    }
}

}  // namespace tavro
