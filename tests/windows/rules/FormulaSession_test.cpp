// The work on one formula without its window: the solve and all that follows
// it (what the engine writes back, the rows reread in place, the formula's
// row keeping its cost, the marks), what stops a solve, the suggestions
// applied, and the factor of one nutrient's edit carried to the others.

#include "windows/rules/FormulaSession.h"

#include "engine/WorkDatabaseFixture.h"
#include "storage/GenProcDb.h"
#include "storage/Tdmqvv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tavro;
using namespace tavro::testing;

namespace {

class Session : public WorkDatabase {
protected:
    void SetUp() override
    {
        WorkDatabase::SetUp();
        DataChanged = false;
    }
    void TearDown() override
    {
        session_.reset();
        DataChanged = false;
        WorkDatabase::TearDown();
    }

    FormulaSession& open(int formula)
    {
        session_ = std::make_unique<FormulaSession>();
        session_->Open(1, formula);
        return *session_;
    }
    void solve(FormulaSession& s)
    {
        ASSERT_TRUE(s.PrepareSolve());
        s.Solve(&sink_, false);
    }
    db::Value stored(const char* table, const char* field, int formula, int code)
    {
        return first(std::string("SELECT ") + field + " FROM " + table + " WHERE LR = " + std::to_string(formula) +
                     " AND CNI = " + std::to_string(code));
    }
    static bool locate(db::Query& q, int code) { return q.locate("CNI", {db::Value(code)}); }

