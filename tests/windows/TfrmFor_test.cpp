/*
 * Drives the formula window (TfrmFor) inside a running copy of the program and checks what it
 * shows, what it stores and which prompts it raises. The FormulaWindow fixture seeds two groups,
 * nutrients and ingredients in one transaction, and writes each formula's LR, RIn and RNu rows
 * through plain SQL. Tests open windows by posting MC_OPEN_FORMULA to the main window and waiting
 * until it is handled. Modal editors, pickers and message boxes are answered through ModalDialogs
 * callbacks, catalogPickers() hooks and answers queued in prompts.results. TearDown closes every
 * formula window before the base fixture shuts the program down.
 */
#include "ModalDialogs.h"
#include "WindowsTestSupport.h"
#include "support/DairyCatalogue.h"

#include "engine/TMixObject2.h"
#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "platform/format/Format.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogPickers.h"
#include "windows/MainCommands.h"
#include "windows/TfrmCat.h"
#include "windows/dialogs/TfrmEdForm.h"
#include "windows/dialogs/TfrmEditRI.h"
#include "windows/dialogs/TfrmEditRN.h"
#include "windows/TfrmFor.h"
#include "windows/dialogs/TfrmSelFor.h"
#include "windows/dialogs/TfrmSug.h"
#include "windows/rules/CatalogRules.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmLRV.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QLabel>
#include <QTest>

#include <deque>
#include <optional>

namespace tavro::test {
namespace {

using namespace dairy;

// One restriction row for addFormula: an ingredient or nutrient code and its optional bounds,
// where an empty optional is written as SQL NULL.
struct Bounds {
    int code;
    std::optional<double> min, max;
};

using Dialogs = ModalDialogs;

// Fixture for every formula-window test; it adds table seeding, formula builders and helpers that
// find, open and close TfrmFor windows.
class FormulaWindow : public RunningProgramTest {
protected:
    void SetUp() override
    {
        // The base SetUp starts the program; if it fails fatally, seeding is skipped so no SQL
        // runs against a half-built program.
        ASSERT_NO_FATAL_FAILURE(RunningProgramTest::SetUp());
        // Every test starts from the same groups, nutrients and ingredients; formulas are added by
        // each test.
        seed();
    }
    void TearDown() override
    {
        // Windows close before the base TearDown so none outlives the program and modules it reads
        // from.
        closeWindows();
        RunningProgramTest::TearDown();
    }

    // Formats a bound for SQL text: std::to_string keeps six decimals, so 16 becomes 16.000000,
    // and an empty optional becomes the keyword NULL.
    static std::string num(std::optional<double> x) { return x ? std::to_string(*x) : "NULL"; }

    // Seeding is one transaction: the tables are written back once.
    void seed()
    {
        // Every insert runs between start and commit; seedRows itself opens no transaction, so it
        // must only be called from here.
        dm->database().startTransaction();
        seedRows();
        dm->database().commit();
    }
    void seedRows()
    {
        // The DBDef fields are set before any row is inserted, so everything that reads them later
        // sees these values.
        DBDef.MS = nDryMatter;
        DBDef.Categoria = 1;
        // Groups 1 and 70000; 70000 does not fit in 16 bits, which OpensByCodeWithItsCaption and
        // the group-deletion test rely on.
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas en producción', 2, 1, 20, 0), "
            "(70000, 'Novillas', 2, 1, 20, 0)");
        // The shared catalogue routes each statement through this fixture's sql(); the final flag
        // is passed through unchanged.
        dairy::seedNutrientsAndIngredients([this](const std::string& s) { sql(s); }, true);
        // EN and EI link nutrients and ingredients to each group: group 1 gets four nutrients and
        // four ingredients, group 70000 fewer.
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 2), (1, 3), (1, 4), (1, 5), (70000, 3)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (70000, 1), (70000, 3)");
        // Salt has no price and no dry matter.
        sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (4, 3, 0)");
    }

    // Wraps addFormulaRows in one transaction; a test already inside a transaction calls
    // addFormulaRows directly to avoid nesting.
    void addFormula(int code, int group, const std::vector<Bounds>& ingredients, const std::vector<Bounds>& nutrients,
                    int defCon = 0, double cons = 0)
    {
        dm->database().startTransaction();
        addFormulaRows(code, group, ingredients, nutrients, defCon, cons);
        dm->database().commit();
    }
    // Writes one LR header and one RIn or RNu row per bound; formula and group codes are not
    // checked, so duplicates surface as SQL errors.
    void addFormulaRows(int code, int group, const std::vector<Bounds>& ingredients, const std::vector<Bounds>& nutrients,
                        int defCon, double cons)
    {
        // The formula's name is always "Fórmula " plus its code, which the caption and name checks
        // below expect.
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (" + std::to_string(code) +
            ", 'Fórmula " + std::to_string(code) + "', " + std::to_string(group) + ", " + std::to_string(cons) +
            ", 0, " + std::to_string(defCon) + ")");
        // Ingredient restrictions go to RIn and nutrient restrictions to RNu, both keyed by
        // formula (LR) and code (CNI).
        for (const Bounds& b : ingredients)
            sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " + std::to_string(b.code) +
                ", " + num(b.min) + ", " + num(b.max) + ")");
        for (const Bounds& b : nutrients)
            sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " + std::to_string(b.code) +
                ", " + num(b.min) + ", " + num(b.max) + ")");
    }
    // A formula that can be met, and one whose minima add up to more than 100 %.
    void addFeasible(int code = 1) { addFormula(code, 1, {{iSilage, 0, {}}, {iHay, 0, 40}, {iCorn, 10, 30}}, {{nProtein, 16, {}}}); }
    // Silage needs at least 60 and hay at least 50, so the minima add up to 110 %, which no mix
    // can meet.
    void addInfeasible(int code = 2)
    {
        addFormula(code, 1, {{iSilage, 60, 100}, {iHay, 50, 100}, {iCorn, 0, 100}}, {{nProtein, 10, {}}});
    }

    // Reads one stored bound straight from the database, bypassing the window's queries; a missing
    // row gives whatever stored() returns for an empty result.
    db::Value bound(const char* table, const char* field, int formula, int code)
    {
        // The field name is quoted because Min and Max are also SQL function names.
        return stored(std::string("SELECT \"") + field + "\" FROM " + table + " WHERE LR = " + std::to_string(formula) +
                      " AND CNI = " + std::to_string(code));
    }

    // Collects the formula windows among the main window's MDI subwindows, in subWindowList order.
    std::vector<TfrmFor*> windows() const
    {
        std::vector<TfrmFor*> out;
        // After app.reset() frmMain is null, so this returns nothing instead of dereferencing it.
        if (!frmMain) return out;
        for (QMdiSubWindow* s : frmMain->mdiArea()->subWindowList())
            if (auto* w = dynamic_cast<TfrmFor*>(s->widget())) out.push_back(w);
        return out;
    }
    // Returns the window the request created, or null when none appeared; it compares window
    // counts, so earlier open windows do not confuse it.
    TfrmFor* open(std::int32_t group, std::int32_t formula)
    {
        // The handled-message count is noted first, so the wait below only accepts a handling that
        // happened after this post.
        const std::size_t before = handled.size();
        const std::size_t count = windows().size();
        postMainPair(MC_OPEN_FORMULA, {group, formula});
        EXPECT_TRUE(WAIT_UNTIL(handledSince(before, MC_OPEN_FORMULA)));
        const auto all = windows();
        // A newly created subwindow is taken to be the last in the list; if the count did not
        // grow, the request was refused.
        return all.size() > count ? all.back() : nullptr;
    }
    // Closing goes through each MDI subwindow (the window's parent) so the window's own close
    // handling runs.
    void closeWindows()
    {
        // Iterates over a copy of the list, since closing may remove subwindows while the loop
        // runs.
        for (TfrmFor* w : windows()) w->parentWidget()->close();
        EXPECT_TRUE(WAIT_UNTIL(windows().empty()));
    }
    // Runs the posted messages (the second solve, refreshes) to their end.
    static void settle() { EXPECT_TRUE(drainPostedEvents()); }

    // The text of a grid cell and its colour.
    static QString cell(ui::DbGrid* g, int row, int column)
    {
        // Reads the cell through the grid's model, so the text is the formatted value the grid
        // shows, not the raw field.
        return g->model()->index(row, column).data().toString();
    }
    // An invalid QColor means the model set no foreground colour; red marks a result outside its
    // bounds.
    static QColor colour(ui::DbGrid* g, int row, int column)
    {
        return g->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }
    // Linear search for a restriction by code; returns -1 when absent, which callers must check
    // before using the row.
    static int rowOf(db::Query& q, int code)
    {
        for (int r = 0; r < q.rowCount(); ++r)
            if (q.value(r, q.fieldIndex("CNI")).asInteger() == code) return r;
        return -1;
    }
    // Returns at most n text blocks (paragraphs) from the start of the report editor; a large n
    // reads the whole report.
    static QStringList reportLines(TfrmFor& w, int n)
    {
        QStringList out;
        for (QTextBlock b = w.re->document()->begin(); b.isValid() && out.size() < n; b = b.next()) out << b.text();
        return out;
    }
};

