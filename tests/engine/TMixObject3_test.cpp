/*
 * Checks TMixObject3's dairy reports against exact expected text. It covers how ingredients split
 * into forage and concentrate, the shares and as-fed conversions on a dry basis, and the weight,
 * summary, fractioned, nutrient and batch tables. DairyReports builds a formula in the work
 * database with addFormula, solves it and clears the sink, so the report under test is the only
 * output left. expectReport then compares every line's text and colour and empties the sink for
 * the next report. Setting DBDef.UsarMS before solving switches the engine to dry-basis output,
 * which adds as-fed columns.
 */
#include "engine/TMixObject3.h"

#include "WorkDatabaseFixture.h"

namespace tavro {
namespace {

using namespace tavro::testing;

// Builds Money from a plain double so expected amounts read as ordinary numbers.
Money M(double v) { return Money::fromDouble(v); }

// One expected line: its text and colour.
struct Line {
    // Not explicit, so a bare string literal in an expected list becomes a black line.
    Line(const char* t) : text(t) {}
    Line(const char* t, ReportColor c) : text(t), colour(c) {}
    std::string text;
    ReportColor colour = ReportColor::black();
};
// Shorthands for styled lines: blue marks titles and column headings, red the summary's main
// heading.
Line blue(const char* t) { return {t, ReportColor::blue()}; }
Line red(const char* t) { return {t, ReportColor::red()}; }

// Fixture on top of WorkDatabase, whose addFormula, solve, sql, DBDef and sink_ these helpers use;
// each helper hands back the engine that solve returns.
class DairyReports : public WorkDatabase {
protected:
    // The least-cost formula of the binding's tests: 70 % silage, 30 % corn.
    TMixObject3& leastCost()
    {
        // Formula 1: corn is held between 10 and 30 %, hay has a 0 minimum and protein must reach
        // 16. Corn's 30 % maximum binds, as the summary test shows, so silage fills the remaining
        // 70 %.
        addFormula(1, {{iSilage, {}, {}}, {iHay, 0.0, {}}, {iCorn, 10.0, 30.0}}, {{nProtein, 16.0, {}}});
        // Zeros for defCon and cons, as addFormula got none for this formula.
        return solved(1, 0, 0);
    }
    // A fixed daily ration of 20 kg: 30 % silage and 10 % hay (forage), 60 % corn.
    TMixObject3& dailyRation()
    {
        // Equal minimum and maximum pin every share, so the solution is fixed at 30/10/60 whatever
        // the prices; the trailing 1 and 20 are repeated in the solve call below.
        addFormula(2, {{iSilage, 30.0, 30.0}, {iHay, 10.0, 10.0}, {iCorn, 60.0, 60.0}}, {{nProtein, 13.0, {}}}, 1, 20);
        // cons 20 scales the weight columns: 60 % of 20 kg gives the 12 kg of corn in the weight
        // table.
        return solved(2, 1, 20);
    }
    // Clears the sink after solving, so output written while solving never counts against a
    // report's expected lines.
    TMixObject3& solved(int formula, int defCon, float cons)
    {
        TMixObject3& e = solve(formula, defCon, cons);
        sink_.clear();
        return e;
    }

