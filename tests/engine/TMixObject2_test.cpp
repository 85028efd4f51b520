#include "engine/TMixObject3.h"

#include "WorkDatabaseFixture.h"
#include "platform/db/DbError.h"
#include "storage/DayNumber.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"

#include <QDateTime>

namespace tavro {
namespace {

using namespace tavro::testing;

Money M(double v) { return Money::fromDouble(v); }

// The least-cost formula: silage and corn (at most 30 %) meet the protein
// minimum most cheaply; phosphorus is restricted but not shown in the group.
const std::vector<Bounds> LeastCostIngredients = {{iCorn, 10.0, 30.0}, {iSilage, {}, {}}, {iHay, 0.0, {}}};
const std::vector<Bounds> LeastCostNutrients = {{nProtein, 16.0, {}}, {nPhosphorus, 0.1, {}}};

class Binding : public WorkDatabase {
protected:
    double storedNow(const TMixObject& e)
    {
        return dayNumber(e.SolvedAt.date()) + e.SolvedAt.time().msecsSinceStartOfDay() / 86400000.0;
    }
};

TEST_F(Binding, SolvesAStoredFormulaAndWritesItsResultsBack)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    TMixObject3& e = solve(1);

    EXPECT_TRUE(e.Feasible);
    EXPECT_EQ(e.SolutionCost, M(1.85));
    EXPECT_EQ(e.PriceNutrient, nPrice);
    EXPECT_EQ(e.GroupCode, 1);
    // The restrictions in the order of the table's key, whatever order they were added in.
    ASSERT_EQ(e.Insumos.Count(), 3);
    EXPECT_EQ(e.Insumos[0].Codigo, iSilage);
    EXPECT_EQ(e.Insumos[1].Codigo, iHay);
    EXPECT_EQ(e.Insumos[2].Codigo, iCorn);
    EXPECT_EQ(e.Insumos[0].Precio, M(2.0));
    EXPECT_EQ(e.Insumos[0].ItId, 1);
    EXPECT_EQ(e.Insumos[2].ItId, 3);
    EXPECT_EQ(e.Insumos[0].MS, Money());   // dry matter only on a dry basis

    EXPECT_NEAR(first("SELECT Ultima FROM LR WHERE Codigo = 1").asFloat(), storedNow(e), 1e-6);
    EXPECT_EQ(first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney(), M(1.85));
    EXPECT_EQ(result("RIn", 1, iSilage).asMoney(), M(70));
    EXPECT_EQ(result("RIn", 1, iHay).asMoney(), Money());
    EXPECT_EQ(result("RIn", 1, iCorn).asMoney(), M(30));
    EXPECT_EQ(result("RNu", 1, nProtein).asMoney(), M(17.6));
    EXPECT_EQ(result("RNu", 1, nPhosphorus).asMoney(), M(0.23));
}

// The results written are part of the work file: the solve marks it changed,
// so that leaving asks to save them; a read-only setting keeps it unchanged.
TEST_F(Binding, WritingResultsMarksTheWorkFileChanged)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    const bool readOnly = SisOpc.RO;
    for (bool ro : {false, true}) {
        SisOpc.RO = ro;
        DataChanged = false;
        solve(1);
        EXPECT_EQ(DataChanged, !ro) << ro;
    }
    SisOpc.RO = readOnly;
    DataChanged = false;
}

TEST_F(Binding, AmountsByFeedWeightAreWrittenInKilograms)
{
    const std::vector<Bounds> fixedMix = {{iSilage, 30.0, 30.0}, {iHay, 12.5, 12.5}, {iCorn, 57.5, 57.5}};
    const struct {
        int defCon;
        float cons;
        double silage, hay, corn;
    } cases[] = {
            {1, 20.0f, 6.0, 2.5, 11.5},
            {0, 20.0f, 30.0, 12.5, 57.5},   // in percent the feed weight plays no part
    };
    int code = 10;
    for (const auto& c : cases) {
        addFormula(++code, fixedMix, {}, c.defCon, c.cons);
        TMixObject3& e = solve(code, c.defCon, c.cons);
        SCOPED_TRACE(c.defCon);
        EXPECT_FLOAT_EQ(e.Consumption, c.defCon == 1 ? 20.0f : 100.0f);
        EXPECT_EQ(result("RIn", code, iSilage).asMoney(), M(c.silage));
        EXPECT_EQ(result("RIn", code, iHay).asMoney(), M(c.hay));
        EXPECT_EQ(result("RIn", code, iCorn).asMoney(), M(c.corn));
        EXPECT_EQ(e.Insumos[1].Valor, M(12.5));   // the solve itself stays in percent
    }
}

