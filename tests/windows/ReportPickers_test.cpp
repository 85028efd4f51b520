// The pickers of the report actions as the user meets them: the item picker
// TfrmRepList of each kind, its prefix search and its buttons, the check
// list TfrmChkList, and the report loops that show a picker again after each
// report until it is cancelled.

#include "windows/ReportPickerWidgets.h"
#include "windows/modules/TdmRep.h"
#include "windows/dialogs/TfrmChkList.h"
#include "windows/dialogs/TfrmRepList.h"

#include "engine/WorkDatabaseFixture.h"
#include "platform/ui/GridTestSupport.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Counts the reports sent to the output; the output dialog is cancelled.
class CountingOutput final : public report::ReportOutput {
public:
    // One entry per chooseOutput call; each entry holds the same text, so only the count is
    // meaningful, and the tests compare only the size.
    std::vector<std::string> titles;
    bool chooseOutput(const report::ReportDocument&, report::OutputChoice&) override
    {
        titles.push_back("report");
        return false;
    }
    void preview(const report::ReportDocument&) override {}
    void print(const report::ReportDocument&, const report::OutputChoice&) override {}
};

// Each modal dialog that comes up gets the next step of the script.
class DialogScript {
public:
    // Consumed front first, one step per newly active modal dialog; polling stops once the deque
    // is empty.
    std::deque<std::function<void(QDialog&)>> steps;
    // Recorded before the step runs, so a dialog that the step closes at once is still listed.
    std::vector<QString> shown;   // captions, in order

    // The zero-delay timer fires only once the event loop runs, which happens inside the modal
    // exec of the code under test, so arm must be called before the call that opens the first
    // dialog.
    void arm() { QTimer::singleShot(0, [this] { poll(); }); }

private:
    void poll()
    {
        // The cast yields null when no modal widget is up or when it is not a QDialog, and polling
        // then carries on.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog that is still the one last handled is skipped, so a step is not applied twice
        // while its dialog is closing; the check retries every 5 ms while steps remain.
        if (!d || d == last_) {
            if (!steps.empty()) QTimer::singleShot(5, [this] { poll(); });
            return;
        }
        // Because last_ is a QPointer, it becomes null when the handled dialog is destroyed, so a
        // new dialog at the same address still counts as new.
        last_ = d;
        shown.push_back(d->windowTitle());
        // The step is copied before pop_front destroys the front element.
        auto step = steps.front();
        steps.pop_front();
        step(*d);
        // The next poll is scheduled only after the step has returned, since its click usually
        // ends the current modal loop.
        if (!steps.empty()) QTimer::singleShot(5, [this] { poll(); });
    }
    QPointer<QDialog> last_;
};

// Reads the display text of one column for each model row, in row order; an empty model gives an
// empty vector.
std::vector<std::string> gridNames(const ui::DbGrid& grid, int column)
{
    std::vector<std::string> out;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        out.push_back(grid.model()->index(r, column).data().toString().toStdString());
    return out;
}

class ReportPickers : public WorkDatabase {
protected:
    void SetUp() override
    {
        ui::testing::app();
        // Otherwise Qt would quit the application when the last visible picker dialog closes,
        // ending the later loops early.
        QApplication::setQuitOnLastWindowClosed(false);
        WorkDatabase::SetUp();
        // Two more groups; the formula cases show that group Vaquillas has no formula.
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (2, 'Vaquillas', 2, 1, 8, 1)");
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (3, 'Terneras', 2, 1, 4, 1)");
        addFormula(7, {{iSilage, 10, 60}}, {{nProtein, 16, 18}});
        addFormula(8, {{iHay, {}, 30}}, {});
        rep_.ReportFolder = TdmRep::shippedReportFolder();
        rep_.Output = &output_;
        // The global dmRep points at the fixture's own module, so TearDown must clear it before
        // rep_ is destroyed.
        dmRep = &rep_;
    }
    void TearDown() override
    {
        dmRep = nullptr;
        WorkDatabase::TearDown();
    }
    // Chooses the row of that name in the picker's dialog and presses OK.
    static std::function<void(QDialog&)> choose(const char* name)
    {
        // The lambda keeps the raw pointer, so name must outlive the step, as string literals do;
        // the typed prefix moves the selection, and BitBtn1 accepts it.
        return [name](QDialog& d) {
            // The static_cast assumes the active dialog is a TfrmRepList; the scripts only reach
            // picker dialogs.
            auto& dialog = static_cast<TfrmRepList&>(d);
            dialog.Texto->setText(QString::fromUtf8(name));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        };
    }
    static std::function<void(QDialog&)> cancel()
    {
        return [](QDialog& d) { QTest::mouseClick(static_cast<TfrmRepList&>(d).BitBtn2, Qt::LeftButton); };
    }

