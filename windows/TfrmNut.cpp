/*
 * The nutrient list window, built on TqueBasico: a query with cached updates over the nutrients, a
 * looked-up type column, side buttons for copy and move, and a "Funciones" popup. An insert runs
 * BeforeInsert (reads the next order), then AfterInsert (defaults and the edit dialog), then
 * AfterPost (joins the new nutrient and reopens on it). The flags Inserting and EditViaDialog
 * decide whether AfterPost reopens the list. Every reload goes through reopenOn, which closes and
 * opens the query and locates by Codigo; currentCode yields 0 when there is no stored current row.
 */
#include "windows/TfrmNut.h"

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/modules/TdmRep.h"
#include "windows/dialogs/TfrmEdNut.h"
#include "windows/rules/WindowQueries.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace tavro {

TfrmNut::TfrmNut()
{
    setObjectName("frmNut");
    setWindowTitle(QString::fromUtf8("Nutrientes"));
    np->setCaption(QString::fromUtf8("Nutrientes"));
    np->setImage(ui::themeIcon("x-office-spreadsheet"));
    que.setSql(windowquery::Nutrients.select);
    // upd holds the update statement that belongs with the select set just above.
    upd = windowquery::Nutrients.update;
    que.setCachedUpdates(true);
    model()->addColumn("Nombre", QString::fromUtf8("Nombre"));
    model()->addColumn("Unidad", QString::fromUtf8("Unidad"));
    // The type column shows the Tipo of the dm->qlbTN row whose Codigo matches; FormCreate opens
    // or refreshes that query so the names are present.
    model()->addLookup(QString::fromUtf8("Tipo"), "Tipo", dm->qlbTN, "Codigo", "Tipo");
    dbg->setEnterKey(ui::DbGrid::EnterKey::Activate);
    insertAndDeleteKeysRunActions();
    // The search matches any part of the name or the unit, ignoring case.
    fd->setSearchFields({{"Nombre", QString::fromUtf8("Nombre")}, {"Unidad", QString::fromUtf8("Unidad")}});
    fd->setMatch(db::LocateMatch::AnyPart);
    fd->setCaseInsensitive(true);

    al.add({"acCopiar", "Copiar", "", -1, "Copiar nutriente", "edit-copy"});
    al.add({"acBajar", "&Bajar", "", -1, "Bajar", "go-down"});
    al.add({"acSubir", "&Subir", "", -1, "Subir", "go-up"});
    al.add({"acReporte", "Reporte", "Ctrl+R", -1, "", "document-print-preview"});
    al.onExecute("acCopiar", [this] { acCopiarExecute(); });
    al.onExecute("acBajar", [this] { MoveNutrient(false); });
    al.onExecute("acSubir", [this] { MoveNutrient(true); });
    // The report action does nothing while dmRep is null.
    al.onExecute("acReporte", [] {
        if (dmRep) dmRep->RunNutriente();
    });
    for (const char* name : {"acCopiar", "acBajar", "acSubir", "acReporte"}) {
        // With this context, the shortcuts (Ctrl+R among them) fire only while focus is inside
        // this window, so other MDI children with the same shortcuts do not clash.
        al.action(name)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(al.action(name));
    }
    // acReporte is left out here: it gets no side button and is not tied to the dataset's edit
    // state.
    for (const char* name : {"acCopiar", "acBajar", "acSubir"}) {
        addSideButton(al.action(name));
        // Each writes the nutrients: offered as an edit is (never read-only).
        dsActions.bind(al.action(name), ui::DatasetActions::Step::Edit);
    }
    mRegistro->addSeparator();
    mRegistro->addAction(al.action("acSubir"));
    mRegistro->addAction(al.action("acBajar"));

    btFunciones = new QToolButton(np);
    btFunciones->setObjectName("btFunciones");
    btFunciones->setText(QString::fromUtf8("Funciones"));
    btFunciones->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(btFunciones);
    menu->addAction(al.action("acEExport"));
    menu->addAction(al.action("acReporte"));
    btFunciones->setMenu(menu);
    // Room for the menu's arrow beside the caption.
    btFunciones->setMinimumWidth(btFunciones->sizeHint().width() + 16);
    np->addWidget(btFunciones);
}

