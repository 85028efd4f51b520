// Window timings, by hand (never in the tests); it runs offscreen.
//   ui_bench startup FILE [--repeat N]
//     from the start of the program's own start-up code to the main window
//     idle after MC_SHOW_FORMULAS, and the work file's open alone, on FILE
//     (make one with: workfile_bench make FILE --ingredients 300 --nutrients 150
//     --formulas 50).  Prints "startup_ms MEDIAN" and "open_ms MEDIAN".
//   ui_bench catalog FILE [--repeat N]
//     the value window (values by ingredient) opened through its main-menu
//     action on FILE until painted ("values_open_ms", median), the longest
//     single step of scrolling its grid top to bottom a page at a time
//     ("values_scroll_max_ms"), and the longest change of the chosen
//     ingredient when every ingredient is chosen in turn ("values_switch_max_ms").
//   ui_bench shots FILE DIR
//     pictures of the value window, the ingredient window, the two side by
//     side and the value dialog, as PNG files in DIR (run it under xvfb-run
//     with QT_QPA_PLATFORM=xcb to see them as a user does).
//   ui_bench formula FILE [--repeat N]
//     on the same work file, a formula of 40 ingredients x 60 nutrients added
//     to its first group: the formulation window's open to idle
//     ("formula_open_ms"), the solve action to the report shown and both grids
//     refreshed and painted ("solve_shown_ms"), and the same formula solved by
//     the engine alone ("solve_db_ms").
//   ui_bench screens FILE DIR
//   ui_bench mixscreens FILE DIR: the sensitivity report, its workbook and
//   saved report, the manual mix made of the solution, the groups and a
//   group's nutrient list
//     not a timing: saves pictures of the formulation window for a person to
//     look at (a solved formula, the suggestion dialog, a formula by feed
//     weight) as DIR/formula-*.png; run it under Xvfb for the real fonts.
//   ui_bench formulas FILE [--repeat N]
//     on the same work file, every formula moved into its first group: the
//     formula list's open on that group (50 formulas) to idle and painted
//     ("formula_list_ms").
//   ui_bench listscreens FILE DIR
//     not a timing: the formula list, the batch and lot dialogs and the lots
//     window (two diets sent from the bench formulas, totalled) as
//     DIR/lists-*.png; run it under Xvfb for the real fonts.
//   ui_bench option-screens FILE DIR
//     not a timing either: the database properties (each page), the
//     electrolyte balance, the system settings, the about box and the key
//     nutrients as DIR/options-*.png.
//   ui_bench suggestions FILE [--detail] [--weight KG] [--dry]
//     not a timing: the road of a formula that cannot be met.  Every formula of
//     FILE is opened in its formulation window and solved; while the result is
//     "ALTERNA" every suggestion is accepted in the suggestion dialog, which
//     applies them through the window's own path and solves again, up to 5
//     rounds.  Prints "suggest CODE rounds N STATUS" per formula (STATUS is
//     ÓPTIMA, ALTERNA or ERROR: the solve stopped with a message), then
//     "suggestion_rounds_max N" and "formulas_unmet_after_one_round N" (the
//     formulas not "ÓPTIMA" once their first suggestions were applied).  With
//     --detail each dialog's rows and each error are printed too; --weight
//     turns every formula into one by a feed weight of KG kilograms first, --dry
//     solves on dry basis with the file's dry-matter nutrient.
// Each later window adds its mode to the table below.

#include "platform/Prompts.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmEditVI.h"
#include "windows/TfrmIns.h"
#include "windows/TfrmVals.h"
#include "windows/Startup.h"
#include "windows/TfrmBatch.h"
#include "windows/TfrmDieta.h"
#include "windows/dialogs/TfrmListLote.h"
#include "windows/TfrmLRV.h"
#include "windows/TfrmMain.h"
#include "windows/TdmVacas.h"

#include "platform/ui/GuardedApplication.h"
#include "platform/ui/NumberSpin.h"
#include "platform/ui/SpanishLocale.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "engine/MemoryReportSink.h"
#include "engine/TMixObject3.h"
#include "platform/db/Query.h"
#include "platform/ui/ModalDialog.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "windows/rules/FormulaOutputs.h"
#include "windows/modules/TdmEst.h"
#include "windows/TfrmCat.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmLista.h"
#include "windows/TfrmMManual.h"
#include "windows/dialogs/TfrmSug.h"
#include <QTableWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace {

