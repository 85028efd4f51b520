// The reports of the dairy-ration layer: the solution tables by feed weight,
// its own summary and the solution split into forage and concentrate.

#include "engine/TMixObject3.h"

#include "engine/MixReportText.h"
#include "platform/report/ReportSink.h"
#include "platform/format/Format.h"
#include "storage/GenProc.h"
#include "storage/GenProcReport.h"

namespace tavro {

namespace {

// What the fractioned tables show of one ingredient on the as-fed basis.
struct AsFedRow {
    Money amount;   // percent
    Money share;    // of its group, percent
    // The price comes from the same list as the amount, so the cost is computed on a single basis.
    Money price;
};

// The total of a column of shares: 100 % of a group that holds something, 0
// of one that holds nothing (no ingredient, or none whose amount as fed is
// known): the rows add up to it.
double WholeShare(Money groupTotal)
{
    // A negative total also gives 0.
    return groupTotal > Money() ? 100.0 : 0.0;
}

}  // namespace

void TMixObject3::ReportSolution()
{
    ReportUpdate update(ReportEdit);
    const std::string word = SolutionWord(Feasible);
    const std::string title = "SOLUCIÓN " + word + " AL MÍNIMO COSTO";
    WriteTitle(title, ReportColor::blue());
    PlainLine(ReportEdit, TitleRuler(title));
    PlainLine(ReportEdit, "");
    // Only ByWeight equal to 1 selects the kilogram tables; any other value falls back to the
    // inherited tables.
    if (ByWeight == 1) {
        if (DryBasis)
            ReportWeightTableDry();
        else
            ReportWeightTable();
    } else if (DryBasis) {
        ReportSolutionTableDry();
    } else {
        ReportSolutionTable();
    }
    PlainLine(ReportEdit, "");
    // The cost line follows the table and is expressed in the unit of the price nutrient. The
    // relaxations come last.
    PlainLine(ReportEdit, Format("La solución %s al mínimo costo es %.4f %s",
                                 {word, SolutionCost, NutrientUnit(PriceNutrient)}));
    PlainLine(ReportEdit, "");
    ReportRelaxations();
}

void TMixObject3::ReportWeightTable()
{
    // This opens its own update, which nests inside ReportSolution's when it is called from there.
    ReportUpdate update(ReportEdit);
    WriteTitle("Insumos                         %        Kg.      Costo", ReportColor::blue());
    const std::string ruler = RulerLine({25, 3, 8, 2, 8, 2, 8});
    PlainLine(ReportEdit, ruler);
    Money total;
    // Only the first SolutionCount entries of OrdenSolucion are listed.
    for (int k = 0; k < SolutionCount; ++k) {
        const TInsumo& i = Insumos[OrdenSolucion[k].Codigo];
        // The amount is scaled to kilograms of the feed weight, and the cost uses those kilograms.
        // For example, 25% with Consumption 20 gives 5 kg, and at a price of 0.3 that costs 1.5.
        // The total is therefore the cost of the daily feed.
        const double kg = ScaleAmount(i.Valor.toDouble());
        const Money cost = Fixed(kg * i.Precio.toExtended());
        total += cost;
        PlainLine(ReportEdit, Format("%-25s   %8.4f  %8.4f  %8.2n", {ItemName(1, i.Codigo), i.Valor, kg, cost}));
    }
    PlainLine(ReportEdit, ruler);
    // The total row shows 100 and Consumption as fixed values rather than summing its rows.
    PlainLine(ReportEdit, Format("%-25s   %8.4f  %8.4f  %8.2n", {"TOTAL", 100.0, Consumption, total}));
}

void TMixObject3::ReportWeightTableDry()
{
    ReportUpdate update(ReportEdit);
    WriteTitle("Insumos                           Base Seca               Base Fresca", ReportColor::blue());
    WriteTitle("                                %        Kg.         %        Kg.      Costo", ReportColor::blue());
    const std::string ruler = RulerLine({25, 3, 8, 2, 8, 3, 8, 2, 8, 2, 8});
    PlainLine(ReportEdit, ruler);
    Money total;
    for (int k = 0; k < SolutionCount; ++k) {
        const int index = OrdenSolucion[k].Codigo;
        const TInsumo& i = Insumos[index];
        const Money c = Convertidos[index].Valor;
        // The as-fed kilograms are the converted percent times FreshTotal / 100. For example, 30%
        // of 25 gives 7.5 kg, and the cost is priced on those as-fed kilograms.
        const Money kg = Fixed(c.toExtended() * FreshTotal / 100);
        const Money cost = Fixed(c.toExtended() * i.Precio.toExtended() * FreshTotal / 100);
        total += cost;
        PlainLine(ReportEdit, Format("%-25s   %8.4f  %8.4f   %8.4f  %8.4f  %8.2n",
                                     {ItemName(1, i.Codigo), i.Valor, ScaleAmount(i.Valor.toDouble()), c, kg, cost}));
    }
    PlainLine(ReportEdit, ruler);
    // The totals are fixed: 100 and Consumption on the dry side, 100 and FreshTotal as fed.
    PlainLine(ReportEdit, Format("%-25s   %8.4f  %8.4f   %8.4f  %8.4f  %8.2n",
                                 {"TOTAL", 100.0, Consumption, 100.0, FreshTotal, total}));
}

void TMixObject3::ReportSummary()
{
    ReportUpdate update(ReportEdit);
    ReportSummaryTitle();

    std::string ruler;
    if (DryBasis) {
        WriteTitle("                          Restricc          Restricc                          Sensibilidad de Precio",
                   ReportColor::blue());
        WriteTitle("                           Mínima  Solucion  Máxima     Costo     Base     Mínima     Actual     Máxima",
                   ReportColor::blue());
        // The unit word, "%  " in percent or "Kg." by weight, heads the minimum, solution and
        // maximum columns alike.
        WriteTitle(Format("Insumos                      %s      %0:s      %0:s              Fresca %%",
                          {ByWeight == 0 ? "%  " : "Kg."}),
                   ReportColor::blue());
        ruler = RulerLine({25, 1, 8, 1, 8, 1, 8, 1, 10, 1, 8, 1, 10, 1, 10, 1, 10});
    } else {
        WriteTitle("                           Restricc            Restricc                 Sensibilidad de Precio",
                   ReportColor::blue());
        WriteTitle("Nombre                      Mínima  Solucion    Máxima     Costo     Mínima     Actual     Máxima",
                   ReportColor::blue());
        ruler = RulerLine({25, 1, 8, 1, 8, 1, 8, 1, 10, 1, 10, 1, 10, 1, 10});
    }
    PlainLine(ReportEdit, ruler);
    const TItemList<TOrden> order = OrderByAmount(Insumos, true);
    for (int k = 0; k < order.Count(); ++k) {
        const int index = order[k].Codigo;
        const TInsumo& i = Insumos[index];
        std::string cost;
        // A shadow price at or above NoLimit shows as "infinito". Otherwise the shadow price is
        // shown unscaled, not per tonne as in the binding's summary.
        if (i.PrecioSombra > Money())
            cost = i.PrecioSombra >= NoLimit ? "infinito" : FormatFixed(i.PrecioSombra, 10, 4);
        // The cutoff here is Money::fromUnits(10000), not NoLimit as in the binding's summary.
        std::string priceMax = i.PrecioMax > Money() && i.PrecioMax < Money::fromUnits(10000)
                                       ? FormatFixed(i.PrecioMax, 10, 4)
                                       : "";
        if (i.Marcado)
            priceMax = "Error";
        const std::string name = ItemName(1, i.Codigo);
        // The bounds and value pass through ScaleAmount, so by weight they show in kilograms; for
        // example, a 10% minimum with Consumption 20 shows 2. The converted column stays in
        // percent.
        const double min = ScaleAmount(i.Min.toDouble());
        const double value = ScaleAmount(i.Valor.toDouble());
        const double max = ScaleAmount(i.Max.toDouble());
        if (DryBasis)
            PlainLine(ReportEdit, Format("%-25s %8.4f %8.4f %8.4f %10s %8.4f %10.4f %10.4f %10s",
                                         {name, min, value, max, cost, Convertidos[index].Valor, i.PrecioMin,
                                          i.Precio, priceMax}));
        else
            PlainLine(ReportEdit, Format("%-25s %8.4f %8.4f %8.4f %10s %10.4f %10.4f %10s",
                                         {name, min, value, max, cost, i.PrecioMin, i.Precio, priceMax}));
    }
    // The shadow price of a nutrient itself, not per tonne as in the binding's summary.
    ReportSummaryEnd(ruler, "                                         Valor                 Valor",
                     "Nombre                    Unidad         Minimo    Solucion    Maximo      Costo", 1);
}

void TMixObject3::ReportFractioned()
{
    ReportUpdate update(ReportEdit);
    const std::string title = std::string("SOLUCIÓN ") + SolutionWord(Feasible) + " FRACCIONADA AL MÍNIMO COSTO";
    WriteTitle(title, ReportColor::blue());
    PlainLine(ReportEdit, TitleRuler(title));
    PlainLine(ReportEdit, "");
    // The kilogram fractioned table is used only on a dry basis by weight. Every other case gets
    // the per-tonne table.
    if (DryBasis && ByWeight == 1)
        ReportFractionedByWeight();
    else
        ReportFractionedTable();
}

void TMixObject3::ReportFractionedTable()
{
    const std::string ruler = RulerLine({25, 2, 9, 4, 9, 4, 9, 4, 9});
    const char* const row = "%-25s  %8.4f%%    %8.4f%%    %9.4f    %9.4f";
    // Not on a dry basis the solved amounts are the amounts as fed, and so are
    // their shares (without a converted list, or with the as-fed table, whose
    // shares are computed on a dry basis only).
    auto asFed = [this](int i) {
        // The bound check keeps the table working when Convertidos holds fewer rows than Insumos;
        // such rows fall back to the solved amount and price.
        const Money share = DryBasis && i < Convertidos.Count() ? Convertidos[i].Parte : Insumos[i].Parte;
        if (i < Convertidos.Count())
            return AsFedRow{Convertidos[i].Valor, share, Convertidos[i].Precio};
        return AsFedRow{Insumos[i].Valor, share, Insumos[i].Precio};
    };
    // Not on a dry basis, the solved totals already are the as-fed totals.
    const Money forageFed = DryBasis ? ForageTotalConverted : ForageTotal;
    const Money concentrateFed = DryBasis ? ConcentrateTotalConverted : ConcentrateTotal;
    struct Totals {
        Money kg, cost;
    };
    auto section = [&](const char* heading, const TItemList<TOrden>& list, Money total, Money fed,
                       const char* totalLabel) {
        Totals totals;
        WriteTitle(heading, ReportColor::blue());
        PlainLine(ReportEdit, ruler);
        for (int k = 0; k < list.Count(); ++k) {
            const int i = list[k].Codigo;
            const AsFedRow c = asFed(i);
            // For example, 12.5% gives 125 kg per tonne, and at a price of 0.2 that costs 25.
            const Money kg = Fixed(c.amount.toExtended() * 10);   // per tonne
            const Money cost = Fixed(kg.toExtended() * c.price.toExtended());
            // The columns are the share of the group on the solved basis, the share as fed, then
            // kilograms and cost per tonne.
            PlainLine(ReportEdit, Format(row, {ItemName(1, Insumos[i].Codigo), Insumos[i].Parte, c.share, kg, cost}));
            totals.kg += kg;
            totals.cost += cost;
        }
        PlainLine(ReportEdit, ruler);
        // The total row shows 100 or 0 for each share column, next to the summed kilograms and
        // costs.
        PlainLine(ReportEdit, Format(row, {totalLabel, WholeShare(total), WholeShare(fed), totals.kg, totals.cost}));
        PlainLine(ReportEdit, "");
        PlainLine(ReportEdit, "");
        return totals;
    };
    // Each section returns its sums for the component table below; the forage section is written
    // first.
    const Totals forage = section("Forraje                    Base Seca    B.Fresca       Kg/TM      Costo/TM",
                                  Forraje, ForageTotal, forageFed, "TOTAL Forraje");
    const Totals concentrate = section("Concentrado                Base Seca    B.Fresca       Kg/TM      Costo/TM",
                                       Concentrado, ConcentrateTotal, concentrateFed, "TOTAL Concentrado");
    WriteTitle("Componente                 Base Seca    B.Fresca       Kg/TM      Costo/TM", ReportColor::blue());
    PlainLine(ReportEdit, ruler);
    // The component rows show each group's total percent of the mix rather than a share.
    PlainLine(ReportEdit, Format(row, {"Forraje", ForageTotal, forageFed, forage.kg, forage.cost}));
    PlainLine(ReportEdit, Format(row, {"Concentrado", ConcentrateTotal, concentrateFed, concentrate.kg,
                                       concentrate.cost}));
    PlainLine(ReportEdit, ruler);
    // The rows' sums: 1000 kg whenever the amounts could be taken as fed.
    PlainLine(ReportEdit, Format(row, {"TOTAL", WholeShare(ForageTotal + ConcentrateTotal),
                                       WholeShare(forageFed + concentrateFed), forage.kg + concentrate.kg,
                                       forage.cost + concentrate.cost}));
}

void TMixObject3::ReportFractionedByWeight()
{
    const std::string ruler = RulerLine({25, 3, 8, 2, 8, 3, 8, 2, 8, 2, 10});
    const char* const row = "%-25s   %8.4f  %8.4f   %8.4f  %8.4f  %10.4f";
    const char* const second = "                               Kg.        %         Kg.        %        Costo";
    // This turns an as-fed percent into kilograms of FreshTotal. For example, 40% of 25 gives 10
    // kg.
    auto asFedKg = [this](Money percent) { return Fixed(percent.toExtended() * FreshTotal / 100); };
    auto section = [&](const char* heading, const TItemList<TOrden>& list, Money total, Money totalConverted,
                       const char* totalLabel) {
        Money costs;
        WriteTitle(heading, ReportColor::blue());
        WriteTitle(second, ReportColor::blue());
        PlainLine(ReportEdit, ruler);
        for (int k = 0; k < list.Count(); ++k) {
            const int i = list[k].Codigo;
            const TInsumo& c = Convertidos[i];
            // The as-fed kilograms and cost come from the converted row, using its own price.
            const Money kg = asFedKg(c.Valor);
            const Money cost = Fixed(kg.toExtended() * c.Precio.toExtended());
            // The columns are dry kilograms of the feed weight, dry share of the group, as-fed
            // kilograms, as-fed share, and cost.
            PlainLine(ReportEdit, Format(row, {ItemName(1, Insumos[i].Codigo), ScaleAmount(Insumos[i].Valor.toDouble()),
                                               Insumos[i].Parte, kg, c.Parte, cost}));
            costs += cost;
        }
        PlainLine(ReportEdit, ruler);
        // The group total row shows the scaled dry total and its as-fed kilograms, with 100 or 0
        // in each share column.
        PlainLine(ReportEdit, Format(row, {totalLabel, ScaleAmount(total.toDouble()), WholeShare(total),
                                           asFedKg(totalConverted), WholeShare(totalConverted), costs}));
        PlainLine(ReportEdit, "");
        PlainLine(ReportEdit, "");
        return costs;
    };
    const Money forageCost = section("Forraje                         Base Seca                  Base Fresca", Forraje,
                                     ForageTotal, ForageTotalConverted, "TOTAL Forraje");
    const Money concentrateCost =
            section("Concentrado                     Base Seca                  Base Fresca", Concentrado,
                    ConcentrateTotal, ConcentrateTotalConverted, "TOTAL Concentrado");
    WriteTitle("Componente                      Base Seca                  Base Fresca", ReportColor::blue());
    WriteTitle(second, ReportColor::blue());
    PlainLine(ReportEdit, ruler);
    // The component rows give each group's kilograms and percent of the mix on both bases.
    PlainLine(ReportEdit, Format(row, {"Forraje", ScaleAmount(ForageTotal.toDouble()), ForageTotal,
                                       asFedKg(ForageTotalConverted), ForageTotalConverted, forageCost}));
    PlainLine(ReportEdit, Format(row, {"Concentrado", ScaleAmount(ConcentrateTotal.toDouble()), ConcentrateTotal,
                                       asFedKg(ConcentrateTotalConverted), ConcentrateTotalConverted,
                                       concentrateCost}));
    PlainLine(ReportEdit, ruler);
    // The last row's cost is SolutionCost times FreshTotal, not the sum of the two sections. For
    // example, 0.2 times 25 gives 5.
    PlainLine(ReportEdit, Format(row, {"TOTAL", Consumption, 100.0, FreshTotal, 100.0,
                                       Fixed(SolutionCost.toExtended() * FreshTotal)}));
}

}  // namespace tavro
