/*
 * Drives the group window and the mix-list window through their actions, keys and dialogs, then
 * checks the rows they leave in the database. SetUp seeds formulas with restrictions and mixes
 * with items for groups 1 and 70000, plus a second price nutrient, all in one committed
 * transaction, and shows the main frame so that its children can activate. openChild triggers a
 * main action, lets pending messages run and takes the active child window. members and groupRows
 * read a group's membership back from the tables. Each test queues its dialog handlers and prompt
 * answers before it triggers the action that shows them.
 */
#include "MixWindowsFixture.h"

#include "platform/ui/Guard.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmCat.h"
#include "windows/dialogs/TfrmEdMM.h"
#include "windows/TfrmLista.h"
#include "windows/TfrmMM.h"
#include "windows/TfrmMManual.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace tavro::test {
namespace {

class GroupWindows : public MixWindowsTest {
protected:
    void SetUp() override
    {
        MixWindowsTest::SetUp();
        // The seed is committed before DataChanged is cleared, so each test starts with the seed
        // as its base state and not as a pending change.
        dm->database().startTransaction();
        // Tipo 1 makes this a second price nutrient; NewGroup later selects it by the name "Precio
        // de venta" in the price box.
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (7, 'Precio de venta', '$/Kg', 1, 7)");
        // Each group has a formula with restrictions and a mix with items.
        sql("INSERT INTO LR (Codigo, Nombre, Cat) VALUES (1, 'Fórmula 1', 1), (2, 'Fórmula 2', 70000)");
        // Formula 1 gets two ingredient restrictions and formula 2 gets one; CopyAndDelete later
        // checks that no RIn row outlives its LR.
        sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (1, 1, 0, 100), (1, 3, 0, 100), (2, 1, 0, 100)");
        sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (1, 3, 16, NULL), (2, 3, 12, NULL)");
        // Mix 70020 has a code beyond 16 bits and belongs to group 70000 with EnMS 1; mix 1
        // belongs to group 1 with EnMS 0.
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS) VALUES (1, 'Mezcla A', 1, 0), (70020, 'Mezcla B', 70000, 1)");
        sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) VALUES (1, 1, 40, -4, 1, 0, 0), "
            "(1, 3, 60, -4, 1, 0, 0), (70020, 1, 10, -4, 1, 0, 0)");
        dm->database().commit();
        DataChanged = false;
        // The frame shown, so its children activate.
        frmMain->show();
        frmMain->activateWindow();
        // A mix opened without items asks for none.
        catalogPickers().PickIngredients = [](std::int32_t, std::int32_t, bool) { return std::vector<std::int32_t>{}; };
    }
    // Letting messages through is what creates and activates the child; the dynamic_cast returns
    // null when the active child is not a W, and every caller asserts on that.
    template <class W>
    W* openChild(const char* action)
    {
        dmVacas->al.action(action)->trigger();
        ui::letMessagesThrough();
        return dynamic_cast<W*>(frmMain->activeChild());
    }
    std::vector<std::string> members(const char* table, int group)
    {
        // The codes come back sorted, so two groups compare equal regardless of insertion order;
        // the table name and the group are pasted straight into the SQL.
        return rows(std::string("SELECT CNI FROM ") + table + " WHERE Cat = " + std::to_string(group) + " ORDER BY CNI");
    }
    std::int64_t groupRows(int group)
    {
        const std::string g = std::to_string(group);
        return count("EI WHERE Cat = " + g) + count("EN WHERE Cat = " + g) + count("LR WHERE Cat = " + g) +
               count("MM WHERE Cat = " + g);
    }
};

