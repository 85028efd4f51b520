// The model over a dataset: begin/end notices through the whole editing
// cycle (checked by Qt's model tester), display formats, calculated and
// lookup columns, styles, edits through the dataset, sorting by title, and a
// grid over 45,000 rows that reads only the rows it shows.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>

#include "GridTestSupport.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedPrompts.h"
#include "support/WaitUntil.h"

using namespace tavro;
using namespace tavro::ui;
using namespace tavro::ui::testing;
using tavro::db::testing::TempFolder;

namespace {

// The insert, update and delete statements used when rows of VAL are posted. Update and delete
// find the row by :OLD_Ins and :OLD_Nut, the key values as they were read. Update writes only
// Valor, so a change to a joined column such as Nombre is not stored.
const db::UpdateSql kValUpdates{
    "INSERT INTO VAL (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)",
    "UPDATE VAL SET Valor = :Valor WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut",
    "DELETE FROM VAL WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut"};

const char* kValuesSql =
    "Select N.Nombre, N.Unidad, Ins, Nut, Valor, N.Orden\n"
    "From NUT N, VAL \n"
    "WHERE Nut = N.Codigo AND  (Ins = :Codigo)\n"
    "Order By \n"
    "N.Orden";

// Builds the value tables in a temporary folder with the given counts of ingredients and
// nutrients, then opens the database on that folder.
struct Work {
    TempFolder dir;
    db::Database db;
    Work(int ingredients, int nutrients) {
        app();
        // Display texts below are compared exactly, so the default format settings are fixed
        // before any model is built.
        setDefaultFormatSettings(FormatSettings::fixed());
        makeValues(dir.path(), ingredients, nutrients);
        db.open(dir.path());
    }
};

// The text of every row in one column, as the view would show it.
std::vector<std::string> columnTexts(const DatasetModel& m, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.displayText(r, column).toStdString());
    return out;
}

}  // namespace

TEST(DatasetModel, NoticesThroughTheEditingCycleKeepTheModelSound) {
    Work w(3, 4);
    db::Query q(w.db, kValuesSql);
    q.setUpdateObject(&kValUpdates);
    q.param("Codigo").setInteger(2);
    ModelWarnings warnings;
    // ModelWarnings gathers what the tester reports. With FailureReportingMode::Warning the tester
    // warns instead of aborting, and the list is checked at the end.
    ModelWarnings::list().clear();
    DatasetModel model(q);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // A closed dataset gives no rows.
    EXPECT_EQ(model.rowCount(), 0) << "closed";
    q.open();
    struct Step {
        const char* name;
        std::function<void()> run;
        int rows;
        std::vector<std::string> nombres;
    };
    auto nombre = [&](const char* n) { q.fieldByName("Nombre").setValue(n); };
    // Insert at row 1 shows the new row in that place, and cancel takes it out. Edit then acts on
    // row 1, "Nutriente 3". Refresh shows "Nutriente 3" again because the update writes only
    // Valor. It also drops "Quinto", whose Nut 9 the join does not return, and "Nutriente 4",
    // deleted and posted earlier. Codigo 9 gives no rows at all.
    const std::vector<Step> steps = {
        {"open", [] {}, 4, {"Nutriente 4", "Nutriente 3", "Nutriente 2", "Nutriente 1"}},
        {"insert shows the new row", [&] { q.moveTo(1); q.insert(); nombre("Nuevo"); }, 5,
         {"Nutriente 4", "Nuevo", "Nutriente 3", "Nutriente 2", "Nutriente 1"}},
        {"cancel drops it", [&] { q.cancel(); }, 4, {"Nutriente 4", "Nutriente 3", "Nutriente 2", "Nutriente 1"}},
        {"edit shows the edited value", [&] { q.edit(); nombre("Otro"); }, 4,
         {"Nutriente 4", "Otro", "Nutriente 2", "Nutriente 1"}},
        {"post", [&] { q.post(); }, 4, {"Nutriente 4", "Otro", "Nutriente 2", "Nutriente 1"}},
        {"delete", [&] { q.first(); q.remove(); }, 3, {"Otro", "Nutriente 2", "Nutriente 1"}},
        {"append and post", [&] { q.appendRecord({"Quinto", "%", 2, 9, 1.0, 0}); }, 4,
         {"Otro", "Nutriente 2", "Nutriente 1", "Quinto"}},
        {"refresh rereads", [&] { q.refresh(); }, 3, {"Nutriente 3", "Nutriente 2", "Nutriente 1"}},
        {"another parameter", [&] { q.close(); q.param("Codigo").setInteger(9); q.open(); }, 0, {}},
    };
    for (const Step& s : steps) {
        // Tags any failure inside the loop with the step's name.
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(model.rowCount(), s.rows);
        EXPECT_EQ(columnTexts(model, 0), s.nombres);
    }
    // The streamed front() is evaluated only when the expectation fails, that is, when the list is
    // not empty.
    EXPECT_TRUE(ModelWarnings::list().empty()) << ModelWarnings::list().front();
}