// Each case opens its own window; the formula-999 case expects neither a window nor an error
// prompt.
TEST_F(FormulaWindow, OpensByCodeWithItsCaption)
{
    // Formula 70001 in group 70000 checks that both codes travel intact through the posted
    // message.
    addFeasible(1);
    addFormula(70001, 70000, {{iSilage, 0, 100}}, {{nProtein, 10, {}}});
    struct Case {
        std::int32_t group, formula;
        const char* caption;   // null: no window
    } cases[] = {
        {1, 1, "Fórmula : Fórmula 1 -- Grupo Vacas en producción"},
        {70000, 70001, "Fórmula : Fórmula 70001 -- Grupo Novillas"},   // codes beyond 16 bits
        {0, 1, "Fórmula : Fórmula 1 -- Grupo Vacas en producción"},     // the default group
        {1, 999, nullptr},                                              // no such formula
    };
    // Windows from earlier iterations stay open; open() still returns the new one because it
    // compares counts.
    for (const Case& c : cases) {
        const std::size_t messages = prompts.messages().size();
        TfrmFor* w = open(c.group, c.formula);
        if (!c.caption) {
            EXPECT_EQ(w, nullptr);
            // A request for a missing formula fails silently: the message list has the same length
            // as before.
            EXPECT_EQ(prompts.messages().size(), messages);   // no message either
            continue;
        }
        ASSERT_NE(w, nullptr) << c.formula;
        EXPECT_EQ(w->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(w->edNombreFormula->text().toStdString(), "Fórmula " + std::to_string(c.formula));
        // A freshly opened window shows its restrictions page, hides the results tab (index 2) and
        // the Resul columns, and has no solution to show.
        EXPECT_EQ(w->pages->currentWidget(), w->tsForm);
        EXPECT_FALSE(w->pages->isTabVisible(2));
        EXPECT_TRUE(w->dbg->isColumnHidden(w->colRIResul));
        EXPECT_TRUE(w->dbg2->isColumnHidden(w->colRNResul));
        EXPECT_FALSE(w->actions.action("acSol")->isEnabled());
        EXPECT_TRUE(w->parentWidget()->isMaximized());
    }
    // Every request opens a window of its own.
    EXPECT_EQ(windows().size(), 3u);
}

// One least-cost solve of the feasible formula; checks the engine's outcome, the pages, the
// enabled actions, the stored and shown results and the report header.
TEST_F(FormulaWindow, FeasibleSolveShowsResultsAndReport)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // The solve runs synchronously inside trigger(), so Motor is set when the call returns.
    w->actions.action("acLeastCost")->trigger();
    ASSERT_TRUE(w->Motor);
    EXPECT_TRUE(w->Motor->Feasible);
    EXPECT_TRUE(w->Solved());
    EXPECT_TRUE(DataChanged);   // the results written are part of the work file
    EXPECT_TRUE(w->pages->isTabVisible(2));
    EXPECT_EQ(w->pages->currentWidget(), w->tsSal);
    EXPECT_FALSE(w->dbg->isColumnHidden(w->colRIResul));
    EXPECT_FALSE(w->dbg2->isColumnHidden(w->colRNResul));
    // Every action in the list needs a solution; all of them are both visible and enabled after a
    // feasible solve.
    for (const char* a : {"acSol", "acVCN", "acVR", "acVSP", "acTabSol", "acBatch"}) {
        EXPECT_TRUE(w->actions.action(a)->isVisible()) << a;
        EXPECT_TRUE(w->actions.action(a)->isEnabled()) << a;
    }
    // The cheapest mix: corn at its maximum, the rest silage; the grid shows what was stored.
    struct Expect {
        int code;
        const char* resul;
    } rows[] = {{iSilage, "70.0000"}, {iHay, "0.0000"}, {iCorn, "30.0000"}};
    // Each shown result must equal the stored one after rounding through Money, so the grid and
    // database agree to four decimals.
    for (const Expect& e : rows) {
        const int r = rowOf(*w->qRI, e.code);
        ASSERT_GE(r, 0);
        EXPECT_EQ(cell(w->dbg, r, w->colRIResul).toStdString(), e.resul) << e.code;
        EXPECT_EQ(Money::fromDouble(bound("RIn", "Resul", 1, e.code).asFloat()).toDouble(),
                  QString(e.resul).toDouble());
        EXPECT_FALSE(colour(w->dbg, r, w->colRIResul).isValid()) << "no bound is broken";
    }
    // Protein, the only nutrient restriction, shows 17.6000 for this mix; its minimum of 16 is
    // met.
    EXPECT_EQ(cell(w->dbg2, 0, w->colRNResul).toStdString(), "17.6000");
    const QStringList lines = reportLines(*w, 6);
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines.join("\n").contains(QString::fromUtf8(ReportBanner))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.join("\n").contains(QString::fromUtf8("Grupo: Vacas en producción")));
    EXPECT_TRUE(lines.join("\n").contains(QString::fromUtf8("Fórmula: Fórmula 1")));
    // The report uses a fixed-width font so its columns line up.
    EXPECT_EQ(w->re->document()->defaultFont().family(), "Liberation Mono");
    EXPECT_FALSE(w->mtCN.empty());

    // The cost the solve stored survives a later post of the properties, whether
    // their edit began before or after the solve.
    const db::Value cost = stored("SELECT Valor FROM LR WHERE Codigo = 1");
    ASSERT_FALSE(cost.isNull());
    // editFirst true starts the properties edit before the solve, false after it; in both orders
    // the post must keep the solve's cost and date.
    for (bool editFirst : {false, true}) {
        sql("UPDATE LR SET Valor = NULL, Ultima = NULL WHERE Codigo = 1");
        // The UPDATE bypassed the window, so qFor is reopened to read the cleared row.
        ReopenQuery(*w->qFor);
        if (editFirst) w->actions.action("dsForEdit")->trigger();
        w->actions.action("acLeastCost")->trigger();
        if (!editFirst) w->actions.action("dsForEdit")->trigger();
        w->eNombre->setText("Otra");
        // setText does not emit textEdited, so the signal is emitted by hand to make the window
        // treat it as a user edit.
        emit w->eNombre->textEdited(w->eNombre->text());
        w->actions.action("dsForPost")->trigger();
        EXPECT_EQ(stored("SELECT Valor FROM LR WHERE Codigo = 1"), cost) << editFirst;
        EXPECT_FALSE(stored("SELECT Ultima FROM LR WHERE Codigo = 1").isNull()) << editFirst;
    }
}

// Both answers to the suggestion dialog are tried: accept applies the suggested minima and
// reformulates, refuse leaves the bounds as they were.
TEST_F(FormulaWindow, InfeasibleSolveOffersSuggestions)
{
    struct Case {
        bool accept;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        // Each case starts with no windows and no formulas, so the second run is not affected by
        // changes the first one accepted.
        closeWindows();
        sql("DELETE FROM RIn");
        sql("DELETE FROM RNu");
        sql("DELETE FROM LR");
        addInfeasible(2);
        TfrmFor* w = open(1, 2);
        ASSERT_NE(w, nullptr);
        Dialogs dialogs;
        std::vector<BoundChange> offered;
        // The callback runs while the dialog is modal, so the engine's list and the grid behind it
        // can be inspected before either button is pressed.
        dialogs.then<TfrmSug>([&](TfrmSug& d) {
            ASSERT_GE(d.lv->rowCount(), 1);
            // Only suggestions that SuggestionChange turns into a bound change are recorded, to be
            // compared with the database afterwards.
            for (int i = 0; i < w->Motor->Sugerencias.Count(); ++i)
                if (auto ch = SuggestionChange(w->Motor->Sugerencias[i])) offered.push_back(*ch);
            ASSERT_FALSE(offered.empty());
            EXPECT_TRUE(offered[0].ingredient);
            const TRecom& s = w->Motor->Sugerencias[0];
            EXPECT_EQ(d.lv->item(0, 0)->text(), "Rest Insumo");
            EXPECT_EQ(d.lv->item(0, 2)->text().toStdString(), dm->NameOf(ckIngredient, s.Codigo));
            // The Sugerido column uses the same "%10.4f" layout as Format, so the text matches
            // exactly, including leading spaces.
            EXPECT_EQ(d.lv->item(0, 5)->text().toStdString(), Format("%10.4f", {s.Sugerido}));
            // The restriction the suggestion relaxes is red in the grid behind the dialog.
            const int r = rowOf(*w->qRI, s.Codigo);
            EXPECT_EQ(colour(w->dbg, r, w->colRIResul), QColor(Qt::red));
            (c.accept ? d.btnCambiar : d.btnDejar)->click();
        });
        w->actions.action("acLeastCost")->trigger();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_FALSE(w->Motor->Feasible);
        // Even when infeasible the engine produces an alternative solution, marked "ALTERNA" in
        // the report.
        EXPECT_TRUE(w->Solved());   // an infeasible formula still has its alternative solution
        EXPECT_TRUE(reportLines(*w, 400).join("\n").contains("ALTERNA"));
        // Accepting posts the second solve as a message; settle() runs it before the bounds and
        // report are checked.
        settle();
        for (const BoundChange& ch : offered) {
            const double now = bound("RIn", "Min", 2, ch.code).asFloat();
            // The minima the formula was created with: 60 for silage, 50 for hay, 0 for corn.
            const double before = ch.code == iSilage ? 60 : ch.code == iHay ? 50 : 0;
            EXPECT_DOUBLE_EQ(now, c.accept ? ch.value : before) << ch.code;
        }
        // Accepted, the second solve ran from the posted message: it meets the
        // formula and its report (not accumulated) has no alternative any more.
        EXPECT_EQ(w->Motor->Feasible, c.accept);
        // After an accepted round the report is rebuilt, not appended, so the alternative from the
        // first solve is gone.
        EXPECT_EQ(reportLines(*w, 400).join("\n").contains("ALTERNA"), !c.accept);
        EXPECT_EQ(dialogs.shown, 1);
    }
}

