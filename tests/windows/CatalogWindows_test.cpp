// The nutrient, ingredient and value windows of a running program on a work
// database the test seeds, with their dialogs answered through their widgets;
// and the rules behind them (stored values, what the pickers offer).

#include "ModalDialogs.h"
#include "WindowsTestSupport.h"

#include "platform/db/Query.h"
#include "platform/format/FormatFloat.h"
#include "platform/format/FormatSettings.h"
#include "platform/ui/Guard.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogPickers.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmEdNut.h"
#include "windows/dialogs/TfrmEditVI.h"
#include "windows/TfrmIns.h"
#include "windows/dialogs/TfrmInsNut.h"
#include "windows/TfrmNut.h"
#include "windows/TfrmVals.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <deque>
#include <tuple>
#include <optional>
#include <variant>

namespace tavro::test {
namespace {

// Drives the nutrient, ingredient and value windows through the menu actions of the running
// program and answers each modal dialog with a callback queued on a ModalDialogs object, in the
// order the dialogs come up; message boxes take their answers from prompts.results. Results are
// then checked by SQL counts and by reading the windows' queries. The CatalogWindows fixture seeds
// the same catalogue before each test and shows the main window, so the expected counts start from
// 4 nutrients, 3 ingredients, 9 values, 5 EN rows and 4 EI rows. The plain TEST cases call the
// rule and picker functions directly, with no window open.
enum : int { nDry = 1, nPrice = 2, nProtein = 3, nCalcium = 4 };
// Codes of the seeded ingredients. Hay's dry matter value is 0, which the value tests use to reach
// the no-dry-matter refusals.
enum : int { iCorn = 1, iHay = 2, iSalt = 3 };

using Dialogs = ModalDialogs;

// A value typed in the value dialog, then OK.
void typeValue(TfrmEditVI& d, double v, std::optional<bool> dry = std::nullopt)
{
    // Min is the spin box that holds the value; setting it replaces what the dialog opened with.
    d.Min->setValue(v);
    // A radio button is checked only when a basis is given. Otherwise the dialog keeps its own
    // choice, which is what the price dialogs need, because their basis group is hidden.
    if (dry) (*dry ? d.rbSeca : d.rbFresca)->setChecked(true);
    // OK can be refused: the dialog then stays open, as the negative-value case shows by typing
    // twice in one callback.
    d.btnOk->click();
}

// Fixture shared by the window tests. Each test starts on the seeded catalogue with the main
// window shown and active, and leaves no sub-window open behind it.
class CatalogWindows : public RunningProgramTest {
protected:
    void SetUp() override
    {
        // Wrapping the base SetUp makes a fatal failure there stop this SetUp before seeding runs
        // on a half-built program.
        ASSERT_NO_FATAL_FAILURE(RunningProgramTest::SetUp());
        seed();
        closeStartupFormulaList();
        // Notices sent to the main window are recorded in log, and the tests poll them with
        // log.has(kind, code).
        frmMain->installEventFilter(&log);
        frmMain->resize(1100, 750);
        frmMain->show();
        frmMain->activateWindow();
        // The window must be active before any test runs, since activation notices are among the
        // checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain, int(kPatience.count())));
        // The global change flags are cleared after startup, so each test sees only what its own
        // actions set.
        DataChanged = false;
        IngredientsChanged = NutrientsChanged = LinkedView = false;
    }
    void TearDown() override
    {
        // frmMain can be null if SetUp stopped early, so teardown of the windows is skipped in
        // that case.
        if (frmMain) {
            frmMain->removeEventFilter(&log);
            // The sub-windows are closed and the posted events drained before the base teardown,
            // so their close handlers still run against a live program.
            frmMain->mdiArea()->closeAllSubWindows();
            pump();
        }
        RunningProgramTest::TearDown();
    }

    void seed()
    {
        // Nutrient 1 is made the dry-matter nutrient and nutrient 2 the price nutrient. The value
        // and price dialogs read these codes.
        DBDef.MS = nDry;
        DBDef.Precio = nPrice;
        // Two groups; the tests call them by code 1 and 2.
        sql("INSERT INTO Cat (Codigo, Nombre) VALUES (1, 'Vacas'), (2, 'Novillas')");
        // Orden is 1, 2, 5, 7 on purpose. The gaps let the tests show that a new or copied
        // nutrient gets the largest Orden plus one (8), and that moves exchange Orden values
        // instead of renumbering.
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, ItId, Tipo, Orden) VALUES "
            "(1, 'Materia seca', '%', 0, 2, 1), (2, 'Precio', '$/Kg', 0, 1, 2), "
            "(3, 'Proteína', '%', 0, 0, 5), (4, 'Calcio', '%', 0, 0, 7)");
        // Group 1 holds all four nutrients and group 2 holds protein alone: 5 rows.
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (2, 3)");
        // Redondeo is stored as text, which is why the new-ingredient test compares it with the
        // string "-2".
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES "
            "(1, 'Maíz', '-4', 1), (2, 'Heno', '-4', 1), (3, 'Sal', '0', 0)");
        // Group 1 holds all three ingredients and group 2 holds corn alone: 4 rows.
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (2, 1)");
        // Salt has a value of protein alone.
        sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (1, 1, 50), (1, 2, 3.25), (1, 3, 9), (1, 4, 0.02), "
            "(2, 1, 0), (2, 2, 1.5), (2, 3, 12), (2, 4, 1.1), (3, 3, 0)");
    }

    // Runs what the windows posted (activation notices, closes, refreshes) to its end.
    static void pump() { EXPECT_TRUE(drainPostedEvents()); }
    // Reads the first column of a one-row query as an integer; used both for COUNT(*) and for
    // single codes or orders.
    std::int64_t count(const std::string& select) { return stored(select).asInteger(); }

    // Triggers a main-menu action and drains the events it posts, then reads the window pointer
    // TdmVacas keeps for that kind of window. The result is null if no window was opened or it is
    // not a W. A second call on an open window returns that same window.
    template <class W>
    W* open(const char* action, QPointer<QWidget> TdmVacas::*ref)
    {
        dmVacas->al.action(action)->trigger();
        pump();
        return dynamic_cast<W*>((dmVacas->*ref).data());
    }
    // The main action that opens each window, paired with the TdmVacas pointer that holds it.
    TfrmNut* nutrients() { return open<TfrmNut>("acNut", &TdmVacas::NutWindow); }
    TfrmIns* ingredients() { return open<TfrmIns>("acIns", &TdmVacas::InsWindow); }
    TfrmVals* values() { return open<TfrmVals>("acCN", &TdmVacas::ValsWindow); }
    TfrmValN* valuesByNutrient() { return open<TfrmValN>("acCxN", &TdmVacas::ValNWindow); }

    // Values of one field over every row in the dataset's current order, as strings; used to check
    // the order a window shows.
    static std::vector<std::string> column(const db::Dataset& ds, const char* field)
    {
        std::vector<std::string> out;
        for (int r = 0; r < ds.rowCount(); ++r) out.push_back(ds.value(r, ds.fieldIndex(field)).asString());
        return out;
    }
    // Texts of the message prompts asked since prompts.asked was last cleared. Tests clear it
    // before an action so that only that action's messages are compared.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& a : prompts.asked) out.push_back(a.text);
        return out;
    }

    // Receives the main window's notices through the event filter installed in SetUp.
    NoticeLog log;
};

