// The base windows as a catalogue window derives from them: small test
// windows over the work database of a running program, driven through their
// actions, grid titles and search dialog.

#include "WindowsTestSupport.h"

#include "support/XlsxReader.h"

#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/Guard.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmRep.h"
#include "windows/TdmVacas.h"
#include "windows/TqueBasico.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace tavro::test {
namespace {

// The dialog of a test window: fills the record and answers OK or Cancel.
using EditDialog = std::function<bool(db::Query&)>;

// A window over the values of one ingredient, built as the value windows are.
class ValuesWindow : public TqueBasico {
public:
    ValuesWindow(int kind, int ingredient, EditDialog* dialog) : kind_(kind), dialog_(dialog)
    {
        que.setSql("Select N.Nombre, V.Ins, V.Nut, V.Valor\n"
                   "From NUT N, VAL V\n"
                   "Where V.Nut = N.Codigo And V.Ins = :Ins\n"
                   "Order By\n"
                   "N.Nombre");
        upd = {"INSERT INTO VAL (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)",
               "UPDATE VAL SET Nut = :Nut, Valor = :Valor WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut",
               "DELETE FROM VAL WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut"};
        que.setCachedUpdates(true);
        que.param("Ins").setInteger(ingredient);
        model()->addColumn("Nombre", "Nutriente");
        model()->addColumn("Valor", "Valor");
        np->setCaption("Valores de prueba");
        setWindowTitle("Valores de prueba");
    }
    void FormCreate() override
    {
        WindowKind = kind_;
        TqueBasico::FormCreate();
        setSortLine(4);
    }
    void BeforePost() override { ChequearNegativo(que.fieldByName("Valor")); }
    void BeforeDelete() override { AskBeforeDelete("¿Desea borrar el valor?"); }
    bool wEditar() override
    {
        ++dialogs;
        if (dialog_ && *dialog_ && (*dialog_)(que)) {
            que.post();
            return true;
        }
        que.cancel();
        return false;
    }
    void ActualizarInfo() override { ++refreshes; }
    void editInTheGrid() { EditViaDialog = false; }
    int dialogs = 0;
    int refreshes = 0;

private:
    int kind_;
    EditDialog* dialog_;
};

// A window over a whole table.
class NutrientTableWindow : public TDBBasico {
public:
    NutrientTableWindow() : table_(db::Database::alias(db::kWorkDatabaseAlias), "Nut")
    {
        setDataSet(table_);
        model()->addColumn("Nombre");
    }
    ~NutrientTableWindow() override { releaseDataSet(); }
    db::Table& table() { return table_; }

private:
    db::Table table_;
};

// The bare base: a header and menus, and the close notice.
class PlainWindow : public TBasico {
public:
    PlainWindow() { np->setCaption("Lista"); }
};

class BaseWindows : public ProgramTest {
protected:
    void SetUp() override { ProgramTest::SetUp(); }
    void TearDown() override
    {
        if (frmMain) frmMain->removeEventFilter(&log);
        ProgramTest::TearDown();
    }