    std::unique_ptr<FormulaSession> session_;
};

TEST_F(Session, ASolveWritesBackRereadsItsRowsInPlaceAndReports)
{
    addFormula(1, {{iSilage, 0, {}}, {iHay, 0, 40}, {iCorn, 10, 30}}, {{nProtein, 16, {}}});
    FormulaSession& s = open(1);
    ASSERT_TRUE(locate(*s.qRI, iHay));
    const int current = s.qRI->recNo();
    solve(s);
    ASSERT_TRUE(s.Solved());
    EXPECT_TRUE(s.Motor->Feasible);
    EXPECT_FALSE(s.HasSuggestions());

    // The rows show what the engine wrote, and the cursor stayed on its row.
    EXPECT_EQ(s.qRI->recNo(), current);
    double total = 0;
    for (int r = 0; r < s.qRI->rowCount(); ++r) {
        const int code = int(s.qRI->value(r, s.qRI->fieldIndex("CNI")).asInteger());
        const db::Value shown = s.qRI->value(r, s.qRI->fieldIndex("Resul"));
        ASSERT_FALSE(shown.isNull()) << code;
        EXPECT_EQ(shown.asMoney(), stored("RIn", "Resul", 1, code).asMoney()) << code;
        total += shown.asFloat();
    }
    EXPECT_NEAR(total, 100, 1e-9);
    ASSERT_EQ(s.qRN->rowCount(), 1);
    EXPECT_EQ(s.qRN->value(0, s.qRN->fieldIndex("Resul")).asMoney(), stored("RNu", "Resul", 1, nProtein).asMoney());

    // The formula's row holds the time and cost the solve stored.
    EXPECT_EQ(s.qFor->fieldByName("Valor").asMoney(), first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney());
    EXPECT_FALSE(s.qFor->fieldByName("Ultima").isNull());
    EXPECT_FALSE(s.mtCN.empty());
    EXPECT_NE(sink_.text().find("ÓPTIMA"), std::string::npos) << sink_.text();
    EXPECT_TRUE(DataChanged) << "the results written are part of the work file";
}

TEST_F(Session, PendingEditsArePostedFirstAndAPropertyEditKeepsTheSolvedCost)
{
    addFormula(1, {{iSilage, 0, {}}, {iHay, 0, 40}, {iCorn, 10, 30}}, {{nProtein, 16, {}}});
    FormulaSession& s = open(1);
    ASSERT_TRUE(locate(*s.qRI, iCorn));
    s.qRI->edit();
    s.qRI->fieldByName("Max").setValue(db::Value(20.0));   // not posted yet
    ASSERT_TRUE(s.EditProperty("Nombre", db::Value(std::string("Vacas de alta"))));
    solve(s);
    ASSERT_TRUE(s.Solved());
    EXPECT_DOUBLE_EQ(stored("RIn", "Max", 1, iCorn).asFloat(), 20);
    EXPECT_LE(stored("RIn", "Resul", 1, iCorn).asFloat(), 20 + 1e-9);

    // The properties are still being edited; their post writes the solved cost, not the old one.
    EXPECT_EQ(s.qFor->state(), db::DatasetState::Edit);
    const Money cost = first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney();
    EXPECT_EQ(s.qFor->fieldByName("Valor").asMoney(), cost);
    ASSERT_TRUE(s.SaveProperties());
    EXPECT_EQ(first("SELECT Nombre FROM LR WHERE Codigo = 1").asString(), "Vacas de alta");
    EXPECT_EQ(first("SELECT Valor FROM LR WHERE Codigo = 1").asMoney(), cost);
}

TEST_F(Session, ARefusedWeightAndAFailedSolveKeepThePreviousResults)
{
    addFormula(1, {{iSilage, 0, {}}, {iHay, 0, 40}, {iCorn, 10, 30}}, {{nProtein, 16, {}}});
    addFormula(2, {}, {{nProtein, 16, {}}});
    EXPECT_FALSE(open(2).PrepareSolve()) << "nothing to solve without ingredients";

    FormulaSession& s = open(1);
    solve(s);
    ASSERT_TRUE(s.Solved());
    const Money silage = stored("RIn", "Resul", 1, iSilage).asMoney();

    // By feed weight, a ration of 0 kg is refused before the engine runs.
    sql("UPDATE LR SET DefCon = 1, Cons = 0 WHERE Codigo = 1");
    ReopenQuery(*s.qFor);
    EXPECT_THROW(s.PrepareSolve(), std::exception);
    EXPECT_TRUE(s.Solved());

    // Maximums that cannot make 100 %: the engine fails and writes nothing.
    sql("UPDATE LR SET DefCon = 0 WHERE Codigo = 1");
    sql("UPDATE RIn SET Max = 20 WHERE LR = 1");
    ReopenQuery(*s.qFor);
    ReopenQuery(*s.qRI);
    ASSERT_TRUE(s.PrepareSolve());
    EXPECT_THROW(s.Solve(&sink_, false), std::exception);
    EXPECT_FALSE(s.Solved());
    EXPECT_EQ(stored("RIn", "Resul", 1, iSilage).asMoney(), silage);
}

TEST_F(Session, SuggestionsMarkTheirRowsAndOnceAppliedTheFormulaIsMet)
{
    // Two minimums of 60 % and 50 %: no mix meets both.
    addFormula(2, {{iSilage, 60, 100}, {iHay, 50, 100}, {iCorn, 0, 100}}, {{nProtein, 10, {}}});
    FormulaSession& s = open(2);
    solve(s);
    ASSERT_TRUE(s.Solved());
    ASSERT_TRUE(s.HasSuggestions());
    EXPECT_TRUE(s.IngredientMarked(iSilage) || s.IngredientMarked(iHay));
    EXPECT_FALSE(s.IngredientMarked(iCorn));
    const double before = stored("RIn", "Min", 2, iSilage).asFloat() + stored("RIn", "Min", 2, iHay).asFloat();

    s.AplicarSugerencias();
    EXPECT_TRUE(s.EditarConDialogo) << "the bulk change ends with the dialogs back";
    const double after = stored("RIn", "Min", 2, iSilage).asFloat() + stored("RIn", "Min", 2, iHay).asFloat();
    EXPECT_LT(after, before);
    EXPECT_LE(after, 100 + 1e-9);
    EXPECT_TRUE(DataChanged);

    solve(s);
    ASSERT_TRUE(s.Solved());
    EXPECT_TRUE(s.Motor->Feasible);
    EXPECT_FALSE(s.HasSuggestions());
    EXPECT_FALSE(s.IngredientMarked(iSilage) || s.IngredientMarked(iHay));
}

TEST_F(Session, AFactorOfOneNutrientsEditScalesTheOtherBoundsThatExist)
{
    addFormula(3, {{iSilage, 0, 100}},
               {{nProtein, 10, 20}, {nCalcium, 1, {}}, {nEnergy, {}, {}}, {nDryMatter, {}, 80}});
    FormulaSession& s = open(3);
    ASSERT_TRUE(locate(*s.qRN, nProtein));
    const FormulaSession::FactorStart start = s.StartFactor();
    s.qRN->edit();
    s.StoreNutrientBounds(12.0, 20.0);   // min by 1.2, max by 1
    const auto factors = s.FactorsOf(start);
    ASSERT_TRUE(factors);
    s.ScaleOtherNutrients(start, *factors);

    EXPECT_EQ(int(s.qRN->fieldByName("CNI").asInteger()), nProtein) << "the edited row is current again";
    EXPECT_DOUBLE_EQ(stored("RNu", "Min", 3, nProtein).asFloat(), 12);
    EXPECT_DOUBLE_EQ(stored("RNu", "Max", 3, nProtein).asFloat(), 20);
    EXPECT_DOUBLE_EQ(stored("RNu", "Min", 3, nCalcium).asFloat(), 1.2);
    EXPECT_TRUE(stored("RNu", "Max", 3, nCalcium).isNull());
    EXPECT_TRUE(stored("RNu", "Min", 3, nEnergy).isNull());
    EXPECT_TRUE(stored("RNu", "Max", 3, nEnergy).isNull());
    EXPECT_DOUBLE_EQ(stored("RNu", "Max", 3, nDryMatter).asFloat(), 80);

    // An edit that leaves no factor (a bound from nothing) changes no other row.
    ASSERT_TRUE(locate(*s.qRN, nEnergy));
    const FormulaSession::FactorStart none = s.StartFactor();
    s.qRN->edit();
    s.StoreNutrientBounds(1.5, std::nullopt);
    EXPECT_FALSE(s.FactorsOf(none));
}

}  // namespace