// --- rules ------------------------------------------------------------------

TEST(CatalogRules, StoredValueOfTypedValue)
{
    // storedDry is the basis the catalogue stores values in, typedDry the basis chosen in the
    // dialog. expected holds either the number to be stored or the text of the ValueEntryError
    // that must be thrown.
    struct Case {
        double typed;
        bool storedDry, typedDry;
        double dryMatter;
        std::variant<double, std::string> expected;
    };
    // When both bases agree, the dry matter is not used, so DM 0 still stores 10. A change of
    // basis with DM 0 is refused with a text naming the typed basis, except for 0. A negative
    // value is refused before any basis is looked at, even with DM 0.
    const Case cases[] = {
        {10, false, false, 50, 10.0},
        {1.23456, false, false, 0, 1.2346},
        {10, false, true, 50, 5.0},    // dry typed, fresh stored: x DM / 100
        {10, true, false, 50, 20.0},   // fresh typed, dry stored: x 100 / DM
        {10, true, true, 0, 10.0},
        {10, false, true, 0, NoDryMatterText(true)},
        {10, true, false, 0, NoDryMatterText(false)},
        {0, false, true, 0, 0.0},      // 0 is 0 on either basis
        {-0.5, false, false, 50, std::string(kNegativeValueText)},
        {-0.5, false, true, 0, std::string(kNegativeValueText)},
    };
    for (const Case& c : cases) {
        // The dry matter is passed as Money, the same type the stored value is compared in.
        const ValueBasis basis{c.storedDry, c.typedDry, Money::fromDouble(c.dryMatter)};
        SCOPED_TRACE(std::to_string(c.typed) + " dm " + std::to_string(c.dryMatter));
        // A double case must store exactly that Money. A string case must throw, and the message
        // must match.
        if (const auto* v = std::get_if<double>(&c.expected)) {
            EXPECT_EQ(StoredValueOf(c.typed, basis), Money::fromDouble(*v));
        } else {
            try {
                StoredValueOf(c.typed, basis);
                // Reached only when StoredValueOf returned instead of throwing.
                ADD_FAILURE() << "accepted";
            } catch (const ValueEntryError& e) {
                EXPECT_EQ(e.what(), std::get<std::string>(c.expected));
            }
        }
    }
    // A price is rounded like a value but never converted between bases: 2.50005 comes back equal
    // to 2.5. A negative price throws the same error type as a negative value.
    EXPECT_EQ(TypedPrice(2.50005), Money::fromDouble(2.5));
    EXPECT_THROW(TypedPrice(-1), ValueEntryError);
}