TEST_F(Binding, AFormulaWithoutIngredientsIsRefusedAndWritesNothing)
{
    addFormula(3, {}, {{nProtein, 16.0, {}}});
    for (int formula : {3, 99}) {   // 99 has no row at all
        SCOPED_TRACE(formula);
        TMixObject3 e(&sink_, formula, 0, 0);
        e.ContentTable = &content_;
        try {
            e.Mix();
            FAIL() << "Mix solved a formula without ingredients";
        } catch (const MixRangeError& error) {
            EXPECT_STREQ(error.what(), "Error: Se intentó mezclar una fórmula sin insumos");
        }
    }
    EXPECT_TRUE(first("SELECT Ultima FROM LR WHERE Codigo = 3").isNull());
    EXPECT_TRUE(first("SELECT Valor FROM LR WHERE Codigo = 3").isNull());
    EXPECT_TRUE(result("RNu", 3, nProtein).isNull());
    EXPECT_TRUE(content_.empty());
}

TEST_F(Binding, AFormulaCodeWithoutRowReadsZeros)
{
    TMixObject3 e(nullptr, 99, 0, 0);
    EXPECT_EQ(e.GroupCode, 0);
    EXPECT_EQ(e.Cons, Money());
    EXPECT_FALSE(e.AsFed);
    EXPECT_EQ(e.PriceNutrient, 0);
}

TEST_F(Binding, TheFormulaRowSetsTheEngine)
{
    addFormula(4, LeastCostIngredients, {}, 1, 20.25, 1);
    DBDef.UsarMS = true;
    TMixObject3 e(nullptr, 4, 1, 20.25f);
    EXPECT_EQ(e.Cons, M(20.25));
    EXPECT_TRUE(e.AsFed);
    EXPECT_TRUE(e.DryBasis);
    EXPECT_EQ(e.DryMatterNutrient, nDryMatter);
    EXPECT_EQ(e.FormulaCode, 4);
}

// Bounds are read as stored (at four decimals); each nutrient restriction builds
// the rows its bounds call for, and the counts match what is built.
TEST_F(Binding, RestrictionRowsAsStored)
{
    addFormula(5, {{iSilage, 12.3, {}}, {iHay, {}, 40.0}, {iCorn, {}, 60.0}},
               {{nDryMatter, 2.0, {}}, {nProtein, 5.0, 5.0}, {nEnergy, 0.0, 0.0}, {nCalcium, 0.0, 3.0},
                {nPhosphorus, {}, 1234.5678}});
    sql("UPDATE Val SET Valor = 20.0001 WHERE Ins = 1 AND Nut = 3");
    TMixObject3 e(nullptr, 5, 0, 0);
    e.OpenValues();
    e.CheckRestrictions();
    e.LoadIngredients();
    ASSERT_EQ(e.Insumos.Count(), 3);
    EXPECT_EQ(e.Insumos[0].Min, M(12.3));
    EXPECT_EQ(e.Insumos[0].Max, M(100));   // an empty maximum is 100 %
    EXPECT_EQ(e.Insumos[1].Min, Money());
    const std::int32_t ingredientRows = e.RowCount, slack = e.SlackColumnCount, artificial = e.ArtificialColumnCount;
    EXPECT_EQ(ingredientRows, 3);   // a minimum and two maxima

    e.CountNutrientRows();
    // Dry matter: a minimum (surplus and artificial); protein: one equality
    // (artificial); energy: none; calcium and phosphorus: a maximum (slack).
    EXPECT_EQ(e.RowCount - ingredientRows, 4);
    EXPECT_EQ(e.SlackColumnCount - slack, 3);
    EXPECT_EQ(e.ArtificialColumnCount - artificial, 2);

    e.CountSumRow();
    e.AllocateTableau();
    std::int32_t column = 0, s = 0, a = 0, row = 0;
    e.ClearTableau(column, s, a, row);
    e.AddSumRow(column, s, a, row);
    e.AddIngredientRows(column, s, a, row);
    e.AddNutrientRows(column, s, a, row);
    EXPECT_EQ(row - 1, e.RowCount);
    EXPECT_EQ(s - 1, e.IngredientColumnCount + e.SlackColumnCount);
    EXPECT_EQ(a - 1, e.ColumnCount);
    ASSERT_EQ(e.Nutrientes.Count(), 5);
    EXPECT_EQ(e.Nutrientes[4].Max, M(1234.5678));   // not 1234.5677, as single precision reads it
    EXPECT_EQ(e.Nutrientes[1].FilaMin, e.Nutrientes[1].FilaMax);
    // A value enters as value / 100 with all its decimals: the row's activity is
    // the content the solution shows (0.2000 at four decimals would not be).
    EXPECT_DOUBLE_EQ(e.Tableau(1, e.Nutrientes[1].FilaMin), 0.200001);
}