// Six ingredients and three nutrients, two of them with crossed bounds, whose
// values carry all four decimals: "Cambiar y Reformular" once, and the next solve
// (posted by the window to itself) meets the formula.
TEST_F(FormulaWindow, AcceptedSuggestionsMeetTheFormulaInOneRound)
{
    // The ingredients, nutrients and formula are written in one transaction, hence addFormulaRows
    // instead of addFormula.
    dm->database().startTransaction();
    const double values[3][6] = {{356.4825, 383.7744, 57.2948, 70.6237, 464.4927, 437.0403},
                                 {468.0832, 128.6781, 366.6009, 175.6131, 425.6552, 357.997},
                                 {376.1187, 587.6309, 680.8024, 530.5391, 784.8887, 993.0676}};
    const double prices[6] = {4.518, 4.6265, 1.1227, 3.4292, 4.0166, 0.3381};
    for (int i = 0; i < 6; ++i) {
        // Ingredients 11 to 16 get their own names; the Redondeo and ItId values are passed
        // through as given.
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES (" + std::to_string(11 + i) + ", 'Insumo " +
            std::to_string(11 + i) + "', '-4', 3)");
        // Nutrient 1 holds each ingredient's price; nutrients 21 to 23 get the values from the
        // table above.
        sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(11 + i) + ", 1, " + std::to_string(prices[i]) + ")");
        for (int n = 0; n < 3; ++n)
            sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(11 + i) + ", " + std::to_string(21 + n) +
                ", " + std::to_string(values[n][i]) + ")");
    }
    sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (21, 'Fibra', '%', 0, 7), "
        "(22, 'Grasa', '%', 0, 8), (23, 'Cenizas', '%', 0, 9)");
    // Nutrients 21 and 22 have minimum above maximum (245.6861 > 235.4365 and 286.5766 >
    // 256.8125), which makes the formula infeasible.
    addFormulaRows(40, 1,
                   {{11, 4.2511, 51.2803}, {12, 1.2645, 9.4176}, {13, 0.4982, 1.8234}, {14, 3.2704, 61.3741},
                    {15, 0.6638, 12.7101}, {16, 4.9913, 38.9496}},
                   {{21, 245.6861, 235.4365}, {22, 286.5766, 256.8125}, {23, 418.7494, 609.6247}}, 0, 0);
    dm->database().commit();
    TfrmFor* w = open(1, 40);
    ASSERT_NE(w, nullptr);
    Dialogs dialogs;
    // The dialog's "Actual" value is Cambio plus Sugerido, so each record keeps both the bound in
    // force and the one suggested.
    struct Offered {
        int code, limite;
        Money actual, sugerido;
    };
    std::vector<Offered> accepted;
    // The callback records every suggestion and checks the red marks before accepting them all
    // with one click.
    dialogs.then<TfrmSug>([&](TfrmSug& d) {
        for (int i = 0; i < w->Motor->Sugerencias.Count(); ++i) {
            const TRecom& s = w->Motor->Sugerencias[i];
            accepted.push_back({s.Codigo, s.Limite, s.Cambio + s.Sugerido, s.Sugerido});
        }
        // Behind the dialog a result is red exactly when it shows outside its bounds.
        db::Query& q = *w->qRN;
        // A row counts as outside only against a positive minimum or a positive maximum; a zero or
        // NULL bound sets no limit.
        for (int r = 0; r < q.rowCount(); ++r) {
            const Money shown = q.value(r, q.fieldIndex("Resul")).asMoney();
            const Money min = Money::fromDouble(q.value(r, q.fieldIndex("Min")).asFloat());
            const db::Value max = q.value(r, q.fieldIndex("Max"));
            // Comparisons use Money, so a result equal to its bound at four decimals is not marked
            // red.
            const bool outside = (min > Money() && shown < min) ||
                                 (!max.isNull() && max.asFloat() > 0 && shown > Money::fromDouble(max.asFloat()));
            EXPECT_EQ(colour(w->dbg2, r, w->colRNResul) == QColor(Qt::red), outside) << "row " << r;
        }
        d.btnCambiar->click();
    });
    w->actions.action("acLeastCost")->trigger();
    ASSERT_TRUE(dialogs.allShown());
    ASSERT_FALSE(accepted.empty());
    // Every suggested bound relaxes the one in force, a crossed pair both ways.
    for (const Offered& s : accepted)
        EXPECT_TRUE(s.limite == 6 ? s.sugerido < s.actual : s.sugerido > s.actual)
            << s.code << ": " << s.actual.toDouble() << " -> " << s.sugerido.toDouble();
    // The second solve runs from the posted message; a second dialog would mean
    // the first round did not reach a solution.
    ASSERT_TRUE(pumpUntil([&] { return w->Motor && w->Motor->Feasible; }))
        << "the solve after the suggestions never met the formula";
    settle();
    // A second dialog would have bumped the count past one.
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_TRUE(reportLines(*w, 1000).join("\n").contains(QString::fromUtf8("SOLUCIÓN ÓPTIMA")));
    // The grids show every result inside its bounds, none in red.
    for (ui::DbGrid* g : {w->dbg, w->dbg2})
        for (int r = 0; r < g->model()->rowCount(); ++r)
            EXPECT_FALSE(colour(g, r, g == w->dbg ? w->colRIResul : w->colRNResul).isValid()) << r;
}

// A formula deleted in the list closes its windows, and what they held in edit
// is not written for a formula that no longer exists; other formulas' windows stay.
TEST_F(FormulaWindow, ADeletedFormulasWindowCloses)
{
    // Formula 3 is another formula of the same group, whose window must survive the deletion of
    // formula 1.
    addFeasible(1);
    addFeasible(3);
    TfrmFor* w = open(1, 1);
    TfrmFor* other = open(1, 3);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(other, nullptr);
    // The RNu row is left in edit with a changed minimum; the deletion must discard it, not post
    // it.
    w->qRN->edit();
    w->qRN->fieldByName("Min").setValue(db::Value(12.0));
    dmVacas->ShowFormulaList(1);
    auto* list = dynamic_cast<TfrmLRV*>(dmVacas->LRVWindow.data());
    ASSERT_NE(list, nullptr);
    // The list is refreshed so the formula rows added by SQL are visible before locate().
    list->ActualizarInfo();
    ASSERT_TRUE(list->que.locate("Codigo", {db::Value(1)}));
    // The Yes answers the deletion's confirmation prompt.
    prompts.results.push_back(DialogResult::Yes);
    list->al.action("DataSetDelete1")->trigger();
    // Closing happens by events after the delete, so the test pumps until only one window remains.
    ASSERT_TRUE(pumpUntil([&] { return windows().size() == 1; })) << "the deleted formula's window stayed open";
    EXPECT_EQ(windows().front(), other);
    // No RNu rows remain for the formula, so the pending edit was not written back.
    EXPECT_TRUE(stored("SELECT COUNT(*) FROM RNu WHERE LR = 1").asInteger() == 0);
    EXPECT_TRUE(stored("SELECT COUNT(*) FROM RIn WHERE LR = 1").asInteger() == 0);
    EXPECT_TRUE(stored("SELECT COUNT(*) FROM LR WHERE Codigo = 3").asInteger() == 1);
}

// A group deleted in "Grupos" takes its formulas along: their windows close
// and what they held in edit is not written; a formula of another group keeps
// its window.
TEST_F(FormulaWindow, ADeletedGroupClosesItsFormulasWindows)
{
    // One formula in group 1 and one in group 70000; only the first group is deleted.
    addFeasible(1);
    addFormula(70001, 70000, {{iSilage, 0, 100}}, {{nProtein, 10, {}}});
    TfrmFor* w = open(1, 1);
    TfrmFor* other = open(70000, 70001);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(other, nullptr);
    // As in the formula-deletion test, a pending RNu edit must be dropped, not written for a
    // deleted formula.
    w->qRN->edit();
    w->qRN->fieldByName("Min").setValue(db::Value(12.0));
    dmVacas->al.action("acCat")->trigger();
    auto* groups = dynamic_cast<TfrmCat*>(dmVacas->CatWindow.data());
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(groups->que.locate("Codigo", {db::Value(1)}));
    prompts.results.push_back(DialogResult::Yes);
    groups->al.action("DataSetDelete1")->trigger();
    // The confirmation asked is the group one; the queued Yes answers it.
    EXPECT_EQ(prompts.messages().back(), "¿Desea borrar el grupo?");
    // Deleting a group takes longer than a formula, so a 10-second timeout is given.
    ASSERT_TRUE(pumpUntil([&] { return windows().size() == 1; }, 10000)) << "the deleted group's formula window stayed open";
    EXPECT_EQ(windows().front(), other);
    // settle() lets any posted work finish, so the counts below see the final state.
    settle();
    for (const char* table : {"LR WHERE Codigo", "RIn WHERE LR", "RNu WHERE LR"})
        EXPECT_EQ(stored(std::string("SELECT COUNT(*) FROM ") + table + " = 1").asInteger(), 0) << table;
    // The other group's formula keeps its row and its minimum of 10.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM RNu WHERE LR = 70001").asInteger(), 1);
    EXPECT_EQ(stored("SELECT Min FROM RNu WHERE LR = 70001").asFloat(), 10.0);
}