TEST(CatalogRules, PickerCandidatesExcludeSortAndDropEmptyNames)
{
    // excluded holds the codes already in use. An empty optional stands for a row with no code,
    // and a code with no item in source has no effect.
    struct Case {
        const char* what;
        std::vector<PickerItem> source;
        std::vector<std::optional<std::int32_t>> excluded;
        std::vector<std::int32_t> expected;
    };
    // Worked orders: avena, Heno, Maíz, maíz molido gives codes 4, 2, 3, 1, with "Maíz" ahead of
    // the longer name it begins. Names equal without case sort by code as text, so "10" < "2" <
    // "9". Excluding 5 removes only "B", the first item with code 5, and leaves "A"(5) and "C"(6).
    const Case cases[] = {
        {"by name without case, a beginning first",
         {{1, "maíz molido"}, {2, "Heno"}, {3, "Maíz"}, {4, "avena"}}, {}, {4, 2, 3, 1}},
        {"equal names by the text of their codes", {{9, "Sal"}, {10, "sal"}, {2, "SAL"}}, {}, {10, 2, 9}},
        {"one excluded code takes the first of its items only",
         {{5, "B"}, {5, "A"}, {6, "C"}}, {5, std::nullopt, 7}, {5, 6}},
        {"empty names are not offered", {{1, ""}, {2, "Urea"}}, {}, {2}},
        {"all present", {{1, "A"}, {2, "B"}}, {2, 1}, {}},
        {"nothing to offer", {}, {1}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> got;
        // Codes are collected in the order PickerCandidates returns them, so the check covers the
        // sort as well as the filtering.
        for (const PickerItem& item : PickerCandidates(c.source, c.excluded)) got.push_back(item.Codigo);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(CatalogRules, PickerListSearchesByBeginningAndAnswersTicksInOrder)
{
    // The picker builds widget-side models, so an application object must exist first.
    test::application();
    PickerList list;
    // Rows are Calcio 0, Cobre 1, Proteína 2 and Proteína soluble 3, and the current row starts at
    // the first.
    list.load({{4, "Calcio"}, {7, "Cobre"}, {3, "Proteína"}, {9, "Proteína soluble"}});
    EXPECT_EQ(list.mtIns.recNo(), 0);
    struct Step {
        const char* text;
        bool moved;
        int row;
    };
    // search returns whether the current row moved. "Co" lands on Cobre, not Calcio, because the
    // match is on the beginning of the name. A second "pro" and an unmatched "Zinc" both return
    // false and leave the row where it was.
    for (const Step& s : {Step{"Pro", true, 2}, Step{"pro", false, 2}, Step{"Co", true, 1},
                          Step{"Proteína s", true, 3}, Step{"Zinc", false, 3}}) {
        EXPECT_EQ(list.search(s.text), s.moved) << s.text;
        EXPECT_EQ(list.mtIns.recNo(), s.row) << s.text;
    }
    EXPECT_TRUE(list.chosen().empty());
    // Row 1 is ticked and then unticked, so only rows 3 and 0 remain. chosen lists them in row
    // order, 4 then 9, even though row 3 was ticked first.
    for (int row : {3, 0, 1, 1}) list.toggle(row);
    EXPECT_EQ(list.chosen(), (std::vector<std::int32_t>{4, 9}));
}

TEST_F(CatalogWindows, PickerSourcesOfTheCatalogue)
{
    // Formula 1 of group 1 restricts protein (RNu) and hay (RIn), and mix 1 of group 1 holds corn
    // (MMI). These rows are what the Group pickers below leave out.
    sql("INSERT INTO LR (Codigo, Nombre, Cat) VALUES (1, 'Lactancia', 1)");
    sql("INSERT INTO RNu (LR, CNI, Min) VALUES (1, 3, 16)");
    sql("INSERT INTO RIn (LR, CNI, Min) VALUES (1, 2, 0)");
    sql("INSERT INTO MM (Codigo, Nombre, Cat) VALUES (1, 'Mezcla', 1)");
    sql("INSERT INTO MMI (CMM, CIns, Perc, MS) VALUES (1, 1, 0, 0)");
    const auto codes = [](const std::vector<PickerItem>& items) {
        std::vector<std::int32_t> out;
        for (const PickerItem& i : items) out.push_back(i.Codigo);
        return out;
    };
    using V = std::vector<std::int32_t>;
    // Salt has only a protein value, so the picker offers the other three nutrients, sorted by
    // name.
    EXPECT_EQ(codes(dm->NutrientsWithoutValue(iSalt)), (V{nCalcium, nDry, nPrice}));
    EXPECT_EQ(codes(dm->NutrientsWithoutValue(iCorn)), V{});
    // Only salt lacks a dry-matter value; every ingredient has a protein value.
    EXPECT_EQ(codes(dm->IngredientsWithoutValue(nDry)), (V{iSalt}));
    EXPECT_EQ(codes(dm->IngredientsWithoutValue(nProtein)), V{});
    // The first argument is the group and the second the formula. Group 1 minus protein leaves
    // three nutrients; group 2 holds protein alone, so nothing is left.
    EXPECT_EQ(codes(dm->GroupNutrientsNotIn(1, 1)), (V{nCalcium, nDry, nPrice}));
    EXPECT_EQ(codes(dm->GroupNutrientsNotIn(2, 1)), V{});
    // The flag chooses what is left out. With true, the formula's ingredients go (hay, from RIn),
    // leaving corn and salt. With false, the mix's ingredients go (corn, from MMI), leaving hay
    // and salt.
    EXPECT_EQ(codes(dm->GroupIngredientsNotIn(1, 1, true)), (V{iCorn, iSalt}));
    EXPECT_EQ(codes(dm->GroupIngredientsNotIn(1, 1, false)), (V{iHay, iSalt}));
    // Group 2 holds corn alone, and mix 1 already has corn.
    EXPECT_EQ(codes(dm->GroupIngredientsNotIn(2, 1, false)), V{});
}

// --- pickers and price dialogs for other windows --------------------------------

TEST_F(CatalogWindows, PickersForTheFormulaByPrefixAndEmptyLists)
{
    // Formula 1 uses protein, so the nutrient picker offers the three other nutrients of group 1.
    sql("INSERT INTO LR (Codigo, Nombre, Cat) VALUES (1, 'Lactancia', 1)");
    sql("INSERT INTO RNu (LR, CNI, Min) VALUES (1, 3, 16)");
    Dialogs dialogs;
    // Callbacks answer the dialogs in the order they are queued: one nutrient picker, then two
    // ingredient pickers.
    dialogs.then<TfrmInsNut>([](TfrmInsNut& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Insertar nutrientes");
        EXPECT_EQ(d.list.mtIns.rowCount(), 3);
        // Typing in the search box moves the grid by name beginning: "Pre" lands on Precio, row 2
        // of Calcio, Materia seca, Precio.
        QTest::keyClicks(d.Texto, "Pre");
        EXPECT_EQ(d.list.mtIns.recNo(), 2);
        // Space ticks the grid's current row, the same as toggle on that row.
        QTest::keyClick(d.grid, Qt::Key_Space);   // ticks Precio
        d.list.toggle(0);                          // Calcio
        d.btnOk->click();
    });
    // Formula 1 has no ingredient rows in this test, so all three ingredients are offered. A tick
    // followed by Cancel returns nothing.
    dialogs.then<TfrmInsIns>([](TfrmInsIns& d) {
        EXPECT_EQ(d.list.mtIns.rowCount(), 3);
        d.list.toggle(1);
        d.btnCancel->click();
    });
    dialogs.then<TfrmInsIns>([](TfrmInsIns& d) { d.btnOk->click(); });   // nothing ticked
    // Ticked codes come back in row order: Calcio (4) before Precio (2).
    EXPECT_EQ(PickNutrientsForFormula(1, 1), (std::vector<std::int32_t>{nCalcium, nPrice}));
    EXPECT_TRUE(PickIngredients(1, 1, true).empty());
    EXPECT_TRUE(PickIngredients(1, 1, true).empty());
    // Nothing left to offer: no dialog at all.
    EXPECT_TRUE(PickNutrientsForFormula(2, 1).empty());
    // Group 3 does not exist, so there is nothing to offer and no dialog comes up.
    EXPECT_TRUE(PickIngredients(3, 5, false).empty());
    // Exactly three dialogs came up; the two empty picks raised none.
    EXPECT_EQ(dialogs.shown, 3);
    EXPECT_TRUE(dialogs.allShown());
}

TEST_F(CatalogWindows, PriceDialogsWriteThePriceAsTyped)
{
    // Dry-matter use is switched on, yet the price dialog hides the basis choice and stores the
    // price as typed. Corn's DM of 50 does not halve it.
    DBDef.UsarMS = true;
    Dialogs dialogs;
    dialogs.then<TfrmEditVI>([](TfrmEditVI& d) {
        // The edit dialog opens on the price passed in.
        EXPECT_EQ(d.Min->valueOr(-1), 3.25);
        EXPECT_TRUE(d.rgCN->isHidden());
        EXPECT_EQ(d.lbUni->text().toStdString(), "Unidad: $/Kg");
        typeValue(d, 4.12346);
    });
    dialogs.then<TfrmEditVI>([](TfrmEditVI& d) { typeValue(d, 0.8); });
    dialogs.then<TfrmEditVI>([](TfrmEditVI& d) { d.btnCancel->click(); });
    // Each call returns true on OK and false on Cancel. Corn's 4.12346 is stored rounded to four
    // decimals as 4.1235.
    EXPECT_TRUE(EditIngredientPrice(iCorn, nPrice, Money::fromDouble(3.25)));
    // Salt had no price row, so AddIngredientPrice inserts one.
    EXPECT_TRUE(AddIngredientPrice(iSalt, nPrice));
    EXPECT_FALSE(EditIngredientPrice(iHay, nPrice, Money::fromDouble(1.5)));
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 2").asFloat(), 4.1235);
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 3 AND Nut = 2").asFloat(), 0.8);
    // The cancelled edit leaves hay's price as seeded.
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 2 AND Nut = 2").asFloat(), 1.5);
    // DBDef is global to every test of the program, so the flag is set back here.
    DBDef.UsarMS = false;
}

// --- nutrients ----------------------------------------------------------------

TEST_F(CatalogWindows, NewNutrientJoinsEveryIngredientAndGroupOrIsCancelled)
{
    TfrmNut* w = nutrients();
    ASSERT_NE(w, nullptr);
    // Kind 0 is the nutrient window, as the window-list test also shows.
    EXPECT_TRUE(WAIT_UNTIL(log.has(MC_WINDOW_ACTIVE, 0)));
    // While the nutrient window is open, its main-menu action is disabled.
    EXPECT_FALSE(dmVacas->al.action("acNut")->isEnabled());
    struct Case {
        bool ok;
        std::int64_t nutrients, values, members;
    };
    // Cancel leaves the seed counts. OK adds one nutrient, one zero value for each of the 3
    // ingredients (9 + 3 = 12), and one membership for each of the 2 groups (5 + 2 = 7).
    for (const Case& c : {Case{false, 4, 9, 5}, Case{true, 5, 12, 7}}) {
        Dialogs dialogs;
        dialogs.then<TfrmEdNut>([&](TfrmEdNut& d) {
            EXPECT_EQ(d.eNombre->text().toStdString(), "Nuevo nutriente");
            EXPECT_EQ(d.eUnidad->text().toStdString(), "%");
            d.eNombre->setText("Fibra");
            // The type is chosen by its shown text; "Precio" is stored as Tipo 1, checked below.
            d.eTipo->setCurrentIndex(d.eTipo->findText("Precio"));
            (c.ok ? d.btnOk : d.btnCancel)->click();
        });
        // Insert opens the edit dialog on a default name and unit instead of inserting a row
        // directly.
        w->al.action("DataSetInsert1")->trigger();
        pump();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Nut"), c.nutrients);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Val"), c.values);
        EXPECT_EQ(count("SELECT COUNT(*) FROM EN"), c.members);
        EXPECT_EQ(DataChanged, c.ok);
        EXPECT_EQ(NutrientsChanged, c.ok);
    }
    // Orden follows the largest one, gaps and all; the list shows it last.
    EXPECT_EQ(count("SELECT Orden FROM Nut WHERE Nombre = 'Fibra'"), 8);
    EXPECT_EQ(count("SELECT Tipo FROM Nut WHERE Nombre = 'Fibra'"), 1);
    // The window's query is ordered by Orden, so the new nutrient is listed last and becomes the
    // current row.
    EXPECT_EQ(column(w->que, "Nombre").back(), "Fibra");
    EXPECT_EQ(column(w->que, "Nombre")[std::size_t(w->que.recNo())], "Fibra");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Val V JOIN Nut N ON V.Nut = N.Codigo WHERE N.Nombre = 'Fibra' "
                    "AND V.Valor = 0"),
              3);
}