    void expectReport(const std::vector<Line>& lines)
    {
        EXPECT_EQ(sink_.updateDepth(), 0);
        ASSERT_EQ(sink_.lineCount(), static_cast<int>(lines.size())) << sink_.text();
        for (int i = 0; i < sink_.lineCount(); ++i) {
            const Line& expected = lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(sink_.line(i), expected.text) << "line " << i;
            const auto style = sink_.lineStyle(i);
            ASSERT_TRUE(style) << "line " << i;
            EXPECT_EQ(style->color, expected.colour) << "line " << i;
        }
        sink_.clear();
    }
};

TEST_F(DairyReports, ForageAndConcentrateShares)
{
    TMixObject3& e = dailyRation();
    // Silage (code 0) comes before hay (code 1) because its 30 % is larger than hay's 10 %.
    ASSERT_EQ(e.Forraje.Count(), 2);
    EXPECT_EQ(e.Forraje[0].Codigo, 0);   // silage, the larger forage, first
    EXPECT_EQ(e.Forraje[1].Codigo, 1);
    ASSERT_EQ(e.Concentrado.Count(), 1);
    // Group totals are the sums of the solved shares: 30 + 10 = 40 for forage, and 60 for corn
    // alone.
    EXPECT_EQ(e.ForageTotal, M(40));
    EXPECT_EQ(e.ConcentrateTotal, M(60));
    // Parte is each ingredient's share of its own group: 30 / 40 = 75, 10 / 40 = 25, 60 / 60 =
    // 100.
    EXPECT_EQ(e.Insumos[0].Parte, M(75));
    EXPECT_EQ(e.Insumos[1].Parte, M(25));
    EXPECT_EQ(e.Insumos[2].Parte, M(100));
    EXPECT_EQ(e.ForageTotalConverted, Money());   // only on a dry basis

    // Type 0 (unset) is concentrate; an ingredient left out is in no list.
    sql("UPDATE Ins SET ItId = 0 WHERE Codigo = 2");
    TMixObject3& least = leastCost();
    // Hay solves to 0 % in the least-cost mix, so forage holds silage alone.
    ASSERT_EQ(least.Forraje.Count(), 1);
    ASSERT_EQ(least.Concentrado.Count(), 1);
    EXPECT_EQ(least.Concentrado[0].Codigo, 2);
    // Hay belongs to no group and keeps a zero share.
    EXPECT_EQ(least.Insumos[1].Parte, Money());
}

TEST_F(DairyReports, SharesAsFedOnADryBasis)
{
    // Dry basis: the solved shares are dry matter, and the engine converts them to amounts as fed.
    DBDef.UsarMS = true;
    TMixObject3& e = dailyRation();
    // Every ingredient counts in the as-fed totals, the shares are in each group.
    EXPECT_EQ(e.ForageTotalConverted, M(50.6579));
    EXPECT_EQ(e.ConcentrateTotalConverted, M(49.3421));
    // Silage is 12 of the 14 as-fed kilograms of forage; corn is alone in its group.
    EXPECT_EQ(e.Convertidos[0].Parte, M(85.7142));
    EXPECT_EQ(e.Convertidos[2].Parte, M(100));
    // Kilograms as fed for the 20 kg of dry matter, 13.6364 + 12 + 2; the value is a float, hence
    // EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(e.FreshTotal, 27.63636f);
}

TEST_F(DairyReports, WeightTable)
{
    // Rows run from the largest share down. Each cost is kilograms times price: 12 × 1.5 = 18 for
    // corn, 6 × 2 = 12 for silage and 2 × 3 = 6 for hay. Dividing 36 by 20 kg gives 1.80 $/Kg.
    dailyRation().ReportSolution();
    expectReport({
            blue("SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "===============================",
            "",
            blue("Insumos                         %        Kg.      Costo"),
            "=========================   ========  ========  ========",
            "Maíz molido                  60.0000   12.0000     18.00",
            "Ensilaje de maíz             30.0000    6.0000     12.00",
            "Heno de alfalfa              10.0000    2.0000      6.00",
            "=========================   ========  ========  ========",
            "TOTAL                       100.0000   20.0000     36.00",
            "",
            "La solución ÓPTIMA al mínimo costo es 1.8000 $/Kg",
            "",
    });
}

TEST_F(DairyReports, WeightTableOnADryBasis)
{
    DBDef.UsarMS = true;
    // Dry kilograms stay as solved, while the as-fed ones follow each ingredient's dry matter:
    // silage 6 → 12, corn 12 → 13.6364, hay 2 → 2.
    dailyRation().ReportSolution();
    // Costs are priced on the as-fed kilograms, such as 13.6364 × 1.5 = 20.45 for corn. The price
    // per kilo is 50.45 / 27.6364 = 1.8256.
    expectReport({
            blue("SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "===============================",
            "",
            blue("Insumos                           Base Seca               Base Fresca"),
            blue("                                %        Kg.         %        Kg.      Costo"),
            "=========================   ========  ========   ========  ========  ========",
            "Maíz molido                  60.0000   12.0000    49.3421   13.6364     20.45",
            "Ensilaje de maíz             30.0000    6.0000    43.4210   12.0000     24.00",
            "Heno de alfalfa              10.0000    2.0000     7.2369    2.0000      6.00",
            "=========================   ========  ========   ========  ========  ========",
            "TOTAL                       100.0000   20.0000   100.0000   27.6364     50.45",
            "",
            "La solución ÓPTIMA al mínimo costo es 1.8256 $/Kg",
            "",
    });
}

TEST_F(DairyReports, SummaryOfTheBinding)
{
    // The least-cost mix: 0.7 × 2 + 0.3 × 1.5 gives the 1.8500 $/Kg on the summary.
    TMixObject3& e = leastCost();
    // The qualified call runs TMixObject2's summary, with its INSUMOS section and % bounds,
    // instead of TMixObject3's own layout.
    e.TMixObject2::ReportSummary();
    const std::vector<Line> lines = {
            red("RESUMEN DE LA SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "=============================================",
            "",
            "INSUMOS",
            "=======",
            blue("                           Restricc            Restricc    Costo        Sensibilidad de Precio"),
            blue("Nombre                      Mínima  Solucion    Máxima     1%/TM     Mínima     Actual     Máxima"),
            "========================= ========= ========= ========= ========== ========== ========== ==========",
            "Ensilaje de maíz            0.0000%  70.0000% 100.0000%                1.5000     2.0000     3.0000",
            "Maíz molido                10.0000%  30.0000%  30.0000%     5.0000     1.5000     1.5000     2.0000",
            "Heno de alfalfa             0.0000%   0.0000% 100.0000%                2.0000     3.0000           ",
            "========================= ========= ========= ========= ========== ========== ========== ==========",
            "Solución al mínimo costo expresado en $/Kg = 1.8500",
            "",
            blue("CONTENIDO NUTRICIONAL DE LA FÓRMULA"),
            "===================================",
            blue("                                         Valor                 Valor       Costo"),
            blue("Nombre                    Unidad         Minimo    Solucion    Maximo     0.1%/TM"),
            "========================= ============ ========== ========== ========== ==========",
            "Proteína cruda            %               16.0000    17.6000                      ",
            "Energía neta              Mcal/Kg                     1.6500",
            "Calcio                    %                           0.1840",
            "Materia seca              %                          61.4000",
            "========================= ============ ========== ========== ========== ==========",
            "",
    };
    // The tables after the "INSUMOS" ruler are in the small type.
    for (int i = 0; i < sink_.lineCount(); ++i) {
        // Only lines with text are checked. From index 5, the first column heading, the height
        // must be 11; before it, 0.
        if (sink_.line(i) != "") {
            EXPECT_EQ(sink_.styleAt(i, 0).height, i >= 5 ? 11 : 0) << "line " << i;
        }
    }
    // The report leaves the selection at the start with nothing selected.
    EXPECT_EQ(sink_.selStart(), 0);
    EXPECT_EQ(sink_.selLength(), 0);
    expectReport(lines);
}

TEST_F(DairyReports, SummaryByWeightOnADryBasis)
{
    // On a dry basis the dairy summary adds the as-fed share column, Base Fresca %.
    DBDef.UsarMS = true;
    dailyRation().ReportSummary();
    EXPECT_EQ(sink_.styleAt(6, 0).height, 0);   // the dairy summary keeps the type's size
    expectReport({
            red("RESUMEN DE LA SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "=============================================",
            "",
            blue("                          Restricc          Restricc                          Sensibilidad de Precio"),
            blue("                           Mínima  Solucion  Máxima     Costo     Base     Mínima     Actual     Máxima"),
            blue("Insumos                      Kg.      Kg.      Kg.              Fresca %"),
            "========================= ======== ======== ======== ========== ======== ========== ========== ==========",
            "Maíz molido                12.0000  12.0000  12.0000             49.3421     1.5000     1.5000           ",
            "Ensilaje de maíz            6.0000   6.0000   6.0000             43.4210     2.0000     2.0000           ",
            "Heno de alfalfa             2.0000   2.0000   2.0000              7.2369     3.0000     3.0000           ",
            "========================= ======== ======== ======== ========== ======== ========== ========== ==========",
            "Solución al mínimo costo expresado en $/Kg = 1.8256",
            "",
            blue("CONTENIDO NUTRICIONAL DE LA FÓRMULA"),
            "===================================",
            blue("                                         Valor                 Valor"),
            blue("Nombre                    Unidad         Minimo    Solucion    Maximo      Costo"),
            "========================= ============ ========== ========== ========== ==========",
            "Proteína cruda            %               13.0000    14.2000                      ",
            "Energía neta              Mcal/Kg                     1.7700",
            "Calcio                    %                           0.2330",
            "Materia seca              %                          77.8000",
            "========================= ============ ========== ========== ========== ==========",
            "",
    });
}

// A shadow price of 99999.9999 or more reads "infinito", a price maximum of
// 10000 or more is left out, a marked ingredient or nutrient reads "Error".
TEST_F(DairyReports, SummaryCostColumns)
{
    TMixObject3& e = leastCost();
    // At 99999.9999 the shadow price prints as infinito in the Costo column.
    e.Insumos[0].PrecioSombra = M(99999.9999);
    // A price maximum of 10000 leaves silage's Máxima column blank.
    e.Insumos[0].PrecioMax = M(10000);
    e.Insumos[2].PrecioSombra = M(2.5);
    // Marked, corn still shows its shadow price of 2.5 but reads Error under Máxima.
    e.Insumos[2].Marcado = true;
    // Protein's shadow price lands in the last column of its nutrient row.
    e.Nutrientes[0].PrecioSombra = M(0.125);
    // TMixObject3's own summary, where bounds print without % and the first ingredient row is at
    // index 6.
    e.ReportSummary();
    EXPECT_EQ(sink_.line(6), "Ensilaje de maíz            0.0000  70.0000 100.0000   infinito     1.5000     2.0000           ");
    EXPECT_EQ(sink_.line(7), "Maíz molido                10.0000  30.0000  30.0000     2.5000     1.5000     1.5000      Error");
    EXPECT_EQ(sink_.line(17), "Proteína cruda            %               16.0000    17.6000                0.1250");
    sink_.clear();
    e.Nutrientes[0].Marcado = true;
    // The TMixObject2 summary with protein marked; its extra INSUMOS heading puts protein at index
    // 19 instead of 17.
    e.TMixObject2::ReportSummary();
    EXPECT_EQ(sink_.line(19), "Proteína cruda            %               16.0000    17.6000                 Error");
}

// Not on a dry basis the amounts solved are the amounts as fed: each column of
// shares adds up to its total (the as-fed shares are the solved ones).
TEST_F(DairyReports, FractionedPerTonne)
{
    // Per tonne: silage's 30 % is 300 kg × 2 = 600, hay's 100 kg × 3 = 300 and corn's 600 kg × 1.5
    // = 900, so forage and concentrate each cost 900.
    dailyRation().ReportFractioned();
    const std::vector<Line> lines = {
            blue("SOLUCIÓN ÓPTIMA FRACCIONADA AL MÍNIMO COSTO"),
            "===========================================",
            "",
            blue("Forraje                    Base Seca    B.Fresca       Kg/TM      Costo/TM"),
            "=========================  =========    =========    =========    =========",
            "Ensilaje de maíz            75.0000%     75.0000%     300.0000     600.0000",
            "Heno de alfalfa             25.0000%     25.0000%     100.0000     300.0000",
            "=========================  =========    =========    =========    =========",
            "TOTAL Forraje              100.0000%    100.0000%     400.0000     900.0000",
            "",
            "",
            blue("Concentrado                Base Seca    B.Fresca       Kg/TM      Costo/TM"),
            "=========================  =========    =========    =========    =========",
            "Maíz molido                100.0000%    100.0000%     600.0000     900.0000",
            "=========================  =========    =========    =========    =========",
            "TOTAL Concentrado          100.0000%    100.0000%     600.0000     900.0000",
            "",
            "",
            blue("Componente                 Base Seca    B.Fresca       Kg/TM      Costo/TM"),
            "=========================  =========    =========    =========    =========",
            "Forraje                     40.0000%     40.0000%     400.0000     900.0000",
            "Concentrado                 60.0000%     60.0000%     600.0000     900.0000",
            "=========================  =========    =========    =========    =========",
            "TOTAL                      100.0000%    100.0000%    1000.0000    1800.0000",
    };
    expectReport(lines);
    // With the as-fed table the same.
    sql("UPDATE LR SET TCO = 1 WHERE Codigo = 2");
    // Formula 2 is solved afresh after the update, and its report must come out identical.
    solved(2, 1, 20).ReportFractioned();
    expectReport(lines);
}

// A group that holds nothing totals nothing: no forage in the mix, or on a dry
// basis without a dry-matter nutrient, no amount as fed.
TEST_F(DairyReports, FractionedTotalsAreTheRowsSums)
{
    // Formula 3 is corn alone, pinned at 100 %, with no nutrients.
    addFormula(3, {{iCorn, 100.0, 100.0}}, {});
    solved(3, 0, 0).ReportFractioned();
    // With no forage, its totals are zero rather than a share of an empty group.
    EXPECT_EQ(sink_.line(6), "TOTAL Forraje                0.0000%      0.0000%       0.0000       0.0000");
    // 1000 kg of corn at 1.5 gives 1500.
    EXPECT_EQ(sink_.line(21), "TOTAL                      100.0000%    100.0000%    1000.0000    1500.0000");
    DBDef.UsarMS = true;
    // With MS at 0, every as-fed column reads zero while the dry shares stay.
    DBDef.MS = 0;
    addFormula(4, {{iSilage, 40.0, 40.0}, {iCorn, 60.0, 60.0}}, {});
    solved(4, 0, 0).ReportFractioned();
    // Silage is still all the forage on a dry basis, but 0 % as fed.
    EXPECT_EQ(sink_.line(5), "Ensilaje de maíz           100.0000%      0.0000%       0.0000       0.0000");
    EXPECT_EQ(sink_.line(7), "TOTAL Forraje              100.0000%      0.0000%       0.0000       0.0000");
    EXPECT_EQ(sink_.line(22), "TOTAL                      100.0000%      0.0000%       0.0000       0.0000");
}

TEST_F(DairyReports, FractionedByWeightOnADryBasis)
{
    DBDef.UsarMS = true;
    // Each group lists dry kilograms with their shares, then as-fed kilograms from each
    // ingredient's dry matter with their shares within the group. Costs use the as-fed kilograms,
    // for example 12 × 2 = 24 for silage.
    dailyRation().ReportFractioned();
    expectReport({
            blue("SOLUCIÓN ÓPTIMA FRACCIONADA AL MÍNIMO COSTO"),
            "===========================================",
            "",
            blue("Forraje                         Base Seca                  Base Fresca"),
            blue("                               Kg.        %         Kg.        %        Costo"),
            "=========================   ========  ========   ========  ========  ==========",
            "Ensilaje de maíz              6.0000   75.0000    12.0000   85.7142     24.0000",
            "Heno de alfalfa               2.0000   25.0000     2.0000   14.2858      6.0000",
            "=========================   ========  ========   ========  ========  ==========",
            "TOTAL Forraje                 8.0000  100.0000    14.0000  100.0000     30.0000",
            "",
            "",
            blue("Concentrado                     Base Seca                  Base Fresca"),
            blue("                               Kg.        %         Kg.        %        Costo"),
            "=========================   ========  ========   ========  ========  ==========",
            "Maíz molido                  12.0000  100.0000    13.6364  100.0000     20.4546",
            "=========================   ========  ========   ========  ========  ==========",
            "TOTAL Concentrado            12.0000  100.0000    13.6364  100.0000     20.4546",
            "",
            "",
            blue("Componente                      Base Seca                  Base Fresca"),
            blue("                               Kg.        %         Kg.        %        Costo"),
            "=========================   ========  ========   ========  ========  ==========",
            "Forraje                       8.0000   40.0000    14.0000   50.6579     30.0000",
            "Concentrado                  12.0000   60.0000    13.6364   49.3421     20.4546",
            "=========================   ========  ========   ========  ========  ==========",
            "TOTAL                        20.0000  100.0000    27.6364  100.0000     50.4529",
    });
}

TEST_F(DairyReports, NutrientContentPlainAndByWeight)
{
    TMixObject3& e = dailyRation();
    // true adds the Peso column, each amount times 20 kg / 100 whatever its unit: 14.2 → 2.84,
    // 77.8 → 15.56.
    e.ReportNutrientContent(true);
    expectReport({
            blue("CONTENIDO NUTRICIONAL DE LA SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "===========================================================",
            "",
            blue("Nombre                     Unidad             Cantidad      Peso      "),
            "=========================  ===============    ==========    ==========",
            "Proteína cruda             %                     14.2000       2.8400",
            "Energía neta               Mcal/Kg                1.7700       0.3540",
            "Calcio                     %                      0.2330       0.0466",
            "Materia seca               %                     77.8000      15.5600",
            "=========================  ===============    ==========    ==========",
    });
    // false drops the weight column and widens the unit ruler by one character.
    e.ReportNutrientContent(false);
    expectReport({
            blue("CONTENIDO NUTRICIONAL DE LA SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "===========================================================",
            "",
            blue("Nombre                     Unidad             Cantidad  "),
            "=========================  ================   ==========",
            "Proteína cruda             %                     14.2000",
            "Energía neta               Mcal/Kg                1.7700",
            "Calcio                     %                      0.2330",
            "Materia seca               %                     77.8000",
            "=========================  ================   ==========",
    });
}

TEST_F(DairyReports, BatchContent)
{
    TMixObject3& e = dailyRation();
    // Kilograms per ingredient in a 1000 kg batch, the same 30/10/60 split.
    const BatchTable batch = {{iSilage, M(300)}, {iHay, M(100)}, {iCorn, M(600)}};
    const std::vector<Line> head = {
            blue("CONTENIDO NUTRICIONAL DE LA SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
            "===========================================================",
            "",
            blue("Nombre                     Unidad              Cantidad       Al Peso "),
            "=========================  ================   ==========   ============",
    };
    // Joins the shared heading with one call's rows.
    auto with = [&head](std::vector<Line> rows) {
        std::vector<Line> all = head;
        all.insert(all.end(), rows.begin(), rows.end());
        return all;
    };
    // Preloaded with a row for nutrient 77, which the report must replace rather than keep.
    NutrientContentTable table = {{77, "left over", "", M(1), true, "", 3, {}}};
    // Batch weight is content times batch total / 100: 14.2 % of 1000 kg is 142 kg, and 0.233 % is
    // 2.33 kg.
    e.ReportBatchContent(table, batch, M(1000));
    // Only nutrients of the type "Nutriente" show their weight in the batch.
    expectReport(with({
            "Proteína cruda             %                     14.2000     142.0000 Kg",
            "Energía neta               Mcal/Kg                1.7700",
            "Calcio                     %                      0.2330       2.3300 Kg",
            "Materia seca               %                     77.8000",
    }));
    // The preloaded row is gone: there is one row per formula nutrient, filled from the solution.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_FALSE(table[0].EsRestr);
    EXPECT_EQ(table[0].NutId, 0);
    EXPECT_EQ(table[0].Valor, M(14.2));

    // A zero batch total turns every amount to 0 and the weight unit to g.
    e.ReportBatchContent(table, batch, Money());
    expectReport(with({
            "Proteína cruda             %                      0.0000       0.0000 g.",
            "Energía neta               Mcal/Kg                0.0000",
            "Calcio                     %                      0.0000       0.0000 g.",
            "Materia seca               %                      0.0000",
    }));
}

}  // namespace
}  // namespace tavro
