// The engine's text reports: the solution and its relaxations, the nutrient
// contribution of every ingredient, and the sensitivity of ingredients,
// nutrients and prices.  They only read a solved engine and append lines.

#include "engine/TMixObject.h"

#include "platform/report/ReportSink.h"
#include "platform/format/Format.h"
#include "platform/format/Utf8.h"
#include "storage/GenProc.h"
#include "storage/GenProcReport.h"

#include <vector>

namespace tavro {

namespace {

// 0.0001 and 99999.9999 as amounts: the tolerance of a bound and "no limit".
constexpr Money OneUnit = Money::fromRaw(1);
// A shadow price above this value prints as "infinito" in the ingredient sensitivity report, and a
// maximum price at or above it leaves the maximum column out of the price report.
constexpr Money NoLimit = Money::fromRaw(999999999);

// a x b x num / den as one fixed-point product, rounded once to four
// decimals with halves to even.
Money product(Money a, Money b, std::int64_t num = 1, std::int64_t den = 1)
{
    // Raw values carry four decimals each, so a x b holds eight; dividing by Scale x den returns
    // to four. For example, 1.5 x 2 gives raw 15000 x 20000 = 300000000, and dividing by 10000
    // gives 30000, which is 3.0000.
    __int128 n = 0;
    const __int128 d = static_cast<__int128>(Money::Scale) * den;
    // A product that overflows even 128 bits, after num is applied, is refused rather than
    // wrapped.
    if (__builtin_mul_overflow(static_cast<__int128>(a.raw()), static_cast<__int128>(b.raw()), &n) ||
        __builtin_mul_overflow(n, static_cast<__int128>(num), &n))
        throw MoneyRangeError("Error: valor fuera de rango");
    // C++ division truncates toward zero and leaves r with the sign of n, so rounding moves q away
    // from zero. For example, 35/10 gives q 3 and r 5: half with odd q, so q becomes 4. 25/10
    // stays 2, and -35/10 becomes -4.
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 twice = 2 * (r < 0 ? -r : r);
    if (twice > d || (twice == d && (q & 1) != 0))
        q += n < 0 ? -1 : 1;
    // The rounded quotient must fit the int64 raw value of a Money.
    if (q > INT64_MAX || q < INT64_MIN)
        throw MoneyRangeError("Error: valor fuera de rango");
    return Money::fromRaw(static_cast<std::int64_t>(q));
}

// Multiplying by one whole unit leaves a scaled by num/den with a single rounding. For example,
// times(x, 1000) converts a per-kilogram figure to a per-tonne one.
Money times(Money a, std::int64_t num, std::int64_t den = 1)
{
    return product(a, Money::fromUnits(1), num, den);
}

// A null sink drops the line silently, so every report can run without an editor.
void addPlain(ReportSink* editor, std::string_view text)
{
    if (editor)
        editor->addLine(text);
}

// The same word goes into the title and into the closing cost sentence, so the two always agree.
const char* solutionWord(bool feasible)
{
    return feasible ? "ÓPTIMA" : "ALTERNA";
}

// The end of the sensitivity reports: the table's ruler and the cost of a tonne.
void closeWithCostPerTonne(ReportSink* editor, const std::string& ruler, Money costPerKilogram)
{
    addPlain(editor, ruler);
    addPlain(editor, "");
    // 1000 kg make a tonne. For example, 2.3456 per kg gives 2345.6000 per tonne, printed with two
    // decimals.
    addPlain(editor, Format("El costo de la ración por TM es %.2n", {times(costPerKilogram, 1000)}));
    addPlain(editor, "");
}

std::string rulerFor(std::string_view title)
{
    // Characters are counted as UTF-8 code points, so accented letters such as Ó count once. The
    // count is narrowed to uint8_t, so titles must stay under 256 characters.
    return RepeatChar(static_cast<std::uint8_t>(utf8Length(title)), '=');
}

}  // namespace

// The grid of the contribution report: [ingredient 0..I + 1][nutrient 0..N + 1].
// Row 0 holds the nutrient codes, column 0 the ingredient codes, column 1 the
// ingredient's share, row I + 1 the totals; flags tell the nutrients in "%".
struct TMixObject::ContributionGrid {
    // True when shares and contributions are kilograms of the daily feed weight Cons rather than
    // proportions of the mix.
    bool byWeight = false;
    int ingredients = 0;
    int nutrients = 0;
    std::vector<std::vector<Money>> cells;
    // True where the nutrient's unit is exactly "%"; these columns are scaled differently both
    // when computed and in their header.
    std::vector<bool> percent;   // by column; meaningful for 2..N + 1

