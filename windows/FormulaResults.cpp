/*
 * Builds the formulation window's results page when the PaginaResultados hook fires, and registers
 * the hooks that print, save and export the report. The page uses actions already in the window's
 * list (acTabSol, acSol, acVCN, acBatch and others) and adds four of its own. It groups the
 * solution views so that at most one is pressed, and arranges a top bar and a side bar around the
 * report editor. The batch drop-down stores its choice in w.BatchTag before triggering acBatch.
 */
#include "windows/FormulaResults.h"

#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "windows/rules/FormulaOutputs.h"
#include "windows/WindowParts.h"
#include "windows/modules/TdmRep.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmMain.h"
#include "windows/TfrmMManual.h"
#include "windows/dialogs/TfrmSaveIns.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tavro {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

std::string formulaName(TfrmFor& w)
{
    // The name is empty while the formula query is closed or has no rows.
    return w.qFor->active() && !w.qFor->isEmpty() ? w.qFor->fieldByName("Nombre").asString() : std::string();
}

void exportFormula(TfrmFor& w)
{
    // Without dmRep nothing is exported; otherwise the workbook is built from the formula's name,
    // weight and queries, then saved under the export file name and opened.
    if (!dmRep) return;
    const sheet::Workbook book = FormulaWorkbook(formulaName(w), w.Weight(), *w.qRI, *w.quePx, *w.qRN, w.mtCN);
    dmRep->SaveAndOpen(book, TdmRep::exportFileName());
}

void saveAsIngredient(TfrmFor& w)
{
    // Needs an engine and a writable work file. The new ingredient's name starts as the formula's
    // name, and if the user cancels the dialog nothing is saved.
    if (!w.Motor || SisOpc.RO) return;
    std::string name = formulaName(w), rounding;
    if (!AskNewIngredient(name, rounding)) return;
    SaveSolutionAsIngredient(*dm, w.GrupoActual, name, rounding, w.mtCN);
    NoticeNewIngredient();
}

void createMix(TfrmFor& w)
{
    if (!w.Motor || SisOpc.RO) return;
    // The new mix is opened in the main window under the current group.
    const std::int32_t mix = CreateMixFromSolution(*dm, w.GrupoActual, formulaName(w), *w.Motor);
    AbrirMezcla(frmMain, w.GrupoActual, mix);
}

QToolButton* menuButton(QToolBar* bar, const char* caption, const char* hint, QMenu* menu, QAction* defaultAction)
{
    auto* b = new QToolButton(bar);
    // With a default action, a click runs that action and the arrow opens the menu, while the
    // caption and hint are ignored. Without one, a click opens the menu.
    if (defaultAction) {
        b->setDefaultAction(defaultAction);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        b->setText(qs(caption));
        b->setToolTip(qs(hint));
        b->setStatusTip(qs(hint));
        b->setPopupMode(QToolButton::InstantPopup);
    }
    b->setMenu(menu);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(b);
    return b;
}

