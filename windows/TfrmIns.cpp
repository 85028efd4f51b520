/*
 * Implements the ingredient list window on top of TqueBasico. The constructor sets the query,
 * columns, lookups, search fields and the Copy and View-contents actions, and FormCreate opens the
 * two lookup queries the grid reads. Edits go through the properties dialog in wEditar, which
 * posts or cancels. AfterPost saves, and after an insert it joins the new ingredient, reopens the
 * list on it and posts MC_SHOW_CONTENTS with its code. code_ carries the chosen ingredient across
 * each requery done by reopenOn, and SetLinkedView swaps the navigator for the button row while
 * the value window follows the current row.
 */
#include "windows/TfrmIns.h"

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmEdNut.h"
#include "windows/TfrmMain.h"
#include "windows/rules/WindowQueries.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QToolButton>

namespace tavro {

namespace {
// Returns the global frmMain, which may be null; callers test it before use.
TfrmMain* frame() { return frmMain; }
}  // namespace

TfrmIns::TfrmIns()
{
    setObjectName("frmIns");
    setWindowTitle(QString::fromUtf8("Insumos"));
    np->setCaption(QString::fromUtf8("Insumos"));
    np->setImage(ui::themeIcon("x-office-address-book"));
    que.setSql(windowquery::Ingredients.select);
    upd = windowquery::Ingredients.update;
    que.setCachedUpdates(true);
    model()->addColumn("NOMBRE", QString::fromUtf8("Nombre"));
    model()->addColumn("REDONDEO", QString::fromUtf8("Redondeo"));
    model()->addLookup(QString::fromUtf8("Tipo"), "ITID", dm->qlbTI, "Codigo", "Nombre");
    model()->addLookup(QString::fromUtf8("Nutrientes"), "CODIGO", dm->qNutxIns, "Codigo", "NNut");
    model()->setSortText(0, "NOMBRE");
    model()->setSortText(1, "REDONDEO");
    dbg->setEnterKey(ui::DbGrid::EnterKey::Default);
    fd->setSearchFields({{"NOMBRE", QString::fromUtf8("Nombre")}, {"REDONDEO", QString::fromUtf8("Redondeo")}});

    al.add({"acCopiar", "C&opiar", "", -1, "Copiar insumo", "edit-copy"});
    al.add({"acVerCN", "Ver c&ontenido nutricional", "", -1, "Ver contenido nutricional", "x-office-spreadsheet"});
    al.onExecute("acCopiar", [this] { acCopiarExecute(); });
    al.onExecute("acVerCN", [this] { acVerCNExecute(); });
    // The side panel is narrow: its button shows the caption on two lines.
    al.action("acVerCN")->setIconText(QString::fromUtf8("Ver contenido\nnutricional"));
    for (const char* name : {"acCopiar", "acVerCN"}) {
        al.action(name)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(al.action(name));
        addSideButton(al.action(name));
    }
    // A copy is a new row put in edit: offered as an edit is (never read-only).
    dsActions.bind(al.action("acCopiar"), ui::DatasetActions::Step::Edit);
    // Enter edits the row.
    dbg->setKeyHandler([this](QKeyEvent* e) {
        // Only a bare Return or Enter is taken. Returning false leaves every other key, and Enter
        // with modifiers, to the grid.
        if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) || e->modifiers() != Qt::NoModifier)
            return false;
        ui::runGuarded([this] { dsActions.perform(ui::DatasetActions::Step::Edit); });
        return true;
    });

    // Side by side, the value window follows the ingredient chosen here.
    connect(dbg->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The value window follows only in the linked layout, while browsing and while it exists.
        // A currentCode of 0 (no row, or inserting) skips the locate.
        if (!LinkedView || que.state() != db::DatasetState::Browse || !dmVacas || !dmVacas->ValsWindow) return;
        if (auto* vals = dynamic_cast<MainChild*>(dmVacas->ValsWindow.data()))
            if (const std::int32_t code = currentCode()) ui::runGuarded([vals, code] { vals->LocateIngredient(code); });
    });

    bg = linkedButtonRow(this, al, {"DataSetEdit1", "DataSetInsert1", "DataSetDelete1", "acCopiar"});
    body()->addWidget(bg);
}

void TfrmIns::FormCreate()
{
    WindowKind = 1;
    TqueBasico::FormCreate();
    // An open lookup is refreshed so the type names and value counts reflect changes made
    // elsewhere; otherwise it is opened.
    if (dm->qlbTI.active()) dm->qlbTI.refresh(); else dm->qlbTI.open();
    if (dm->qNutxIns.active()) dm->qNutxIns.refresh(); else dm->qNutxIns.open();
    setSortLine(windowquery::Ingredients.sortLine);
    dbg->setColumnWidthChars(2, 24);   // the type's name
    updateVerCN();
}

