// The cows' electrolyte-balance window, driven through its widgets: the
// lookups preset from the key nutrients, the balance into a new or an
// assigned nutrient, the question before a new one, and missing elements.

#include "SeededProgram.h"

#include "windows/dialogs/LookupCombo.h"
#include "windows/TfrmBalVacas.h"

#include <QPushButton>
#include <QRadioButton>

namespace tavro::test {
namespace {

class BalanceWindow : public SeededProgram {
protected:
    // The number of nutrient rows shows whether the balance created a new one.
    int nutrientCount() { return int(stored("SELECT COUNT(*) FROM Nut").asInteger()); }
};

TEST_F(BalanceWindow, ComputesOnThePresetsAndStopsOnMissingElements)
{
    struct Case {
        const char* name;
        const char* setup;                      // SQL run before the window opens
        bool chooseFromList;                    // "Escoger un nutriente de la lista"
        bool proceed;                           // "P&roceder", else "S&alir" at once
        std::vector<DialogResult> answers;
        std::vector<std::string> messages;
        bool ran;
        int target;                             // 0: "BE Vacas" made anew
    };
    const std::string done = "Proceso terminado. Se mostrarán los valores hallados...";
    const std::string ask = "Se creará un nuevo nutriente para BALANCE ELECTROLITICO";
    const Case cases[] = {
        {"S&alir", "", false, false, {}, {}, false, 0},
        {"new nutrient", "", false, true, {DialogResult::Ok}, {done}, true, 0},
        {"assigned target, new checked", "UPDATE NutCla SET IdNut = 3 WHERE Codigo = 12", false, true,
         {DialogResult::Ok}, {done}, true, nProteina},
        {"from the list, answered No", "", true, true, {DialogResult::No}, {ask}, false, 0},
        {"from the list, answered Yes", "", true, true, {DialogResult::Yes, DialogResult::Ok}, {ask, done}, true, 0},
        {"sodium unassigned, sulphur without its row",
         "UPDATE NutCla SET IdNut = 0 WHERE Codigo = 10; UPDATE NutCla SET IdNut = 99 WHERE Codigo = 13", false, true,
         {DialogResult::Ok}, {"Nutriente AZUFRE no encontrado\nNutriente SODIO no encontrado"}, false, 0},
        {"chlorine missing", "DELETE FROM Nut WHERE Codigo = 6", false, true, {DialogResult::Ok},
         {"Nutriente CLORO no encontrado"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same assignments: the previous run's BE Vacas row is removed,
        // code 12 is unassigned, and codes 10 and 13 get sodium and sulphur back, undoing earlier
        // setups.
        dm->database().startTransaction();
        sql("DELETE FROM Nut WHERE Nombre = 'BE Vacas'");
        sql("UPDATE NutCla SET IdNut = 0 WHERE Codigo = 12");
        sql("UPDATE NutCla SET IdNut = 4 WHERE Codigo = 10");
        sql("UPDATE NutCla SET IdNut = 7 WHERE Codigo = 13");
        // The setup text may hold several statements, run one by one after splitting on ';'.
        for (const QString& s : QString::fromUtf8(c.setup).split(';', Qt::SkipEmptyParts)) sql(s.toStdString());
        dm->database().commit();
        const int before = nutrientCount();
        prompts.asked.clear();
        prompts.results.assign(c.answers.begin(), c.answers.end());
        bool accepted = false;
        // The step is queued before trigger, since the action blocks in the modal window until the
        // step closes it.
        then<TfrmBalVacas>([&](TfrmBalVacas& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "Balance electrolítico para vacunos");
            EXPECT_TRUE(d.rbNuevo->isChecked());
            EXPECT_TRUE(d.luBDE->isHidden());
            EXPECT_EQ(d.luPotasio->key(), nPotasio);
            EXPECT_EQ(d.luPotasio->currentText().toStdString(), "Potasio, %");
            if (c.chooseFromList) {
                d.rbBDE->setChecked(true);
                EXPECT_FALSE(d.luBDE->isHidden());
            }
            if (c.proceed) d.btOk->click();
            accepted = d.result() == QDialog::Accepted;
            // When the window stays open, after a No answer or a missing element, only S&alir
            // closes it.
            if (!accepted) d.btExit->click();   // the window stayed open for a correction
            ASSERT_TRUE(d.NutBE().has_value() == c.ran);
        });
        trigger("acBE");
        EXPECT_EQ(prompts.messages(), c.messages);
        EXPECT_EQ(accepted, c.ran);
        const db::Value made = stored("SELECT Codigo FROM Nut WHERE Nombre = 'BE Vacas'");
        // The count rises by one only when a run made the new nutrient; an assigned target adds
        // none.
        EXPECT_EQ(nutrientCount(), before + (c.ran && c.target == 0 ? 1 : 0));
        if (!c.ran) continue;
        const int target = c.target != 0 ? c.target : int(made.asInteger());
        // A new nutrient gets the unit mEq/100g.; an assigned one keeps its own %.
        EXPECT_EQ(stored("SELECT Unidad FROM Nut WHERE Codigo = " + std::to_string(target)).asString(),
                  c.target == 0 ? "mEq/100g." : "%");
        // 0.23 / 0.023 + 0.391 / 0.0391 - 0.355 / 0.0355 - 0.16 / 0.016, and sodium alone.
        EXPECT_NEAR(valueOf(iEnsilaje, target), 0.0, 1e-4);
        // 0.46 / 0.023 = 20, since the hay holds no potassium, chlorine or sulphur.
        EXPECT_NEAR(valueOf(iHeno, target), 20.0, 1e-4);
    }
}

}  // namespace
}  // namespace tavro::test