// A new group: the default price nutrient, the name typed in its cell, no
// ingredients and no nutrients; the price item chosen beside the grid.
TEST_F(GroupWindows, NewGroup)
{
    auto* w = openChild<TfrmCat>("acCat");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowKind(), 3);
    EXPECT_EQ(w->model()->displayText(0, 1), "Precio");
    // Insert gives the default name "Nuevo grupo"; the name is then replaced through the model
    // cell at the current record, column 0, as a user would type it.
    w->al.action("DataSetInsert1")->trigger();
    EXPECT_EQ(w->que.fieldByName("Nombre").asString(), "Nuevo grupo");
    EXPECT_EQ(w->cbPrecio->currentText(), "Precio");
    ASSERT_TRUE(w->model()->setData(w->model()->index(w->que.recNo(), 0), QString::fromUtf8("Vacas secas")));
    w->al.action("DataSetPost1")->trigger();
    // The new group's code is taken as the highest Codigo, which assumes the insert received the
    // top code.
    const auto code = std::int32_t(stored("SELECT MAX(Codigo) FROM Cat").asInteger());
    EXPECT_EQ(rows("SELECT Nombre, Precio, EnMS FROM Cat WHERE Codigo = " + std::to_string(code)),
              std::vector<std::string>{"Vacas secas|1|0"});
    EXPECT_EQ(groupRows(code), 0);
    EXPECT_TRUE(DataChanged);
    // The other price item, chosen in the box, is posted with the row.
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(code)}));
    const int other = w->cbPrecio->findText("Precio de venta");
    ASSERT_GE(other, 0);
    w->cbPrecio->setCurrentIndex(other);
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the signal is
    // emitted here to run the window's handler.
    emit w->cbPrecio->activated(other);
    w->al.action("DataSetPost1")->trigger();
    EXPECT_EQ(stored("SELECT Precio FROM Cat WHERE Codigo = " + std::to_string(code)).asInteger(), 7);
    EXPECT_EQ(w->model()->displayText(w->que.recNo(), 1), "Precio de venta");
    // A price nutrient made while the window is open is offered once it is
    // active again.
    const int before = w->cbPrecio->count();
    // The nutrient is inserted behind the window's back; FormActivate reloads the box, which must
    // then grow by exactly one entry.
    sql("INSERT INTO Nut (Codigo, Nombre, Unidad, ItId, Tipo, Orden) VALUES (40, 'Precio de compra', '$/Kg', 0, 1, 40)");
    w->FormActivate();
    EXPECT_EQ(w->cbPrecio->count(), before + 1);
    EXPECT_GE(w->cbPrecio->findText("Precio de compra"), 0);
}

// A copy brings the lists, the formulas and the mixes along; a delete asks
// first and takes them all away.
TEST_F(GroupWindows, CopyAndDelete)
{
    auto* w = openChild<TfrmCat>("acCat");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(1)}));
    const std::int64_t rowsOfOne = groupRows(1);
    // Copying stores the group's rows immediately, so cancelling the edit afterwards still leaves
    // the copy with as many rows as group 1.
    w->al.action("acCopiar")->trigger();
    const auto copy = std::int32_t(stored("SELECT MAX(Codigo) FROM Cat").asInteger());
    ASSERT_NE(copy, 70000);
    EXPECT_EQ(w->currentCode(), copy);
    EXPECT_EQ(w->que.state(), db::DatasetState::Edit);
    w->al.action("DataSetCancel1")->trigger();
    EXPECT_EQ(groupRows(copy), rowsOfOne);
    EXPECT_EQ(members("EI", copy), members("EI", 1));

    // No and Cancel both keep the group and its rows; only Yes removes them. Each answer is queued
    // before the delete action asks its question.
    struct Case {
        DialogResult answer;
        bool gone;
    } cases[] = {{DialogResult::No, false}, {DialogResult::Cancel, false}, {DialogResult::Yes, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(w->que.locate("Codigo", {db::Value(copy)}));
        prompts.results.push_back(c.answer);
        w->al.action("DataSetDelete1")->trigger();
        EXPECT_EQ(prompts.asked.back().text, "¿Desea borrar el grupo?");
        EXPECT_EQ(count("Cat WHERE Codigo = " + std::to_string(copy)), c.gone ? 0 : 1);
        EXPECT_EQ(groupRows(copy), c.gone ? 0 : rowsOfOne);
    }
    // Both counts must be 0, which shows that deleting the copy's formulas and mixes also removed
    // their restrictions and items.
    EXPECT_EQ(count("RIn WHERE LR NOT IN (SELECT Codigo FROM LR)"), 0);
    EXPECT_EQ(count("MMI WHERE CMM NOT IN (SELECT Codigo FROM MM)"), 0);
    EXPECT_EQ(groupRows(1), rowsOfOne);   // the source stays whole
}