// By feed weight a formula needs a weight: 0 kg is refused when the
// properties are posted (nothing written) and when a stored one is solved
// (no results), with a message.
TEST_F(FormulaWindow, AFeedWeightOfZeroIsRefused)
{
    // Covers three refusals: a zero weight when posting, a zero weight when solving, and a blank
    // name.
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    w->actions.action("dsForEdit")->trigger();
    // Button 1 of rgDefCon selects the weight-based mode this test covers; the weight is then set
    // to 0.
    w->rgDefCon->button(1)->click();
    w->eCons->setValue(0);
    emit w->eCons->valueEdited();
    // The queued Ok dismisses the refusal message; the post then leaves DefCon at 0 in the
    // database.
    prompts.results.push_back(DialogResult::Ok);
    w->actions.action("dsForPost")->trigger();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kMsgNoFeedWeight});
    EXPECT_EQ(stored("SELECT DefCon FROM LR WHERE Codigo = 1").asInteger(), 0);
    // The refused edit is still open, so it is cancelled before the next step.
    w->actions.action("dsForCancel")->trigger();

    // The same zero weight written straight to LR bypasses the properties check, so the solve
    // itself must refuse it.
    sql("UPDATE LR SET DefCon = 1, Cons = 0 WHERE Codigo = 1");
    ReopenQuery(*w->qFor);
    prompts.results.push_back(DialogResult::Ok);
    w->actions.action("acLeastCost")->trigger();
    EXPECT_EQ(prompts.messages().back(), kMsgNoFeedWeight);
    EXPECT_FALSE(w->Solved());
    // A refused solve stores nothing: Ultima stays NULL.
    EXPECT_TRUE(stored("SELECT Ultima FROM LR WHERE Codigo = 1").isNull());
    // An empty name is refused as well.
    sql("UPDATE LR SET DefCon = 0 WHERE Codigo = 1");
    ReopenQuery(*w->qFor);
    w->actions.action("dsForEdit")->trigger();
    // A name of one space counts as empty.
    w->eNombre->setText(" ");
    emit w->eNombre->textEdited(w->eNombre->text());
    prompts.results.push_back(DialogResult::Ok);
    w->actions.action("dsForPost")->trigger();
    EXPECT_EQ(prompts.messages().back(), kEmptyNameText);
    EXPECT_EQ(stored("SELECT Nombre FROM LR WHERE Codigo = 1").asString(), "Fórmula 1");
}

// Fills the suggestion dialog from a hand-built list without any window, to check sorting and the
// text of each cell.
TEST_F(FormulaWindow, SuggestionDialogRows)
{
    TItemList<TRecom> list;
    struct Row {
        int clase, limite, codigo;
        double cambio, sugerido;
    } rows[] = {{3, 7, nCalcium, -0.5, 1.0}, {2, 6, iCorn, 2.5, 7.5}, {1, 6, 0, 0, 100}};
    for (const Row& r : rows) {
        TRecom& s = list.Add();
        s.Clase = std::uint8_t(r.clase);
        s.Limite = std::uint8_t(r.limite);
        s.Codigo = r.codigo;
        s.Cambio = Money::fromDouble(r.cambio);
        s.Sugerido = Money::fromDouble(r.sugerido);
    }
    TfrmSug d;
    // The dialog reads the list through a pointer, so the list must outlive it; here both live
    // until the end of the test.
    d.ListaSug = &list;
    d.fillRows();
    // Sorted by "Tipo".
    const std::vector<std::vector<std::string>> expected = {
        {"Rest 100%", "Mínimo", "", "%", "  100.0000", "  100.0000"},
        {"Rest Insumo", "Mínimo", "Maíz molido", "%", "   10.0000", "    7.5000"},
        {"Rest Nutriente", "Máximo", "Calcio", "%", "    0.5000", "    1.0000"},
    };
    // The rows arrive ordered by Clase, as in the type column: 100 % (1), Insumo (2), Nutriente
    // (3).
    ASSERT_EQ(d.lv->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(d.lv->item(r, c)->text().toStdString(), expected[r][c]) << r << "," << c;
    const QStringList titles = {"Tipo", "Min/Max", "Nombre", "Unidad", "Actual", "Sugerido"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(d.lv->horizontalHeaderItem(c)->text(), titles[c]);
    EXPECT_EQ(d.windowTitle(), "Sugerencias");
    EXPECT_EQ(d.btnCambiar->text(), "&Cambiar y Reformular");
    EXPECT_EQ(d.btnDejar->text(), "&Dejar igual");
}

// Applies a hand-built suggestion list to a stored formula and checks each restriction afterwards,
// including ones that must not change.
TEST_F(FormulaWindow, ApplyingSuggestions)
{
    // Silage has min and max both 60; calcium has only a minimum.
    addFormula(3, 1, {{iSilage, 60, 60}, {iHay, 10, 50}}, {{nProtein, 10, 20}, {nCalcium, 1, {}}});
    TfrmFor* w = open(1, 3);
    ASSERT_NE(w, nullptr);
    // Stand-in for an engine's list; the window applies whatever its engine holds.
    w->Motor = std::make_unique<TMixObject3>(w->reSink.get(), 3, 0, 0.0f);
    struct Case {
        int clase, limite, codigo;
        double sugerido;
    } list[] = {
        {2, 8, iSilage, 55},     // an equality: both bounds
        {3, 7, nProtein, 25},    // a maximum
        {2, 6, iCorn, 5},        // no such row: nothing changes, not even the current row
        {1, 6, 0, 90},           // the 100 % row: skipped
        {3, 6, nCalcium, 0.5},
    };
    for (const Case& c : list) {
        TRecom& s = w->Motor->Sugerencias.Add();
        s.Clase = std::uint8_t(c.clase);
        s.Limite = std::uint8_t(c.limite);
        s.Codigo = c.codigo;
        s.Sugerido = Money::fromDouble(c.sugerido);
    }
    // The hay row is made current; if the missing corn row's value went to the current row, hay's
    // bounds would change.
    w->qRI->last();   // the current row (hay) must not take the missing row's value
    w->AplicarSugerencias();
    // Applying suggestions sets EditarConDialogo, a window flag read elsewhere in the window's
    // code.
    EXPECT_TRUE(w->EditarConDialogo);
    struct Expect {
        const char* table;
        int code;
        std::optional<double> min, max;
    } expected[] = {
        {"RIn", iSilage, 55, 55}, {"RIn", iHay, 10, 50}, {"RNu", nProtein, 10, 25}, {"RNu", nCalcium, 0.5, {}},
    };
    for (const Expect& e : expected) {
        const db::Value min = bound(e.table, "Min", 3, e.code), max = bound(e.table, "Max", 3, e.code);
        EXPECT_EQ(min.isNull() ? std::nullopt : std::optional<double>(min.asFloat()), e.min) << e.table << e.code;
        EXPECT_EQ(max.isNull() ? std::nullopt : std::optional<double>(max.asFloat()), e.max) << e.table << e.code;
    }
    // Corn has no RIn row for formula 3, so none was created.
    EXPECT_TRUE(bound("RIn", "Min", 3, iCorn).isNull());
    EXPECT_TRUE(DataChanged);
}

// A value the window's checks refuse is refused by the editor itself, which
// stays open for a correction; nothing is stored and the row is left as it was.
TEST_F(FormulaWindow, ChecksKeepTheEditorOpen)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // Each case enters bounds the window's checks refuse and expects exactly one message, the
    // editor still open and nothing stored.
    struct Case {
        const char* what;
        bool nutrient;
        std::optional<double> min, max;
        const char* message;
    } cases[] = {
        {"nutrient min negative", true, -1, 20, kMsgNegative},
        {"nutrient both negative", true, -3, -1, kMsgNegative},
        {"nutrient min above max", true, 5, 3, kMsgMinAboveMax},
        {"ingredient min above max", false, 40, 20, kMsgMinAboveMax},
    };
    for (const Case& c : cases) {
        const std::size_t before = prompts.messages().size();
        // The queued Ok answers the one message the refusal raises.
        prompts.results.push_back(DialogResult::Ok);
        Dialogs dialogs;
        auto answer = [&](ui::NumberSpin* min, ui::NumberSpin* max, QPushButton* ok, QPushButton* cancel,
                          QDialog& d) {
            // OK is pressed with the refused values; the editor must still be visible, and only
            // cancel closes it.
            min->setValue(c.min);
            max->setValue(c.max);
            ok->click();
            EXPECT_TRUE(d.isVisible()) << c.what;
            cancel->click();
        };
        if (c.nutrient)
            dialogs.then<TfrmEditRN>([&](TfrmEditRN& d) { answer(d.Min, d.Max, d.btnOk, d.btnCancel, d); });
        else
            dialogs.then<TfrmEditRI>([&](TfrmEditRI& d) { answer(d.Min, d.Max, d.btnOk, d.btnCancel, d); });
        w->actions.action(c.nutrient ? "dsRNEdit" : "dsRIEdit")->trigger();
        const std::vector<std::string> all = prompts.messages();
        // Only messages raised by this case are compared, taken from the count noted before it.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), std::vector<std::string>{c.message})
            << c.what;
        db::Query& q = c.nutrient ? *w->qRN : *w->qRI;
        // Cancelling the editor leaves the query back in Browse, not in edit.
        EXPECT_EQ(q.state(), db::DatasetState::Browse) << c.what;
        // Protein's stored minimum of 16 is unchanged in every case, including the ingredient one.
        EXPECT_DOUBLE_EQ(bound("RNu", "Min", 1, nProtein).asFloat(), 16) << c.what;
        EXPECT_TRUE(w->actions.action(c.nutrient ? "dsRNEdit" : "dsRIEdit")->isEnabled()) << c.what;
    }
}

// Two nutrients picked: the first editor refuses -3 / -1 and stays open; once
// corrected, the second pick's editor follows.  A row that a check refuses after
// its editor closed goes back to what it was, and the next pick still follows.
TEST_F(FormulaWindow, ARefusedRestrictionLeavesTheOtherPicks)
{
    // The formula starts with no nutrients so both picked ones are new rows.
    addFormula(1, 1, {{iSilage, 0, 100}}, {});
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // The picker hook replaces the real catalogue picker and returns two nutrients, opening one
    // editor each in turn.
    catalogPickers().PickNutrientsForFormula = [](std::int32_t, std::int32_t) {
        return std::vector<std::int32_t>{nProtein, nCalcium};
    };
    prompts.results.push_back(DialogResult::Ok);
    Dialogs dialogs;
    // The first editor refuses -3 / -1, stays open, then accepts 3 / 5; both attempts run in the
    // same callback.
    dialogs.then<TfrmEditRN>([&](TfrmEditRN& d) {
        d.Min->setValue(-3);
        d.Max->setValue(-1);
        d.btnOk->click();
        ASSERT_TRUE(d.isVisible());
        d.Min->setValue(3);
        d.Max->setValue(5);
        d.btnOk->click();
    });
    dialogs.then<TfrmEditRN>([&](TfrmEditRN& d) {
        d.Min->setValue(0.5);
        d.btnOk->click();
    });
    w->actions.action("acNutAll")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    // The whole run raises one message, from the refused first attempt.
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kMsgNegative});
    EXPECT_DOUBLE_EQ(bound("RNu", "Min", 1, nProtein).asFloat(), 3);
    EXPECT_DOUBLE_EQ(bound("RNu", "Max", 1, nProtein).asFloat(), 5);
    EXPECT_DOUBLE_EQ(bound("RNu", "Min", 1, nCalcium).asFloat(), 0.5);
    EXPECT_EQ(w->qRN->state(), db::DatasetState::Browse);
    EXPECT_TRUE(w->actions.action("dsRNEdit")->isEnabled());

    // A refusal after the editor: the ingredient editor's values taken to the
    // database's basis can exceed 100 %.
    catalogPickers().PickIngredients = [](std::int32_t, std::int32_t, bool) {
        return std::vector<std::int32_t>{iHay, iCorn};
    };
    // Throwing from beforePost makes the post fail; the window must put the row back and go on to
    // the next pick.
    w->qRI->events().beforePost = [](db::Dataset& d) {
        if (d.fieldByName("CNI").asInteger() == iHay) throw RestrictionError(kMsgNegative);
    };
    // An Ok is queued for a message the refusal may raise.
    prompts.results.push_back(DialogResult::Ok);
    dialogs.then<TfrmEditRI>([&](TfrmEditRI& d) {
        d.Min->setValue(10);
        d.btnOk->click();
    });
    dialogs.then<TfrmEditRI>([&](TfrmEditRI& d) {
        d.Min->setValue(20);
        d.btnOk->click();
    });
    w->actions.action("acInsAll")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_EQ(w->qRI->state(), db::DatasetState::Browse);
    // Hay keeps the minimum it was added with, 0, not the 10 entered in its editor.
    EXPECT_DOUBLE_EQ(bound("RIn", "Min", 1, iHay).asFloat(), 0);   // as it was added
    EXPECT_DOUBLE_EQ(bound("RIn", "Min", 1, iCorn).asFloat(), 20);
}