using namespace tavro;

struct Args {
    std::vector<std::string> positional;
    int repeat = 7;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs events until done() holds; false after 30 s.
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int startup(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    const QString file = QString::fromStdString(a.positional[0]);
    UnattendedPrompts answers;   // a question would mean the file did not open
    std::vector<double> startups, opens;
    for (int i = 0; i < a.repeat; ++i) {
        QElapsedTimer t;
        bool idle = false;
        {
            TavroApplication::Options o;
            o.prompts = &answers;
            o.showWindows = true;
            TavroApplication app(o);
            t.start();
            if (app.Start({file}) != TavroApplication::Outcome::Running) {
                std::fprintf(stderr, "ui_bench: %s did not open\n", a.positional[0].c_str());
                return 1;
            }
            QObject::connect(frmMain, &TfrmMain::commandHandled, [&](int code) {
                // Idle: the first turn of the loop after the formula list's command.
                if (code == MC_SHOW_FORMULAS) QTimer::singleShot(0, [&] { idle = true; });
            });
            if (!pumpUntil([&] { return idle; })) return 1;
            startups.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        {
            installPrompts(&answers);
            Tdmqvv module;
            dmqvv = &module;
            t.start();
            module.OpenWorkFile(file.toStdString());
            opens.push_back(double(t.nsecsElapsed()) / 1e6);
            if (module.Status != 0) return 1;
            module.CloseWorkFile();
            dmqvv = nullptr;
            installPrompts(nullptr);
        }
    }
    std::printf("startup_ms %.1f\nopen_ms %.1f\n", median(startups), median(opens));
    return 0;
}

// The program running on the file, its main window idle and shown.
struct Running {
    UnattendedPrompts answers;
    std::unique_ptr<TavroApplication> app;
    bool start(const std::string& file)
    {
        TavroApplication::Options o;
        o.prompts = &answers;
        o.showWindows = true;
        app = std::make_unique<TavroApplication>(o);
        if (app->Start({QString::fromStdString(file)}) != TavroApplication::Outcome::Running) {
            std::fprintf(stderr, "ui_bench: %s did not open\n", file.c_str());
            return false;
        }
        bool idle = false;
        QObject::connect(frmMain, &TfrmMain::commandHandled, [&](int code) {
            if (code == MC_SHOW_FORMULAS) QTimer::singleShot(0, [&] { idle = true; });
        });
        return pumpUntil([&] { return idle; });
    }
};

// Runs what is pending, then paints the widget at once: what the user waits for.
void settle(QWidget* w)
{
    QCoreApplication::processEvents();
    if (w) w->repaint();
}

int catalog(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    Running run;
    if (!run.start(a.positional[0])) return 1;
    std::vector<double> opens;
    double scrollMax = 0, switchMax = 0;
    int pages = 0, ingredients = 0;
    for (int i = 0; i < a.repeat; ++i) {
        QElapsedTimer t;
        t.start();
        dmVacas->al.action("acCN")->trigger();
        auto* w = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
        if (!w) return 1;
        settle(w->dbg->viewport());
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i == 0) {
            QScrollBar* bar = w->dbg->verticalScrollBar();
            while (bar->value() < bar->maximum()) {
                t.start();
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                settle(w->dbg->viewport());
                scrollMax = std::max(scrollMax, double(t.nsecsElapsed()) / 1e6);
                ++pages;
            }
            for (int k = 1; k < w->clbIns->count(); ++k) {
                t.start();
                w->clbIns->setCurrentIndex(k);
                settle(w->dbg->viewport());
                switchMax = std::max(switchMax, double(t.nsecsElapsed()) / 1e6);
                ++ingredients;
            }
        }
        w->parentWidget()->close();
        pumpUntil([] { return !dmVacas->ValsWindow; });
    }
    std::printf("values_open_ms %.1f\nvalues_scroll_max_ms %.1f (%d pages)\nvalues_switch_max_ms %.1f (%d ingredients)\n",
                median(opens), scrollMax, pages, switchMax, ingredients);
    return 0;
}

int shots(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    Running run;
    if (!run.start(a.positional[0])) return 1;
    const QString dir = QString::fromStdString(a.positional[1]);
    QDir().mkpath(dir);
    frmMain->resize(1280, 760);
    const auto shoot = [&](QWidget* w, const char* name) {
        pumpUntil([] { return true; });
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        w->grab().save(dir + "/" + name);
    };
    frmMain->CloseAllChildren();
    dmVacas->al.action("acCN")->trigger();
    shoot(frmMain, "values.png");
    frmMain->CloseAllChildren();
    dmVacas->al.action("acNut")->trigger();
    shoot(frmMain, "nutrients.png");
    frmMain->CloseAllChildren();
    dmVacas->al.action("acIns")->trigger();
    shoot(frmMain, "ingredients.png");
    if (auto* ins = dynamic_cast<TfrmIns*>(dmVacas->InsWindow.data())) {
        ins->acVerCNExecute();
        shoot(frmMain, "linked.png");
    }
    TfrmEditVI dialog(frmMain);
    DBDef.UsarMS = true;
    dialog.setItem("Nutriente", "Proteína cruda", "%");
    dialog.setValue(12.5);
    dialog.useBasis(1);
    dialog.show();
    shoot(&dialog, "value-dialog.png");
    return 0;
}

// Runs events until the loop is idle once.
void untilIdle()
{
    bool idle = false;
    QTimer::singleShot(0, [&] { idle = true; });
    pumpUntil([&] { return idle; });
}

// A formula every ingredient of which may take its equal share, with nutrient
// bounds around the contents of that equal mix: it can be met and is not trivial.
std::int32_t addBenchFormula(int ingredientCount, int nutrientCount, int maxPercent = 10)
{
    db::Database& d = dm->database();
    db::Query groups(d, "SELECT MIN(Codigo) FROM Cat");
    groups.open();
    const auto group = std::int32_t(groups.fieldAt(0).asInteger());
    db::Query ins(d, "SELECT Codigo FROM Ins ORDER BY Codigo");
    ins.open();
    db::Query nut(d, "SELECT Codigo FROM Nut WHERE Tipo = 0 ORDER BY Codigo");
    nut.open();
    if (ins.rowCount() < ingredientCount || nut.rowCount() < nutrientCount) return 0;
    const std::int32_t formula = dm->AddFormula(ingredientCount == 40 ? "Fórmula de prueba 40 x 60" : "Lactancia media", group, std::nullopt, std::nullopt, 0, 0, 0);
    std::vector<std::int32_t> chosen;
    for (int i = 0; i < ingredientCount; ++i) {
        chosen.push_back(std::int32_t(ins.value(i * (ins.rowCount() / ingredientCount), 0).asInteger()));
        dm->AddIngredientRestriction(formula, chosen.back(), Money(), Money::fromUnits(maxPercent), std::nullopt);
    }
    for (int n = 0; n < nutrientCount; ++n) {
        const auto code = std::int32_t(nut.value(n, 0).asInteger());
        double sum = 0;
        for (std::int32_t c : chosen) sum += dm->ValueOf(c, code).toDouble();
        const double mean = sum / ingredientCount;
        dm->AddNutrientRestriction(formula, code, Money::fromDouble(mean * 0.8), Money::fromDouble(mean * 1.3),
                                   std::nullopt);
    }
    return formula;
}

// Every formula of the work file in its first group; that group's code.
std::int32_t oneGroupOfFormulas()
{
    db::Query q(dm->database(), "SELECT MIN(Codigo) FROM Cat");
    q.open();
    const auto group = std::int32_t(q.fieldAt(0).asInteger());
    db::Params p;
    p["G"].setInteger(group);
    dm->database().execute("UPDATE LR SET Cat = :G", p);
    return group;
}

bool startOn(TavroApplication& app, const std::string& file)
{
    if (app.Start({QString::fromStdString(file)}) != TavroApplication::Outcome::Running) {
        std::fprintf(stderr, "ui_bench: %s did not open\n", file.c_str());
        return false;
    }
    untilIdle();
    return true;
}

int formula(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    UnattendedPrompts answers;
    // The suggestion dialog of a formula that cannot be met would wait for a user.
    ui::setModalDriver([](QDialog& d) { d.reject(); });
    TavroApplication::Options o;
    o.prompts = &answers;
    o.showWindows = true;
    TavroApplication app(o);
    if (!startOn(app, a.positional[0])) return 1;
    const std::int32_t code = addBenchFormula(40, 60);
    if (!code) {
        std::fprintf(stderr, "ui_bench: the work file has fewer than 40 ingredients or 60 nutrients\n");
        return 1;
    }
    db::Query group(dm->database(), "SELECT Cat FROM LR WHERE Codigo = :c");
    group.param("c").setInteger(code);
    group.open();
    const auto groupCode = std::int32_t(group.fieldAt(0).asInteger());
    std::vector<double> opens, shown, alone;
    bool feasible = false;
    for (int i = 0; i < a.repeat; ++i) {
        QElapsedTimer t;
        t.start();
        TfrmFor* w = AbrirFormula(frmMain, groupCode, code);
        if (!w) return 1;
        untilIdle();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        w->actions.action("acLeastCost")->trigger();
        untilIdle();
        shown.push_back(double(t.nsecsElapsed()) / 1e6);
        feasible = w->Motor && w->Motor->Feasible;
        w->parentWidget()->close();
        untilIdle();
        {
            MemoryReportSink sink;
            NutrientContentTable content;
            t.start();
            TMixObject3 engine(&sink, code, 0, 0.0f);
            engine.ContentTable = &content;
            engine.Mix();
            alone.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    ui::setModalDriver({});
    if (!feasible) std::fprintf(stderr, "ui_bench: the formula could not be met\n");
    std::printf("formula_open_ms %.2f\nsolve_shown_ms %.2f\nsolve_db_ms %.2f\n", median(opens), median(shown),
                median(alone));
    return 0;
}

// The program started on FILE with its frame maximised and no window open,
// a formula of 12 ingredients added; save(widget, name) grabs a widget into DIR.
struct ScreenRun {
    explicit ScreenRun(const Args& a) : dir(QString::fromStdString(a.positional[1])), out(a.positional[1])
    {
        QDir().mkpath(dir);
        TavroApplication::Options o;
        o.prompts = &answers;
        o.showWindows = true;
        app = std::make_unique<TavroApplication>(o);
        if (app->Start({QString::fromStdString(a.positional[0])}) != TavroApplication::Outcome::Running) return;
        untilIdle();
        frmMain->resize(1280, 800);
        frmMain->showMaximized();
        untilIdle();
        for (QWidget* child : frmMain->children()) child->parentWidget()->close();
        untilIdle();
        code = addBenchFormula(12, 10, 35);
        db::Query q(dm->database(), "SELECT Cat FROM LR WHERE Codigo = :c");
        q.param("c").setInteger(code);
        q.open();
        group = std::int32_t(q.fieldAt(0).asInteger());
        running = true;
    }
    void save(QWidget* w, const char* name) const
    {
        untilIdle();
        w->grab().save(dir + "/" + name);
        std::printf("%s/%s\n", out.c_str(), name);
    }
    UnattendedPrompts answers;
    std::unique_ptr<TavroApplication> app;
    QString dir;
    std::string out;
    std::int32_t code = 0, group = 0;
    bool running = false;
};

int screens(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    ScreenRun run(a);
    if (!run.running) return 1;
    const std::int32_t code = run.code, group = run.group;
    auto save = [&](QWidget* w, const char* name) { run.save(w, name); };
    // A solved formula, on its results page and on its restrictions page.
    TfrmFor* w = AbrirFormula(frmMain, group, code);
    if (!w) return 1;
    w->actions.action("acLeastCost")->trigger();
    save(frmMain, "formula-solved-report.png");
    w->ShowPage(1);
    save(frmMain, "formula-solved-grids.png");
    // One that cannot be met: two minima of 60 %.
    dm->database().execute("UPDATE RIn SET \"Min\" = 60, \"Max\" = 100 WHERE LR = " + std::to_string(code) +
                           " AND CNI IN (SELECT CNI FROM RIn WHERE LR = " + std::to_string(code) +
                           " ORDER BY CNI LIMIT 2)");
    ReopenQuery(*w->qRI);
    ui::setModalDriver([&](QDialog& d) {
        save(&d, "formula-suggestions.png");
        d.reject();
    });
    w->actions.action("acLeastCost")->trigger();
    ui::setModalDriver({});
    save(frmMain, "formula-infeasible-report.png");
    w->ShowPage(1);
    save(frmMain, "formula-infeasible-grids.png");   // the relaxed restrictions in red
    w->parentWidget()->close();
    untilIdle();
    // By feed weight: 25 kg.
    dm->database().execute("UPDATE RIn SET \"Min\" = 0, \"Max\" = 35 WHERE LR = " + std::to_string(code));
    dm->database().execute("UPDATE LR SET DefCon = 1, Cons = 25 WHERE Codigo = " + std::to_string(code));
    w = AbrirFormula(frmMain, group, code);
    if (!w) return 1;
    w->actions.action("acLeastCost")->trigger();
    w->ShowPage(1);
    save(frmMain, "formula-weight-grids.png");
    w->ShowPage(0);
    save(frmMain, "formula-weight-properties.png");
    ui::setModalDriver([&](QDialog& d) {
        save(&d, "formula-weight-editor.png");
        d.reject();
    });
    w->ShowPage(1);
    w->qRI->first();
    w->actions.action("dsRIEdit")->trigger();
    ui::setModalDriver({});
    w->parentWidget()->close();
    untilIdle();
    return 0;
}

int formulas(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    UnattendedPrompts answers;
    TavroApplication::Options o;
    o.prompts = &answers;
    o.showWindows = true;
    TavroApplication app(o);
    if (!startOn(app, a.positional[0])) return 1;
    frmMain->resize(1280, 800);
    const std::int32_t group = oneGroupOfFormulas();
    std::vector<double> opens;
    int rows = 0;
    for (int i = 0; i < a.repeat; ++i) {
        if (dmVacas->LRVWindow) dmVacas->LRVWindow->parentWidget()->close();
        untilIdle();
        QElapsedTimer t;
        t.start();
        dmVacas->ShowFormulaList(group);
        auto* list = dynamic_cast<TfrmLRV*>(dmVacas->LRVWindow.data());
        if (!list) return 1;
        list->repaint();
        untilIdle();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        rows = list->que.rowCount();
    }
    std::printf("formula_list_rows %d\nformula_list_ms %.2f\n", rows, median(opens));
    return 0;
}

int listscreens(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    const QString dir = QString::fromStdString(a.positional[1]);
    QDir().mkpath(dir);
    UnattendedPrompts answers;
    TavroApplication::Options o;
    o.prompts = &answers;
    o.showWindows = true;
    TavroApplication app(o);
    if (!startOn(app, a.positional[0])) return 1;
    frmMain->resize(1280, 800);
    frmMain->showMaximized();
    auto save = [&](QWidget* w, const char* name) {
        untilIdle();
        w->grab().save(dir + "/" + name);
        std::printf("%s/%s\n", a.positional[1].c_str(), name);
    };
    const std::int32_t group = oneGroupOfFormulas();
    const std::int32_t code = addBenchFormula(12, 10, 35);
    dmVacas->ShowFormulaList(group);
    if (auto* list = dynamic_cast<TfrmLRV*>(dmVacas->LRVWindow.data())) list->ActualizarInfo();
    save(frmMain, "lists-formulas.png");

    // Two batches of the bench formula sent as diets: the dialogs on the way.
    MemoryReportSink sink;
    NutrientContentTable content;
    TMixObject3 engine(&sink, code, 0, 0.0f);
    engine.ContentTable = &content;
    engine.Mix();
    dm->database().execute("DELETE FROM DETDIE");
    dm->database().execute("DELETE FROM DIETAS");
    dm->database().execute("DELETE FROM LOTES");
    for (int i = 0; i < 2; ++i) {
        ui::setModalDriver([&, i](QDialog& d) {
            if (auto* batch = dynamic_cast<TfrmBatch*>(&d)) {
                batch->se->setValue(i == 0 ? 1000 : 2500);
                if (i == 0) save(&d, "lists-batch.png");
                batch->btnPelvar->click();
            } else if (auto* lot = dynamic_cast<TfrmListLote*>(&d)) {
                if (lot->rbN->isChecked()) lot->Edit1->setText(QString::fromUtf8("Lote de producción"));
                lot->le->setText(QString::fromUtf8(i == 0 ? "Dieta de mañana" : "Dieta de tarde"));
                if (i == 1) save(&d, "lists-lot-dialog.png");
                lot->BitBtn1->click();
            }
        });
        ShowBatchDialog(engine, BatchFilter::All, frmMain);
    }
    ui::setModalDriver({});

    TfrmDieta lots(frmMain);
    lots.Open();
    lots.resize(1280, 800);
    lots.show();
    save(&lots, "lists-lots-weight.png");
    lots.acCalcExecute();
    save(&lots, "lists-lots-report.png");
    lots.pc->setCurrentWidget(lots.tsDet);
    save(&lots, "lists-lots-rows.png");
    lots.close();
    return 0;
}

int mixscreens(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    const ScreenRun run(a);
    if (!run.running) return 1;
    const std::int32_t group = run.group;
    auto save = [&run](QWidget* w, const char* name) { run.save(w, name); };
    TfrmFor* w = AbrirFormula(frmMain, group, run.code);
    if (!w) return 1;
    w->actions.action("acLeastCost")->trigger();
    w->actions.action("acVSP")->trigger();
    save(frmMain, "formula-sensitivity.png");
    const std::string name = w->qFor->fieldByName("Nombre").asString();
    FormulaWorkbook(name, w->Weight(), *w->qRI, *w->quePx, *w->qRN, w->mtCN)
        .save(a.positional[1] + "/formula.xlsx");
    std::printf("%s/formula.xlsx\n", a.positional[1].c_str());
    for (bool plain : {false, true}) {
        const std::string file = a.positional[1] + (plain ? "/sensibilidad.txt" : "/sensibilidad.rtf");
        WriteReportFile(*w->re->document(), file, plain);
        std::printf("%s\n", file.c_str());
    }
    // The solution as a manual mix, its window and its report.
    w->actions.action("acAMezcla")->trigger();
    untilIdle();
    auto* mix = dynamic_cast<TfrmMManual*>(frmMain->activeChild());
    if (!mix) return 1;
    save(frmMain, "mix-window.png");
    mix->VerReporte();
    save(frmMain, "mix-report.png");
    mix->parentWidget()->close();
    w->parentWidget()->close();
    untilIdle();
    // The groups and the nutrient list of the formula's group.
    dmVacas->al.action("acCat")->trigger();
    untilIdle();
    save(frmMain, "groups.png");
    TfrmListaN list(frmMain);
    list.Cargar(group, dm->NameOf(0, group));
    list.show();
    save(&list, "group-nutrients.png");
    list.close();
    return 0;
}

int optionScreens(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    const ScreenRun run(a);
    if (!run.running) return 1;
    auto save = [&](QWidget* w, const QString& name) { run.save(w, name.toUtf8().constData()); };
    // A price and a dry matter among the sample's nutrients, for the lookups.
    auto first = [] {
        db::Query q(dm->database(), "SELECT MIN(Codigo) FROM Nut");
        q.open();
        return std::int32_t(q.value(0, 0).asInteger());
    };
    DBDef.Precio = first();
    DBDef.MS = DBDef.Precio + 1;
    dm->database().execute("UPDATE Nut SET Tipo = 1 WHERE Codigo = " + std::to_string(DBDef.Precio));
    dm->database().execute("UPDATE Nut SET Tipo = 2 WHERE Codigo = " + std::to_string(DBDef.MS));
    DBDef.UsarMS = true;
    // Each dialog is shown, pictured (every page of a paged one) and cancelled.
    ui::setModalDriver([&](QDialog& d) {
        d.show();
        const QString name = d.objectName().mid(3).toLower();
        if (auto* pages = d.findChild<QTabWidget*>()) {
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                save(&d, "options-" + name + "-" + QString::number(i + 1) + ".png");
            }
        } else {
            save(&d, "options-" + name + ".png");
        }
        d.reject();
    });
    for (const char* action : {"acProp", "acBE", "acSisOpc", "acAcerca"}) dmVacas->al.action(action)->trigger();
    ui::setModalDriver({});
    dmVacas->al.action("acNutCla")->trigger();
    save(frmMain, "options-nutclave.png");
    return 0;
}

// Answers as the unattended prompts do and keeps the texts of the messages:
// an error box of a solve shows there.
class RecordingPrompts final : public Prompts {
public:
    DialogResult message(const std::string& text, const std::string& caption, MessageKind kind,
                         unsigned buttons) override
    {
        texts.push_back(text);
        return answers.message(text, caption, kind, buttons);
    }
    bool inputQuery(const std::string& c, const std::string& p, std::string& v) override
    {
        return answers.inputQuery(c, p, v);
    }
    bool passwordQuery(const std::string& c, const std::string& p, std::string& v) override
    {
        return answers.passwordQuery(c, p, v);
    }
    DialogResult confirmOverwrite(const std::string& e, const std::string& n, std::int64_t es, std::int64_t ns,
                                  double ed, double nd) override
    {
        return answers.confirmOverwrite(e, n, es, ns, ed, nd);
    }
    DialogResult continueAfterError(const std::string& t, const std::string& f, std::int64_t s, double d) override
    {
        return answers.continueAfterError(t, f, s, d);
    }
    bool openFile(const FileDialogRequest& r, std::string& p) override { return answers.openFile(r, p); }
    bool saveFile(const FileDialogRequest& r, std::string& p) override { return answers.saveFile(r, p); }
    std::vector<std::string> texts;

private:
    UnattendedPrompts answers;
};

int suggestions(const Args& a)
{
    std::vector<std::string> files;
    bool detail = false, dry = false;
    double weight = 0;
    for (std::size_t i = 0; i < a.positional.size(); ++i) {
        const std::string& p = a.positional[i];
        if (p == "--detail") detail = true;
        else if (p == "--dry") dry = true;
        else if (p == "--weight" && i + 1 < a.positional.size()) weight = std::atof(a.positional[++i].c_str());
        else files.push_back(p);
    }
    if (files.size() != 1) return 2;
    constexpr int kMaxRounds = 5;
    RecordingPrompts answers;
    TavroApplication::Options o;
    o.prompts = &answers;
    o.showWindows = true;
    TavroApplication app(o);
    if (!startOn(app, files[0])) return 1;
    frmMain->resize(1280, 800);
    // The same formulas by feed weight, or solved on dry basis (the work file
    // is never saved).
    if (weight > 0)
        dm->database().execute("UPDATE LR SET DefCon = 1, Cons = " + std::to_string(weight));
    if (dry) {
        db::Query q(dm->database(), "SELECT MIN(Codigo) FROM Nut WHERE Tipo = 2");
        q.open();
        DBDef.MS = std::int32_t(q.value(0, 0).asInteger());
        DBDef.UsarMS = DBDef.MS != 0;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> formulas;   // (code, group)
    {
        db::Query q(dm->database(), "SELECT Codigo, Cat FROM LR ORDER BY Codigo");
        q.open();
        for (int r = 0; r < q.rowCount(); ++r)
            formulas.push_back({std::int32_t(q.value(r, 0).asInteger()), std::int32_t(q.value(r, 1).asInteger())});
    }
    int roundsMax = 0, unmetAfterOne = 0;
    for (const auto& [code, group] : formulas) {
        TfrmFor* w = AbrirFormula(frmMain, group, code);
        if (!w) {
            std::printf("suggest %d rounds 0 ERROR\n", code);
            ++unmetAfterOne;
            continue;
        }
        untilIdle();
        int rounds = 0;
        auto status = [&] {
            if (!w->Solved() || !w->Motor) return std::string("ERROR");
            return std::string(w->Motor->Feasible ? "ÓPTIMA" : "ALTERNA");
        };
        // Each solve that offers suggestions shows the dialog: accepted, the
        // window applies them and posts the next solve to itself.
        ui::setModalDriver([&](QDialog& d) {
            auto* sug = dynamic_cast<TfrmSug*>(&d);
            if (!sug) {
                d.reject();
                return;
            }
            if (detail) {
                sug->fillRows();
                for (int r = 0; r < sug->lv->rowCount(); ++r) {
                    std::string line;
                    for (int c = 0; c < sug->lv->columnCount(); ++c)
                        line += (c ? " | " : "") + sug->lv->item(r, c)->text().trimmed().toStdString();
                    std::printf("  round %d: %s\n", rounds + 1, line.c_str());
                }
            }
            if (rounds >= kMaxRounds) {
                sug->btnDejar->click();
                return;
            }
            ++rounds;
            sug->btnCambiar->click();
        });
        const std::size_t messages = answers.texts.size();
        w->actions.action("acLeastCost")->trigger();
        // The next solve is a posted message: run until no round is pending.
        for (int seen = -1; seen != rounds;) {
            seen = rounds;
            untilIdle();
            untilIdle();
        }
        ui::setModalDriver({});
        const std::string final = status();
        // A second round means the first left the formula unmet.
        const std::string statusAfterOne = rounds <= 1 ? final : "ALTERNA";
        if (detail)
            for (std::size_t m = messages; m < answers.texts.size(); ++m)
                std::printf("  message: %s\n", answers.texts[m].c_str());
        std::printf("suggest %d rounds %d %s\n", code, rounds, final.c_str());
        std::fflush(stdout);
        roundsMax = std::max(roundsMax, rounds);
        if (statusAfterOne != "ÓPTIMA") ++unmetAfterOne;
        w->parentWidget()->close();
        untilIdle();
    }
    std::printf("suggestion_rounds_max %d\nformulas_unmet_after_one_round %d\n", roundsMax, unmetAfterOne);
    return 0;
}

struct Mode {
    const char* name;
    const char* usage;
    int (*run)(const Args&);
};

const Mode kModes[] = {
    {"startup", "startup FILE [--repeat N]", startup},
    {"formula", "formula FILE [--repeat N]", formula},
    {"screens", "screens FILE DIR", screens},
    {"mixscreens", "mixscreens FILE DIR", mixscreens},
    {"catalog", "catalog FILE [--repeat N]", catalog},
    {"shots", "shots FILE DIR", shots},
    {"formulas", "formulas FILE [--repeat N]", formulas},
    {"listscreens", "listscreens FILE DIR", listscreens},
    {"option-screens", "option-screens FILE DIR", optionScreens},
    {"suggestions", "suggestions FILE [--detail] [--weight KG] [--dry]", suggestions},
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Everything the program writes goes to a folder of this run.
    QTemporaryDir scratch;
    for (const char* d : {"data", "config", "run", "tmp"}) QDir().mkpath(scratch.filePath(d));
    QFile::setPermissions(scratch.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_DATA_HOME", scratch.filePath("data").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", scratch.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.filePath("run").toLocal8Bit().constData(), 1);
    setenv("TMPDIR", scratch.filePath("tmp").toLocal8Bit().constData(), 1);
    ui::GuardedApplication app(argc, argv);
    ui::useSpanish(app);   // the pictures show the program's own dialogs
    QApplication::setQuitOnLastWindowClosed(false);
    // Settings with no default work file: the argument is what opens.
    const std::string settings = scratch.filePath("TAVRO.INI").toStdString();
    QuorSisOpc s;
    s.QVWFile.clear();
    SaveSettings(s, settings);
    setSettingsFilePath(settings);

    Args args;
    const Mode* mode = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!mode && i == 1) {
            for (const Mode& m : kModes)
                if (a == m.name) mode = &m;
            if (!mode) break;
        } else if (a == "--repeat" && i + 1 < argc) {
            args.repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            args.positional.push_back(a);
        }
    }
    const int rc = mode ? mode->run(args) : 2;
    if (rc == 2) {
        std::fprintf(stderr, "usage:\n");
        for (const Mode& m : kModes) std::fprintf(stderr, "  ui_bench %s\n", m.usage);
    }
    return rc;
}