    // Codes are stored in cells as whole units, so dividing the raw value by Scale recovers the
    // integer code.
    std::int32_t code(Money cell) const { return static_cast<std::int32_t>(cell.raw() / Money::Scale); }
};

void TMixObject::WriteTitle(std::string_view text, ReportColor colour)
{
    AddColoredLine(ReportEdit, text, colour);
}

// Steps run in order: title and ruler, the dry or fresh table, the cost sentence, and then
// relaxations, which print only for an infeasible solution.
void TMixObject::ReportSolution()
{
    ReportUpdate update(ReportEdit);
    const std::string word = solutionWord(Feasible);
    const std::string title = "SOLUCIÓN " + word + " AL MÍNIMO COSTO";
    WriteTitle(title, ReportColor::blue());
    addPlain(ReportEdit, rulerFor(title));
    addPlain(ReportEdit, "");
    if (DryBasis)
        ReportSolutionTableDry();
    else
        ReportSolutionTable();
    addPlain(ReportEdit, "");
    addPlain(ReportEdit, Format("La solución %s al mínimo costo es %.4f %s",
                                {word, SolutionCost, NutrientUnit(PriceNutrient)}));
    addPlain(ReportEdit, "");
    ReportRelaxations();
}

// Valor is a percentage, and 1 % of a tonne is 10 kg. For example, 12.5 % at a price of 0.35 gives
// 125 kg and a cost of 43.75 per tonne.
void TMixObject::ReportSolutionTable()
{
    ReportUpdate update(ReportEdit);
    WriteTitle("                                 Solución", ReportColor::blue());
    WriteTitle("Insumos                        %        Kg/TM     Costo/TM", ReportColor::blue());
    const std::string ruler = RulerLine({25, 2, 9, 2, 9, 2, 10});
    addPlain(ReportEdit, ruler);
    // A name of 25 columns and a percentage of 9 under the ruler's first two runs.
    Money total;
    // Only the first SolutionCount entries of OrdenSolucion are listed, and their Codigo indexes
    // Insumos directly.
    for (int k = 0; k < SolutionCount; ++k) {
        const TInsumo& i = Insumos[OrdenSolucion[k].Codigo];
        const Money kg = times(i.Valor, 10);
        const Money cost = product(i.Valor, i.Precio, 10);
        total += cost;
        addPlain(ReportEdit, Format("%-25s  %9.4f%%  %10.4f  %10.2n", {ItemName(1, i.Codigo), i.Valor, kg, cost}));
    }
    addPlain(ReportEdit, ruler);
    // The percentage and kilogram totals are fixed at 100 and 1000; only the cost column is an
    // actual sum.
    addPlain(ReportEdit, Format("%-25s  %9.4f%%   %8.4f  %10.2n", {"TOTAL", 100.0, 1000.0, total}));
}

// The dry-basis percentage comes from Insumos, while kilograms and cost come from the fresh-basis
// amount in Convertidos at the same index. Both arrays must therefore stay aligned.
void TMixObject::ReportSolutionTableDry()
{
    ReportUpdate update(ReportEdit);
    WriteTitle("Insumos                    Base Seca     B.Fresca      Kg/TM      Costo/TM", ReportColor::blue());
    const std::string ruler = RulerLine({25, 2, 9, 4, 9, 4, 9, 4, 9});
    addPlain(ReportEdit, ruler);
    Money total;
    for (int k = 0; k < SolutionCount; ++k) {
        const int index = OrdenSolucion[k].Codigo;
        const TInsumo& i = Insumos[index];
        const Money fresh = Convertidos[index].Valor;
        const Money kg = times(fresh, 10);
        const Money cost = product(fresh, i.Precio, 10);
        total += cost;
        addPlain(ReportEdit, Format("%-25s  %8.4f%%    %8.4f%%   %10.4f   %10.2n",
                                    {ItemName(1, i.Codigo), ScaleAmount(i.Valor.toDouble()), fresh, kg, cost}));
    }
    addPlain(ReportEdit, ruler);
    addPlain(ReportEdit, Format("%-25s  %8.4f%%    %1:8.4f%%    %8.4f   %10.2n", {"TOTAL", 100.0, 1000.0, total}));
}

void TMixObject::ReportRelaxations()
{
    // A feasible solution met every bound, so it has no relaxations to list.
    if (Feasible)
        return;
    ReportIngredientRelaxations();
    ReportNutrientRelaxations();
}

void TMixObject::ReportIngredientRelaxations()
{
    ReportUpdate update(ReportEdit);
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        if (!i.Marcado)
            continue;
        // Only marked ingredients are checked. A gap of at least 0.0001 is reported, so Valor
        // 10.0001 against Max 10.0000 prints "Alto", while equality prints nothing. The high side
        // is tested first, so an ingredient prints at most one line.
        if (i.Valor - i.Max >= OneUnit)
            addPlain(ReportEdit, Format(" Alto en %s por %.4f%%",
                                        {ItemName(1, i.Codigo), ScaleAmount((i.Valor - i.Max).toDouble())}));
        else if (i.Min - i.Valor >= OneUnit)
            addPlain(ReportEdit, Format(" Bajo en %s por %.4f%%",
                                        {ItemName(1, i.Codigo), ScaleAmount((i.Min - i.Valor).toDouble())}));
    }
}