TEST(DatasetModel, FormatsCalculatedLookupColumnsAndStyles) {
    Work w(3, 2);
    db::Query prices(w.db, "Select Ins, Valor From Val Where Nut = 2");
    prices.open();
    // An in-memory table with five typed fields, so the model's formats can be checked without
    // SQL.
    db::MemTable mt({{"CNI", db::FieldType::Long}, {"Min", db::FieldType::Number}, {"Resul", db::FieldType::Money},
                     {"Marcado", db::FieldType::Logical}, {"Nombre", db::FieldType::Alpha, 25}});
    mt.open();
    // Raw Money 1234567 is 123.4567 and -26750 is -2.6750.
    mt.appendRecord({1, 12.5, Money::fromRaw(1234567), true, "Maíz"});
    mt.appendRecord({3, 0.5, Money::fromRaw(-26750), false, "Ácido"});
    // The third row has null Min and Resul and no Nombre, so those cells show "".
    mt.appendRecord({7, db::Value(), db::Value(), false});
    DatasetModel m(mt);
    // "nombre" still finds the field Nombre, and the text "Insumo" becomes the column title.
    int name = m.addColumn("nombre", "Insumo");
    int min = m.addColumn("Min", "Mínimo");
    // A leading "#" drops the zero, so 0.5 shows as ".5000".
    m.setDisplayFormat(min, "#.0000");
    int resul = m.addColumn("Resul");
    m.setDisplayFormat(resul, "0.0000");
    // The third member set makes the column's cells bold (FontRole below). The two invalid colors
    // give no ForegroundRole.
    m.setColumnStyle(resul, {QColor(), QColor(), true});
    // Field 1 is Min, so 12.5 gives 62.5 and 0.5 gives 2.5. The null third row counts as 0 and
    // shows "0" under "0.##".
    int kg = m.addCalculated("Kg", [](const db::Dataset& d, int row) { return db::Value(d.value(row, 1).asFloat() * 5); });
    m.setDisplayFormat(kg, "0.##");
    // Each row's CNI is looked up in prices' Ins, and that row's Valor is shown. CNI 1 gives
    // 1.0020 and CNI 3 gives 3.0020; CNI 7 finds no row and shows "".
    int price = m.addLookup("Precio", "CNI", prices, "Ins", "Valor");
    m.setDisplayFormat(price, ".0000");
    // A logical column shows no text. Its value comes through CheckStateRole instead.
    int mark = m.addColumn("Marcado");
    // Field 3 is Marcado, so only row 0's Resul turns red. The style carries both the styler's
    // color and the column's bold.
    m.setStyler([&](const db::Dataset& d, int row, int column, CellStyle& s) {
        if (column == resul && d.value(row, 3).asBoolean()) s.foreground = Qt::red;
    });
    struct Case { int row, column; const char* text; };
    const std::vector<Case> cases = {
        {0, name, "Maíz"}, {1, name, "Ácido"}, {2, name, ""},
        {0, min, "12.5000"}, {1, min, ".5000"}, {2, min, ""},
        {0, resul, "123.4567"}, {1, resul, "-2.6750"}, {2, resul, ""},
        {0, kg, "62.5"}, {1, kg, "2.5"}, {2, kg, "0"},
        {0, price, "1.0020"}, {1, price, "3.0020"}, {2, price, ""},
        {0, mark, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(m.displayText(c.row, c.column).toStdString(), c.text) << c.row << "," << c.column;
    EXPECT_EQ(m.headerData(min, Qt::Horizontal).toString(), QString::fromUtf8("Mínimo"));
    // Without a title, the header is the field name.
    EXPECT_EQ(m.headerData(resul, Qt::Horizontal).toString(), "Resul");
    EXPECT_EQ(m.data(m.index(0, resul), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(m.data(m.index(1, resul), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(m.data(m.index(1, resul), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m.data(m.index(1, min), Qt::FontRole).isValid());
    EXPECT_EQ(m.data(m.index(0, mark), Qt::CheckStateRole).toInt(), Qt::Checked);
    // Numeric cells are right aligned.
    EXPECT_EQ(m.data(m.index(0, min), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_TRUE(m.flags(m.index(0, min)) & Qt::ItemIsEditable);
    // Calculated and lookup columns are read-only; only plain field columns can be edited.
    EXPECT_FALSE(m.flags(m.index(0, kg)) & Qt::ItemIsEditable) << "calculated";
    EXPECT_FALSE(m.flags(m.index(0, price)) & Qt::ItemIsEditable) << "lookup";

    // A lookup follows its source.
    prices.first();
    ASSERT_TRUE(prices.locate("Ins", {3}));
    prices.close();
    // Lookup text is read at display time: a closed source gives "", and reopening it restores the
    // value even though its cursor was moved with locate before closing.
    EXPECT_EQ(m.displayText(1, price).toStdString(), "");
    prices.open();
    EXPECT_EQ(m.displayText(1, price).toStdString(), "3.0020");
}

TEST(DatasetModel, CellEditsGoThroughTheDatasetAndBadTextIsRefused) {
    Work w(2, 3);
    db::Query q(w.db, kValuesSql);
    q.setUpdateObject(&kValUpdates);
    q.param("Codigo").setInteger(1);
    q.open();
    DatasetModel m(q);
    // With no columns added, the model offers the dataset's fields, so Valor has a column.
    int valor = m.columnOf("Valor");
    ASSERT_GE(valor, 0);
    // Dialogs are answered from results in order, and each question is kept in asked.
    test::ScriptedPrompts prompts;
    // Setting a cell moves the cursor to that row and begins an edit. The post waits until the
    // cursor leaves; the check below then reads Nut 2, the nutrient at row 1.
    EXPECT_TRUE(m.setData(m.index(1, valor), "7.25"));
    EXPECT_EQ(q.state(), db::DatasetState::Edit) << "the row stays in edit until the cursor leaves it";
    EXPECT_EQ(m.displayText(1, valor).toStdString(), "7.25");
    q.next();
    EXPECT_EQ(q.state(), db::DatasetState::Browse);
    db::Query check(w.db, "SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 2");
    check.open();
    EXPECT_DOUBLE_EQ(check.value(0, 0).asFloat(), 7.25);

    prompts.results = {DialogResult::Ok};
    // Text that is not a number is refused with a message before any edit. The cursor stays at 2,
    // where next() left it.
    EXPECT_FALSE(m.setData(m.index(0, valor), "siete"));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "'siete' no es un valor numérico válido");
    EXPECT_EQ(q.state(), db::DatasetState::Browse) << "a text that is no value begins no edit";
    EXPECT_EQ(q.recNo(), 2);

    // A before-post that refuses keeps the row in edit when the cursor would leave it.
    q.events().beforePost = [](db::Dataset& d) {
        if (d.fieldByName("Valor").asFloat() < 0) throw std::range_error("Error: No se permiten valores negativos");
    };
    // The before-post hook runs only when posting, so the edit to -1 is accepted. Moving to row 2
    // then posts row 0, the hook throws, its message is shown, and the cursor stays on row 0 in
    // Edit.
    EXPECT_TRUE(m.setData(m.index(0, valor), "-1"));
    prompts.results = {DialogResult::Ok};
    EXPECT_FALSE(m.setData(m.index(2, valor), "1")) << "the post of row 0 is refused";
    EXPECT_EQ(prompts.asked.back().text, "Error: No se permiten valores negativos");
    EXPECT_EQ(q.recNo(), 0);
    EXPECT_EQ(q.state(), db::DatasetState::Edit);
    EXPECT_EQ(m.displayText(0, valor).toStdString(), "-1");

    db::Query ro(w.db, kValuesSql);
    ro.open();
    DatasetModel rom(ro);
    // Without update statements, no cell is editable and setData refuses.
    EXPECT_FALSE(rom.flags(rom.index(0, 0)) & Qt::ItemIsEditable) << "a query without update statements";
    EXPECT_FALSE(rom.setData(rom.index(0, 4), "1"));
}

TEST(DatasetModel, SortingByTitleReplacesOnlyTheSortLine) {
    Work w(2, 4);
    db::Query q(w.db, kValuesSql);
    q.param("Codigo").setInteger(1);
    q.open();
    DatasetModel m(q);
    int nombre = m.addColumn("Nombre"), valor = m.addColumn("Valor");
    test::ScriptedPrompts prompts;
    // Sorting needs to know which SQL line to replace, and none has been set.
    EXPECT_FALSE(m.sortByColumn(valor)) << "no sort line";
    m.setSortLine(4);
    struct Case { int column; Qt::SortOrder order; const char* line; const char* first; bool sorted; };
    // A column sorts by its field name in quotes, with " DESC" for descending. Ascending Valor
    // puts "Nutriente 1" first and descending puts "Nutriente 4" first, so Valor grows with the
    // nutrient in this data.
    const std::vector<Case> cases = {
        {valor, Qt::AscendingOrder, "\"Valor\"", "Nutriente 1", true},
        {valor, Qt::DescendingOrder, "\"Valor\" DESC", "Nutriente 4", true},
        {nombre, Qt::AscendingOrder, "\"Nombre\"", "Nutriente 1", true},
    };
    const std::vector<std::string> before = q.sqlLines();
    for (const Case& c : cases) {
        EXPECT_EQ(m.sortByColumn(c.column, c.order), c.sorted);
        std::vector<std::string> lines = q.sqlLines();
        EXPECT_EQ(lines[4], c.line);
        // Every line before the sort line is unchanged.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i], before[i]);
        EXPECT_EQ(m.displayText(0, nombre).toStdString(), c.first);
        EXPECT_TRUE(q.active());
    }
    // Field 4 is Valor, so this column is twice the value. It has no field of its own to sort by.
    int calc = m.addCalculated("Doble", [](const db::Dataset& d, int r) { return db::Value(d.value(r, 4).asFloat() * 2); });
    EXPECT_FALSE(m.sortByColumn(calc)) << "a calculated column sorts only by a text the program gives";
    m.setSortText(calc, "Valor DESC");
    EXPECT_TRUE(m.sortByColumn(calc));
    EXPECT_EQ(m.displayText(0, nombre).toStdString(), "Nutriente 4");

    // A sort text the query cannot run puts the old line back.
    m.setSortText(valor, "Nada");
    prompts.results = {DialogResult::Ok};
    EXPECT_FALSE(m.sortByColumn(valor));
    EXPECT_EQ(q.sqlLines()[4], "Valor DESC");
    EXPECT_TRUE(q.active());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, MessageKind::Error);
    EXPECT_EQ(m.rowCount(), 4);
}

TEST(DatasetModel, AGridOverEveryValueReadsOnlyTheRowsItShows) {
    // 300 ingredients times 150 nutrients give 45,000 rows of VAL.
    Work w(300, 150);
    db::Query q(w.db, "Select I.Nombre, Ins, Nut, Valor\nFrom INS I INNER JOIN VAL ON (Ins = I.Codigo)\nOrder By \nNombre");
    q.open();
    ASSERT_EQ(q.rowCount(), 45000);
    DatasetModel m(q);
    int styled = 0;
    // Each call of the styler counts one styled cell, so the count measures how much of the
    // dataset the view touched.
    m.setStyler([&](const db::Dataset&, int, int, CellStyle&) { ++styled; });
    DbGrid grid;
    grid.setDatasetModel(&m);
    grid.resize(600, 400);
    grid.show();
    ASSERT_TRUE(WAIT_UNTIL(styled > 0)) << "the rows shown were drawn";
    // Pending paints are let through so that the count is final.
    ASSERT_TRUE(::tavro::test::drainPostedEvents());
    EXPECT_LT(styled, 45000) << "only the rows shown are read";
    int shown = styled;
    styled = 0;
    // The grid follows the dataset's cursor to the last row, 44999.
    q.last();
    ASSERT_TRUE(WAIT_UNTIL(grid.currentIndex().row() == 44999));
    ASSERT_TRUE(::tavro::test::drainPostedEvents());   // the rows around it drawn
    // After the jump, the cells styled stay under three times those of the first screen.
    EXPECT_LT(styled, shown * 3) << "a jump to the end reads the rows around it only";
}