// Formula 4 is expressed by feed weight (DefCon 1, 500 kg), so the ingredient editor takes
// kilograms and stores percentages.
TEST_F(FormulaWindow, EditsByFeedWeight)
{
    // The third ingredient, code 4, is the one with no dry matter.
    addFormula(4, 1, {{iSilage, 0, 100}, {iCorn, 0, 100}, {4, 0, 100}}, {{nProtein, 10, {}}}, 1, 500);
    TfrmFor* w = open(1, 4);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->gbPeso->isVisibleTo(w->tsProp));
    EXPECT_EQ(w->lbBase->text().toStdString(), "El peso del alimento esta expresado en BASE FRESCA");
    struct Case {
        int code;
        double typedMin, typedMax;
        bool basisOffered;
        double storedMin, storedMax;
    } cases[] = {
        {iSilage, 50, 500, true, 10, 100},   // 50 kg of 500 are 10 %
        {iCorn, 125, 250, true, 25, 50},
        {4, 5, 50, false, 1, 10},            // no dry matter: no choice of basis
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(c.code)}));
        Dialogs dialogs;
        dialogs.then<TfrmEditRI>([&](TfrmEditRI& d) {
            // In kilograms the editor's ceiling is the formula's weight, 500, which the Max button
            // also fills in.
            EXPECT_DOUBLE_EQ(d.Max->maximum(), 500);
            EXPECT_TRUE(d.rgCN->isVisibleTo(&d));
            // The basis choice is always shown but only enabled for an ingredient with dry matter.
            EXPECT_EQ(d.rgCN->isEnabled(), c.basisOffered);
            d.btnMaxLimit->click();
            EXPECT_DOUBLE_EQ(*d.Max->value(), 500);
            d.Min->setValue(c.typedMin);
            d.Max->setValue(c.typedMax);
            d.btnOk->click();
        });
        w->actions.action("dsRIEdit")->trigger();
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_DOUBLE_EQ(bound("RIn", "Min", 4, c.code).asFloat(), c.storedMin);
        EXPECT_DOUBLE_EQ(bound("RIn", "Max", 4, c.code).asFloat(), c.storedMax);
        const int r = rowOf(*w->qRI, c.code);
        // The grid shows the minimum as typed, in kilograms, while the database holds the
        // percentage.
        EXPECT_EQ(cell(w->dbg, r, w->colRIMin).toStdString(), Format("%.4f", {c.typedMin}));
        // Column 2 of the ingredient grid shows the unit, "Kg." for weight-based formulas.
        EXPECT_EQ(cell(w->dbg, r, 2).toStdString(), "Kg.");
    }
    // On dry basis (88 % dry matter) 176 kg shown are 200 kg stored as fed; accepted
    // untouched after switching, the stored amount does not move.
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iCorn)}));
    Dialogs dialogs;
    dialogs.then<TfrmEditRI>([&](TfrmEditRI& d) {
        // Switching to dry basis converts what the editor shows: 125 kg × 0.88 = 110 and 250 kg ×
        // 0.88 = 220.
        d.rbSeca->click();
        EXPECT_DOUBLE_EQ(*d.Min->value(), 110);   // 125 kg fresh
        EXPECT_DOUBLE_EQ(*d.Max->value(), 220);
        // 176 kg dry / 0.88 = 200 kg as fed, which is 40 % of 500; the minimum, left alone, stays
        // 25 %.
        d.Max->setValue(176);
        d.btnOk->click();
    });
    w->actions.action("dsRIEdit")->trigger();
    EXPECT_DOUBLE_EQ(bound("RIn", "Min", 4, iCorn).asFloat(), 25);
    EXPECT_DOUBLE_EQ(bound("RIn", "Max", 4, iCorn).asFloat(), 40);   // 200 kg as fed
}

// acFactor edits one nutrient and scales every nutrient's bounds by the same ratio, minima by the
// minimum's ratio and maxima by the maximum's.
TEST_F(FormulaWindow, Factorizacion)
{
    // Dry matter has only a maximum, energy only a minimum, so each kind of missing bound is
    // covered.
    addFormula(5, 1, {{iSilage, 0, 100}},
               {{nProtein, 2, 10}, {nEnergy, 4, {}}, {nCalcium, 1, 3}, {nDryMatter, {}, 60}});
    TfrmFor* w = open(1, 5);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* what;
        double newMin;
        std::optional<double> newMax;
        std::vector<std::pair<int, std::pair<std::optional<double>, std::optional<double>>>> after;
    } cases[] = {
        {"minimum 2 -> 3", 3, 10,
         {{nProtein, {3, 10}}, {nEnergy, {6, {}}}, {nCalcium, {1.5, 3}}, {nDryMatter, {{}, 60}}}},
        {"maximum 10 -> 20 too", 3, 20,
         {{nProtein, {3, 20}}, {nEnergy, {6, {}}}, {nCalcium, {1.5, 6}}, {nDryMatter, {{}, 120}}}},
        {"maximum removed: maxima stay", 3, std::nullopt,
         {{nProtein, {3, {}}}, {nEnergy, {6, {}}}, {nCalcium, {1.5, 6}}, {nDryMatter, {{}, 120}}}},
    };
    for (const Case& c : cases) {
        // acFactor works on the current nutrient row, so protein is made current each time.
        ASSERT_TRUE(w->qRN->locate("CNI", {db::Value(nProtein)}));
        Dialogs dialogs;
        dialogs.then<TfrmEditRN>([&](TfrmEditRN& d) {
            d.Min->setValue(c.newMin);
            d.Max->setValue(c.newMax);
            d.btnOk->click();
        });
        w->actions.action("acFactor")->trigger();
        for (const auto& [code, b] : c.after) {
            const db::Value min = bound("RNu", "Min", 5, code), max = bound("RNu", "Max", 5, code);
            EXPECT_EQ(min.isNull() ? std::nullopt : std::optional<double>(min.asFloat()), b.first) << c.what << code;
            EXPECT_EQ(max.isNull() ? std::nullopt : std::optional<double>(max.asFloat()), b.second) << c.what << code;
        }
        EXPECT_TRUE(w->EditarConDialogo);
    }
}