TEST_F(Binding, MaximaUnderOneHundredPercentAreRefused)
{
    addFormula(6, {{iSilage, {}, 50.0}, {iCorn, {}, 49.9999}}, {});
    TMixObject3 e(nullptr, 6, 0, 0);
    EXPECT_THROW(
            {
                try {
                    e.Mix();
                } catch (const MixRangeError& error) {
                    EXPECT_STREQ(error.what(), "Error: La suma de máximos es menor al 100% en la lista de insumos.");
                    throw;
                }
            },
            MixRangeError);
}

TEST_F(Binding, TheContentTableListsTheGroupsNutrients)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    content_.push_back({77, "left over", "", M(1), true, "", 0, M(2)});
    solve(1);

    const struct {
        int code;
        const char* name;
        const char* unit;
        double content;
        bool restricted;
        const char* type;
    } expected[] = {
            // In the group's display order; phosphorus, restricted but not
            // shown in the group, has no row.
            {nProtein, "Proteína cruda", "%", 17.6, true, "Nutriente"},
            {nEnergy, "Energía neta", "Mcal/Kg", 1.65, false, "Energía"},
            {nCalcium, "Calcio", "%", 0.184, false, "Nutriente"},
            {nDryMatter, "Materia seca", "%", 61.4, false, "Materia Seca"},
    };
    ASSERT_EQ(content_.size(), std::size(expected));
    for (std::size_t k = 0; k < content_.size(); ++k) {
        const NutrientContentRow& row = content_[k];
        SCOPED_TRACE(row.Nombre);
        EXPECT_EQ(row.Codigo, expected[k].code);
        EXPECT_EQ(row.Nombre, expected[k].name);
        EXPECT_EQ(row.Unidad, expected[k].unit);
        EXPECT_EQ(row.Valor, M(expected[k].content));
        EXPECT_EQ(row.EsRestr, expected[k].restricted);
        EXPECT_EQ(row.Tipo, expected[k].type);
        EXPECT_EQ(row.NutId, expected[k].restricted ? std::optional<std::int32_t>(0) : std::nullopt);
        EXPECT_FALSE(row.Peso);
    }
}

TEST_F(Binding, DryMatterBasisConvertsToAsFed)
{
    DBDef.UsarMS = true;
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    TMixObject3& e = solve(1);
    EXPECT_EQ(e.Insumos[0].MS, M(50));
    // 70 % of dry matter at 50 % and 30 % at 88 %: 140 and 34.0909 as fed.
    ASSERT_EQ(e.Convertidos.Count(), 3);
    EXPECT_EQ(e.Convertidos[0].Valor, M(80.4177));
    EXPECT_EQ(e.Convertidos[2].Valor, M(19.5823));
    EXPECT_EQ(e.SolutionCost, M(1.9021));
    EXPECT_EQ(first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney(), M(1.9021));
    EXPECT_EQ(result("RIn", 1, iSilage).asMoney(), M(70));   // amounts on the solved basis
}

// A write-back that fails part-way (the formula row and the ingredient
// results written, a nutrient result refused), or an amount that no field
// holds (corn's fits, silage's does not): the solve reports it in the
// user's words and the database keeps every earlier result, never a mix.
TEST_F(Binding, AWriteBackFailingPartWayKeepsEveryPreviousResult)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    const struct {
        const char* what;
        std::string trigger;   // refuses a row; empty for none
        float consumption;     // kilograms per animal by weight; 0 for percentages
        const char* cause;
    } cases[] = {
        {"a nutrient result refused",
         "CREATE TRIGGER NoPhosphorus BEFORE UPDATE ON RNu WHEN NEW.CNI = " + std::to_string(nPhosphorus) +
             " BEGIN SELECT RAISE(ABORT, 'fallo provocado'); END",
         0, "fallo provocado"},
        {"an amount that no field holds", "", 2e15f, "Ensilaje"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("UPDATE LR SET Valor = 9.5, Ultima = 45000 WHERE Codigo = 1");
        sql("UPDATE RIn SET Resul = 1 WHERE LR = 1");
        sql("UPDATE RNu SET Resul = 2 WHERE LR = 1");
        if (!c.trigger.empty()) sql(c.trigger);
        DataChanged = false;
        try {
            solve(1, c.consumption > 0 ? 1 : 0, c.consumption);
            ADD_FAILURE() << "the failed write-back was not reported";
        } catch (const db::DbError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("No se pudieron guardar los resultados de la fórmula"), std::string::npos) << text;
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        }
        EXPECT_EQ(first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney(), M(9.5));
        EXPECT_EQ(first("SELECT Ultima FROM LR WHERE Codigo = 1").asFloat(), 45000);
        for (int i : {iSilage, iHay, iCorn}) EXPECT_EQ(result("RIn", 1, i).asMoney(), M(1)) << i;
        for (int n : {nProtein, nPhosphorus}) EXPECT_EQ(result("RNu", 1, n).asMoney(), M(2)) << n;
        EXPECT_FALSE(DataChanged) << "nothing was written";
        if (!c.trigger.empty()) sql("DROP TRIGGER NoPhosphorus");
    }
    // Without the failure the same solve writes them all.
    solve(1);
    EXPECT_EQ(first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney(), M(1.85));
    EXPECT_EQ(result("RIn", 1, iSilage).asMoney(), M(70));
    EXPECT_EQ(result("RNu", 1, nPhosphorus).asMoney(), M(0.23));
}

