/*
 * Checks the text of the generic mix reports: solution, nutrient contribution, price, ingredient
 * and nutrient sensitivity, and the relaxations an alternative solution lists. Each formula is a
 * short text parsed by formulafile::parseFormula and loaded into a MemoryMixObject that writes
 * into a MemoryReportSink. An ingredient line gives code, price, minimum, maximum and name; a
 * nutrient line gives code, minimum, maximum, unit and name; a value line gives ingredient,
 * nutrient and amount; '-' means no bound. The Reports fixture swaps in fixed format settings for
 * each test and solves then clears the sink. expectReport compares every line's text and its blue
 * or black colour before emptying the sink.
 */
#include "support/FormulaFile.h"
#include "engine/MemoryMixObject.h"
#include "engine/MemoryReportSink.h"
#include "platform/format/FormatSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavro;

namespace {

// One expected line of a report: its text and whether it is a title (blue).
struct Expected {
    // Not explicit, so a string literal in an expected list stands for a black line.
    Expected(const char* t) : text(t) {}
    Expected(std::string t, bool isTitle) : text(std::move(t)), title(isTitle) {}
    std::string text;
    bool title = false;
};

// A line the report must print in blue.
Expected title(const char* text) { return {text, true}; }

// Names with accents and "ñ" on purpose: columns count characters.
const char* const Feasible =
        "ingredient 1 2.0 - - Maíz molido\n"
        "ingredient 2 3.0 - - Harinolina\n"
        "ingredient 3 1.5 10 30 Pasta de soya Ñandú\n"
        "nutrient 11 16 - % Proteína cruda\n"
        "value 1 11 20\n"
        "value 2 11 10\n"
        "value 3 11 12\n";

// The protein minimum binds and calcium has a maximum.
const char* const Binding =
        "ingredient 1 2.0 - - Maíz amarillo\n"
        "ingredient 2 5.0 - - Pasta de soya\n"
        "nutrient 11 16 - % Proteína cruda\n"
        "nutrient 12 - 2 % Calcio\n"
        "value 1 11 8\n"
        "value 2 11 44\n"
        "value 1 12 0.5\n"
        "value 2 12 0.3\n";

// Two minima of 60 %: the cheaper ingredient takes everything.
const char* const IngredientBelowMinimum =
        "ingredient 1 2.0 60 - Maíz\n"
        "ingredient 2 3.0 60 - Avena\n";

// No mix reaches 12 % protein.
const char* const NutrientBelowMinimum =
        "ingredient 1 2.0 - - Maíz\n"
        "ingredient 2 3.0 20 - Avena\n"
        "nutrient 11 12 - % Proteína\n"
        "value 1 11 10\n"
        "value 2 11 8\n";

// The heading every nutrient sensitivity report starts with.
const std::vector<Expected> NutrientSensitivityHead = {
        "",
        title("SENSIBILIDAD DE NUTRIENTES"),
        "==========================",
        "",
        title("                                        Restric.              Restric.        Ahorro/Gasto x TM"),
        title("Nutrientes                Unidad         Minimo    Solucion    Maximo     ±1.00     ±0.10     ±0.01"),
        "========================= ============ ========== ========== ========== ========  ========  ========",
};

// Takes the left list by value, appends to that copy and returns it. This lets shared heads such
// as SolutionTableHead chain with per-test rows while staying unchanged.
std::vector<Expected> operator+(std::vector<Expected> a, const std::vector<Expected>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The titles and ruler of the solution table.
const std::vector<Expected> SolutionTableHead = {
        title("                                 Solución"),
        title("Insumos                        %        Kg/TM     Costo/TM"),
        "=========================  =========  =========  ==========",
};

// The heading of the contribution report and its first title line.
const std::vector<Expected> ContributionHead = {
        "",
        title("APORTE NUTRICIONAL DE LA SOLUCIÓN AL MÍNIMO COSTO"),
        "=================================================",
        "",
        "Insumos                    Proteína ",
};

// The heading of an alternative solution, down to its table's ruler.
const std::vector<Expected> AlternateSolutionHead =
        std::vector<Expected>{title("SOLUCIÓN ALTERNA AL MÍNIMO COSTO"), "================================", ""} +
        SolutionTableHead;

class Reports : public ::testing::Test {
protected:
    // Reports format numbers through the default settings. Fixing them here keeps separators and
    // decimals as the expected text has them, and TearDown puts the saved ones back so other tests
    // keep their settings.
    void SetUp() override { saved_ = setDefaultFormatSettings(FormatSettings::fixed()); }
    void TearDown() override { setDefaultFormatSettings(saved_); }

    MemoryMixObject& load(const char* formula)
    {
        // Each load starts a fresh engine writing into sink_, replacing any engine an earlier call
        // made.
        engine_ = std::make_unique<MemoryMixObject>(&sink_, 1);
        formulafile::loadFormula(formulafile::parseFormula(formula), *engine_);
        return *engine_;
    }
    MemoryMixObject& solve(const char* formula)
    {
        // Mix's own output is cleared, so only the report under test remains.
        load(formula).Mix();
        sink_.clear();
        return *engine_;
    }

    // Compares the sink with the expected lines, colours included, and empties it.
    void expectReport(const std::vector<Expected>& lines)
    {
        EXPECT_EQ(sink_.updateDepth(), 0);
        // At least one update shows the report went through the sink's update calls, and a depth
        // of 0 shows they were balanced.
        EXPECT_GE(sink_.updateCount(), 1);
        ASSERT_EQ(sink_.lineCount(), static_cast<int>(lines.size())) << sink_.text();
        for (int i = 0; i < sink_.lineCount(); ++i) {
            EXPECT_EQ(sink_.line(i), lines[static_cast<std::size_t>(i)].text) << "line " << i;
            const auto style = sink_.lineStyle(i);
            ASSERT_TRUE(style) << "line " << i;
            EXPECT_EQ(style->color, lines[static_cast<std::size_t>(i)].title ? ReportColor::blue() : ReportColor::black())
                << "line " << i;
        }
        sink_.clear();
    }

    // Declared before engine_, so it is destroyed after the engine that holds its address.
    MemoryReportSink sink_;
    std::unique_ptr<MemoryMixObject> engine_;
    FormatSettings saved_;
};

}  // namespace

TEST_F(Reports, SolutionOfAFeasibleFormula)
{
    // 70 % corn and 30 % soy give 0.7 × 20 + 0.3 × 12 = 17.6 % protein. Per tonne that is 700 × 2
    // = 1,400 and 300 × 1.5 = 450, or 1.85 $ per kg. Harinolina, at 0 %, gets no row.
    solve(Feasible).ReportSolution();
    expectReport(std::vector<Expected>{title("SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"), "===============================", ""} +
                 SolutionTableHead + std::vector<Expected>{
        "Maíz molido                  70.0000%    700.0000    1,400.00",
        "Pasta de soya Ñandú          30.0000%    300.0000      450.00",
        "=========================  =========  =========  ==========",
        "TOTAL                       100.0000%   1000.0000    1,850.00",
        "",
        "La solución ÓPTIMA al mínimo costo es 1.8500 $",
        "",
    });
}

TEST_F(Reports, ContributionInPercentAndByWeight)
{
    MemoryMixObject& e = solve(Feasible);
    // false gives percentages: corn brings 0.7 × 20 = 14 points of protein and soy 0.3 × 12 = 3.6.
    e.ReportContribution(false);
    expectReport(ContributionHead + std::vector<Expected>{
        "                           %        ",
        "=========================  =========  ",
        "Maíz molido                  14.0000",
        "Pasta de soya Ñandú           3.6000",
        "=========================  =========  ",
        "Total                        17.6000",
        "=========================  =========  ",
    });
    // 20 kg a day: protein in kilograms.
    e.Cons = Money::fromUnits(20);
    // By weight each percentage applies to Cons: 14 % of 20 kg is 2.8 kg, and 3.6 % is 0.72 kg.
    e.ReportContribution(true);
    expectReport(ContributionHead + std::vector<Expected>{
        "                           Kg.      ",
        "=========================  =========  ",
        "Maíz molido                   2.8000",
        "Pasta de soya Ñandú           0.7200",
        "=========================  =========  ",
        "Total                         3.5200",
        "=========================  =========  ",
    });
}

TEST_F(Reports, PriceSensitivity)
{
    // Rows follow the solved shares: 70 %, 30 %, then 0 %.
    solve(Feasible).ReportPriceSensitivity();
    // The ingredient left out has no upper limit: three columns.
    expectReport({
        title("ANALISIS DE SENSIBILIDAD DE PRECIOS"),
        "===================================",
        "",
        title("                           Sensibil    Precio    Sensibil"),
        title("Insumos                     Mínima     Actual     Máxima"),
        "========================= ========== ========== ==========",
        "Maíz molido                   1.5000     2.0000     3.0000",
        "Pasta de soya Ñandú           1.5000     1.5000     2.0000",
        "Harinolina                    2.0000     3.0000",
        "========================= ========== ========== ==========",
        "",
    });
}

TEST_F(Reports, IngredientAndNutrientSensitivity)
{
    // Protein binds at 16: x × 8 + (1 − x) × 44 = 16 gives x = 28 / 36, or 77.7778 % corn. The
    // cost, 2 × 0.7778 + 5 × 0.2222, is about 2.6667 $/kg, or 2,666.70 per tonne.
    MemoryMixObject& e = solve(Binding);
    e.ReportIngredientSensitivity();
    expectReport({
        title("ANALISIS DE SENSIBILIDAD DE INSUMOS"),
        "===================================",
        "",
        title("                           Restric.           Restric.         Ahorro/Gasto x TM"),
        title("Insumos                     Mínima   Solución   Máxima    ±1.00%    ±0.10%    ±0.01%"),
        "=========================  ========  ========  ========  ========  ========  ========",
        "Maíz amarillo                0.0000   77.7778  100.0000            ",
        "Pasta de soya                0.0000   22.2222  100.0000            ",
        "=========================  ========  ========  ========  ========  ========  ========",
        "",
        "El costo de la ración por TM es 2,666.70",
        "",
    });
    // Calcium is 0.7778 × 0.5 + 0.2222 × 0.3 = 0.4556, below its maximum, so it gets no savings
    // columns. Each protein point costs about 1/12 $ per kg, 83.30 per tonne, with a tenth and a
    // hundredth of that for ±0.10 and ±0.01.
    e.ReportNutrientSensitivity();
    expectReport(NutrientSensitivityHead + std::vector<Expected>{
        "Proteína cruda            %               16.0000    16.0000               83.30      8.33      0.83",
        "Calcio                    %                0.0000     0.4556     2.0000           ",
        "========================= ============ ========== ========== ========== ========  ========  ========",
        "",
        "El costo de la ración por TM es 2,666.70",
        "",
    });
}

TEST_F(Reports, AlternativeSolutionsListTheirRelaxations)
{
    // Both 60 % minima cannot hold. Everything goes to the cheaper corn, and oats are listed as
    // short by their whole 60 %.
    solve(IngredientBelowMinimum).ReportSolution();
    expectReport(AlternateSolutionHead + std::vector<Expected>{
        "Maíz                        100.0000%   1000.0000    2,000.00",
        "=========================  =========  =========  ==========",
        "TOTAL                       100.0000%   1000.0000    2,000.00",
        "",
        "La solución ALTERNA al mínimo costo es 2.0000 $",
        "",
        " Bajo en Avena por 60.0000%",
    });

    // Corn has more protein, so oats stay at their 20 % minimum: 0.8 × 10 + 0.2 × 8 = 9.6, which
    // is 2.4 below the required 12. The cost is 0.8 × 2 + 0.2 × 3 = 2.2.
    MemoryMixObject& e = solve(NutrientBelowMinimum);
    e.ReportSolution();
    expectReport(AlternateSolutionHead + std::vector<Expected>{
        "Maíz                         80.0000%    800.0000    1,600.00",
        "Avena                        20.0000%    200.0000      600.00",
        "=========================  =========  =========  ==========",
        "TOTAL                       100.0000%   1000.0000    2,200.00",
        "",
        "La solución ALTERNA al mínimo costo es 2.2000 $",
        "",
        " Bajo en Proteína, %  2.4000",
    });
    // The unmet protein minimum reads Error in the sensitivity columns.
    e.ReportNutrientSensitivity();
    expectReport(NutrientSensitivityHead + std::vector<Expected>{
        "Proteína                  %               12.0000     9.6000                 Error",
        "========================= ============ ========== ========== ========== ========  ========  ========",
        "",
        "El costo de la ración por TM es 2,200.00",
        "",
    });
}

TEST_F(Reports, DryBasisTable)
{
    // Loaded without solving, so the dry-basis flag and dry matter are in place before Mix.
    MemoryMixObject& e = load("ingredient 1 2.0 50 50 Ensilaje de maíz\n"
                              "ingredient 2 3.0 50 50 Heno de alfalfa\n");
    e.DryBasis = true;
    e.formula().ingredients[0].dryMatter = Money::fromUnits(50);
    e.formula().ingredients[1].dryMatter = Money::fromUnits(100);
    // Dry shares are pinned at 50 %. As fed that is 50 / 0.5 = 100 kg of silage and 50 / 1 = 50 kg
    // of hay, so 66.6667 % and 33.3333 %. Per tonne, hay costs 333.333 × 3 = 1,000 and silage
    // 666.667 × 2 = 1,333.33.
    e.Mix();
    sink_.clear();
    e.ReportSolution();
    expectReport({
        title("SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"),
        "===============================",
        "",
        title("Insumos                    Base Seca     B.Fresca      Kg/TM      Costo/TM"),
        "=========================  =========    =========    =========    =========",
        "Heno de alfalfa             50.0000%     33.3333%     333.3330     1,000.00",
        "Ensilaje de maíz            50.0000%     66.6667%     666.6670     1,333.33",
        "=========================  =========    =========    =========    =========",
        "TOTAL                      100.0000%    100.0000%    1000.0000     2,333.33",
        "",
        "La solución ÓPTIMA al mínimo costo es 2.3333 $",
        "",
    });
}

TEST_F(Reports, RelaxationLinesFollowTheBoundsThatAreMissed)
{
    // Solved states put together by hand: what an alternative mix may leave.
    MemoryMixObject& e = solve(Binding);
    // Only an infeasible solution reports relaxations.
    e.Feasible = false;
    TInsumo& corn = e.Insumos[0];    // 77.7778 %
    // Corn's 77.7778 % is over a 50 % maximum, so it is high by 27.7778.
    corn.Max = Money::fromUnits(50);
    corn.Marcado = true;
    TInsumo& soy = e.Insumos[1];     // 22.2222 %
    // Soy's 22.2222 % is under a 25 % minimum, so it is low by 2.7778.
    soy.Min = Money::fromUnits(25);
    soy.Marcado = true;
    TNutriente& protein = e.Nutrientes[0];   // at its minimum, no maximum: no line
    protein.Marcado = true;
    TNutriente& calcium = e.Nutrientes[1];
    // Calcium at 2.5 is against its maximum of 2, so it is high by 0.5.
    calcium.Valor = Money::fromDouble(2.5);
    calcium.Marcado = true;
    e.ReportRelaxations();
    expectReport({
        " Alto en Maíz amarillo por 27.7778%",
        " Bajo en Pasta de soya por 2.7778%",
        " Alto en Calcio, %  0.5000",
    });

    // Once feasible again, the same marks print nothing.
    e.Feasible = true;
    e.ReportRelaxations();
    EXPECT_EQ(sink_.lineCount(), 0);
}

TEST_F(Reports, ShadowPricesWithoutLimitAndPricesWithoutUpperLimit)
{
    MemoryMixObject& e = solve(Binding);
    // A shadow price of 100000 prints infinito in place of the savings columns.
    e.Insumos[0].PrecioSombra = Money::fromDouble(100000);
    // 99999.9999 still prints. Its ±1 % of a tonne is 10 kg, so it shows ×10 as 1,000,000.00, then
    // ×1 and ×0.1.
    e.Insumos[1].PrecioSombra = Money::fromDouble(99999.9999);
    e.ReportIngredientSensitivity();
    ASSERT_EQ(sink_.lineCount(), 12);
    EXPECT_EQ(sink_.line(6), "Maíz amarillo                0.0000   77.7778  100.0000    infinito");
    EXPECT_EQ(sink_.line(7), "Pasta de soya                0.0000   22.2222  100.0000  1,000,000.00  100,000.00  10,000.00");
    sink_.clear();

    // A price maximum of 99999.9999 leaves the Máxima column out, while 12345.6789 prints with
    // four decimals and no separators.
    e.Insumos[0].PrecioMax = Money::fromDouble(99999.9999);
    e.Insumos[1].PrecioMax = Money::fromDouble(12345.6789);
    e.ReportPriceSensitivity();
    EXPECT_EQ(sink_.line(6), "Maíz amarillo                 2.0000     2.0000");
    EXPECT_EQ(sink_.line(7), "Pasta de soya                 2.0000     5.0000 12345.6789");
}

TEST_F(Reports, ContributionComesInBlocksOfFiveNutrients)
{
    struct Case {
        int nutrients;
        std::vector<int> blockWidths;
    };
    // Each case pairs a nutrient count with the widths of the blocks the report splits it into,
    // five at most.
    const Case cases[] = {{1, {1}}, {5, {5}}, {7, {5, 2}}, {10, {5, 5}}, {11, {5, 5, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nutrients);
        std::string formula = "ingredient 1 2.0 - - Maíz\n";
        for (int n = 1; n <= c.nutrients; ++n) {
            // Nutrients alternate between % and Mcal/Kg units and are named N1, N2 and so on.
            formula += "nutrient " + std::to_string(10 + n) + " - - " + (n % 2 ? "%" : "Mcal/Kg") + " N" +
                       std::to_string(n) + "\n";
            formula += "value 1 " + std::to_string(10 + n) + " " + std::to_string(n) + "\n";
        }
        MemoryMixObject& e = solve(formula.c_str());
        e.ReportContribution(false);
        std::vector<int> widths;
        int last = 0;
        for (int i = 0; i < sink_.lineCount(); ++i) {
            const std::string line = sink_.line(i);
            // Only the Insumos heading lines count, one per block.
            if (line.rfind("Insumos", 0) != 0)
                continue;
            // The name column takes 25 characters, then each nutrient 11; integer division absorbs
            // the extra padding. For example, 60 characters give (60 − 25) / 11 = 3.
            const int width = static_cast<int>((line.size() - 25) / 11);
            widths.push_back(width);
            // A block starts with the nutrient after the last one of the block before.
            EXPECT_EQ(line.substr(27, 3), "N" + std::to_string(last + 1) + (last + 1 < 10 ? " " : "")) << line;
            last += width;
        }
        EXPECT_EQ(widths, c.blockWidths);
        sink_.clear();
    }
}

TEST_F(Reports, UnitsByWeight)
{
    MemoryMixObject& e = solve("ingredient 1 2.0 - - Maíz\n"
                               "nutrient 11 - - % Proteína\n"
                               "nutrient 12 - - Mcal/Kg Energía\n"
                               "nutrient 13 - - mg/Kg Zinc\n"
                               "value 1 11 8\nvalue 1 12 1.6\nvalue 1 13 30\n");
    e.Cons = Money::fromDouble(22.5);
    // By weight each unit loses its per-kilogram part: % becomes Kg., Mcal/Kg becomes Mcal and
    // mg/Kg becomes mg.
    e.ReportContribution(true);
    ASSERT_EQ(sink_.lineCount(), 11);
    EXPECT_EQ(sink_.line(4), "Insumos                    Proteína   Energía    Zinc     ");
    EXPECT_EQ(sink_.line(5), "                           Kg.        Mcal       mg       ");
    // 22.5 kg of corn: 8 % protein is 1.8 kg, 1.6 Mcal/kg is 36 Mcal, 30 mg/kg is 675 mg.
    EXPECT_EQ(sink_.line(7), "Maíz                          1.8000    36.0000   675.0000");
    EXPECT_EQ(sink_.line(9), "Total                         1.8000    36.0000   675.0000");
}

TEST_F(Reports, NoEditorNoReport)
{
    // With no sink, every report must return without crashing; reaching SUCCEED is the check.
    auto e = std::make_unique<MemoryMixObject>(nullptr, 1);
    formulafile::loadFormula(formulafile::parseFormula(Feasible), *e);
    e->Mix();
    e->ReportSolution();
    e->ReportContribution(true);
    e->ReportIngredientSensitivity();
    e->ReportNutrientSensitivity();
    e->ReportPriceSensitivity();
    SUCCEED();
}

TEST(FormulaFileNames, NamesUnitsAndThePriceUnitAreOptional)
{
    // A default-constructed engine is enough for loading and naming.
    MemoryMixObject e;
    formulafile::loadFormula(formulafile::parseFormula("ingredient 1 2.0 - -\n"
                                                       "ingredient 2 2.0 - 50   Pasta  de soya  # comment\n"
                                                       "nutrient 11 - -\n"
                                                       "nutrient 12 1 - Mcal/Kg\n"
                                                       "nutrient 13 1 - ppm Zinc orgánico\n"
                                                       "price MXN\n"),
                             e);
    EXPECT_EQ(e.ItemName(1, 1), "I1");
    // Inner spaces of a name are kept; trailing spaces and the # comment are not.
    EXPECT_EQ(e.ItemName(1, 2), "Pasta  de soya");
    EXPECT_EQ(e.ItemName(2, 11), "N11");
    // A nutrient without a unit gets %.
    EXPECT_EQ(e.NutrientUnit(11), "%");
    EXPECT_EQ(e.ItemName(2, 12), "N12");
    EXPECT_EQ(e.NutrientUnit(12), "Mcal/Kg");
    EXPECT_EQ(e.ItemName(2, 13), "Zinc orgánico");
    EXPECT_EQ(e.NutrientUnit(13), "ppm");
    // The price line sets the unit of PriceNutrient; without one it is $.
    EXPECT_EQ(e.NutrientUnit(e.PriceNutrient), "MXN");

    MemoryMixObject plain;
    formulafile::loadFormula(formulafile::parseFormula("ingredient 1 2.0 - -\n"), plain);
    EXPECT_EQ(plain.NutrientUnit(plain.PriceNutrient), "$");
}