// Copying a restriction list replaces the current formula's list with the chosen formula's;
// cancelling or picking itself keeps it.
TEST_F(FormulaWindow, CopyingRestrictionLists)
{
    addFormula(6, 1, {{iSilage, 1, 2}}, {{nProtein, 3, 4}});
    addFormula(7, 1, {{iHay, 5, 6}, {iCorn, 7, 8}}, {{nCalcium, 9, {}}});
    TfrmFor* w = open(1, 6);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* what;
        bool ingredients;
        // The second column of the picker grid counts the kind of restriction being copied: 2
        // ingredients or 1 nutrient for formula 7.
        const char* pick;   // the formula chosen, or null: cancelled
        std::vector<int> codes;
    } cases[] = {
        {"own list", true, "Fórmula 6", {iSilage}},
        {"cancelled", true, nullptr, {iSilage}},
        {"ingredients of 7", true, "Fórmula 7", {iHay, iCorn}},
        {"nutrients of 7", false, "Fórmula 7", {nCalcium}},
    };
    for (const Case& c : cases) {
        Dialogs dialogs;
        dialogs.then<TfrmSelFor>([&](TfrmSelFor& d) {
            EXPECT_EQ(d.windowTitle(), "Copiar lista de restricciones");
            // The picker counts the kind of restrictions being copied.
            ASSERT_TRUE(d.que.locate("Nombre", {db::Value("Fórmula 7")}));
            // recNo() is taken as the grid's row for the located record.
            EXPECT_EQ(d.grid->model()->index(d.que.recNo(), 1).data().toString(), c.ingredients ? "2" : "1");
            if (!c.pick) {
                d.btnCancel->click();
                return;
            }
            ASSERT_TRUE(d.que.locate("Nombre", {db::Value(c.pick)}));
            d.btnOk->click();
        });
        w->actions.action(c.ingredients ? "acCopyLRI" : "acCopyLRN")->trigger();
        EXPECT_TRUE(dialogs.allShown());
        db::Query& q = c.ingredients ? *w->qRI : *w->qRN;
        std::vector<int> codes;
        // The codes are read from the window's query, so the copy is visible in the window without
        // reopening it.
        for (int r = 0; r < q.rowCount(); ++r) codes.push_back(int(q.value(r, q.fieldIndex("CNI")).asInteger()));
        EXPECT_EQ(codes, c.codes) << c.what;
    }
    // Corn's minimum of 7 came from formula 7, which still has its own row.
    EXPECT_DOUBLE_EQ(bound("RIn", "Min", 6, iCorn).asFloat(), 7);
    EXPECT_DOUBLE_EQ(bound("RIn", "Min", 7, iCorn).asFloat(), 7);   // the source stays
}

// Sorting a grid column rewrites only the query's ORDER BY line; every other SQL line stays the
// same.
TEST_F(FormulaWindow, SortingByMinimumKeepsTheQuery)
{
    addFormula(8, 1, {{iSilage, 0, 100}}, {{nProtein, 16, {}}, {nEnergy, 1, {}}, {nCalcium, 4, 8}});
    TfrmFor* w = open(1, 8);
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> before = w->qRN->sqlLines();
    ASSERT_TRUE(w->modelRN->sortByColumn(w->colRNMin));
    const std::vector<std::string> after = w->qRN->sqlLines();
    ASSERT_EQ(after.size(), before.size());
    // Lines are compared one by one; only index 4, the sort expression, may differ.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i != 4) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    EXPECT_EQ(after[4], "\"Min\"");
    std::vector<std::string> names;
    for (int r = 0; r < w->qRN->rowCount(); ++r) names.push_back(cell(w->dbg2, r, 0).toStdString());
    // Ascending by minimum: energy 1, calcium 4, protein 16.
    EXPECT_EQ(names, (std::vector<std::string>{"Energía neta", "Calcio", "Proteína cruda"}));
    // The ingredient grid's minimum (kilograms or percent) sorts by the stored minimum.
    ASSERT_TRUE(w->modelRI->sortByColumn(w->colRIMin, Qt::DescendingOrder));
    // The ingredient grid shows kilograms or percent, but the sort uses the stored R."Min" column.
    EXPECT_EQ(w->qRI->sqlLines()[4], "R.\"Min\" DESC");
}

// A solve that fails after a good one must hide the results and disable every action that needs
// them.
TEST_F(FormulaWindow, FailedSolveHidesTheResults)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    w->actions.action("acLeastCost")->trigger();
    ASSERT_TRUE(w->Solved());
    // All three maxima become 20, summing to 60 %, below 100 %, which the solve rejects before
    // running.
    sql("UPDATE RIn SET Max = 20 WHERE LR = 1");
    ReopenQuery(*w->qRI);
    // The queued Ok answers the error message.
    prompts.results.push_back(DialogResult::Ok);
    w->actions.action("acLeastCost")->trigger();
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().back(), "Error: La suma de máximos es menor al 100% en la lista de insumos.");
    EXPECT_FALSE(w->Solved());
    EXPECT_FALSE(w->pages->isTabVisible(2));
    EXPECT_NE(w->pages->currentWidget(), w->tsSal);
    for (const char* a : {"acSol", "acVCN", "acVR", "acVSP", "acVSI", "acVSN", "acSolFrac", "acExcel", "acBatch"})
        EXPECT_FALSE(w->actions.action(a)->isEnabled()) << a;
    // The Resul columns shown by the earlier solve are not hidden again.
    EXPECT_FALSE(w->dbg->isColumnHidden(w->colRIResul));   // the Resul columns stay
    EXPECT_TRUE(w->Motor);                                  // the failed engine stays until the next solve
    EXPECT_DOUBLE_EQ(bound("RIn", "Max", 1, iSilage).asFloat(), 20);   // restrictions unchanged
}

// Pages reuse F2, F3 and F4 for different actions; on each page each key must belong to exactly
// one action.
TEST_F(FormulaWindow, EachSharedKeyFiresOneAction)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // Lists every action whose shortcut is the given key; a key with two owners would list both
    // names.
    auto holders = [&](const char* key) {
        std::vector<std::string> out;
        for (const auto& [name, a] : w->actions.actions())
            if (a->shortcut() == QKeySequence(key)) out.push_back(name);
        return out;
    };
    struct Case {
        int page;
        std::vector<std::string> f2, f3, f4;
    } cases[] = {
        {1, {"acProp"}, {"acRIns"}, {"acTabSol"}},
        {0, {"acProp"}, {"acRIns"}, {"acTabSol"}},
        {2, {"acSol"}, {"acVCN"}, {"acVR"}},
    };
    // The solve first makes the results page reachable.
    w->actions.action("acLeastCost")->trigger();
    for (const Case& c : cases) {
        // ShowPage changes which actions hold the shared keys; pages 0 and 1 share one assignment,
        // page 2 has its own.
        w->ShowPage(c.page);
        EXPECT_EQ(holders("F2"), c.f2) << c.page;
        EXPECT_EQ(holders("F3"), c.f3) << c.page;
        EXPECT_EQ(holders("F4"), c.f4) << c.page;
    }
    // F9 does not depend on the page: it is always the solve.
    EXPECT_EQ(holders("F9"), std::vector<std::string>{"acLeastCost"});
}