void TMixObject::ReportNutrientRelaxations()
{
    ReportUpdate update(ReportEdit);
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        const TNutriente& n = Nutrientes[k];
        if (!n.Marcado)
            continue;
        // The gap is printed in the nutrient's own unit and is not scaled like ingredient
        // percentages. A Max of zero means no upper limit, so it never yields an "Alto" line.
        if (n.Min - n.Valor >= OneUnit)
            addPlain(ReportEdit, Format(" Bajo en %s, %s  %.4f",
                                        {ItemName(2, n.Codigo), NutrientUnit(n.Codigo), n.Min - n.Valor}));
        else if (n.Max > Money() && n.Valor - n.Max >= OneUnit)
            addPlain(ReportEdit, Format(" Alto en %s, %s  %.4f",
                                        {ItemName(2, n.Codigo), NutrientUnit(n.Codigo), n.Valor - n.Max}));
    }
}

// The whole grid is filled first, and the table is then printed in blocks of at most five nutrient
// columns.
void TMixObject::ReportContribution(bool byWeight)
{
    ReportUpdate update(ReportEdit);
    ContributionGrid grid;
    grid.byWeight = byWeight;
    const int I = grid.ingredients = Insumos.Count();
    const int N = grid.nutrients = Nutrientes.Count();
    // Cells start at zero, so an ingredient skipped below keeps zero contributions.
    grid.cells.assign(static_cast<std::size_t>(I + 2), std::vector<Money>(static_cast<std::size_t>(N + 2)));
    grid.percent.assign(static_cast<std::size_t>(N + 2), false);
    // at() throws std::out_of_range for a row or column outside the grid instead of reading past
    // it.
    auto cell = [&grid](int b, int c) -> Money& {
        return grid.cells.at(static_cast<std::size_t>(b)).at(static_cast<std::size_t>(c));
    };

    for (int k = 0; k < N; ++k) {
        const TNutriente& n = Nutrientes[k];
        const int c = k + 2;
        cell(0, c) = Money::fromUnits(n.Codigo);
        // Only a unit whose first 12 characters are exactly "%" counts as a percentage.
        const bool percent = utf8Left(NutrientUnit(n.Codigo), 12) == "%";
        grid.percent[static_cast<std::size_t>(c)] = percent;
        // By weight a content in % becomes kilograms of the daily feed weight.
        cell(I + 1, c) = byWeight ? product(n.Valor, Cons, 1, percent ? 100 : 1) : n.Valor;
    }
    for (int k = 0; k < I; ++k) {
        const TInsumo& i = Insumos[k];
        const int b = k + 1;
        cell(b, 0) = Money::fromUnits(i.Codigo);
        // The share: percent / 100, by weight times feed weight / 100.
        cell(b, 1) = byWeight ? product(i.Valor, Cons, 1, 10000) : times(i.Valor, 1, 100);
        // Ingredients without a positive share contribute nothing, and the block printer omits
        // their rows as well.
        if (cell(b, 1) <= Money())
            continue;
        for (int c = 2; c <= N + 1; ++c) {
            const Money value = NutrientValue(i.Codigo, grid.code(cell(0, c)));
            const bool perKilogram = byWeight && !grid.percent[static_cast<std::size_t>(c)];
            // By weight, the share is kilograms / 100. For example, 20 % of a 2.5 kg feed gives
            // 0.005. A 45 % nutrient then gives 45 x 0.005 = 0.225 kg, and 3000 per kg gives 3000
            // x 0.005 x 100 = 1500.
            cell(b, c) = product(value, cell(b, 1), perKilogram ? 100 : 1);
        }
    }

    addPlain(ReportEdit, "");
    WriteTitle("APORTE NUTRICIONAL DE LA SOLUCIÓN AL MÍNIMO COSTO", ReportColor::blue());
    addPlain(ReportEdit, RulerLine({49}));
    // Columns are 2..6, 7..11 and so on. For example, N = 12 prints 2..6 and 7..11, and then the
    // remainder of 2 prints as 12..13, ending at column N + 1.
    for (int q = 1; q <= N / 5; ++q)
        ReportContributionBlock(grid, 5 * q - 3, 5 * q + 1);
    if (N % 5 > 0)
        ReportContributionBlock(grid, 5 * (N / 5) + 2, 5 * (N / 5) + N % 5 + 1);
}