// A new nutrient or ingredient with a blank name: the dialog says why and
// stays open; cancelled, nothing is added.
TEST_F(CatalogWindows, ABlankNameIsRefusedInItsDialog)
{
    // One loop covers both dialogs, which share the same blank-name rule.
    for (bool nutrient : {true, false}) {
        SCOPED_TRACE(nutrient ? "nutrient" : "ingredient");
        const char* table = nutrient ? "Nut" : "Ins";
        const std::int64_t before = count(std::string("SELECT COUNT(*) FROM ") + table);
        // The message count is noted first, so only the messages raised by this insert are
        // compared.
        const std::size_t messages = prompts.messages().size();
        // The answer to the refusal message; without it the prompt would have nothing to return.
        prompts.results.push_back(DialogResult::Ok);
        bool refused = false;
        Dialogs dialogs;
        auto answer = [&](QLineEdit* name, QPushButton* ok, QPushButton* cancel, QDialog& d) {
            name->setText("  ");
            ok->click();
            // After OK, the dialog is still visible only if it refused the blank name. It is then
            // cancelled, so nothing should be added.
            refused = d.isVisible();
            cancel->click();
        };
        if (nutrient)
            dialogs.then<TfrmEdNut>([&](TfrmEdNut& d) { answer(d.eNombre, d.btnOk, d.btnCancel, d); });
        else
            dialogs.then<TfrmEdIns>([&](TfrmEdIns& d) { answer(d.eInsumo, d.btnOk, d.btnCancel, d); });
        // Both windows derive from TDBBasico, so the insert action is reached the same way for
        // each.
        TDBBasico* w = nutrient ? static_cast<TDBBasico*>(nutrients()) : static_cast<TDBBasico*>(ingredients());
        ASSERT_NE(w, nullptr);
        w->al.action("DataSetInsert1")->trigger();
        pump();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_TRUE(refused);
        const std::vector<std::string> all = prompts.messages();
        // Exactly one new message was asked, and it is the empty-name text.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(messages), all.end()),
                  std::vector<std::string>{kEmptyNameText});
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), before);
    }
}