void TfrmIns::FormClose(QCloseEvent* event)
{
    TqueBasico::FormClose(event);
    // When the base class refuses the close, the linked state is kept.
    if (!event->isAccepted()) return;
    // The value window beside this one stands alone again.
    if (LinkedView) {
        LinkedView = false;
        if (dmVacas && dmVacas->ValsWindow)
            if (auto* child = dynamic_cast<MainChild*>(dmVacas->ValsWindow.data())) child->ActualizarInfo();
    }
}

std::int32_t TfrmIns::currentCode() const
{
    // 0 means no ingredient: the query is closed, has no current row, or holds a row being
    // inserted.
    if (!que.active() || que.recNo() < 0 || que.state() == db::DatasetState::Insert) return 0;
    return std::int32_t(que.currentValue(que.fieldIndex("CODIGO")).asInteger());
}

void TfrmIns::reopenOn(std::int32_t code)
{
    if (dm->qNutxIns.active()) dm->qNutxIns.refresh(); else dm->qNutxIns.open();
    // Close and open requery the rows and counts but lose the position, hence the locate by code.
    // A code of 0 skips the locate.
    que.close();
    que.open();
    if (code) que.locate("CODIGO", {db::Value(std::int64_t(code))});
}

void TfrmIns::ActualizarInfo()
{
    // Only in Browse is the current row a saved ingredient; during an edit the code kept earlier
    // is reused.
    if (que.state() == db::DatasetState::Browse) code_ = currentCode();
    reopenOn(code_);
}

bool TfrmIns::wEditar()
{
    // The dialog edits the row's three fields in place. OK posts; otherwise the cancel ensures the
    // dataset never stays in edit.
    if (ShowEditIngredient(que.fieldByName("NOMBRE"), que.fieldByName("REDONDEO"), que.fieldByName("ITID"))) {
        que.post();
        return true;
    }
    que.cancel();
    return false;
}

void TfrmIns::AfterInsert()
{
    TqueBasico::AfterInsert();
    SetNewIngredientDefaults(que);
    // Each insert goes straight to the dialog, and a cancel there drops the new row.
    wEditar();
}

void TfrmIns::AfterPost()
{
    DataChanged = true;
    SaveQuery();
    // Only a post that ended an insert goes on. Inserting is cleared first so a later post of an
    // edit does not join the ingredient again.
    if (!Inserting) return;
    Inserting = false;
    // The returned code goes to code_ so the requery lands on the new row.
    const std::int32_t code = JoinNewIngredient();
    IngredientsChanged = true;
    code_ = code;
    reopenOn(code);
    postMainCommand(MC_SHOW_CONTENTS, code);
}

void TfrmIns::BeforeDelete()
{
    AskBeforeDelete("¿Desea borrar el insumo?");
    // Runs before the row is deleted, so currentCode still names it.
    dm->DeleteIngredient(currentCode());
    IngredientsChanged = true;
}

void TfrmIns::DataStateChange() { updateVerCN(); }

void TfrmIns::updateVerCN()
{
    // Uses the same stored-row test as acVerCNExecute.
    al.action("acVerCN")->setEnabled(que.active() && !que.isEmpty() && que.state() != db::DatasetState::Insert);
}

void TfrmIns::dbgDblClick()
{
    if (que.active() && !que.isEmpty()) acVerCNExecute();
}

void TfrmIns::acCopiarExecute()
{
    // With no stored row (code 0) nothing is copied.
    const std::int32_t source = currentCode();
    if (!source) return;
    const std::int32_t copy = dm->CopyIngredient(source);
    code_ = copy;
    // The list is reopened first so the copy is in it; only if the locate finds it is the copy put
    // in edit.
    reopenOn(copy);
    dm->AddToAllCategories(copy, Membership::EI);
    IngredientsChanged = true;
    DataChanged = true;
    if (que.locate("CODIGO", {db::Value(std::int64_t(copy))})) que.edit();
}

void TfrmIns::acVerCNExecute()
{
    if (!que.active() || que.isEmpty() || que.state() == db::DatasetState::Insert) return;
    postMainCommand(MC_SHOW_CONTENTS, currentCode());
    // The linked layout is used only when the frame has exactly one child object.
    SetLinkedView(frame() && frame()->children().size() == 1);
}

void TfrmIns::SetLinkedView(bool on)
{
    LinkedView = on;
    // In the linked layout the button row takes the navigator's place.
    nav->setVisible(!on);
    nav->setEnabled(!on);
    bg->setVisible(on);
    if (!frame()) return;
    if (on) {
        setFocus();
        // letMessagesThrough handles pending events, which may close this window, so self and the
        // frame are checked again before tiling.
        QPointer<TfrmIns> self(this);
        // The posted request opens the value window, in its linked layout.
        ui::letMessagesThrough();
        if (self && frame()) frame()->tileVertical();
    } else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->showMaximized();
    }
}

}  // namespace tavro