// Prints grid columns first..last inclusive: a header of names cut to nine characters, a unit
// line, ingredient rows with a positive share, and the totals row I + 1.
void TMixObject::ReportContributionBlock(const ContributionGrid& grid, int first, int last)
{
    auto cell = [&grid](int b, int c) {
        return grid.cells.at(static_cast<std::size_t>(b)).at(static_cast<std::size_t>(c));
    };
    std::string names = Format("%-25s", {"Insumos"});
    std::string units = Format("%-25s", {" "});
    std::string ruler = RulerLine({25, 2});
    for (int c = first; c <= last; ++c) {
        const std::int32_t code = grid.code(cell(0, c));
        names += Format("  %-9.9s", {ItemName(2, code)});
        std::string unit;
        if (grid.percent.at(static_cast<std::size_t>(c))) {
            // By weight, a percentage content has become kilograms, so its unit changes to "Kg.".
            unit = grid.byWeight ? "Kg." : "%";
        } else {
            unit = utf8Left(NutrientUnit(code), 12);
            if (grid.byWeight)
                unit = utf8DropRight(unit, 3);
        }
        units += Format("  %-9.9s", {unit});
        ruler += RulerLine({9, 2});
    }
    addPlain(ReportEdit, "");
    addPlain(ReportEdit, names);
    addPlain(ReportEdit, units);
    addPlain(ReportEdit, ruler);
    for (int b = 1; b <= grid.ingredients; ++b) {
        if (cell(b, 1) <= Money())
            continue;
        std::string row = Format("%-25s", {ItemName(1, grid.code(cell(b, 0)))});
        for (int c = first; c <= last; ++c)
            row += Format("  %9.4f", {cell(b, c)});
        addPlain(ReportEdit, row);
    }
    addPlain(ReportEdit, ruler);
    std::string totals = Format("%-25s", {"Total"});
    for (int c = first; c <= last; ++c)
        totals += Format("  %9.4f", {cell(grid.ingredients + 1, c)});
    addPlain(ReportEdit, totals);
    addPlain(ReportEdit, ruler);
}

void TMixObject::ReportIngredientSensitivity()
{
    ReportUpdate update(ReportEdit);
    WriteTitle("ANALISIS DE SENSIBILIDAD DE INSUMOS", ReportColor::blue());
    addPlain(ReportEdit, RulerLine({35}));
    addPlain(ReportEdit, "");
    WriteTitle("                           Restric.           Restric.         Ahorro/Gasto x TM",
               ReportColor::blue());
    WriteTitle("Insumos                     Mínima   Solución   Máxima    ±1.00%    ±0.10%    ±0.01%",
               ReportColor::blue());
    const std::string ruler = RulerLine({25, 2, 8, 2, 8, 2, 8, 2, 8, 2, 8, 2, 8});
    addPlain(ReportEdit, ruler);
    // Codigo in each order entry indexes Insumos directly.
    const TItemList<TOrden> order = OrderByAmount(Insumos, true);
    for (int k = 0; k < order.Count(); ++k) {
        const TInsumo& i = Insumos[order[k].Codigo];
        const Money ps = i.PrecioSombra;
        const std::string name = ItemName(1, i.Codigo);
        const double min = ScaleAmount(i.Min.toDouble());
        const double value = ScaleAmount(i.Valor.toDouble());
        const double max = ScaleAmount(i.Max.toDouble());
        // A shadow price is given per 1 % of the mix. The three columns scale it to the ±1.00,
        // ±0.10 and ±0.01 steps by times 10, 1 and 1/10. A price of zero or below leaves the cell
        // blank, and one above NoLimit prints "infinito".
        if (ps > Money() && ps <= NoLimit)
            addPlain(ReportEdit, Format("%-25s  %8.4f  %8.4f  %8.4f  %8.2n  %8.2n  %8.2n",
                                        {name, min, value, max, times(ps, 10), ps, times(ps, 1, 10)}));
        else
            addPlain(ReportEdit, Format("%-25s  %8.4f  %8.4f  %8.4f  %10s",
                                        {name, min, value, max, ps > NoLimit ? "infinito" : ""}));
    }
    closeWithCostPerTonne(ReportEdit, ruler, SolutionCost);
}