TEST_F(CatalogWindows, MoveNutrientUpAndDown)
{
    TfrmNut* w = nutrients();
    ASSERT_NE(w, nullptr);
    using Names = std::vector<std::string>;
    struct Case {
        const char* start;
        bool up;
        Names order;
    };
    // The order starts as Materia seca, Precio, Proteína, Calcio. Up and down each exchange a row
    // with its neighbour. Moving the first row up or the last row down changes nothing.
    const Case cases[] = {
        {"Proteína", true, {"Materia seca", "Proteína", "Precio", "Calcio"}},
        {"Proteína", false, {"Materia seca", "Precio", "Proteína", "Calcio"}},
        {"Materia seca", true, {"Materia seca", "Precio", "Proteína", "Calcio"}},
        {"Calcio", false, {"Materia seca", "Precio", "Proteína", "Calcio"}},
        {"Calcio", true, {"Materia seca", "Precio", "Calcio", "Proteína"}},
    };
    for (const Case& c : cases) {
        // A move acts on the current row, so the row is located first.
        ASSERT_TRUE(w->que.locate("Nombre", {db::Value(std::string(c.start))}));
        w->al.action(c.up ? "acSubir" : "acBajar")->trigger();
        pump();
        EXPECT_EQ(column(w->que, "Nombre"), c.order) << c.start << (c.up ? " up" : " down");
        // The moved nutrient stays the current row after the query is read again.
        EXPECT_EQ(column(w->que, "Nombre")[std::size_t(w->que.recNo())], c.start);
    }
    // "Buscar..." finds any part of a name or unit, without regard to case.
    for (const auto& [field, text, found] : {std::tuple{0, "SECA", "Materia seca"}, std::tuple{1, "kg", "Precio"},
                                             std::tuple{0, "lci", "Calcio"}}) {
        // Field index 0 searches names and 1 searches units; a unit match ("kg" in "$/Kg") selects
        // Precio.
        w->fd->setFieldIndex(field);
        EXPECT_TRUE(w->fd->find(QString::fromUtf8(text))) << text;
        EXPECT_EQ(column(w->que, "Nombre")[std::size_t(w->que.recNo())], found);
    }
    // The display orders themselves were exchanged, so the gaps stay.
    EXPECT_EQ(count("SELECT Orden FROM Nut WHERE Codigo = 4"), 5);
    EXPECT_EQ(count("SELECT Orden FROM Nut WHERE Codigo = 3"), 7);
    EXPECT_EQ(count("SELECT Orden FROM Nut WHERE Codigo = 2"), 2);
}

TEST_F(CatalogWindows, DeleteNutrientAsksFirst)
{
    // A formula restriction on Calcio; it must go when the nutrient is deleted.
    sql("INSERT INTO LR (Codigo, Nombre, Cat) VALUES (1, 'Lactancia', 1)");
    sql("INSERT INTO RNu (LR, CNI, Min) VALUES (1, 4, 1)");
    TfrmNut* w = nutrients();
    ASSERT_NE(w, nullptr);
    struct Case {
        DialogResult answer;
        std::int64_t nutrients, values, members, restrictions;
    };
    // No, and a prompt closed with no choice (None), keep everything. Yes removes Calcio, its two
    // values (corn, hay: 9 to 7), its one membership (5 to 4), and its restriction.
    for (const Case& c : {Case{DialogResult::No, 4, 9, 5, 1}, Case{DialogResult::None, 4, 9, 5, 1},
                          Case{DialogResult::Yes, 3, 7, 4, 0}}) {
        ASSERT_TRUE(w->que.locate("Nombre", {db::Value(std::string("Calcio"))}));
        // The queued answer is what the confirmation prompt returns for this pass.
        prompts.results.push_back(c.answer);
        // Cleared so that messages() holds only this delete's question.
        prompts.asked.clear();
        w->al.action("DataSetDelete1")->trigger();
        pump();
        EXPECT_EQ(messages(), std::vector<std::string>{"¿Desea borrar el nutriente?"});
        EXPECT_EQ(count("SELECT COUNT(*) FROM Nut"), c.nutrients);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Val"), c.values);
        EXPECT_EQ(count("SELECT COUNT(*) FROM EN"), c.members);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RNu"), c.restrictions);
        // The window's query is read again after the delete, so its row count follows the table.
        EXPECT_EQ(w->que.rowCount(), c.nutrients);
    }
}

// --- ingredients --------------------------------------------------------------

TEST_F(CatalogWindows, NewIngredientGetsZeroValuesEveryGroupAndItsValueWindow)
{
    TfrmIns* w = ingredients();
    ASSERT_NE(w, nullptr);
    // Kind 1 is the ingredient window.
    EXPECT_TRUE(WAIT_UNTIL(log.has(MC_WINDOW_ACTIVE, 1)));
    struct Case {
        bool ok;
        std::int64_t ingredients, values, members;
    };
    // OK adds one ingredient, one zero value for each of the 4 nutrients (9 + 4 = 13), and one
    // membership for each of the 2 groups (4 + 2 = 6).
    for (const Case& c : {Case{false, 3, 9, 4}, Case{true, 4, 13, 6}}) {
        Dialogs dialogs;
        dialogs.then<TfrmEdIns>([&](TfrmEdIns& d) {
            EXPECT_EQ(d.eInsumo->text().toStdString(), "Nuevo insumo");
            EXPECT_EQ(d.seFR->value(), 0);
            d.eInsumo->setText("Avena");
            // The rounding spin box starts at 0, and -2 is stored as the text "-2".
            d.seFR->setValue(-2);
            (c.ok ? d.btnOk : d.btnCancel)->click();
        });
        w->al.action("DataSetInsert1")->trigger();
        pump();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Ins"), c.ingredients);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Val"), c.values);
        EXPECT_EQ(count("SELECT COUNT(*) FROM EI"), c.members);
        // The value window that comes up on the new one has read the list again.
        EXPECT_FALSE(IngredientsChanged);
        // The value window opens only when the new ingredient was accepted.
        EXPECT_EQ(dmVacas->ValsWindow.isNull(), !c.ok);
    }
    const std::int64_t code = count("SELECT Codigo FROM Ins WHERE Nombre = 'Avena'");
    EXPECT_EQ(stored("SELECT Redondeo FROM Ins WHERE Codigo = " + std::to_string(code)).asString(), "-2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Val WHERE Valor = 0 AND Ins = " + std::to_string(code)), 4);
    auto* vals = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
    ASSERT_NE(vals, nullptr);
    // The value window is set on the new ingredient and lists its 4 zero values.
    EXPECT_EQ(vals->selected(), code);
    EXPECT_EQ(vals->que.rowCount(), 4);
    // The ingredient list counts the new one's values.
    w->ActualizarInfo();
    ASSERT_TRUE(w->que.locate("NOMBRE", {db::Value(std::string("Avena"))}));
    EXPECT_EQ(w->model()->displayText(w->que.recNo(), 3).toStdString(), "4");
    // Another new one while the value window is open: the window moves to it,
    // so that the values typed next are its own.
    Dialogs again;
    again.then<TfrmEdIns>([](TfrmEdIns& d) {
        d.eInsumo->setText("Centeno");
        d.btnOk->click();
    });
    // No pump is run here, so pumpUntil waits for the value window to move once the posted events
    // run.
    w->al.action("DataSetInsert1")->trigger();
    EXPECT_TRUE(again.allShown());
    const std::int64_t rye = count("SELECT Codigo FROM Ins WHERE Nombre = 'Centeno'");
    ASSERT_TRUE(pumpUntil([&] { return vals->selected() == rye; })) << "the value window stayed on "
                                                                            << vals->selected();
    EXPECT_EQ(vals->que.rowCount(), 4);
}