// The actions this file adds and the tool bars of the results page.
void buildResultsPage(TfrmFor& w)
{
    AddWindowActions(w.actions, w, {
        {"acRepAportNut", "Aporte nutricional", "", -1, "", ""},
        {"acFont", "&Font", "", -1, "Cambiar tipo de letra", ""},
        {"acSavIns", "&Guardar insumo", "", -1, "Guardar como insumo", ""},
        {"acAMezcla", "Crear &mezcla", "", -1, "Crear mezcla manual", ""},
    });
    TfrmFor* window = &w;
    w.actions.onExecute("acRepAportNut", [window] {
        // Without an engine the action does nothing. Contribution is reported by weight when
        // ByWeight is nonzero.
        if (!window->Motor) return;
        window->Motor->ReportHeader();
        window->Motor->ReportContribution(window->Motor->ByWeight != 0);
    });
    w.AddResultAction(w.actions.action("acRepAportNut"));
    w.actions.onExecute("acFont", [window] { ChangeReportFont(*window->re); });
    w.actions.onExecute("acSavIns", [window] { saveAsIngredient(*window); });
    w.actions.onExecute("acAMezcla", [window] { createMix(*window); });

    // "&Guardar insumo" and "Crear &mezcla" follow the results page, and
    // never on a read-only work file.
    QAction* tabSol = w.actions.action("acTabSol");
    // Saving as an ingredient and creating a mix are enabled only while the results tab is visible
    // and the work file is writable.
    auto follow = [window, tabSol] {
        const bool on = tabSol->isVisible() && !SisOpc.RO;
        window->actions.action("acSavIns")->setEnabled(on);
        window->actions.action("acAMezcla")->setEnabled(on);
    };
    // One of the solution, fractioned solution and summary pressed at a time;
    // a solve shows the solution.
    // Another report shown releases them.
    auto* group = new QActionGroup(&w);
    // Optional exclusion allows at most one pressed action and also allows none, which the other
    // reports need.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const char* n : {"acSol", "acSolFrac", "acVR"}) {
        QAction* a = w.actions.action(n);
        a->setCheckable(true);
        group->addAction(a);
        // Triggering a pressed checkable action would unpress it; setting it checked again keeps
        // it pressed.
        QObject::connect(a, &QAction::triggered, a, [a] { a->setChecked(true); });
    }
    for (const char* n : {"acVCN", "acRepAportNut", "acVSP", "acVSI", "acVSN"})
        QObject::connect(w.actions.action(n), &QAction::triggered, group, [group] {
            // Opening any other report unpresses whichever solution view was pressed.
            if (QAction* pressed = group->checkedAction()) pressed->setChecked(false);
        });
    // "changed" comes for every property (the shared keys move often): the
    // solution is pressed only when the results appear.
    auto shown = std::make_shared<bool>(tabSol->isVisible());
    QObject::connect(tabSol, &QAction::changed, &w, [follow, tabSol, window, shown] {
        follow();
        if (tabSol->isVisible() && !*shown) window->actions.action("acSol")->setChecked(true);
        *shown = tabSol->isVisible();
    });
    // Sets the initial enabled state before any "changed" signal arrives.
    follow();
    auto* top = new QToolBar(w.tsSal);
    top->setObjectName("tbResultados");
    top->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* n : {"acSol", "acSolFrac", "acVR"}) top->addAction(w.actions.action(n));
    auto* content = new QMenu(&w);
    content->addAction(w.actions.action("acVCN"));
    content->addAction(w.actions.action("acRepAportNut"));
    menuButton(top, "", "", content, w.actions.action("acVCN"))->setObjectName("btnContenido");
    auto* sensitivities = new QMenu(&w);
    for (const char* n : {"acVSP", "acVSI", "acVSN"}) sensitivities->addAction(w.actions.action(n));
    menuButton(top, "Sensibilidades...", "Ver sensibilidad de precios, insumos y nutrientes", sensitivities, nullptr)
        ->setObjectName("btnSensibilidades");
    // "Preparar &batch" runs for the whole mix; its drop-down picks which
    // ingredients the batch takes.
    auto* batch = new QMenu(&w);
    // The tag is the value written to BatchTag: 0 for both forage and concentrate, 1 for
    // concentrate only, 2 for forage only.
    const std::pair<const char*, int> batchItems[] = {
        {"Forraje y concentado", 0}, {"Sólo concentrado", 1}, {"Sólo forraje", 2}};
    for (const auto& [caption, tag] : batchItems) {
        QAction* item = batch->addAction(qs(caption));
        item->setObjectName(QString("acBatch%1").arg(tag));
        QObject::connect(item, &QAction::triggered, &w, [&w, tag = tag] {
            w.BatchTag = tag;
            // BatchTag is set first, so acBatch reads the choice when it runs.
            w.actions.action("acBatch")->trigger();
        });
    }
    menuButton(top, "", "", batch, w.actions.action("acBatch"))->setObjectName("btnBatch");
    for (const char* n : {"acAcumular", "acFont"}) top->addAction(w.actions.action(n));

    auto* side = new QToolBar(w.tsSal);
    side->setObjectName("tbSalidas");
    side->setOrientation(Qt::Vertical);
    side->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The side bar holds the output actions in this order, as text-only buttons.
    for (const char* n : {"acAMezcla", "acSavIns", "acPrtSol", "acSavSol", "acExcel"})
        side->addAction(w.actions.action(n));

    // A page whose layout is not vertical keeps the editor where it is and leaves both bars
    // unplaced.
    auto* layout = qobject_cast<QVBoxLayout*>(w.tsSal->layout());
    if (!layout) return;
    layout->removeWidget(w.re);
    layout->addWidget(top);
    auto* row = new QHBoxLayout;
    // The report takes all the stretch of its row, with the side bar to its right.
    row->addWidget(w.re, 1);
    row->addWidget(side);
    layout->addLayout(row, 1);
}

}  // namespace

void registerFormulaResults()
{
    // Printing and saving act on the report editor re; exporting goes through exportFormula.
    registerFormulaHook(FormulaHook::acPrtSol, [](TfrmFor& w) { PrintReport(*w.re); });
    registerFormulaHook(FormulaHook::acSavSol, [](TfrmFor& w) { SaveReportOf(*w.re); });
    registerFormulaHook(FormulaHook::acExcel, exportFormula);
    registerFormulaHook(FormulaHook::PaginaResultados, buildResultsPage);
}

}  // namespace tavro