    // The program on a work file with three nutrients and one ingredient
    // with a value of each; the frame shown, so its children activate.
    void startWithValues(bool readOnly = false)
    {
        const std::string work = makeWorkFile("Vacas.qvv");
        writeSettings(work, readOnly);
        ASSERT_EQ(start({}), TavroApplication::Outcome::Running);
        ASSERT_TRUE(WAIT_UNTIL(handled.size() >= 3));
        db::Database& db = db::Database::alias(db::kWorkDatabaseAlias);
        if (!readOnly) {
            const std::vector<std::pair<const char*, double>> values = {
                {"Proteína", 18}, {"Calcio", 0.9}, {"Fósforo", 0.4}, {"Potasio", 1.2}};
            db.execute("INSERT INTO Ins (Nombre, Redondeo, ItId) VALUES ('Maíz', '0', 0)");
            ingredient = lastCode("Ins");
            for (const auto& [name, value] : values) {
                db::Params p;
                p["N"].setString(name);
                db.execute("INSERT INTO Nut (Nombre, Unidad, Tipo, Orden) VALUES (:N, '%', 0, 100)", p);
                db::Params v;
                v["I"].setInteger(ingredient);
                v["N"].setInteger(lastCode("Nut"));
                v["V"].setFloat(value);
                db.execute("INSERT INTO Val (Ins, Nut, Valor) VALUES (:I, :N, :V)", v);
                nutrients.push_back(int(v["N"].value().asInteger()));
            }
        }
        closeStartupFormulaList();
        frmMain->installEventFilter(&log);
        frmMain->resize(1000, 700);
        frmMain->show();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain, int(kPatience.count())));
        DataChanged = false;
    }

    // Registers a values window of that kind under the class name and shows
    // it through its main-menu action.
    ValuesWindow* openValues(ChildWindow window, const char* action, int kind)
    {
        registerChildWindow(window, [this, kind](QWidget*) -> QWidget* {
            return TBasico::Create<ValuesWindow>(kind, ingredient, &dialog);
        });
        dmVacas->al.action(action)->trigger();
        letMessagesThrough();
        if (auto* active = dynamic_cast<ValuesWindow*>(frmMain->activeChild())) return active;
        for (QMdiSubWindow* sub : frmMain->mdiArea()->subWindowList())
            if (auto* w = dynamic_cast<ValuesWindow*>(sub->widget()); w && w->windowKind() == kind) return w;
        return nullptr;
    }
    static int lastCode(const std::string& table)
    {
        db::Query q(db::Database::alias(db::kWorkDatabaseAlias), "SELECT MAX(Codigo) FROM " + table);
        q.open();
        return int(q.value(0, 0).asInteger());
    }
    // Runs what the windows posted (activation notices, closes) to its end.
    static void letMessagesThrough() { EXPECT_TRUE(drainPostedEvents()); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& a : prompts.asked) out.push_back(a.text);
        return out;
    }
    static std::vector<std::string> names(const db::Dataset& ds)
    {
        std::vector<std::string> out;
        for (int r = 0; r < ds.rowCount(); ++r) out.push_back(ds.value(r, 0).asString());
        return out;
    }
    static void clickTitle(ui::DbGrid* grid, int column)
    {
        QHeaderView* h = grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, 4));
    }

    NoticeLog log;
    EditDialog dialog;
    int ingredient = 0;
    std::vector<int> nutrients;
};

// The activation notices carry the window kind, + 65536 on deactivation;
// the action of the active window's kind is disabled, and given back when
// another window becomes active or the active one closes.
TEST_F(BaseWindows, ActivationNoticesCarryTheKindAndTheMainMenuFollows)
{
    startWithValues();
    log.notices.clear();
    ValuesWindow* ins = openValues(ChildWindow::TfrmIns, "acIns", 1);
    ASSERT_NE(ins, nullptr);
    EXPECT_TRUE(WAIT_UNTIL(log.activations() == std::vector<std::int64_t>{1}));
    letMessagesThrough();
    EXPECT_EQ(log.activations(), std::vector<std::int64_t>{1});
    EXPECT_FALSE(dmVacas->al.action("acIns")->isEnabled());

    ValuesWindow* cat = openValues(ChildWindow::TfrmCat, "acCat", 3);
    ASSERT_NE(cat, nullptr);
    EXPECT_TRUE(WAIT_UNTIL(log.activations() == std::vector<std::int64_t>{1, 1 + 65536, 3}));
    letMessagesThrough();
    EXPECT_EQ(log.activations(), (std::vector<std::int64_t>{1, 1 + 65536, 3}));
    EXPECT_TRUE(dmVacas->al.action("acIns")->isEnabled());
    EXPECT_FALSE(dmVacas->al.action("acCat")->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::int64_t> notices;   // code 6 arguments, in order
        bool insEnabled, catEnabled;
    };
    const std::vector<Step> steps = {
        {"back to the first", [&] { frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(ins->parentWidget())); },
         {3 + 65536, 1}, false, true},
        {"the active one closes, the other activates", [&] { ins->parentWidget()->close(); },
         {1 + 65536, 3}, true, false},
        {"the last one closes", [&] { cat->parentWidget()->close(); }, {3 + 65536}, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        log.notices.clear();
        s.act();
        EXPECT_TRUE(WAIT_UNTIL(log.activations() == s.notices));
        letMessagesThrough();
        EXPECT_EQ(log.activations(), s.notices);
        EXPECT_EQ(dmVacas->al.action("acIns")->isEnabled(), s.insEnabled);
        EXPECT_EQ(dmVacas->al.action("acCat")->isEnabled(), s.catEnabled);
    }
    EXPECT_FALSE(dmVacas->InsWindow);
    EXPECT_FALSE(dmVacas->CatWindow);
}