TEST_F(CatalogWindows, LinkedViewPutsTheValueWindowBeside)
{
    TfrmIns* w = ingredients();
    ASSERT_NE(w, nullptr);
    // acVerCN opens the value window on the ingredient that is current in the list.
    ASSERT_TRUE(w->que.locate("NOMBRE", {db::Value(std::string("Heno"))}));
    w->al.action("acVerCN")->trigger();
    pump();
    auto* vals = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
    ASSERT_NE(vals, nullptr);
    EXPECT_TRUE(LinkedView);
    EXPECT_EQ(vals->selected(), iHay);
    // In the linked view, both windows hide their navigator and show bg.
    EXPECT_TRUE(w->nav->isHidden());
    EXPECT_FALSE(w->bg->isHidden());
    EXPECT_TRUE(vals->nav->isHidden());
    EXPECT_FALSE(vals->bg->isHidden());
    // The geometries compared are those of the MDI sub-windows: they must not overlap and must
    // share a top edge.
    const QRect a = w->parentWidget()->geometry(), b = vals->parentWidget()->geometry();
    EXPECT_FALSE(a.intersects(b)) << "side by side";
    EXPECT_EQ(a.top(), b.top());
    // The formula list opened now comes in the normal state: the pair stays in view.
    dmVacas->al.action("acLR")->trigger();
    // The QPointer becomes null once the list window is deleted, which the wait below relies on.
    QPointer<QWidget> list = dmVacas->LRVWindow;
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->parentWidget()->isMaximized());
    EXPECT_FALSE(w->parentWidget()->isMaximized());
    EXPECT_FALSE(vals->parentWidget()->isMaximized());
    list->parentWidget()->close();
    // Closing is finished only when the widget is gone and TdmVacas has dropped its pointer to it.
    ASSERT_TRUE(pumpUntil([&] { return !list && !dmVacas->LRVWindow; })) << "the formula list stayed";
    // The value window follows the ingredient chosen beside it.
    w->dbg->setCurrentIndex(w->model()->index(0, 0));   // Heno, Maíz, Sal
    // Changing the current index updates the value window at once, without a pump.
    EXPECT_EQ(vals->selected(), iHay);
    w->dbg->setCurrentIndex(w->model()->index(2, 0));
    EXPECT_EQ(vals->selected(), iSalt);
    // Salt has a value for protein alone, so its value list has one row.
    EXPECT_EQ(vals->que.rowCount(), 1);
    // Closing the value window leaves the ingredient window alone, maximised.
    vals->parentWidget()->close();
    pump();
    EXPECT_FALSE(LinkedView);
    EXPECT_FALSE(w->nav->isHidden());
    EXPECT_TRUE(w->bg->isHidden());
    EXPECT_TRUE(WAIT_UNTIL(log.has(MC_REFRESH_WINDOW, 1)));
    // With another window open the value window comes maximised, not linked.
    nutrients();
    ingredients();
    w->al.action("acVerCN")->trigger();
    pump();
    EXPECT_FALSE(LinkedView);
}

TEST_F(CatalogWindows, CopiesBringTheirValuesAndJoinEveryGroup)
{
    struct Case {
        bool nutrient;
        const char* source;
        std::int64_t rows, values, members;
    };
    // The two cases run in turn on the same data. Copying protein adds 3 values and 2 memberships
    // (12 and 7). Corn then has 5 values, counting the new nutrient, so copying corn gives 12 + 5
    // = 17 values and 4 + 2 = 6 memberships.
    for (const Case& c : {Case{true, "Proteína", 5, 12, 7}, Case{false, "Maíz", 4, 17, 6}}) {
        SCOPED_TRACE(c.source);
        // Both windows derive from TqueBasico. The name field is "Nombre" in the nutrient query
        // and "NOMBRE" in the ingredient query.
        TqueBasico* w = c.nutrient ? static_cast<TqueBasico*>(nutrients()) : ingredients();
        ASSERT_NE(w, nullptr);
        const char* name = c.nutrient ? "Nombre" : "NOMBRE";
        ASSERT_TRUE(w->que.locate(name, {db::Value(std::string(c.source))}));
        Dialogs dialogs;
        if (c.nutrient) {
            dialogs.then<TfrmEdNut>([](TfrmEdNut& d) {
                EXPECT_EQ(d.eNombre->text().toStdString(), "Proteína");
                d.eNombre->setText("Proteína soluble");
                d.btnOk->click();
            });
        } else {
            dialogs.then<TfrmEdIns>([](TfrmEdIns& d) {
                EXPECT_EQ(d.eInsumo->text().toStdString(), "Maíz");
                d.btnCancel->click();   // the copy stays, with its name
            });
        }
        w->al.action("acCopiar")->trigger();
        pump();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(count(c.nutrient ? "SELECT COUNT(*) FROM Nut" : "SELECT COUNT(*) FROM Ins"), c.rows);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Val"), c.values);
        EXPECT_EQ(count(c.nutrient ? "SELECT COUNT(*) FROM EN" : "SELECT COUNT(*) FROM EI"), c.members);
        EXPECT_EQ(c.nutrient ? NutrientsChanged : IngredientsChanged, true);
        EXPECT_EQ(w->que.rowCount(), c.rows);
    }
    // The copy gets Orden 7 + 1 = 8, like a new nutrient.
    EXPECT_EQ(count("SELECT Orden FROM Nut WHERE Nombre = 'Proteína soluble'"), 8);
    // Hay's protein value of 12 was copied to the new nutrient.
    EXPECT_DOUBLE_EQ(stored("SELECT V.Valor FROM Val V JOIN Nut N ON V.Nut = N.Codigo WHERE V.Ins = 2 AND "
                          "N.Nombre = 'Proteína soluble'").asFloat(),
                     12);
    // The cancelled copy of corn was kept under the same name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Ins WHERE Nombre = 'Maíz'"), 2);
}

