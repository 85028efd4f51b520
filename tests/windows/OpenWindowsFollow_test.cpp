// What the open windows do around other windows' work: the refreshes that
// closing windows post at the exit find the work file closed and do nothing;
// the electrolyte balance shows its values in the open value windows; a work
// file named relative to the folder the program was started in opens.

#include "SeededProgram.h"

#include "windows/TfrmBalVacas.h"
#include "windows/TfrmVals.h"

#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QPushButton>

namespace tavro::test {
namespace {

class OpenWindowsFollow : public SeededProgram {
protected:
    // Runs everything posted so far, and what that posts in turn.
    void runPosted() { ASSERT_TRUE(drainPostedEvents()); }
    static double valueOfRow(const db::Dataset& values, int ingredient)
    {
        for (int row = 0; row < values.rowCount(); ++row)
            if (values.value(row, values.fieldIndex("Ins")).asInteger() == ingredient)
                return values.value(row, values.fieldIndex("Valor")).asFloat();
        return -1;
    }
};

// Open ingredient, value and mix windows close with the work file; the
// refreshes they post (codes 17/1 and 17/11) arrive after the database
// closed, and the exit shows no "La base de datos no está abierta".
TEST_F(OpenWindowsFollow, AnExitWithCatalogueWindowsOpenShowsNoError)
{
    sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS, MS) VALUES (1, 'Mezcla del tambo', 1, 0, 0)");
    sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed) VALUES (1, 1, 60, -4, 1), (1, 2, 40, -4, 1)");
    DataChanged = false;
    trigger("acIns");
    trigger("acCN");
    trigger("acMM");
    ASSERT_TRUE(dmVacas->InsWindow && dmVacas->ValsWindow && dmVacas->MMWindow);
    const std::size_t before = handled.size();
    postMainPair(MC_OPEN_MIX, {1, 1});
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_OPEN_MIX)));
    ASSERT_GE(frmMain->mdiArea()->subWindowList().size(), 5);   // with the formula list
    prompts.asked.clear();
    EXPECT_TRUE(dmVacas->Stop());
    runPosted();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{});
    EXPECT_FALSE(dmqvv->db.connected());
}

// "Balance electrolítico" writes the balance for every ingredient: the open
// value windows show the new values and the new nutrient at once.
TEST_F(OpenWindowsFollow, TheBalanceShowsItsValuesInTheOpenValueWindows)
{
    sql("UPDATE NutCla SET IdNut = 3 WHERE Codigo = 12");   // the balance goes into "Proteína cruda"
    trigger("acCxN");
    auto* byNutrient = dynamic_cast<TValueWindow*>(dmVacas->ValNWindow.data());
    ASSERT_NE(byNutrient, nullptr);
    ASSERT_TRUE(byNutrient->select(nProteina));
    EXPECT_DOUBLE_EQ(valueOfRow(byNutrient->que, iHeno), 10);
    command(MC_SHOW_CONTENTS, iEnsilaje);
    auto* byIngredient = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
    ASSERT_NE(byIngredient, nullptr);
    const int valuesBefore = byIngredient->que.rowCount();

    // Sodium 0.46 / 0.023 and nothing else: 20.
    prompts.results = {DialogResult::Ok};   // "Proceso terminado..."
    then<TfrmBalVacas>([](TfrmBalVacas& d) { d.btOk->click(); });
    trigger("acBE");
    runPosted();
    EXPECT_NEAR(valueOfRow(byNutrient->que, iHeno), 20, 1e-3);
    EXPECT_EQ(byIngredient->que.rowCount(), valuesBefore);   // the target existed: no new row

    // Into a nutrient made for it: the value window lists it.
    sql("UPDATE NutCla SET IdNut = 0 WHERE Codigo = 12");
    prompts.results = {DialogResult::Ok};
    then<TfrmBalVacas>([](TfrmBalVacas& d) { d.btOk->click(); });
    trigger("acBE");
    runPosted();
    EXPECT_EQ(byIngredient->que.rowCount(), valuesBefore + 1);
    EXPECT_GE(byNutrient->clbIns->findText(QString::fromUtf8("BE Vacas"), Qt::MatchStartsWith), 0);
}

// "TavroWeb sub/Bench.qvv" from the folder holding sub (and ./run.sh FILE,
// which starts the program from the caller's folder): the work-file module
// moves to the work-file folder at start, the name is taken from where it
// was given.
TEST_F(OpenWindowsFollow, ARelativeWorkFileOpensFromTheFolderItWasGivenIn)
{
    app.reset();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file("sub"))));
    const std::string bench = makeWorkFile("sub/Bench.qvv");
    writeSettings("");   // no default work file to fall back on
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root + "/files")));
    prompts.asked.clear();
    const auto outcome = start({"sub/Bench.qvv"});
    QDir::setCurrent(saved);
    ASSERT_EQ(outcome, TavroApplication::Outcome::Running) << ::testing::PrintToString(prompts.messages());
    EXPECT_EQ(WorkFileName, bench);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavro::test
