// The grid, the navigator and the search box driven as a user drives them.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "GridTestSupport.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbSearchBox.h"
#include "support/ScriptedPrompts.h"

using namespace tavro;
using namespace tavro::ui;
using namespace tavro::ui::testing;
using tavro::db::testing::TempFolder;

namespace {

// Five ingredients by default and two nutrients, with the Ins table already open.
struct Work {
    TempFolder dir;
    db::Database db;
    db::Table ins{db, "Ins"};
    explicit Work(int ingredients = 5) {
        app();
        makeValues(dir.path(), ingredients, 2);
        db.open(dir.path());
        ins.open();
    }
};

}  // namespace

TEST(DbGrid, FollowsTheCursorBothWaysAndPostsTheRowItLeaves) {
    Work w;
    DatasetModel m(w.ins);
    DbGrid grid;
    grid.setDatasetModel(&m);
    grid.show();
    // The cursor moving in the dataset moves the grid, and a cell chosen in the grid moves the
    // dataset.
    w.ins.moveTo(3);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    grid.setCurrentIndex(m.index(1, 1));
    EXPECT_EQ(w.ins.recNo(), 1);

    test::ScriptedPrompts prompts;
    // This hook refuses to post a row with an empty Nombre.
    w.ins.events().beforePost = [](db::Dataset& d) {
        if (d.fieldByName("Nombre").asString().empty()) throw std::runtime_error("Falta el nombre");
    };
    w.ins.edit();
    w.ins.fieldByName("Nombre").clear();
    prompts.results = {DialogResult::Ok};
    // Leaving row 1 posts it first. The refusal shows "Falta el nombre", and both the cursor and
    // the grid stay on row 1 in Edit.
    grid.setCurrentIndex(m.index(4, 1));
    EXPECT_EQ(prompts.asked.at(0).text, "Falta el nombre");
    EXPECT_EQ(w.ins.recNo(), 1) << "a refused post keeps the cursor";
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(w.ins.state(), db::DatasetState::Edit);
    w.ins.fieldByName("Nombre").setValue("Insumo uno");
    // With a name set, the post succeeds, and the cursor moves to row 4 in Browse.
    grid.setCurrentIndex(m.index(4, 1));
    EXPECT_EQ(w.ins.recNo(), 4);
    EXPECT_EQ(w.ins.state(), db::DatasetState::Browse);

    w.ins.append();
    // Append adds a row after rows 0 to 4, so the grid selects row 5.
    EXPECT_EQ(grid.currentIndex().row(), 5) << "the row being inserted is selected";
}

TEST(DbGrid, CancellingAFilledNewRowDropsIt) {
    // The view moves its current cell off a row that goes; the grid must not
    // take that move for the user's and post the row being cancelled.
    for (const bool append : {false, true}) {
        Work w;
        DatasetModel m(w.ins);
        DbGrid grid;
        grid.setDatasetModel(&m);
        grid.show();
        w.ins.moveTo(2);
        const int before = w.ins.rowCount();
        if (append) w.ins.append(); else w.ins.insert();
        w.ins.fieldByName("Nombre").setValue("Nuevo insumo");
        w.ins.cancel();
        EXPECT_EQ(w.ins.rowCount(), before) << append;
        // Refresh rereads from the database, so an unchanged count shows no row was posted.
        w.ins.refresh();
        EXPECT_EQ(w.ins.rowCount(), before) << "nothing was written";
        // The grid's current row matches the cursor after the cancel.
        EXPECT_EQ(grid.currentIndex().row(), w.ins.recNo());
    }
}