// Read-only: every action that writes the catalogue is off, "Copiar" and
// the moves of the nutrients as much as "Nuevo".
TEST_F(CatalogWindows, ReadOnlyOffersNoActionThatWrites)
{
    // The destructor clears read-only even when an ASSERT leaves the test early, so later tests do
    // not start read-only.
    struct Restore {
        ~Restore() { SisOpc.RO = false; }
    } restore;
    SisOpc.RO = true;
    struct Case {
        bool nutrient;
        std::vector<const char*> off;
    };
    for (const Case& c : {Case{true, {"DataSetInsert1", "DataSetEdit1", "DataSetDelete1", "acCopiar", "acBajar",
                                      "acSubir"}},
                          Case{false, {"DataSetInsert1", "DataSetEdit1", "DataSetDelete1", "acCopiar"}}}) {
        TqueBasico* w = c.nutrient ? static_cast<TqueBasico*>(nutrients()) : ingredients();
        ASSERT_NE(w, nullptr);
        // The list has rows, so the disabled actions come from read-only and not from an empty
        // dataset.
        ASSERT_FALSE(w->que.isEmpty());
        for (const char* a : c.off) EXPECT_FALSE(w->al.action(a)->isEnabled()) << (c.nutrient ? "Nut " : "Ins ") << a;
        // The window is closed so the next case, and the final check, open a new one under the
        // flag then in force.
        w->close();
        pump();
    }
    SisOpc.RO = false;
    // Opened again with read-only off, the ingredient window enables Copiar.
    EXPECT_TRUE(ingredients()->al.action("acCopiar")->isEnabled());
}

// --- value windows ------------------------------------------------------------

TEST_F(CatalogWindows, ValueWindowsEditThroughTheCacheAndTheDialog)
{
    struct Case {
        const char* what;
        bool byNutrient;
        bool usarMS;
        bool enBaseSeca;
        int ingredient;   // the row's ingredient
        int nutrient;
        std::vector<std::function<void(TfrmEditVI&)>> answers;
        std::vector<std::string> asked;
        std::optional<double> stored;   // empty: the row unchanged
    };
    // The text that both the rule and the dialog report for a negative value.
    const std::string neg = kNegativeValueText;
    // Worked numbers: corn's DM is 50, so 10 typed on a dry basis is stored fresh as 10 × 50 / 100
    // = 5. Hay's DM is 0, so a dry entry of 10 is refused. The 0 button is still accepted, because
    // 0 is 0 on either basis.
    const Case cases[] = {
        {"a value as typed", false, false, false, iCorn, nProtein, {[](TfrmEditVI& d) { typeValue(d, 8.5); }}, {}, 8.5},
        {"by nutrient", true, false, false, iHay, nCalcium, {[](TfrmEditVI& d) { typeValue(d, 0.75); }}, {}, 0.75},
        {"negative refused, dialog open",
         false,
         false,
         false,
         iCorn,
         nProtein,
         {[](TfrmEditVI& d) {
             typeValue(d, -1);
             EXPECT_TRUE(d.isVisible());
             typeValue(d, 7);
         }},
         {neg},
         7.0},
        {"dry basis DM 50: 10 -> 5", false, true, false, iCorn, nProtein,
         {[](TfrmEditVI& d) {
             EXPECT_FALSE(d.rgCN->isHidden());
             EXPECT_TRUE(d.rbFresca->isChecked());
             typeValue(d, 10, true);
         }},
         {}, 5.0},
        {"no dry matter: refused, dialog open", false, true, false, iHay, nProtein,
         {[](TfrmEditVI& d) {
             typeValue(d, 10, true);
             EXPECT_TRUE(d.isVisible());
             d.btnCancel->click();
         }},
         {NoDryMatterText(true)}, std::nullopt},
        {"no dry matter, the 0 button", false, true, false, iHay, nProtein,
         {[](TfrmEditVI& d) {
             d.rbSeca->setChecked(true);
             d.btnZero->click();
             d.btnOk->click();
         }},
         {}, 0.0},
        {"cancel", true, false, false, iCorn, nCalcium, {[](TfrmEditVI& d) { d.btnCancel->click(); }}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These are global settings, so each case sets its own and they are cleared after the
        // loop.
        DBDef.UsarMS = c.usarMS;
        DBDef.EnBaseFresca = c.enBaseSeca;
        const std::string where =
            " WHERE Ins = " + std::to_string(c.ingredient) + " AND Nut = " + std::to_string(c.nutrient);
        // The value before the edit; cases that must leave the row alone are compared with it.
        const double before = stored("SELECT Valor FROM Val" + where).asFloat();
        TValueWindow* w = nullptr;
        if (c.byNutrient) {
            auto* n = valuesByNutrient();
            ASSERT_NE(n, nullptr);
            // The window is set on the nutrient and its row found by ingredient. The value window
            // by ingredient does the reverse, below.
            n->SelectNutrient(c.nutrient);
            ASSERT_TRUE(n->que.locate("Ins", {db::Value(std::int64_t(c.ingredient))}));
            w = n;
        } else {
            auto* v = values();
            ASSERT_NE(v, nullptr);
            v->SelectIngredient(c.ingredient);
            ASSERT_TRUE(v->que.locate("Nut", {db::Value(std::int64_t(c.nutrient))}));
            w = v;
        }
        // Edits go through cached updates, and the check after the dialog shows nothing left
        // pending, whether OK or Cancel was chosen.
        EXPECT_TRUE(w->que.cachedUpdates());
        Dialogs dialogs;
        for (const auto& a : c.answers) dialogs.then<TfrmEditVI>(a);
        prompts.asked.clear();
        // One Ok is queued for each message the case expects, so each refusal prompt has an
        // answer.
        for (std::size_t i = 0; i < c.asked.size(); ++i) prompts.results.push_back(DialogResult::Ok);
        DataChanged = false;
        w->al.action("DataSetEdit1")->trigger();
        pump();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(messages(), c.asked);
        EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
        EXPECT_FALSE(w->que.updatesPending());
        EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val" + where).asFloat(), c.stored.value_or(before));
        EXPECT_EQ(DataChanged, c.stored.has_value());
        if (c.stored) {
            // The value is shown in column 1 of the by-nutrient window and column 2 of the
            // by-ingredient window, with four decimals.
            const std::string shown = w->model()->displayText(w->que.recNo(), c.byNutrient ? 1 : 2).toStdString();
            EXPECT_EQ(shown, FormatFloat("#.0000", *c.stored));
        }
    }
    DBDef.UsarMS = false;
    DBDef.EnBaseFresca = false;
}

TEST_F(CatalogWindows, NegativeValueIsRefusedAtPost)
{
    auto* v = values();
    ASSERT_NE(v, nullptr);
    v->SelectIngredient(iCorn);
    ASSERT_TRUE(v->que.locate("Nut", {db::Value(std::int64_t(nCalcium))}));
    // A value that reaches the row without the dialog still cannot be posted.
    Dialogs dialogs;
    dialogs.then<TfrmEditVI>([v](TfrmEditVI& d) {
        // The field is set from inside the dialog callback, without the dialog's own check, so the
        // refusal seen here comes from post itself.
        v->que.fieldByName("Valor").setValue(db::Value(-2.0));
        try {
            v->que.post();
            ADD_FAILURE() << "posted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Error: No se permiten valores negativos");
        }
        // A refused post leaves the row in edit mode; the Cancel that follows takes it back to
        // browse.
        EXPECT_EQ(v->que.state(), db::DatasetState::Edit) << "the row stays in edit";
        d.btnCancel->click();
    });
    v->al.action("DataSetEdit1")->trigger();
    pump();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_EQ(v->que.state(), db::DatasetState::Browse);
    // Corn's calcium of 0.02 was never written over.
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 4").asFloat(), 0.02);
}