// Makes each kind of edit, saves the work file, reopens it and reads the stored values back.
TEST_F(FormulaWindow, EditsReachTheSavedWorkFile)
{
    addFeasible(1);
    addFormula(7, 1, {{iHay, 5, 6}}, {{nCalcium, 9, {}}});
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // The picker checks the arguments it gets: the window's group and formula, with the flag for a
    // formula.
    catalogPickers().PickIngredients = [](std::int32_t group, std::int32_t formula, bool forFormula) {
        EXPECT_EQ(group, 1);
        EXPECT_EQ(formula, 1);
        EXPECT_TRUE(forFormula);
        return std::vector<std::int32_t>{4};
    };
    catalogPickers().PickNutrientsForFormula = [](std::int32_t, std::int32_t) {
        return std::vector<std::int32_t>{nCalcium};
    };
    Dialogs dialogs;
    // An ingredient added through the picker opens its dialog.
    dialogs.then<TfrmEditRI>([](TfrmEditRI& d) {
        // A newly added ingredient's editor opens with a maximum of 100.
        EXPECT_DOUBLE_EQ(*d.Max->value(), 100);
        d.Min->setValue(1);
        d.Max->setValue(2.5);
        d.btnOk->click();
    });
    w->actions.action("acInsAll")->trigger();
    dialogs.then<TfrmEditRN>([](TfrmEditRN& d) {
        EXPECT_FALSE(d.Max->value().has_value());
        d.Min->setValue(0.5);
        // A maximum of 0 is stored as NULL, meaning no upper bound.
        d.Max->setValue(0.0);   // no upper bound
        d.btnOk->click();
    });
    w->actions.action("acNutAll")->trigger();
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iHay)}));
    dialogs.then<TfrmEditRI>([](TfrmEditRI& d) {
        // 1/3 is kept to four decimals, 0.3333, and 33.33333 becomes 33.3333.
        d.Min->setValue(1.0 / 3.0);   // four decimals are kept
        d.Max->setValue(33.33333);
        d.btnOk->click();
    });
    w->actions.action("dsRIEdit")->trigger();
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iCorn)}));
    w->actions.action("dsRIDelete")->trigger();
    // An accepted suggestion (a bulk change, saved once).
    w->Motor = std::make_unique<TMixObject3>(w->reSink.get(), 1, 0, 0.0f);
    TRecom& s = w->Motor->Sugerencias.Add();
    s.Clase = 2;
    s.Limite = 7;
    s.Codigo = iSilage;
    s.Sugerido = Money::fromUnits(80);
    w->AplicarSugerencias();
    // The properties: a new name and the feed weight.
    w->ShowPage(0);
    w->actions.action("dsForEdit")->trigger();
    w->eNombre->setText(QString::fromUtf8("Lactancia temprana"));
    emit w->eNombre->textEdited(w->eNombre->text());
    w->rgDefCon->button(1)->click();
    w->eCons->setValue(22.5);
    emit w->eCons->valueEdited();
    w->actions.action("dsForPost")->trigger();
    // The post schedules a refresh; settle() runs it so the caption and unit column are up to
    // date.
    settle();
    EXPECT_EQ(w->windowTitle().toStdString(), "Fórmula : Lactancia temprana -- Grupo Vacas en producción");
    EXPECT_EQ(cell(w->dbg, 0, 2).toStdString(), "Kg.");   // the posted refresh recomputed the units
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_TRUE(DataChanged);
    // The windows close before saving, so no pending edits are left open.
    closeWindows();

    const std::string path = WorkFileName;
    // Status 0 after saving and after reopening means both steps succeeded.
    dmqvv->SaveWorkFile();
    ASSERT_EQ(dmqvv->Status, 0);
    dmqvv->OpenWorkFile(path);
    ASSERT_EQ(dmqvv->Status, 0);
    struct Expect {
        const char* select;
        db::Value value;
    } expected[] = {
        {"SELECT Min FROM RIn WHERE LR = 1 AND CNI = 4", db::Value(1.0)},
        {"SELECT Max FROM RIn WHERE LR = 1 AND CNI = 4", db::Value(2.5)},
        {"SELECT Min FROM RIn WHERE LR = 1 AND CNI = 2", db::Value(0.3333)},
        {"SELECT Max FROM RIn WHERE LR = 1 AND CNI = 2", db::Value(33.3333)},
        {"SELECT Min FROM RNu WHERE LR = 1 AND CNI = 5", db::Value(0.5)},
        {"SELECT Max FROM RNu WHERE LR = 1 AND CNI = 5", db::Value()},
        {"SELECT COUNT(*) FROM RIn WHERE LR = 1 AND CNI = 3", db::Value(std::int64_t(0))},
        {"SELECT Max FROM RIn WHERE LR = 1 AND CNI = 1", db::Value(80.0)},
        {"SELECT Nombre FROM LR WHERE Codigo = 1", db::Value("Lactancia temprana")},
        {"SELECT DefCon FROM LR WHERE Codigo = 1", db::Value(std::int64_t(1))},
        {"SELECT Cons FROM LR WHERE Codigo = 1", db::Value(22.5)},
    };
    // Each stored value is compared after the reopen, so only what reached the work file counts.
    for (const Expect& e : expected) EXPECT_EQ(stored(e.select), e.value) << e.select;
}


// Checks the editors' helper buttons, name truncation, the new-name dialog and the formula picker,
// all outside any formula window.
TEST_F(FormulaWindow, EditorButtons)
{
    struct Case {
        const char* what;
        bool nutrient;
        double min, max;
        std::function<void(QDialog&)> press;
        std::optional<double> minAfter, maxAfter;
    } cases[] = {
        {"= beside the ingredient minimum copies the maximum", false, 5, 30,
         [](QDialog& d) { static_cast<TfrmEditRI&>(d).btnMinEq->click(); }, 30, 30},
        {"0 empties the ingredient minimum to 0", false, 5, 30,
         [](QDialog& d) { static_cast<TfrmEditRI&>(d).btnMinZero->click(); }, 0, 30},
        {"= beside the ingredient maximum copies the minimum", false, 5, 30,
         [](QDialog& d) { static_cast<TfrmEditRI&>(d).btnMaxEq->click(); }, 5, 5},
        {"Max sets the limit", false, 5, 30,
         [](QDialog& d) { static_cast<TfrmEditRI&>(d).btnMaxLimit->click(); }, 5, 100},
        {"= beside the nutrient minimum copies it into the maximum", true, 2, 8,
         [](QDialog& d) { static_cast<TfrmEditRN&>(d).btnMinEq->click(); }, 2, 2},
        {"= beside the nutrient maximum copies it into the minimum", true, 2, 8,
         [](QDialog& d) { static_cast<TfrmEditRN&>(d).btnMaxEq->click(); }, 8, 8},
        {"L frees the nutrient minimum", true, 2, 8,
         [](QDialog& d) { static_cast<TfrmEditRN&>(d).btnMinFree->click(); }, std::nullopt, 8},
        {"L frees the nutrient maximum", true, 2, 8,
         [](QDialog& d) { static_cast<TfrmEditRN&>(d).btnMaxFree->click(); }, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> min, max;
        // Reads both spin boxes after the button press; an empty optional is an empty box.
        auto read = [&](ui::NumberSpin* a, ui::NumberSpin* b) {
            min = a->value();
            max = b->value();
        };
        if (c.nutrient) {
            TfrmEditRN d;
            d.Min->setValue(c.min);
            d.Max->setValue(c.max);
            c.press(d);
            read(d.Min, d.Max);
        } else {
            TfrmEditRI d;
            // setLimit(100) gives the Max button its value; setValues takes Money, not plain
            // doubles.
            d.setLimit(100);
            d.setValues(Money::fromDouble(c.min), Money::fromDouble(c.max));
            c.press(d);
            read(d.Min, d.Max);
        }
        EXPECT_EQ(min, c.minAfter) << c.what;
        EXPECT_EQ(max, c.maxAfter) << c.what;
    }
    // The name is cut as each editor shows it.
    TfrmEditRI ri;
    ri.setName("Ensilaje de maíz de primera calidad");
    // The ingredient editor cuts the name to 25 characters; the nutrient editor below cuts to 20.
    EXPECT_EQ(ri.findChild<QLabel*>("lbNombre")->text().toStdString(), "Ensilaje de maíz de prime");
    TfrmEditRN rn;
    rn.setName("Proteína cruda digestible total");
    EXPECT_EQ(rn.findChild<QLabel*>("lbNombre")->text().toStdString(), "Proteína cruda diges");

    // The new-formula name: at most 40 characters, written back only on OK.
    struct NameCase {
        bool accept;
        std::string typed, after;
    } names[] = {
        {true, "Vacas secas", "Vacas secas"},
        {true, std::string(45, 'x'), std::string(40, 'x')},
        {false, "Otra", "Inicial"},
    };
    for (const NameCase& c : names) {
        Dialogs dialogs;
        // Each case clears the name field and types into it, then accepts or cancels.
        dialogs.then<TfrmEdForm>([&](TfrmEdForm& d) {
            EXPECT_EQ(d.eNombre->text(), "Inicial");
            d.eNombre->clear();
            QTest::keyClicks(d.eNombre, QString::fromStdString(c.typed));
            (c.accept ? d.btnOk : d.btnCancel)->click();
        });
        std::string name = "Inicial";
        // EditarNombreFormula returns whether OK was pressed and only then writes the name back;
        // 45 typed characters keep the first 40.
        EXPECT_EQ(EditarNombreFormula(name), c.accept);
        EXPECT_EQ(name, c.after);
    }
    // A group without formulas: OK in the picker copies nothing.
    Dialogs dialogs;
    dialogs.then<TfrmSelFor>([](TfrmSelFor& d) {
        EXPECT_TRUE(d.que.isEmpty());
        d.btnOk->click();
    });
    // With an empty list, OK returns -1 instead of a formula code.
    EXPECT_EQ(PickFormula(70000, 1), -1);
}

// Checks the grid keys (Return, Insert, Delete) and the price action with its edit and add
// callbacks.
TEST_F(FormulaWindow, GridKeysAndPrices)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    // Enter and a double click start an edit of the current row (its dialog).
    struct KeyCase {
        ui::DbGrid* grid;
        Qt::Key key;
        const char* dialog;   // the dialog it opens, or null
    } keys[] = {
        {w->dbg, Qt::Key_Return, "frmEditRI"},
        {w->dbg2, Qt::Key_Return, "frmEditRN"},
    };
    for (const KeyCase& k : keys) {
        Dialogs dialogs;
        std::string shown;
        auto cancel = [&](QDialog& d) {
            shown = d.objectName().toStdString();
            // Rejecting the editor must leave the query back in Browse.
            d.reject();
        };
        if (std::string(k.dialog) == "frmEditRI") dialogs.then<TfrmEditRI>(cancel);
        else dialogs.then<TfrmEditRN>(cancel);
        // Return on a grid opens the editor of its current row.
        QTest::keyClick(k.grid, k.key);
        EXPECT_EQ(shown, k.dialog);
        EXPECT_EQ((k.grid == w->dbg ? *w->qRI : *w->qRN).state(), db::DatasetState::Browse);
    }
    // Insert runs the picker of its grid (none installed yet: nothing happens).
    std::vector<std::string> picked;
    catalogPickers().PickIngredients = [&](std::int32_t, std::int32_t, bool) {
        picked.push_back("ingredients");
        return std::vector<std::int32_t>{};
    };
    catalogPickers().PickNutrientsForFormula = [&](std::int32_t, std::int32_t) {
        picked.push_back("nutrients");
        return std::vector<std::int32_t>{};
    };
    // Insert on each grid calls its own picker; the empty lists mean nothing is added.
    QTest::keyClick(w->dbg, Qt::Key_Insert);
    QTest::keyClick(w->dbg2, Qt::Key_Insert);
    EXPECT_EQ(picked, (std::vector<std::string>{"ingredients", "nutrients"}));
    // With the default pickers restored, acInsAll adds nothing and the three rows remain.
    catalogPickers() = CatalogPickers{};
    w->actions.action("acInsAll")->trigger();
    EXPECT_EQ(w->qRI->rowCount(), 3);
    // Delete removes the current ingredient restriction at once.
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iHay)}));
    // Delete removes the row with no prompt; the stored row and the grid row are both gone.
    QTest::keyClick(w->dbg, Qt::Key_Delete);
    EXPECT_TRUE(bound("RIn", "Min", 1, iHay).isNull());
    EXPECT_EQ(w->qRI->rowCount(), 2);
    EXPECT_TRUE(DataChanged);

    // "Cambiar Precio": a price to edit, or none to add.
    std::vector<std::string> calls;
    // The edit callback gets the ingredient, the price nutrient and the current price, and writes
    // a new price straight into Val.
    catalogPickers().EditIngredientPrice = [&](std::int32_t ins, std::int32_t nut, Money current) {
        calls.push_back("edit " + std::to_string(ins) + " " + std::to_string(nut) + " " + Format("%.4f", {current}));
        dm->database().execute("UPDATE Val SET Valor = 2.75 WHERE Ins = 3 AND Nut = 1");
        return true;
    };
    catalogPickers().AddIngredientPrice = [&](std::int32_t ins, std::int32_t nut) {
        calls.push_back("add " + std::to_string(ins) + " " + std::to_string(nut));
        return false;
    };
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iCorn)}));
    w->actions.action("acPrecio")->trigger();
    // The grid shows 2.7500 right after the callback returns true.
    EXPECT_EQ(cell(w->dbg, rowOf(*w->qRI, iCorn), 1).toStdString(), "2.7500");
    // With its price row deleted, silage shows an empty price, so acPrecio takes the add path.
    sql("DELETE FROM Val WHERE Ins = 1 AND Nut = 1");
    ReopenQuery(*w->quePx);
    ASSERT_TRUE(w->qRI->locate("CNI", {db::Value(iSilage)}));
    EXPECT_EQ(cell(w->dbg, rowOf(*w->qRI, iSilage), 1).toStdString(), "");
    w->actions.action("acPrecio")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"edit 3 1 1.5000", "add 1 1"}));
}

