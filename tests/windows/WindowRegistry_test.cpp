// The slots through which the windows plug into the frame, the actions
// module and the formulation window: the start fills every one the program
// offers, and each action or message bound to a slot runs what it holds.

#include "WindowsTestSupport.h"

#include "platform/ipc/WindowMessages.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmMManual.h"
#include "windows/WindowRegistry.h"
#include "windows/rules/CatalogPickers.h"

#include <string>
#include <vector>

namespace tavro::test {
namespace {

using WindowSlots = ProgramTest;

TEST_F(WindowSlots, TheStartFillsEverySlotTheProgramOffers)
{
    ASSERT_NO_FATAL_FAILURE(startRunning());
    for (const auto& [slot, name] : kChildWindows) EXPECT_TRUE(childWindowFactory(slot)) << name;
    for (const auto& [slot, name] : kDialogActions) EXPECT_TRUE(actionHook(slot)) << name;
    for (const auto& [slot, name] : kPairWindows) EXPECT_TRUE(pairOpener(slot)) << name;
    for (const auto& [slot, name] : kFormulaHooks) EXPECT_TRUE(formulaHook(slot)) << name;
    const CatalogPickers& pickers = catalogPickers();
    EXPECT_TRUE(pickers.PickIngredients);
    EXPECT_TRUE(pickers.PickNutrientsForFormula);
    EXPECT_TRUE(pickers.AddIngredientPrice);
    EXPECT_TRUE(pickers.EditIngredientPrice);
    EXPECT_TRUE(TfrmMManual::lotDialog());
}

TEST_F(WindowSlots, EachDialogActionOfTheMainMenuRunsItsSlot)
{
    ASSERT_NO_FATAL_FAILURE(startRunning());
    std::vector<std::string> ran, expected;
    for (const auto& [slot, name] : kDialogActions) {
        const std::string n = name;
        // False: a dialog cancelled, so the settings action saves nothing.
        registerActionHook(slot, [&ran, n] {
            ran.push_back(n);
            return false;
        });
    }
    for (const auto& [slot, name] : kDialogActions) {
        QAction* action = dmVacas->al.action(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        expected.push_back(name);
    }
    EXPECT_EQ(ran, expected);
}

TEST_F(WindowSlots, TheFormulationWindowRunsItsSlotsFromItsActionsAndMessages)
{
    ASSERT_NO_FATAL_FAILURE(startRunning());
    std::vector<std::string> ran;
    for (const auto& [slot, name] : kFormulaHooks) {
        const std::string n = name;
        registerFormulaHook(slot, [&ran, n](TfrmFor&) { ran.push_back(n); });
    }
    auto window = std::make_unique<TfrmFor>();
    EXPECT_EQ(ran, (std::vector<std::string>{"PaginaResultados", "CrearMenuAplicativos"})) << "as the window is made";
    ran.clear();
    for (const FormulaHook hook : {FormulaHook::acPrtSol, FormulaHook::acSavSol, FormulaHook::acExcel, FormulaHook::acBatch}) {
        QAction* action = window->actions.action(nameOf(hook));
        ASSERT_NE(action, nullptr) << nameOf(hook);
        action->setEnabled(true);   // the results page's actions wait for a solve
        action->trigger();
    }
    postWindowMessage(window.get(), WM_FORMULACMD, FC_COMPLEMENT_DONE, 0);
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_EQ(ran, (std::vector<std::string>{"acPrtSol", "acSavSol", "acExcel", "acBatch", "ImportarComplemento"}));
}

}  // namespace
}  // namespace tavro::test