TEST_F(CatalogWindows, InsertValuesThroughThePickers)
{
    struct Case {
        const char* what;
        bool byNutrient;
        int item;
        int dialogs;
        std::int64_t values;
    };
    // Salt: the picker offers Calcio, Materia seca, Precio. Rows 2 and 0 are ticked, and a value
    // dialog follows for each in row order: Calcio takes 0.4 and Precio is cancelled, so 9 + 1 =
    // 10. Corn already has every value, so no dialog comes up. Dry matter by nutrient offers only
    // salt, so 10 + 1 = 11.
    for (const Case& c : {Case{"salt: two ticked, one kept", false, iSalt, 3, 10},
                          Case{"corn has every value", false, iCorn, 0, 10},
                          Case{"dry matter in salt", true, nDry, 2, 11}}) {
        SCOPED_TRACE(c.what);
        TValueWindow* w = c.byNutrient ? static_cast<TValueWindow*>(valuesByNutrient()) : values();
        ASSERT_NE(w, nullptr);
        // select returns whether the item was found and made current in the window.
        ASSERT_TRUE(w->select(c.item));
        Dialogs dialogs;
        if (c.dialogs == 3) {
            dialogs.then<TfrmInsNut>([](TfrmInsNut& d) {
                EXPECT_EQ(d.list.mtIns.rowCount(), 3);   // Calcio, Materia seca, Precio
                d.list.toggle(2);
                d.list.toggle(0);
                d.btnOk->click();
            });
            dialogs.then<TfrmEditVI>([](TfrmEditVI& d) {
                EXPECT_EQ(d.Nombre->text().toStdString(), "Calcio");
                EXPECT_EQ(d.lbl->text().toStdString(), "Nutriente");
                typeValue(d, 0.4);
            });
            dialogs.then<TfrmEditVI>([](TfrmEditVI& d) { d.btnCancel->click(); });   // Precio dropped
        } else if (c.dialogs == 2) {
            dialogs.then<TfrmInsIns>([](TfrmInsIns& d) {
                EXPECT_EQ(d.list.mtIns.rowCount(), 1);
                QTest::keyClick(d.grid, Qt::Key_Space);
                d.btnOk->click();
            });
            dialogs.then<TfrmEditVI>([](TfrmEditVI& d) {
                EXPECT_EQ(d.lbl->text().toStdString(), "Insumo");
                EXPECT_EQ(d.Nombre->text().toStdString(), "Sal");
                typeValue(d, 98);
            });
        }
        // The record menu's "Nuevo" leads to the picker as well.
        w->al.action(c.dialogs == 2 ? "DataSetInsert1" : "acInsAll")->trigger();
        pump();
        // The number of dialogs shown matches the case: none when nothing is left to offer.
        EXPECT_EQ(dialogs.shown, c.dialogs);
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Val"), c.values);
        EXPECT_FALSE(w->que.updatesPending());
    }
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 3 AND Nut = 4").asFloat(), 0.4);
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 3 AND Nut = 1").asFloat(), 98);
    // The cancelled Precio left no row at all for salt's price.
    EXPECT_TRUE(stored("SELECT Valor FROM Val WHERE Ins = 3 AND Nut = 2").isNull());
}

TEST_F(CatalogWindows, EachWindowOnceWithItsKind)
{
    struct Case {
        const char* action;
        QPointer<QWidget> TdmVacas::*ref;
        int kind;
        const char* caption;
        const char* disabled;   // the main-menu action the window disables
    };
    const Case cases[] = {
        {"acNut", &TdmVacas::NutWindow, 0, "Nutrientes", "acNut"},
        {"acIns", &TdmVacas::InsWindow, 1, "Insumos", "acIns"},
        {"acCN", &TdmVacas::ValsWindow, 2, "Ver contenido nutricional por insumo", "acNut"},
        {"acCxN", &TdmVacas::ValNWindow, 8, "Ver valores por nutrientes", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each window is opened once here, and a second open must return the same window instead
        // of a new sub-window.
        QWidget* first = open<QWidget>(c.action, c.ref);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->windowTitle().toStdString(), c.caption);
        EXPECT_TRUE(WAIT_UNTIL(log.has(MC_WINDOW_ACTIVE, c.kind)));
        if (c.disabled) {
            EXPECT_FALSE(dmVacas->al.action(c.disabled)->isEnabled());
        }
        EXPECT_EQ(open<QWidget>(c.action, c.ref), first);
    }
    // One sub-window for each of the four kinds.
    EXPECT_EQ(frmMain->mdiArea()->subWindowList().size(), 4);
    // "Precios" shows the values of the price nutrient.
    auto* n = open<TfrmValN>("acPrec", &TdmVacas::ValNWindow);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->selected(), nPrice);
    EXPECT_EQ(column(n->que, "Nombre"), (std::vector<std::string>{"Heno", "Maíz"}));
    // The contents command opens the value window on an ingredient.
    command(MC_SHOW_CONTENTS, iHay);
    auto* v = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->selected(), iHay);
    // Rows follow the nutrients' Orden (1, 2, 5, 7), not their names.
    EXPECT_EQ(column(v->que, "Nombre"), (std::vector<std::string>{"Materia seca", "Precio", "Proteína", "Calcio"}));
}

}  // namespace
}  // namespace tavro::test