// acAcumular decides whether a new solve is appended to the report or replaces it; the heading
// appears once either way.
TEST_F(FormulaWindow, AccumulatedReportsAndClosing)
{
    addFeasible(1);
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    auto headings = [&] {
        return reportLines(*w, 100000).filter(QString::fromUtf8("Base de datos:")).size();
    };
    struct Case {
        bool accumulate;
        int headingsAfter;
    } cases[] = {{false, 1}, {false, 1}, {true, 1}, {true, 1}};
    int solutions = 0;
    for (const Case& c : cases) {
        // acAcumular is a toggle, so it is triggered only when its state differs from the case.
        if (w->actions.action("acAcumular")->isChecked() != c.accumulate) w->actions.action("acAcumular")->trigger();
        w->actions.action("acLeastCost")->trigger();
        solutions = c.accumulate ? solutions + 1 : 1;
        EXPECT_EQ(headings(), c.headingsAfter);
        EXPECT_EQ(reportLines(*w, 100000).filter(QString::fromUtf8("SOLUCIÓN ÓPTIMA")).size(), solutions);
    }
    // Closing tells the formula list to refresh (MC_REFRESH_WINDOW 4).
    const std::size_t before = handled.size();
    // Closing the subwindow must post the refresh to the list.
    w->parentWidget()->close();
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_REFRESH_WINDOW)));
    EXPECT_TRUE(windows().empty());
}

// With SisOpc.RO set, every action that changes restrictions or properties is disabled, but
// solving is still allowed.
TEST_F(FormulaWindow, ReadOnlyWorkFile)
{
    addFeasible(1);
    // SisOpc.RO is a program-wide setting, so it is turned back off at the end of the test.
    SisOpc.RO = true;
    TfrmFor* w = open(1, 1);
    ASSERT_NE(w, nullptr);
    for (const char* a : {"dsRIEdit", "dsRIDelete", "acInsAll", "acCopyLRI", "dsRNEdit", "acNutAll", "acCopyLRN",
                          "dsForEdit"})
        EXPECT_FALSE(w->actions.action(a)->isEnabled()) << a;
    EXPECT_TRUE(w->actions.action("acLeastCost")->isEnabled());
    EXPECT_TRUE(w->eNombre->isReadOnly());
    Dialogs none;
    // Return, which otherwise opens the editor, shows nothing.
    QTest::keyClick(w->dbg, Qt::Key_Return);   // no dialog: nothing can be changed
    EXPECT_EQ(none.shown, 0);
    SisOpc.RO = false;
}

// Destroys the program while two windows for formula 1 are open, one of them solved.
TEST_F(FormulaWindow, ProgramEndsWithWindowsOpen)
{
    addFeasible(1);
    TfrmFor* solved = open(1, 1);
    ASSERT_NE(solved, nullptr);
    solved->actions.action("acLeastCost")->trigger();
    ASSERT_NE(open(1, 1), nullptr);
    // The program's end frees the windows before the modules they read from,
    // and asks first whether to keep the solve's results.
    prompts.results.push_back(DialogResult::No);
    app.reset();
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"¿Desea guardar la base de datos actual?"});
}

// With two windows on the same formula, function keys act only on the active one.
TEST_F(FormulaWindow, KeysReachTheActiveWindowOnly)
{
    addFeasible(1);
    TfrmFor* first = open(1, 1);
    TfrmFor* second = open(1, 1);
    ASSERT_TRUE(first && second);
    frmMain->show();
    QApplication::setActiveWindow(frmMain);
    // First is made active and then second, so the switch itself is what triggers the refresh.
    frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    const std::size_t before = handled.size();
    frmMain->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(second->parentWidget()));
    // The window left tells the formula list to refresh.
    EXPECT_TRUE(WAIT_UNTIL(handledSince(before, MC_REFRESH_WINDOW)));
    second->dbg->setFocus();
    // The keys are sent to the focus widget, so focus must reach second's grid before the loop.
    ASSERT_TRUE(WAIT_UNTIL(QApplication::focusWidget() == second->dbg));
    struct Case {
        Qt::Key key;
        bool solutionShown;   // the report is the solution (not another report)
    } cases[] = {
        {Qt::Key_F9, true},    // the solve shows the results
        {Qt::Key_F3, false},   // on the results page F3 is the content report
        {Qt::Key_F2, true},    // and F2 the solution again
    };
    for (const Case& c : cases) {
        // Each key goes to whichever widget holds focus now, since F9 moves it to the results
        // page.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(second->pages->currentWidget(), second->tsSal) << c.key;
        EXPECT_EQ(reportLines(*second, 100000).join("\n").contains(QString::fromUtf8("CONTENIDO NUTRICIONAL")),
                  !c.solutionShown)
            << c.key;
    }
    EXPECT_TRUE(second->Motor);
    // Only second solved; first has no engine.
    EXPECT_FALSE(first->Motor);   // the other window heard nothing
    EXPECT_TRUE(reportLines(*second, 3).join("\n").contains(QString::fromUtf8(ReportBanner)));
    // Back on the restrictions page F2 opens the properties.
    second->ShowPage(1);
    second->dbg->setFocus();
    QTest::keyClick(second->dbg, Qt::Key_F2);
    EXPECT_EQ(second->pages->currentWidget(), second->tsProp);
}
}  // namespace
}  // namespace tavro::test