void TfrmNut::FormCreate()
{
    // WindowKind is set before the base FormCreate runs, so the base sees 0.
    WindowKind = 0;
    TqueBasico::FormCreate();
    if (dm->qlbTN.active()) dm->qlbTN.refresh(); else dm->qlbTN.open();
    // Column 2 is the looked-up type, the third column added in the constructor.
    dbg->setColumnWidthChars(2, 24);   // the type's name
}

std::int32_t TfrmNut::currentCode() const
{
    // A row being inserted has no stored code yet, so it counts as none; 0 also means "no
    // nutrient" to reopenOn and acCopiarExecute.
    if (!que.active() || que.recNo() < 0 || que.state() == db::DatasetState::Insert) return 0;
    return std::int32_t(que.currentValue(que.fieldIndex("Codigo")).asInteger());
}

void TfrmNut::reopenOn(std::int32_t code)
{
    que.close();
    que.open();
    // With code 0 no locate is made.
    if (code) que.locate("Codigo", {db::Value(std::int64_t(code))});
}

void TfrmNut::ActualizarInfo() { reopenOn(currentCode()); }

bool TfrmNut::wEditar()
{
    // The dialog edits the current row's three fields; OK posts them, which leads into AfterPost,
    // and any other answer cancels the insert or edit.
    if (ShowEditNutrient(que.fieldByName("Nombre"), que.fieldByName("Unidad"), que.fieldByName("Tipo"))) {
        que.post();
        return true;
    }
    que.cancel();
    return false;
}

void TfrmNut::BeforeInsert()
{
    Inserting = true;
    // The order is read before the new row exists, then handed to SetNewNutrientDefaults in
    // AfterInsert.
    NextOrder = dm->MaxNutrientOrder();
}

void TfrmNut::AfterInsert()
{
    TqueBasico::AfterInsert();
    SetNewNutrientDefaults(que, NextOrder);
    wEditar();
}

void TfrmNut::AfterPost()
{
    DataChanged = true;
    SaveQuery();
    // An insert reopens on the new nutrient's code. A dialog edit reopens on the same nutrient.
    // While MoveNutrient runs, EditViaDialog is false, so posts made during the exchange do not
    // reopen the query midway.
    if (Inserting) {
        Inserting = false;
        const std::int32_t code = JoinNewNutrient();
        NutrientsChanged = true;
        reopenOn(code);
    } else if (EditViaDialog) {
        reopenOn(currentCode());
    }
}

void TfrmNut::BeforeDelete()
{
    AskBeforeDelete("¿Desea borrar el nutriente?");
    // The delete goes through dm by the current code once the question returns.
    dm->DeleteNutrient(currentCode());
    NutrientsChanged = true;
}

void TfrmNut::acCopiarExecute()
{
    // Nothing is copied without a stored current row.
    const std::int32_t source = currentCode();
    if (!source) return;
    const std::int32_t copy = dm->CopyNutrient(source);
    reopenOn(copy);
    // The copy joins every category with membership EN before it is put into edit mode.
    dm->AddToAllCategories(copy, Membership::EN);
    NutrientsChanged = true;
    DataChanged = true;
    if (que.locate("Codigo", {db::Value(std::int64_t(copy))})) que.edit();
}

void TfrmNut::MoveNutrient(bool up)
{
    // Moves run only on a non-empty query in Browse state, never during an edit or insert.
    if (!que.active() || que.isEmpty() || que.state() != db::DatasetState::Browse) return;
    EditViaDialog = false;
    std::int32_t moved = 0;
    try {
        moved = ExchangeDisplayOrder(que, up);
    } catch (...) {
        // The flag is restored before rethrowing, so later dialog edits still reopen the list.
        EditViaDialog = true;
        throw;
    }
    EditViaDialog = true;
    // The list shows the new order, with the cursor on the nutrient moved.
    reopenOn(moved);
}

}  // namespace tavro