// A catalogue window exists once: asked again it comes to the front; once
// closed (code 7) the next request makes a new one.
TEST_F(BaseWindows, ACatalogueWindowExistsAtMostOnce)
{
    startWithValues();
    int made = 0;
    registerChildWindow(ChildWindow::TfrmLRV, [&made](QWidget*) -> QWidget* {
        ++made;
        return TBasico::Create<PlainWindow>();
    });
    log.notices.clear();
    dmVacas->al.action("acLR")->trigger();
    QPointer<QWidget> first = dmVacas->LRVWindow;
    ASSERT_TRUE(first);
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(first->parentWidget())->isMaximized()) << "shown maximised";
    dmVacas->al.action("acLR")->trigger();
    EXPECT_EQ(made, 1);
    first->parentWidget()->close();
    ASSERT_TRUE(WAIT_UNTIL(!first && !dmVacas->LRVWindow));
    EXPECT_TRUE(handledCode(MC_WINDOW_CLOSED));
    dmVacas->al.action("acLR")->trigger();
    EXPECT_EQ(made, 2);
    letMessagesThrough();
    EXPECT_TRUE(log.activations().empty()) << "the bare base tells no activation";
}

TEST_F(BaseWindows, ReadOnlySettingRefusesEditsInTablesAndQueries)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        freshFolders();
        startWithValues(readOnly);
        registerChildWindow(ChildWindow::TfrmNut, [](QWidget*) -> QWidget* { return TBasico::Create<NutrientTableWindow>(); });
        dmVacas->al.action("acNut")->trigger();
        auto* table = dynamic_cast<NutrientTableWindow*>(dmVacas->NutWindow.data());
        ASSERT_NE(table, nullptr);
        ValuesWindow* values = openValues(ChildWindow::TfrmIns, "acIns", 1);
        ASSERT_NE(values, nullptr);
        for (TDBBasico* w : std::initializer_list<TDBBasico*>{table, values}) {
            EXPECT_TRUE(w->DataSet()->active());
            EXPECT_EQ(w->DataSet()->canModify(), !readOnly);
            EXPECT_EQ(w->al.action("DataSetInsert1")->isEnabled(), !readOnly);
            EXPECT_EQ(w->al.action("DataSetEdit1")->isEnabled(), !readOnly && !w->DataSet()->isEmpty());
        }
        if (readOnly) {
            EXPECT_THROW(table->table().edit(), db::DbError);
            EXPECT_THROW(values->que.append(), db::DbError);
        }
        app.reset();
    }
}

TEST_F(BaseWindows, NegativeValuesAreRefusedAndTheRowStaysInEdit)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* what;
        db::Value value;
        bool refused;
    };
    for (const Case& c : {Case{"below zero", -0.0001, true}, Case{"zero", 0.0, false}, Case{"empty", db::Value(), false},
                          Case{"positive", 2.5, false}}) {
        SCOPED_TRACE(c.what);
        prompts.asked.clear();
        if (c.refused) prompts.results = {DialogResult::Ok};
        DataChanged = false;
        dialog = [&](db::Query& q) {
            q.fieldByName("Valor").setValue(c.value);
            return true;
        };
        w->que.first();
        w->al.action("DataSetEdit1")->trigger();
        EXPECT_EQ(w->dialogs > 0, true);
        EXPECT_TRUE(DataChanged) << "marked as the values are taken";
        if (c.refused) {
            EXPECT_EQ(messages(), std::vector<std::string>{"Error: No se permiten valores negativos"});
            EXPECT_EQ(w->que.state(), db::DatasetState::Edit);
            EXPECT_EQ(w->que.fieldByName("Valor").value(), c.value);
            w->que.cancel();
        } else {
            EXPECT_TRUE(messages().empty());
            EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
            EXPECT_FALSE(w->que.updatesPending()) << "saved at once";
            EXPECT_EQ(w->que.fieldByName("Valor").value(), c.value);
        }
    }
}

