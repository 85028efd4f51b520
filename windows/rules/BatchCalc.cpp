/*
 * Builds the mixer-wagon batch of a solved formula. FromSolution passes the engine's solution
 * rows, filtered by the forage flag, to Add, which stores each as a line and sums its shares.
 * Prepare then scales every line to the chosen weight, rounds each line by its own digit, and
 * totals kilograms and cost. ReportLines and ReportBatch print the prepared lines, while Table,
 * DietItems and DietQuantity hand them to the content report and to SendBatchToLot. Prepare must
 * come after every Add and run once, because it rewrites each line's amounts in place.
 */
#include "windows/rules/BatchCalc.h"

#include "engine/TMixObject2.h"
#include "platform/format/Format.h"
#include "platform/format/Utf8.h"
#include "storage/DayNumber.h"
#include "storage/GenProc.h"
#include "storage/GenProcReport.h"

#include <cmath>
#include <cstdlib>

namespace tavro {

namespace {

Money times(Money a, long double b)
{
    return Money::fromDouble(a.toExtended() * b);
}

// Ruler widths with their gaps of 2, matching the Format widths of ReportLines: name 25, dry
// kilograms 14, kilograms as fed 14, percent 8, price 10, cost 10; the fresh ruler has no dry
// column.
const std::initializer_list<std::uint8_t> kDryRuler = {25, 2, 14, 2, 14, 2, 8, 2, 10, 2, 10};
const std::initializer_list<std::uint8_t> kFreshRuler = {25, 2, 14, 2, 8, 2, 10, 2, 10};

}  // namespace

double RoundToDigit(double v, int digit)
{
    // On the four-decimal integer the rounding is exact.
    const std::int64_t raw = Money::fromDouble(v).raw();
    if (digit <= -4)
        return Money::fromRaw(raw).toDouble();
    // The step is 10^(digit+4) raw units. For 0.15 at digit -1, raw is 1500 and step is 1000, so
    // whole is 1 and rest is 500; since 2*500 >= 1000, the result is 2000 raw, which is 0.2. For
    // -0.15 the division truncates to -1 and the step then gives -0.2.
    std::int64_t step = 1;
    for (int i = -4; i < digit; ++i) step *= 10;
    const std::int64_t whole = raw / step;
    const std::int64_t rest = std::llabs(raw % step);
    std::int64_t q = whole;
    if (2 * rest >= step) q += raw < 0 ? -1 : 1;
    return Money::fromRaw(q * step).toDouble();
}

BatchCalc BatchCalc::FromSolution(TMixObject& engine, BatchFilter filter)
{
    BatchCalc batch(engine.DryBasis);
    // Only the first SolutionCount entries of the solution order are taken, never more than the
    // order holds.
    for (int i = 0; i < engine.SolutionCount && i < engine.OrdenSolucion.Count(); ++i) {
        const TInsumo& item = engine.Insumos.Items(engine.OrdenSolucion.Items(i).Codigo);
        // ItId 1 marks a forage, which the filter drops or keeps alone.
        const bool forage = item.ItId == 1;
        if ((filter == BatchFilter::NoForage && forage) || (filter == BatchFilter::ForageOnly && !forage))
            continue;
        BatchSource source;
        source.Codigo = item.Codigo;
        source.Nombre = dm ? dm->NameOf(ckIngredient, item.Codigo) : std::string();
        // Without the data module the name is empty and the digit is -4, which RoundToDigit treats
        // as keeping four decimals.
        source.Red = dm ? dm->RoundingOf(item.Codigo) : -4;
        source.Valor = item.Valor;
        source.Precio = item.Precio;
        source.MS = item.MS;
        batch.Add(source);
    }
    return batch;
}

void BatchCalc::Add(const BatchSource& source)
{
    BatchLine line;
    line.Insumo = utf8Left(source.Nombre, 25);
    line.Red = source.Red;
    line.Codigo = source.Codigo;
    line.Precio = source.Precio;
    line.MS = source.MS;
    if (dryBasis_) {
        // The kilograms as fed per 100 of dry matter.
        const double e = SafeDiv(source.Valor.toDouble(), source.MS.toDouble()) * 100;
        // D sums the dry shares and S the as-fed amounts; for example, a share of 30 at 60 % dry
        // matter gives e = 50.
        drySum_ += source.Valor;
        sum_ += Money::fromDouble(e);
        line.ValorRed = e;
        line.BS = source.Valor;
    } else {
        sum_ += source.Valor;
        line.ValorRed = source.Valor.toDouble();
    }
    lines_.push_back(line);
}

void BatchCalc::Prepare(double weight, bool expressedDry)
{
    weight_ = weight;
    expressedDry_ = dryBasis_ && expressedDry;
    const Money w = Money::fromDouble(weight);
    Money f, k;
    // Example with weight 1000 and rows of share 40 at 80 % and 60 at 30 % dry matter (e is 50 and
    // 200, S is 250, D is 100). Expressed dry, f = 1000/100 = 10 and k = 1000*250/(100*100) = 25,
    // so the factor below is 10. As fed, k = 10 and f = 4.
    if (expressedDry_) {
        f = CurrDiv(w, drySum_);
        k = CurrDiv(Money::fromDouble(w.toExtended() / 100 * sum_.toExtended()), drySum_);
    } else {
        k = Money::fromDouble(w.toExtended() / 100);
        f = CurrDiv(Money::fromDouble(k.toExtended() * 100), sum_);
    }
    // The kilograms per unit of the rows' amounts, scaled before the
    // division so that the factor keeps four decimals of its own.
    Money p;
    const Money perUnit = CurrDiv(Money::fromDouble(k.toExtended() * 100), sum_);
    // On dry basis, p scales the as-fed amounts and f scales the dry shares. On fresh basis the
    // factor replaces k, so amounts of 60 and 40 with weight 500 become 300 and 200 kilograms.
    if (dryBasis_) p = perUnit;
    else k = perUnit;

    totalKg_ = totalDry_ = totalCost_ = Money();
    for (BatchLine& line : lines_) {
        if (dryBasis_) {
            // In the example expressed dry, BS becomes 400 and 600 and ValorRed becomes 500 and
            // 2000; as fed, BS becomes 160 and 240 and ValorRed becomes 200 and 800.
            line.BS = times(line.BS, f.toExtended());
            totalDry_ += line.BS;
            line.ValorRed = RoundToDigit(line.ValorRed * p.toDouble(), line.Red);
        } else {
            line.ValorRed = RoundToDigit(line.ValorRed * k.toDouble(), line.Red);
        }
        // Cost and totals use the rounded kilograms, so TotalKg can differ from the weight by the
        // rounding, and BFP below is a percent of that total.
        line.Costo = times(line.Precio, line.ValorRed);
        totalKg_ += Money::fromDouble(line.ValorRed);
        totalCost_ += line.Costo;
    }
    const double share = SafeDiv(100, totalKg_.toDouble());
    for (BatchLine& line : lines_)
        line.BFP = Money::fromDouble(line.ValorRed * share).toDouble();
}

std::vector<std::string> BatchCalc::ReportLines(const std::string& weightText, const std::string& priceUnit) const
{
    std::vector<std::string> out;
    out.push_back("PREPARACIÓN DE UN BATCH O LOTE");
    out.push_back(RulerLine({30}));
    out.push_back("");
    out.push_back("La mezcla se realiza para " + weightText + " Kg. en BASE " +
                  (expressedDry_ ? "SECA" : "FRESCA"));
    out.push_back("");
    // This padding places the price unit under the price title: a 4-character unit gives n = 7 - 2
    // = 5, and an empty unit gives 7.
    const int n = 7 - (static_cast<int>(utf8Length(priceUnit)) + 1) / 2;
    if (dryBasis_) {
        out.push_back("Insumos                       Solución        Solución     Solucion    Precio    Costo Total");
        out.push_back(Format("%40s   %s      %%   %" + std::to_string(n) + "s%s",
                             {"En Peso Seco", "En Peso Fresco", " ", priceUnit}));
        out.push_back(RulerLine(kDryRuler));
        for (const BatchLine& l : lines_)
            out.push_back(Format("%-25s  %14.4f  %14.4f  %8.4f  %10.4f  %10.4f",
                                 {l.Insumo, l.BS, l.ValorRed, l.BFP, l.Precio, l.Costo}));
        out.push_back(RulerLine(kDryRuler));
        out.push_back(Format("%-25s  %14.4f", {"TOTAL", totalDry_}) +
                      Format("  %14.4f  %8.4f  %22.4f", {totalKg_, 100.0, totalCost_}));
    } else {
        out.push_back("Insumos                        Solucion    Solucion    Precio    Costo Total");
        out.push_back(Format("%37s         %%    %" + std::to_string(n) + "s%s", {"Kg.", " ", priceUnit}));
        out.push_back(RulerLine(kFreshRuler));
        for (const BatchLine& l : lines_)
            out.push_back(Format("%-25s  %14.4f  %8.4f  %10.4f  %10.4f",
                                 {l.Insumo, l.ValorRed, l.BFP, l.Precio, l.Costo}));
        out.push_back(RulerLine(kFreshRuler));
        out.push_back(Format("%-25s  %14.4f", {"TOTAL", totalKg_}) +
                      Format("  %8.4f  %22.4f", {100.0, totalCost_}));
    }
    return out;
}

BatchTable BatchCalc::Table() const
{
    BatchTable table;
    for (const BatchLine& l : lines_) table.push_back({l.Codigo, Money::fromDouble(l.ValorRed)});
    return table;
}

Money BatchCalc::DietQuantity() const
{
    return dryBasis_ ? totalKg_ : Money::fromDouble(weight_);
}

std::vector<DietItem> BatchCalc::DietItems() const
{
    std::vector<DietItem> items;
    for (const BatchLine& l : lines_) items.push_back({l.Codigo, Money::fromDouble(l.ValorRed)});
    return items;
}

void ReportBatch(TMixObject2& engine, const BatchCalc& batch, const std::string& weightText,
                 bool includeContent)
{
    ReportSink* re = engine.ReportEdit;
    ReportUpdate update(re);
    engine.ReportHeader();
    // The unit of the formula's own price nutrient.
    std::string unit;
    if (dm) {
        // The unit is read from the formula's row in LR; with no data module or no row it stays
        // empty.
        db::Query q(dm->database(), "SELECT Precio FROM LR WHERE Codigo = :C");
        q.param("C").setInteger(engine.FormulaCode);
        q.open();
        if (!q.isEmpty()) unit = dm->UnitOf(static_cast<std::int32_t>(q.value(0, 0).asInteger()));
    }
    const std::vector<std::string> lines = batch.ReportLines(weightText, unit);
    // The title and the two column titles are blue.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Indexes 0, 5 and 6 are the title and the two column titles in the order ReportLines
        // builds them, so that order and these indexes must change together.
        if (i == 0 || i == 5 || i == 6) AddColoredLine(re, lines[i], ReportColor::blue());
        else if (re) re->addLine(lines[i]);
    }
    if (re) re->addLine("");
    if (includeContent) {
        NutrientContentTable content;
        engine.ReportBatchContent(content, batch.Table(),
                                  batch.DryBasisSolution() ? batch.TotalDry() : batch.TotalKg());
    }
}

std::optional<std::int32_t> SendBatchToLot(Tdm& tdm, const BatchCalc& batch, const std::string& formulaName,
                                           double solvedAt, const LotDialog& dialog)
{
    std::string name = utf8Left(formulaName, 30);
    LotTarget target;
    target.NewLot = tdm.Lots().empty();
    if (!dialog(target, name))
        return std::nullopt;
    return tdm.StoreDiet(target, name, solvedAt, batch.DietQuantity(), batch.DietItems());
}

std::optional<std::int32_t> SendBatchToLot(Tdm& tdm, const BatchCalc& batch, const TMixObject& engine,
                                           const LotDialog& dialog)
{
    const QDateTime& at = engine.SolvedAt;
    // The solve time is a day number plus the elapsed fraction of the day; for example, 18:00 adds
    // 64800000/86400000 = 0.75.
    const double solvedAt = dayNumber(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
    return SendBatchToLot(tdm, batch, tdm.NameOf(ckFormula, engine.FormulaCode), solvedAt, dialog);
}

}  // namespace tavro
