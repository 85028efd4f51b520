// The reports of the database binding: the solution summary, the nutrient
// contents of the solution and those of a prepared batch.

#include "engine/TMixObject2.h"

#include "engine/MixReportText.h"
#include "platform/report/ReportSink.h"
#include "platform/format/Format.h"
#include "storage/GenProc.h"
#include "storage/GenProcReport.h"

namespace tavro {

namespace {

// The heading of the nutrient contents of the solution and of a batch.
void writeContentHeading(TMixObject2& engine)
{
    // The title's middle word comes from the engine's Feasible flag as it stands when the heading
    // is written. Both content reports open with this heading.
    engine.WriteTitle(std::string("CONTENIDO NUTRICIONAL DE LA SOLUCIÓN ") + SolutionWord(engine.Feasible) +
                              " AL MÍNIMO COSTO",
                      ReportColor::blue());
    // The ruler is a fixed 59 columns wide, unlike the summary title's ruler, which TitleRuler
    // sizes to its title.
    PlainLine(engine.ReportEdit, RulerLine({59}));
    PlainLine(engine.ReportEdit, "");
}

}  // namespace

void TMixObject2::ReportSummary()
{
    // The update guard lives until the method returns, so every line written here,
    // ReportSummaryEnd's included, falls inside one update of the sink.
    ReportUpdate update(ReportEdit);
    ReportSummaryTitle();
    PlainLine(ReportEdit, "INSUMOS");
    PlainLine(ReportEdit, RulerLine({7}));
    // The tables below are written in a smaller type.
    const int smallFrom = ReportEdit ? ReportEdit->selStart() : 0;

    std::string ruler;
    // On a dry-matter basis an extra "Al fresco" column holds each ingredient's converted amount.
    // The ruler gains a 9-column field between the cost and the minimum price to match it.
    if (DryBasis) {
        WriteTitle("                           Restricc            Restricc    Costo              Sensibilidad de Precio",
                   ReportColor::blue());
        WriteTitle("Nombre                      Mínima  Solucion    Máxima     1%/TM   Al fresco  Mínima     Actual     Máxima",
                   ReportColor::blue());
        ruler = RulerLine({25, 1, 9, 1, 9, 1, 9, 1, 10, 1, 9, 1, 10, 1, 10, 1, 10});
    } else {
        WriteTitle("                           Restricc            Restricc    Costo        Sensibilidad de Precio",
                   ReportColor::blue());
        WriteTitle("Nombre                      Mínima  Solucion    Máxima     1%/TM     Mínima     Actual     Máxima",
                   ReportColor::blue());
        ruler = RulerLine({25, 1, 9, 1, 9, 1, 9, 1, 10, 1, 10, 1, 10, 1, 10});
    }
    PlainLine(ReportEdit, ruler);
    // Each entry's Codigo is an index into Insumos, and the same index reaches the ingredient's
    // row in Convertidos, so the two lists must stay parallel.
    const TItemList<TOrden> order = OrderByAmount(Insumos, true);
    for (int k = 0; k < order.Count(); ++k) {
        const int index = order[k].Codigo;
        const TInsumo& i = Insumos[index];
        // The cost column is headed 1%/TM and shows the shadow price times 10. For example, a
        // shadow price of 0.25 shows as 2.5000. A zero or negative shadow price leaves the field
        // blank.
        const std::string cost =
                i.PrecioSombra > Money() ? FormatFixed(Fixed(i.PrecioSombra.toExtended() * 10), 18, 4) : "";
        // The maximum price is shown only when it is positive and below NoLimit; otherwise the
        // field is blank. A marked ingredient shows "Error" there in place of any value.
        std::string priceMax =
                i.PrecioMax > Money() && i.PrecioMax < NoLimit ? FormatFixed(i.PrecioMax, 18, 4) : "";
        if (i.Marcado)
            priceMax = "Error";
        const std::string name = ItemName(1, i.Codigo);
        // The name and the minimum lead: 25 columns, a blank, 9 columns.
        if (DryBasis)
            PlainLine(ReportEdit, Format("%-25s %8.4f%% %8.4f%% %8.4f%% %10s %8.4f%% %10.4f %10.4f %10s",
                                        {name, i.Min, i.Valor, i.Max, cost, Convertidos[index].Valor, i.PrecioMin,
                                         i.Precio, priceMax}));
        else
            PlainLine(ReportEdit, Format("%-25s %8.4f%% %8.4f%% %8.4f%% %10s %10.4f %10.4f %10s",
                                        {name, i.Min, i.Valor, i.Max, cost, i.PrecioMin, i.Precio, priceMax}));
    }
    // The nutrient shadow prices are multiplied by 100 to match the "0.1%/TM" heading.
    ReportSummaryEnd(ruler, "                                         Valor                 Valor       Costo",
                     "Nombre                    Unidad         Minimo    Solucion    Maximo     0.1%/TM", 100);

    // The sink's selection start is taken as the end of what was written. The span from smallFrom
    // (the line after the "INSUMOS" ruler) to there is set to height 11, then the selection is
    // collapsed to the report's start. Without a sink this whole step is skipped.
    if (ReportEdit) {
        const int smallTo = ReportEdit->selStart();
        ReportEdit->setSelStart(smallFrom);
        ReportEdit->setSelLength(smallTo - smallFrom);
        ReportEdit->setSelHeight(11);
        ReportEdit->setSelStart(0);
        ReportEdit->setSelLength(0);
    }
}

void TMixObject2::ReportSummaryTitle()
{
    // The title is built once so that TitleRuler measures exactly the text that was written.
    const std::string title = std::string("RESUMEN DE LA SOLUCIÓN ") + SolutionWord(Feasible) + " AL MÍNIMO COSTO";
    WriteTitle(title, ReportColor::red());
    PlainLine(ReportEdit, TitleRuler(title));
    PlainLine(ReportEdit, "");
}

void TMixObject2::ReportSummaryEnd(const std::string& ingredientRuler, std::string_view valueTitle,
                                   std::string_view nameTitle, std::int64_t costFactor)
{
    // The caller's own ruler closes the ingredient table, so its widths match the caller's
    // columns: dry or not, binding or dairy.
    PlainLine(ReportEdit, ingredientRuler);
    // The cost is given in the unit of the group's price nutrient.
    PlainLine(ReportEdit, Format("Solución al mínimo costo expresado en %s = %.4f",
                                 {NutrientUnit(PriceNutrient), SolutionCost}));
    PlainLine(ReportEdit, "");
    WriteTitle("CONTENIDO NUTRICIONAL DE LA FÓRMULA", ReportColor::blue());
    PlainLine(ReportEdit, RulerLine({35}));
    WriteTitle(valueTitle, ReportColor::blue());
    WriteTitle(nameTitle, ReportColor::blue());
    // The same ruler frames the rows above and below. Without a content table the two rulers are
    // written next to each other.
    const std::string contentRuler = RulerLine({25, 1, 12, 1, 10, 1, 10, 1, 10, 1, 10});
    PlainLine(ReportEdit, contentRuler);
    ReportContentRows(costFactor);
    PlainLine(ReportEdit, contentRuler);
    PlainLine(ReportEdit, "");
}

void TMixObject2::ReportContentRows(std::int64_t costFactor)
{
    if (!ContentTable)
        return;
    for (const NutrientContentRow& row : *ContentTable) {
        // A restricted row that has a NutId is reported from the solver's Nutrientes entry: its
        // minimum, solved value, maximum and shadow price. Any other row shows only the table's
        // Valor, with the minimum column blank.
        if (row.EsRestr && row.NutId) {
            const TNutriente& n = Nutrientes[*row.NutId];
            const std::string maxText = n.Max > Money() ? FormatFixed(n.Max, 18, 4) : "";
            // "Error" takes precedence over a shadow price. With costFactor 100, a shadow price of
            // 0.0031 shows as 0.3100; a zero shadow price leaves the field blank.
            std::string cost;
            if (n.Marcado)
                cost = "Error";
            else if (n.PrecioSombra > Money())
                cost = FormatFixed(Fixed(n.PrecioSombra.toExtended() * costFactor), 18, 4);
            PlainLine(ReportEdit, Format("%-25s %-12s %10.4f %10.4f %10s %10s",
                                        {ItemName(2, n.Codigo), NutrientUnit(n.Codigo), n.Min, n.Valor, maxText,
                                         cost}));
        } else {
            PlainLine(ReportEdit, Format("%-25s %-12s %10s %10.4f",
                                        {ItemName(2, row.Codigo), NutrientUnit(row.Codigo), "", row.Valor}));
        }
    }
}

void TMixObject2::ReportNutrientContent(bool byWeight)
{
    ReportUpdate update(ReportEdit);
    writeContentHeading(*this);
    // The empty static table lets the heading, titles and rulers still be written when there is no
    // window table; the report then simply has no rows.
    static const NutrientContentTable none;
    const NutrientContentTable& rows = ContentTable ? *ContentTable : none;
    // The Peso column is Valor times Cons divided by 100. For example, 2.5 with Cons 20 gives 0.5.
    if (byWeight) {
        WriteTitle(Format("%-25s  %-15s    %-10s    %-10s", {"Nombre", "Unidad", "Cantidad", "Peso"}),
                   ReportColor::blue());
        const std::string ruler = RulerLine({25, 2, 15, 4, 10, 4, 10});
        PlainLine(ReportEdit, ruler);
        for (const NutrientContentRow& row : rows)
            PlainLine(ReportEdit, Format("%-25s  %-16s   %10.4f   %10.4f",
                                        {row.Nombre, row.Unidad, row.Valor,
                                         Fixed(row.Valor.toExtended() * Cons.toExtended() / 100)}));
        PlainLine(ReportEdit, ruler);
    } else {
        WriteTitle(Format("%-25s  %-15s    %-10s", {"Nombre", "Unidad", "Cantidad"}), ReportColor::blue());
        const std::string ruler = RulerLine({25, 2, 16, 3, 10});
        PlainLine(ReportEdit, ruler);
        for (const NutrientContentRow& row : rows)
            PlainLine(ReportEdit, Format("%-25s  %-16s   %10.4f", {row.Nombre, row.Unidad, row.Valor}));
        PlainLine(ReportEdit, ruler);
    }
}

void TMixObject2::ReportBatchContent(NutrientContentTable& content, const BatchTable& batch, Money batchWeight)
{
    // The rows are rebuilt first, so the table holds the group's nutrients and nothing left from
    // its last fill.
    RefillContentRows(content, 0);
    // Each nutrient's content is the weighted sum over the batch: amount times the ingredient's
    // value, divided by the batch weight. For example, 600 and 400 of ingredients holding 10 and
    // 20 give (6000 + 8000) / 1000 = 14. NutrientValue is called once per row and batch line.
    for (NutrientContentRow& row : content) {
        Money sum;
        for (const BatchRow& b : batch)
            sum += Fixed(b.ValorRed.toExtended() * NutrientValue(b.Codigo, row.Codigo).toExtended());
        row.Valor = CurrDiv(sum, batchWeight);   // a batch of weight 0 contains 0
    }
    writeContentHeading(*this);
    WriteTitle(Format("%-25s  %-15s     %-10s     %-8s", {"Nombre", "Unidad", "Cantidad", "Al Peso"}),
               ReportColor::blue());
    PlainLine(ReportEdit, RulerLine({25, 2, 16, 3, 10, 3, 12}));
    for (const NutrientContentRow& row : content) {
        // Only rows of type "Nutriente" get the Al Peso column, computed as Valor times
        // batchWeight / 100. For example, 14 in a batch of 1000 gives 140.
        if (row.Tipo == "Nutriente")
            PlainLine(ReportEdit,
                     Format("%-25s  %-16s   %10.4f   %-12s",
                            {row.Nombre, row.Unidad, row.Valor,
                             WeightText(static_cast<float>(row.Valor.toExtended() * batchWeight.toExtended() / 100))}));
        else
            PlainLine(ReportEdit, Format("%-25s  %-16s   %10.4f", {row.Nombre, row.Unidad, row.Valor}));
    }
}

}  // namespace tavro