// Editing goes through the dialog: OK posts and saves, Cancel leaves the row;
// a double click edits, on an empty grid it does nothing.
TEST_F(BaseWindows, EditingThroughTheDialog)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    const double before = w->que.fieldByName("Valor").asFloat();
    dialog = [](db::Query& q) {
        q.fieldByName("Valor").setValue(7.5);
        return false;
    };
    w->dbgDblClick();
    EXPECT_EQ(w->dialogs, 1);
    EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
    EXPECT_DOUBLE_EQ(w->que.fieldByName("Valor").asFloat(), before);
    EXPECT_FALSE(DataChanged);

    dialog = [](db::Query& q) {
        q.fieldByName("Valor").setValue(7.5);
        return true;
    };
    w->dbgDblClick();
    EXPECT_TRUE(DataChanged);
    db::Query check(db::Database::alias(db::kWorkDatabaseAlias),
                    "SELECT Valor FROM Val WHERE Ins = :I AND Nut = :N");
    check.param("I").setInteger(ingredient);
    check.param("N").setInteger(w->que.fieldByName("Nut").asInteger());
    check.open();
    EXPECT_DOUBLE_EQ(check.value(0, 0).asFloat(), 7.5) << "in the table at once";

    // A new row: the window is told to refresh after its post.
    dialog = {};
    w->que.append();
    w->que.fieldByName("Ins").setValue(ingredient);
    w->que.fieldByName("Nut").setValue(999);
    w->que.fieldByName("Valor").setValue(1.0);
    w->que.post();
    EXPECT_EQ(w->refreshes, 1);

    // A delete asks first; anything but Yes keeps the row without a word.
    for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
        const int rows = w->que.recordCount();
        prompts.asked.clear();
        prompts.results = {answer};
        w->que.first();
        w->al.action("DataSetDelete1")->trigger();
        EXPECT_EQ(messages(), std::vector<std::string>{"¿Desea borrar el valor?"});
        EXPECT_EQ(w->que.recordCount(), answer == DialogResult::Yes ? rows - 1 : rows);
        EXPECT_FALSE(w->que.updatesPending());
    }

    // Right arrow in the grid moves to the next column.
    w->dbg->setFocus();
    w->dbg->setCurrentIndex(w->model()->index(0, 0));
    QTest::keyClick(w->dbg, Qt::Key_Right);
    EXPECT_EQ(w->dbg->currentIndex().column(), 1);

    // An empty list: a double click edits nothing.
    w->que.close();
    w->que.param("Ins").setInteger(-1);
    w->que.open();
    const int dialogs = w->dialogs;
    w->dbgDblClick();
    EXPECT_EQ(w->dialogs, dialogs);
    EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
}

// A click on a title puts its order in the sort line and nothing else
// changes; no sort line, no sorting; a sort that fails puts the old line back
// and the rows stay.
TEST_F(BaseWindows, SortingByAColumnTitle)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> lines = w->que.sqlLines();
    const std::vector<std::string> byName = {"Calcio", "Fósforo", "Potasio", "Proteína"};
    ASSERT_EQ(names(w->que), byName);
    struct Case {
        const char* what;
        int sortLine;
        int column;
        std::string sortText;   // empty: the column's own
        std::string line4;
        std::vector<std::string> rows;
        bool error;
    };
    const std::vector<Case> cases = {
        {"by value", 4, 1, "", "\"Valor\"", {"Fósforo", "Calcio", "Potasio", "Proteína"}, false},
        {"by value again: descending", 4, 1, "", "\"Valor\" DESC", {"Proteína", "Potasio", "Calcio", "Fósforo"}, false},
        {"by name", 4, 0, "", "\"Nombre\"", byName, false},
        {"no sort line", 0, 1, "", "\"Nombre\"", byName, false},
        {"a failing order", 4, 1, "NoHayTal", "\"Nombre\"", byName, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.asked.clear();
        if (c.error) prompts.results = {DialogResult::Ok};
        w->setSortLine(c.sortLine);
        if (!c.sortText.empty()) w->model()->setSortText(c.column, c.sortText);
        clickTitle(w->dbg, c.column);
        std::vector<std::string> expected = lines;
        expected[4] = c.line4;
        EXPECT_EQ(w->que.sqlLines(), expected);
        EXPECT_TRUE(w->que.active());
        EXPECT_EQ(names(w->que), c.rows);
        EXPECT_EQ(prompts.asked.size(), c.error ? 1u : 0u);
    }
}