void TMixObject::ReportNutrientSensitivity()
{
    ReportUpdate update(ReportEdit);
    addPlain(ReportEdit, "");
    WriteTitle("SENSIBILIDAD DE NUTRIENTES", ReportColor::blue());
    addPlain(ReportEdit, RulerLine({26}));
    addPlain(ReportEdit, "");
    WriteTitle("                                        Restric.              Restric.        Ahorro/Gasto x TM",
               ReportColor::blue());
    WriteTitle("Nutrientes                Unidad         Minimo    Solucion    Maximo     ±1.00     ±0.10     ±0.01",
               ReportColor::blue());
    const std::string ruler = RulerLine({25, 1, 12, 1, 10, 1, 10, 1, 10, 1, 8, 2, 8, 2, 8});
    addPlain(ReportEdit, ruler);
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        const TNutriente& n = Nutrientes[k];
        const Money ps = n.PrecioSombra;
        // A zero Max is shown blank, matching the rule that zero means no upper limit.
        const std::string maxText = n.Max > Money() ? FormatFixed(n.Max, 18, 4) : "";
        const std::string name = ItemName(2, n.Codigo);
        const std::string unit = NutrientUnit(n.Codigo);
        // Cost columns appear only for an unmarked nutrient with a positive shadow price, scaled
        // by 1000, 100 and 10. A marked nutrient prints "Error" in their place.
        if (!n.Marcado && ps > Money())
            addPlain(ReportEdit, Format("%-25s %-12s %10.4f %10.4f %10s %8.2n  %8.2n  %8.2n",
                                        {name, unit, n.Min, n.Valor, maxText, times(ps, 1000), times(ps, 100),
                                         times(ps, 10)}));
        else
            addPlain(ReportEdit, Format("%-25s %-12s %10.4f %10.4f %10s %10s",
                                        {name, unit, n.Min, n.Valor, maxText, n.Marcado ? "Error" : ""}));
    }
    closeWithCostPerTonne(ReportEdit, ruler, SolutionCost);
}

void TMixObject::ReportPriceSensitivity()
{
    ReportUpdate update(ReportEdit);
    WriteTitle("ANALISIS DE SENSIBILIDAD DE PRECIOS", ReportColor::blue());
    addPlain(ReportEdit, RulerLine({35}));
    addPlain(ReportEdit, "");
    WriteTitle("                           Sensibil    Precio    Sensibil", ReportColor::blue());
    WriteTitle("Insumos                     Mínima     Actual     Máxima", ReportColor::blue());
    const std::string ruler = RulerLine({25, 1, 10, 1, 10, 1, 10});
    addPlain(ReportEdit, ruler);
    const TItemList<TOrden> order = OrderByAmount(Insumos, true);
    for (int k = 0; k < order.Count(); ++k) {
        const TInsumo& i = Insumos[order[k].Codigo];
        const std::string name = ItemName(1, i.Codigo);
        // The maximum price is printed only when it is strictly between zero and NoLimit.
        // Otherwise the row ends after the current price.
        if (i.PrecioMax > Money() && i.PrecioMax < NoLimit)
            addPlain(ReportEdit, Format("%-25s %10.4f %10.4f %10s",
                                        {name, i.PrecioMin, i.Precio, FormatFixed(i.PrecioMax, 18, 4)}));
        else
            addPlain(ReportEdit, Format("%-25s %10.4f %10.4f", {name, i.PrecioMin, i.Precio}));
    }
    // Unlike the other two sensitivity reports, this one closes without a cost-per-tonne line.
    addPlain(ReportEdit, ruler);
    addPlain(ReportEdit, "");
}

}  // namespace tavro