    // Members are destroyed in reverse order, so rep_, which points at output_, goes first.
    test::ScriptedPrompts prompts_;
    CountingOutput output_;
    TdmRep rep_;
};

}  // namespace

TEST_F(ReportPickers, EachKindShowsItsCaptionLabelAndNamesInOrder)
{
    struct Case {
        int kind;
        int group;   // the picker's Tag before the formula kind
        const char* caption;
        const char* label;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {1, 0, "Listado de insumos", "Insumo", {"Ensilaje de maíz", "Heno de alfalfa", "Maíz molido"}},
        {2, 0, "Listado de nutrientes", "Nutriente",
         {"Calcio", "Energía neta", "Fósforo", "Materia seca", "Precio", "Proteína cruda"}},
        {3, 0, "Listado de grupos", "Grupo", {"Terneras", "Vacas en producción", "Vaquillas"}},
        {4, 1, "Listado de fórmulas", "Fórmulas", {"Fórmula 7", "Fórmula 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RepListPicker picker(*database_);
        // Tag is set before setKind, since for the formula kind it names the group whose formulas
        // are listed; kind 4 with Tag 1 lists formulas 7 and 8.
        picker.Tag = c.group;
        ASSERT_TRUE(picker.setKind(c.kind));
        TfrmRepList dialog(picker);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(dialog.lbTexto->text().toStdString(), c.label);
        // Names come back sorted by name, for example Calcio before Energía neta.
        EXPECT_EQ(gridNames(*dialog.dbg, 0), c.names);
        EXPECT_EQ(dialog.BitBtn1->text(), "Ver Reporte");
        EXPECT_TRUE(dialog.BitBtn1->isDefault());
        EXPECT_EQ(dialog.BitBtn2->text(), "&Cancelar");
    }
    // An unknown kind gives no picker and no prompt at all.
    EXPECT_EQ(rep_.ShowReportPicker(5), nullptr) << "no such kind";
    EXPECT_TRUE(prompts_.asked.empty());
}

// Typing moves to the first name, in name order, that begins with the text,
// upper and lower case distinguished; a text no name begins with leaves the
// selection where it was.  OK takes the code of the row chosen.
TEST_F(ReportPickers, TypingFindsTheFirstNameThatBeginsWithTheText)
{
    RepListPicker picker(*database_);
    ASSERT_TRUE(picker.setKind(2));
    TfrmRepList dialog(picker);
    dialog.show();
    struct Step {
        bool replace;        // the text typed replaces what was there
        const char* keys;
        const char* current;
    };
    // Traced: "P" gives Precio, the first P name; appending "ro" makes "Pro", giving Proteína
    // cruda; "Prox" matches nothing, so the selection stays; lowercase "f" matches nothing either;
    // "F" gives Fósforo; "Mat" gives Materia seca.
    const std::vector<Step> steps = {
        {true, "P", "Precio"}, {false, "ro", "Proteína cruda"}, {false, "x", "Proteína cruda"},
        {true, "f", "Proteína cruda"}, {true, "F", "Fósforo"},   {true, "Mat", "Materia seca"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        // Selecting all first makes the typed keys replace the text instead of appending to it.
        if (s.replace) dialog.Texto->selectAll();
        QTest::keyClicks(dialog.Texto, QString::fromUtf8(s.keys));
        EXPECT_EQ(picker.que.fieldByName("Nombre").asString(), s.current);
        // The grid row equals recNo, so recNo counts from zero here.
        EXPECT_EQ(dialog.dbg->currentIndex().row(), picker.que.recNo()) << "the grid follows";
    }
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK stores the code of the last row found, Materia seca, in Tag.
    EXPECT_EQ(picker.Tag, nDryMatter);
}

TEST_F(ReportPickers, NothingToListShowsTheMessageAndNoPicker)
{
    rep_.Pickers = &widgetReportPickers();
    // With no ingredients, kind 1 has nothing to list.
    sql("DELETE FROM Ins");
    // One Ok for each of the two messages: one from the loop, one from the formula picker.
    prompts_.results = {DialogResult::Ok, DialogResult::Ok};
    int runs = 0;
    // The loop only shows the message and returns, so the callback never runs.
    RunReportPickerLoop(1, [&](int) { ++runs; });
    EXPECT_EQ(rep_.ShowReportPicker(4), nullptr) << "no group chosen: no formulas";
    EXPECT_EQ(prompts_.messages(), (std::vector<std::string>{"No hay items a mostrar.", "No hay items a mostrar."}));
    EXPECT_EQ(runs, 0);
}

// The picker shows again after each report until it is cancelled; the
// formula report first asks the group, then lists its formulas (possibly
// none) in the same dialog.
TEST_F(ReportPickers, ReportsRunWhileThePickerEndsWithOk)
{
    rep_.Pickers = &widgetReportPickers();
    DialogScript script;
    std::vector<int> codes;
    // "Maíz" matches only "Maíz molido", since case counts and "Ensilaje de maíz" does not begin
    // with it; the cancel on the third showing ends the loop.
    script.steps = {choose("Maíz"), choose("Heno"), cancel()};
    script.arm();
    // The callback receives the code chosen in each run.
    RunReportPickerLoop(1, [&](int code) { codes.push_back(code); });
    EXPECT_EQ(codes, (std::vector<int>{iCorn, iHay}));
    EXPECT_EQ(script.shown, (std::vector<QString>{"Listado de insumos", "Listado de insumos", "Listado de insumos"}));

    struct Case {
        const char* group;
        std::vector<std::function<void(QDialog&)>> then;
        int reports;
    };
    // "Vacas" selects "Vacas en producción", whose two formulas give two reports; Vaquillas still
    // opens the formula list, and its cancel gives none.
    const std::vector<Case> cases = {
        {"Vacas", {choose("Fórmula 8"), choose("Fórmula 7"), cancel()}, 2},
        {"Vaquillas", {cancel()}, 0},   // no formulas: an empty list all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // output_ is shared across cases, so its count is reset for each one.
        output_.titles.clear();
        DialogScript s;
        s.steps.push_back(choose(c.group));
        for (const auto& step : c.then) s.steps.push_back(step);
        s.arm();
        RunFormulaReportLoop();
        EXPECT_EQ(int(output_.titles.size()), c.reports);
        // Asserting the size first keeps the two indexed checks below from reading past the end.
        ASSERT_GE(s.shown.size(), 2u);
        EXPECT_EQ(s.shown[0], "Listado de grupos");
        EXPECT_EQ(s.shown[1], "Listado de fórmulas");
    }
    // Cancelling the group ends the action.
    output_.titles.clear();
    DialogScript none;
    // A single cancel at the group picker: the formula list never opens.
    none.steps = {cancel()};
    none.arm();
    RunFormulaReportLoop();
    EXPECT_TRUE(output_.titles.empty());
    EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(ReportPickers, TheCheckListTicksByClicksAndBothButtons)
{
    // The query orders by NOMBRE, so the rows appear in the order that gridNames checks.
    CheckListPicker list(*database_, "Insumos", "SELECT CODIGO, NOMBRE FROM INS ORDER BY NOMBRE");
    list.FillList(true);
    TfrmChkList dialog(list);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Lista de Insumos");
    QAbstractItemModel* m = dialog.dbg->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Seleccionado");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(gridNames(*dialog.dbg, 1), (std::vector<std::string>{"Ensilaje de maíz", "Heno de alfalfa", "Maíz molido"}));
    auto ticks = [&] {
        std::vector<bool> out;
        for (int r = 0; r < list.count(); ++r) out.push_back(list.selected(r));
        return out;
    };
    auto click = [&](int row, int column) {
        // The click goes to the centre of the cell on the viewport, where item views receive their
        // mouse events.
        const QRect cell = dialog.dbg->visualRect(m->index(row, column));
        QTest::mouseClick(dialog.dbg->viewport(), Qt::LeftButton, {}, cell.center());
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<bool> ticks;
    };
    // Traced: the name click leaves row 1 alone unticked; one click on row 0's tick clears it and
    // a second sets it again; then the two buttons clear and set every row.
    const std::vector<Step> steps = {
        {"a click on a name", [&] { click(1, 1); }, {true, false, true}},
        {"a click on a tick flips it once", [&] { click(0, 0); }, {false, false, true}},
        {"again", [&] { click(0, 0); }, {true, false, true}},
        {"none", [&] { QTest::mouseClick(dialog.btDSelAll, Qt::LeftButton); }, {false, false, false}},
        {"all", [&] { QTest::mouseClick(dialog.btSelAll, Qt::LeftButton); }, {true, true, true}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(ticks(), s.ticks);
    }
    // The last row clicked was row 0, and neither button moved the current row.
    EXPECT_EQ(list.tab.recNo(), 0) << "the buttons keep the current row";
    EXPECT_EQ(dialog.btOk->text(), "Aceptar");
    EXPECT_EQ(dialog.btCancel->text(), "Cancelar");
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