// The search dialog moves to the first row, from the top, whose field begins
// with the text; letter case counts unless the window says otherwise; no
// match is reported and the cursor stays.
TEST_F(BaseWindows, TheSearchDialogFindsByTheBeginning)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    w->al.action("acBuscar")->trigger();
    ASSERT_TRUE(w->fd->isVisible());
    EXPECT_EQ(w->fd->windowTitle(), "Búsqueda");
    ASSERT_EQ(w->fd->searchFields().size(), 1u) << "the grid's text column";
    struct Case {
        const char* text;
        bool caseInsensitive;
        std::string current;
        bool found;
    };
    const std::vector<Case> cases = {
        {"P", false, "Potasio", true},    {"Pr", false, "Proteína", true}, {"Fós", false, "Fósforo", true},
        {"cal", false, "Fósforo", false}, {"cal", true, "Calcio", true},   {"otasio", false, "Calcio", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.asked.clear();
        if (!c.found) prompts.results = {DialogResult::Ok};
        w->fd->setCaseInsensitive(c.caseInsensitive);
        w->fd->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(w->fd->findButton(), Qt::LeftButton);
        EXPECT_EQ(w->que.fieldByName("Nombre").asString(), c.current);
        if (c.found)
            EXPECT_TRUE(prompts.asked.empty());
        else
            EXPECT_EQ(messages(), std::vector<std::string>{std::string("No se encontró \"") + c.text + "\"."});
    }
}

// A cached change the database refuses is shown and stays pending, not
// counted as saved; a corrected post of the row saves it.  The window does
// not close over a change it could not save unless the user lets it go.
TEST_F(BaseWindows, ARefusedChangeIsShownAndKeptPending)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    QPointer<ValuesWindow> alive = w;
    w->que.first();   // Calcio
    const int taken = nutrients[0];   // Proteína's key
    dialog = [&](db::Query& q) {
        q.fieldByName("Nut").setValue(taken);
        return true;
    };
    prompts.results = {DialogResult::Ok};
    w->al.action("DataSetEdit1")->trigger();
    const std::string refused =
        "No se pudo guardar el cambio: ya existe un registro con la misma clave. El cambio sigue pendiente.";
    EXPECT_EQ(messages(), std::vector<std::string>{refused});
    EXPECT_TRUE(w->que.updatesPending());
    EXPECT_TRUE(DataChanged);

    // Closing: the save fails again; not letting it go keeps the window.
    prompts.asked.clear();
    prompts.results = {DialogResult::Ok, DialogResult::No};
    w->parentWidget()->close();
    letMessagesThrough();
    ASSERT_TRUE(alive);
    EXPECT_EQ(messages(), (std::vector<std::string>{refused, TqueBasico::kDiscardQuestion}));
    EXPECT_TRUE(w->que.active());
    EXPECT_TRUE(w->que.updatesPending());

    // Corrected: the row takes a free key and the one pending change is saved.
    prompts.asked.clear();
    dialog = [&](db::Query& q) {
        q.fieldByName("Nut").setValue(555);
        return true;
    };
    ASSERT_TRUE(w->que.locate("Nombre", {db::Value("Calcio")}));
    w->al.action("DataSetEdit1")->trigger();
    EXPECT_TRUE(prompts.asked.empty()) << (prompts.asked.empty() ? "" : prompts.asked[0].text);
    EXPECT_FALSE(w->que.updatesPending());
    db::Query check(db::Database::alias(db::kWorkDatabaseAlias), "SELECT Nut FROM Val WHERE Ins = :I ORDER BY Nut");
    check.param("I").setInteger(ingredient);
    check.open();
    std::vector<int> keys;
    for (int r = 0; r < check.rowCount(); ++r) keys.push_back(int(check.value(r, 0).asInteger()));
    EXPECT_EQ(keys, (std::vector<int>{nutrients[0], nutrients[2], nutrients[3], 555}));

    // A change that cannot be saved, let go at the close: the window closes.
    w->que.first();
    dialog = [&](db::Query& q) {
        q.fieldByName("Nut").setValue(nutrients[3]);
        return true;
    };
    prompts.results = {DialogResult::Ok};
    w->al.action("DataSetEdit1")->trigger();
    ASSERT_TRUE(w->que.updatesPending());
    prompts.asked.clear();
    prompts.results = {DialogResult::Ok, DialogResult::Yes};
    w->parentWidget()->close();
    ASSERT_TRUE(WAIT_UNTIL(!alive));
    EXPECT_EQ(prompts.asked.size(), 2u);
}