// The check lists open with the members ticked; Aceptar saves the ticks,
// Cancelar changes nothing, and a save that fails keeps the old members.
TEST_F(GroupWindows, MembershipLists)
{
    auto* w = openChild<TfrmCat>("acCat");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(70000)}));
    // Returns the column-1 names of every row whose column-0 box is checked.
    auto ticked = [](TfrmLista& d) {
        QStringList out;
        for (int r = 0; r < d.grid->rowCount(); ++r)
            if (d.grid->item(r, 0)->checkState() == Qt::Checked) out << d.grid->item(r, 1)->text();
        return out;
    };
    // Returns -1 when the name is absent, which the ASSERT_GE inside the handler then catches.
    auto rowOf = [](TfrmLista& d, const char* name) {
        for (int r = 0; r < d.grid->rowCount(); ++r)
            if (d.grid->item(r, 1)->text() == QString::fromUtf8(name)) return r;
        return -1;
    };
    // Traced: ticking Heno gives 1,2,3 in EI; clicking Maíz and cancelling leaves it unchanged;
    // Calcio (CNI 5) fails under the trigger, so the list stays {3}; the same click without the
    // trigger gives {3,5}.
    struct Case {
        const char* action;
        const char* flip;   // the row clicked
        bool ok;
        bool fails;
        std::vector<std::string> after;
        const char* table;
    } cases[] = {
        {"acInsumos", "Heno de alfalfa", true, false, {"1", "2", "3"}, "EI"},
        {"acInsumos", "Maíz molido", false, false, {"1", "2", "3"}, "EI"},
        {"acNutrientes", "Calcio", true, true, {"3"}, "EN"},
        {"acNutrientes", "Calcio", true, false, {"3", "5"}, "EN"},
    };
    for (const Case& c : cases) {
        // The temporary trigger aborts any insert of CNI 5 into EN, so the save fails partway
        // through; it is dropped afterwards so the next case can save.
        if (c.fails)
            sql("CREATE TEMP TRIGGER fails BEFORE INSERT ON EN WHEN NEW.CNI = 5 BEGIN SELECT RAISE(ABORT, 'disco "
                "lleno'); END");
        const std::vector<std::string> before = members(c.table, 70000);
        // The handler runs when the modal list opens. It first checks that the ticked names equal
        // the stored members, then clicks the name cell of one row to toggle it.
        dialogs.then<TfrmLista>([&](TfrmLista& d) {
            const bool ingredients = std::string(c.table) == "EI";
            EXPECT_EQ(d.windowTitle().toStdString(),
                      std::string(ingredients ? "Modificar lista de insumos del grupo "
                                              : "Modificar lista de nutrientes del grupo ") +
                          "Novillas");
            QStringList expected;
            for (const std::string& code : before)
                expected << QString::fromStdString(dm->NameOf(ingredients ? 1 : 2, std::stoi(code)));
            QStringList shown = ticked(d);
            shown.sort();
            expected.sort();
            EXPECT_EQ(shown, expected);
            const int r = rowOf(d, c.flip);
            ASSERT_GE(r, 0);
            QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, {},
                              d.grid->visualItemRect(d.grid->item(r, 1)).center());
            (c.ok ? d.btnOk : d.btnCancel)->click();
        });
        // The failed save shows an error message, which needs an Ok answer queued before the
        // action runs.
        if (c.fails) prompts.results.push_back(DialogResult::Ok);
        w->al.action(c.action)->trigger();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(members(c.table, 70000), c.after) << c.action << " " << c.flip;
        if (c.fails) {
            ASSERT_FALSE(prompts.messages().empty());
            // Comparing rfind at position 0 with 0 checks that the message begins with this text.
            EXPECT_EQ(prompts.messages().back().rfind("Error: No se pudo guardar la lista del grupo.", 0), 0u);
            sql("DROP TRIGGER fails");
        }
    }
    // Ticking all and none through the buttons.
    dialogs.then<TfrmLista>([](TfrmLista& d) {
        d.btnTodos->click();
        d.btnNinguno->click();
        d.btnOk->click();
    });
    w->al.action("acInsumos")->trigger();
    EXPECT_TRUE(members("EI", 70000).empty());
}

// The mix list: a new mix named in its dialog opens in the manual-mix
// window; the basis is asked only in a group on dry basis; a cancelled one
// leaves nothing.
TEST_F(GroupWindows, NewMixes)
{
    // The list opens on group 70000, which holds only mix 70020, hence one row.
    command(MC_SHOW_MIXES, 70000);
    auto* w = dynamic_cast<TfrmMM*>(frmMain->activeChild());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowKind(), 10);
    EXPECT_EQ(w->clbCat->currentText(), "Novillas");
    EXPECT_EQ(w->que.rowCount(), 1);
    // Group 70000 shows the basis box and checks button 1, which must end up in EnMS; group 1
    // hides it and stores 0; the cancelled case adds neither a row nor a window.
    struct Case {
        int group;
        bool ok;
        bool basisShown;
        int basis;
        const char* name;
    } cases[] = {
        {70000, true, true, 1, "Mezcla seca"},
        {1, false, false, 0, "No se guarda"},
        {1, true, false, 0, "Mezcla fresca"},
    };
    for (const Case& c : cases) {
        w->SelectGroup(c.group);
        const std::int64_t mixes = count("MM");
        const std::size_t windows = windowsOf<TfrmMManual>().size();
        dialogs.then<TfrmEdMM>([&](TfrmEdMM& d) {
            EXPECT_EQ(d.eNombre->text(), "Nueva mezcla");
            EXPECT_EQ(d.rgBase->isVisibleTo(&d), c.basisShown);
            d.eNombre->setText(QString::fromUtf8(c.name));
            if (c.basisShown) d.base->button(c.basis)->setChecked(true);
            (c.ok ? d.btnOk : d.btnCancel)->click();
        });
        // The Insert key on the grid starts a new mix through the TfrmEdMM dialog.
        QTest::keyClick(w->dbg, Qt::Key_Insert);
        EXPECT_TRUE(dialogs.allShown());
        // settle lets the manual-mix window open before the counts are checked.
        settle();
        EXPECT_EQ(count("MM"), mixes + (c.ok ? 1 : 0)) << c.name;
        EXPECT_EQ(windowsOf<TfrmMManual>().size(), windows + (c.ok ? 1 : 0)) << c.name;
        if (!c.ok) continue;
        const auto code = std::int32_t(stored("SELECT MAX(Codigo) FROM MM").asInteger());
        EXPECT_EQ(rows("SELECT Nombre, Cat, EnMS FROM MM WHERE Codigo = " + std::to_string(code)),
                  std::vector<std::string>{std::string(c.name) + "|" + std::to_string(c.group) + "|" +
                                           std::to_string(c.basis)});
        EXPECT_EQ(windowsOf<TfrmMManual>().back()->Mix().MixCode(), code);
        // Each new mix window takes focus, so the list is activated again before the next case
        // presses Insert.
        frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    }
}