TEST_F(Binding, ValuesEditedAfterTheSolveAreReadByLaterReports)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    TMixObject3& e = solve(1);
    // The solve's own ingredients keep the values the solve used; any other
    // ingredient is looked up as it is now.
    sql("UPDATE Val SET Valor = 99 WHERE Ins = 1 AND Nut = 3");
    sql("INSERT INTO Ins (Codigo, Nombre, ItId) VALUES (4, 'Melaza', 3)");
    sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (4, 3, 4.5)");
    EXPECT_EQ(e.NutrientValue(iSilage, nProtein), M(20));
    EXPECT_EQ(e.NutrientValue(4, nProtein), M(4.5));
    EXPECT_EQ(e.NutrientValue(4, nCalcium), Money());
}

// An engine solved again reads the values as they are then, even where none is
// left: nothing of the earlier solve's values stays behind in its tableau.
TEST_F(Binding, ASolveAgainReadsTheValuesAsTheyAreNow)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    TMixObject3& e = solve(1);
    ASSERT_TRUE(e.Feasible);
    sql("DELETE FROM Val");
    e.Mix();
    EXPECT_FALSE(e.Feasible);
    const std::vector<Money> amounts = [&] {
        std::vector<Money> a;
        for (int k = 0; k < e.Insumos.Count(); ++k)
            a.push_back(e.Insumos[k].Valor);
        return a;
    }();
    const Money cost = e.SolutionCost;
    TMixObject3& fresh = solve(1);
    EXPECT_EQ(fresh.Feasible, false);
    EXPECT_EQ(fresh.SolutionCost, cost);
    ASSERT_EQ(fresh.Insumos.Count(), static_cast<int>(amounts.size()));
    for (int k = 0; k < fresh.Insumos.Count(); ++k)
        EXPECT_EQ(fresh.Insumos[k].Valor, amounts[k]) << k;
}

TEST_F(Binding, TheHeadingIsKeptWhenReportsAccumulate)
{
    addFormula(1, LeastCostIngredients, LeastCostNutrients);
    TMixObject3& e = solve(1);
    // Short date, a blank, long time: Spanish whatever the machine's locale.
    const std::string when = " Fecha y hora: " + e.SolvedAt.toString("dd/MM/yyyy HH:mm:ss").toStdString();
    auto expectHeading = [&] {
        ASSERT_GE(sink_.lineCount(), 5);
        EXPECT_EQ(sink_.line(0), ReportBanner);
        const int at = sink_.lineCount() - 4;
        EXPECT_EQ(sink_.line(at), "Base de datos: Establo La Esperanza - Grupo: Vacas en producción");
        EXPECT_EQ(sink_.line(at + 1), "      Fórmula: Fórmula 1");
        EXPECT_EQ(sink_.line(at + 2), when);
        EXPECT_EQ(sink_.line(at + 3), "");
    };
    sink_.clear();
    e.ReportHeader();
    expectHeading();

    // Three lines or fewer are cleared even when accumulating.
    e.Accumulate = true;
    sink_.clear();
    for (const char* line : {"a", "b", "c"})
        sink_.addLine(line);
    e.ReportHeader();
    expectHeading();

    const int before = sink_.lineCount();
    e.ReportHeader();
    ASSERT_EQ(sink_.lineCount(), before + 1);
    EXPECT_EQ(sink_.line(before), "");
}

}  // namespace
}  // namespace tavro