// Closing with an edit in progress posts it when it changed a field; an edit
// that cannot be posted keeps the window open with the row in edit.
TEST_F(BaseWindows, ClosingPostsAModifiedEdit)
{
    startWithValues();
    struct Case {
        double value;
        bool closes;
    };
    for (const Case& c : {Case{-1, false}, Case{3.25, true}}) {
        SCOPED_TRACE(c.value);
        if (!dmVacas->ValsWindow) openValues(ChildWindow::TfrmVals, "acCN", 2);
        auto* w = dynamic_cast<ValuesWindow*>(dmVacas->ValsWindow.data());
        ASSERT_NE(w, nullptr);
        QPointer<ValuesWindow> alive = w;
        w->que.first();
        const int nut = int(w->que.fieldByName("Nut").asInteger());
        w->editInTheGrid();
        w->que.edit();
        w->que.fieldByName("Valor").setValue(c.value);
        prompts.asked.clear();
        if (!c.closes) prompts.results = {DialogResult::Ok};
        w->parentWidget()->close();
        letMessagesThrough();
        if (!c.closes) {
            ASSERT_TRUE(alive);
            EXPECT_EQ(messages(), std::vector<std::string>{"Error: No se permiten valores negativos"});
            EXPECT_EQ(w->que.state(), db::DatasetState::Edit);
            w->que.cancel();
            continue;
        }
        ASSERT_TRUE(WAIT_UNTIL(!alive));
        db::Query check(db::Database::alias(db::kWorkDatabaseAlias), "SELECT Valor FROM Val WHERE Ins = :I AND Nut = :N");
        check.param("I").setInteger(ingredient);
        check.param("N").setInteger(nut);
        check.open();
        EXPECT_DOUBLE_EQ(check.value(0, 0).asFloat(), 3.25);
        EXPECT_TRUE(DataChanged);
    }
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// The grid goes to a workbook with the grid's titles, in the grid's order,
// and the current row stays where it was.
TEST_F(BaseWindows, TheGridIsExportedWithItsTitles)
{
    startWithValues();
    ValuesWindow* w = openValues(ChildWindow::TfrmVals, "acCN", 2);
    ASSERT_NE(w, nullptr);
    dmRep->OpenDocument = {};   // nothing opens it: the user hears where it went
    dmRep->ReportFolder = root + "/files";
    w->que.moveTo(2);
    prompts.results = {DialogResult::Ok};
    w->al.action("acEExport")->trigger();
    ASSERT_EQ(prompts.asked.size(), 1u);
    const std::string& text = prompts.asked[0].text;
    const std::string marker = "Se guardó en ";
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    std::string path = text.substr(at + marker.size());
    path.pop_back();   // the full stop
    const std::vector<XlsxSheet> sheets = readXlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), root + "/files");
    EXPECT_EQ(sheets[0].cell(0, 0), "Nutriente");
    EXPECT_EQ(sheets[0].cell(0, 1), "Valor");
    EXPECT_EQ(sheets[0].cell(1, 0), "Calcio");
    EXPECT_EQ(sheets[0].cell(4, 0), "Proteína");
    EXPECT_EQ(sheets[0].cell(4, 1), "18");
    EXPECT_EQ(w->que.recNo(), 2);
}

}  // namespace
}  // namespace tavro::test