// Editing a mix opens it (codes beyond 16 bits too) and leaves the list as
// it was; a copy opens too; a delete asks nothing and takes its items.
TEST_F(GroupWindows, EditCopyAndDeleteMixes)
{
    command(MC_SHOW_MIXES, 70000);
    auto* w = dynamic_cast<TfrmMM*>(frmMain->activeChild());
    ASSERT_NE(w, nullptr);
    // Editing by this code must open the window with the code and group unchanged, while the list
    // stays in Browse and the stored name stays as it was.
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(70020)}));
    w->al.action("DataSetEdit1")->trigger();
    settle();
    ASSERT_EQ(windowsOf<TfrmMManual>().size(), 1u);
    EXPECT_EQ(windowsOf<TfrmMManual>().back()->Mix().MixCode(), 70020);
    EXPECT_EQ(windowsOf<TfrmMManual>().back()->Mix().GroupCode(), 70000);
    EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
    EXPECT_EQ(rows("SELECT Nombre FROM MM WHERE Codigo = 70020"), std::vector<std::string>{"Mezcla B"});

    frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    w->SelectGroup(1);
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(1)}));
    // The copy keeps the name and group, copies both items of mix 1 and opens a second mix window.
    w->al.action("acCopiar")->trigger();
    settle();
    const auto copy = std::int32_t(stored("SELECT MAX(Codigo) FROM MM").asInteger());
    EXPECT_EQ(rows("SELECT Nombre, Cat FROM MM WHERE Codigo = " + std::to_string(copy)),
              std::vector<std::string>{"Mezcla A|1"});
    EXPECT_EQ(count("MMI WHERE CMM = " + std::to_string(copy)), 2);
    ASSERT_EQ(windowsOf<TfrmMManual>().size(), 2u);
    EXPECT_EQ(windowsOf<TfrmMManual>().back()->Mix().MixCode(), copy);

    frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(1)}));
    // The Delete key removes mix 1 and its items without a prompt; the copy's two items stay.
    const std::size_t questions = prompts.asked.size();
    QTest::keyClick(w->dbg, Qt::Key_Delete);
    EXPECT_EQ(prompts.asked.size(), questions);
    EXPECT_EQ(count("MM WHERE Codigo = 1"), 0);
    EXPECT_EQ(count("MMI WHERE CMM = 1"), 0);
    EXPECT_EQ(count("MMI WHERE CMM = " + std::to_string(copy)), 2);
    EXPECT_TRUE(DataChanged);
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// From a group to its mixes: the mix list opens on that group.
TEST_F(GroupWindows, FromAGroupToItsMixes)
{
    auto* w = openChild<TfrmCat>("acCat");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(70000)}));
    // The action's command is awaited by looking only at entries handled after this index in the
    // log.
    const std::size_t before = handled.size();
    w->al.action("acMezclas")->trigger();
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_SHOW_MIXES)));
    // The list is reached through dmVacas->MMWindow rather than the active child.
    auto* list = dynamic_cast<TfrmMM*>(dmVacas->MMWindow.data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Group(), 70000);
    EXPECT_EQ(list->que.rowCount(), 1);
    EXPECT_EQ(list->que.fieldByName("Nombre").asString(), "Mezcla B");
}

}  // namespace
}  // namespace tavro::test