TEST(DbGrid, KeysOfTheSystemsGrids) {
    Work w;
    DatasetModel m(w.ins);
    DbGrid grid;
    grid.setDatasetModel(&m);
    // Read-only, so Return and Enter navigate or activate instead of starting an edit.
    grid.setReadOnly(true);
    grid.show();
    grid.setFocus();
    struct Case {
        DbGrid::EnterKey enter;
        bool rightAsTab;
        int key;
        int row, column;  // where the cursor starts
        int toRow, toColumn;
        int activated;    // the row activated, -1 none
    };
    // Column 1 is the last column here. NextColumn moves right and wraps from (2,1) to (3,0); at
    // (4,1), the last cell, it stays. Activate reports the current row and stays. Right as Tab
    // moves like NextColumn.
    const std::vector<Case> cases = {
        {DbGrid::EnterKey::NextColumn, false, Qt::Key_Return, 0, 0, 0, 1, -1},
        {DbGrid::EnterKey::NextColumn, false, Qt::Key_Enter, 2, 1, 3, 0, -1},  // wraps to the next row
        {DbGrid::EnterKey::NextColumn, false, Qt::Key_Return, 4, 1, 4, 1, -1},  // the last cell stays
        {DbGrid::EnterKey::Activate, false, Qt::Key_Return, 2, 0, 2, 0, 2},
        {DbGrid::EnterKey::Activate, true, Qt::Key_Right, 1, 0, 1, 1, -1},
        {DbGrid::EnterKey::Activate, true, Qt::Key_Right, 1, 1, 2, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int activated = -1;
        grid.setOnActivated([&](int row) { activated = row; });
        grid.setEnterKey(c.enter);
        grid.setRightArrowAsTab(c.rightAsTab);
        grid.setCurrentIndex(m.index(c.row, c.column));
        QTest::keyClick(&grid, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(grid.currentIndex().row(), c.toRow);
        EXPECT_EQ(grid.currentIndex().column(), c.toColumn);
        EXPECT_EQ(activated, c.activated);
        // Key moves carry the dataset's cursor along.
        EXPECT_EQ(w.ins.recNo(), c.toRow);
    }
    // A handler of the window takes its keys first.
    int inserts = 0;
    // The handler consumes only Insert. Through the "&&", inserts counts only Insert keys, and the
    // true result keeps the key from the grid.
    grid.setKeyHandler([&](QKeyEvent* e) { return e->key() == Qt::Key_Insert && ++inserts; });
    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(inserts, 1);
    // Escape cancels the row's edit.
    w.ins.edit();
    w.ins.fieldByName("Nombre").setValue("x");
    // Escape cancels the edit, so "x" is not posted and the state returns to Browse.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(w.ins.state(), db::DatasetState::Browse);
}

TEST(DbGrid, ADoubleClickOnAnEmptyGridDoesNothing) {
    Work w;
    db::Query empty(w.db, "SELECT * FROM Ins WHERE Codigo < 0");
    empty.open();
    DatasetModel m(empty);
    DbGrid grid;
    grid.setDatasetModel(&m);
    grid.show();
    int activated = 0;
    grid.setOnActivated([&](int) { ++activated; });
    // With no rows, a double-click finds no cell to activate.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(activated, 0);
    DatasetModel full(w.ins);
    grid.setDatasetModel(&full);
    // Once the grid is switched to the full model, a double-click on row 2's cell activates once.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(full.index(2, 0)).center());
    EXPECT_EQ(activated, 1);
}

TEST(DbNavigator, ButtonsFollowTheStateAndCarrySpanishHints) {
    Work w(3);
    DbNavigator nav;
    using B = DbNavigator;
    const std::vector<std::pair<B::Button, const char*>> hints = {
        {B::First, "Primero"}, {B::Prior, "Anterior"}, {B::Next, "Siguiente"}, {B::Last, "Ultimo"},
        {B::Insert, "Insertar nuevo"}, {B::Delete, "Borrar"}, {B::Edit, "Editar"}, {B::Post, "Aceptar"},
        {B::Cancel, "Cancelar"}, {B::Refresh, "Releer"}};
    for (const auto& [b, hint] : hints) EXPECT_EQ(nav.button(b)->toolTip().toStdString(), hint);
    // With no dataset, every button is disabled.
    for (int b = 0; b < B::ButtonCount; ++b) EXPECT_FALSE(nav.button(static_cast<B::Button>(b))->isEnabled());
    nav.setDataset(&w.ins);
    // Enabled buttons in the order First Prior Next Last Insert Delete Edit Post Cancel Refresh.
    struct Case { const char* name; std::function<void()> run; const char* enabled; };
    // First row: First and Prior are off. At the last row, Next and Last are off. While editing or
    // inserting, Edit is off and Post and Cancel are on. A closed dataset turns everything off.
    const std::vector<Case> cases = {
        {"first row", [] {}, "0011111001"},
        {"middle", [&] { nav.run(B::Next); }, "1111111001"},
        {"last", [&] { nav.run(B::Last); }, "1100111001"},
        {"editing", [&] { nav.run(B::Edit); }, "1111110111"},
        {"cancelled", [&] { nav.run(B::Cancel); }, "1100111001"},
        {"inserting", [&] { nav.run(B::Insert); }, "1111110111"},
        {"posted", [&] { w.ins.fieldByName("Nombre").setValue("Nuevo"); nav.run(B::Post); }, "1100111001"},
        {"closed", [&] { w.ins.close(); }, "0000000000"},
    };
    for (const Case& c : cases) {
        c.run();
        std::string enabled;
        for (int b = 0; b < B::ButtonCount; ++b) enabled += nav.button(static_cast<B::Button>(b))->isEnabled() ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
    // Four rows after reopening: the posted insert was stored.
    w.ins.open();
    EXPECT_EQ(w.ins.rowCount(), 4);

    test::ScriptedPrompts prompts;
    nav.setDeleteQuestion("¿Desea borrar el insumo?");
    // The first Delete is answered No and keeps the row; the second, answered Yes, deletes it.
    prompts.results = {DialogResult::No, DialogResult::Yes};
    QTest::mouseClick(nav.button(B::Delete), Qt::LeftButton);
    EXPECT_EQ(w.ins.rowCount(), 4) << "No keeps the row";
    QTest::mouseClick(nav.button(B::Delete), Qt::LeftButton);
    EXPECT_EQ(w.ins.rowCount(), 3);
    EXPECT_EQ(prompts.asked.at(0).text, "¿Desea borrar el insumo?");

    w.db.close();
    // The expected string shows the second argument true opens the database read-only. Only the
    // moves and Refresh stay on, with First and Prior off at the first row.
    w.db.open(w.dir.path(), true);
    w.ins.open();
    std::string enabled;
    for (int b = 0; b < B::ButtonCount; ++b) enabled += nav.button(static_cast<B::Button>(b))->isEnabled() ? '1' : '0';
    EXPECT_EQ(enabled, "0011000001") << "read-only";
}

TEST(DbSearchBox, TypingMovesToTheFirstRowThatBeginsWithTheText) {
    Work w(12);
    // Ordered by Nombre as text, so "Insumo 1" comes before "Insumo 10" and "Insumo 11".
    w.ins.setIndexFieldNames("Nombre");
    DbSearchBox box;
    // With true, "INSUMO 9" still finds "Insumo 9", so case is ignored.
    box.setTarget(&w.ins, "Nombre", true);
    struct Case { const char* typed; const char* at; };
    const std::vector<Case> cases = {
        {"insumo 1", "Insumo 1"}, {"insumo 11", "Insumo 11"}, {"insumo 2", "Insumo 2"},
        {"insumo 2x", "Insumo 2"},  // no match: the cursor stays
        {"INSUMO 9", "Insumo 9"},
    };
    for (const Case& c : cases) {
        box.clear();
        // Keys are typed one by one, moving the cursor at each. For "insumo 2x" the cursor reaches
        // "Insumo 2", then "x" matches nothing and it stays there, since clear() does not move it.
        QTest::keyClicks(&box, QString::fromUtf8(c.typed));
        EXPECT_EQ(w.ins.fieldByName("Nombre").asString(), c.at) << c.typed;
    }
    DbSearchBox exact;
    exact.setTarget(&w.ins, "Nombre", false);
    // With false, the lowercase text finds nothing, while the text with matching case is found.
    EXPECT_FALSE(exact.search("insumo 3"));
    EXPECT_TRUE(exact.search("Insumo 3"));
}
