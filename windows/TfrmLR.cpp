#include "windows/TfrmLR.h"

#include "platform/Prompts.h"
#include "platform/db/Database.h"
#include "platform/format/Format.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "storage/TdmEst.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/dialogs/TfrmEdForm.h"
#include "windows/TfrmFor.h"
#include "windows/rules/WindowQueries.h"

#include <QCloseEvent>

namespace tavro {

TfrmLR::TfrmLR(QWidget* parent)
    : TqueBasico(parent),
      clbCat(new QComboBox(this)),
      qI(db::Database::alias(db::kWorkDatabaseAlias), windowquery::kIngredientRestrictionCounts),
      qN(db::Database::alias(db::kWorkDatabaseAlias), windowquery::kNutrientRestrictionCounts)
{
    que.setSql(windowquery::Formulas.select);
    upd = windowquery::Formulas.update;
    que.setCachedUpdates(true);
    que.param("Cat").setInteger(0);

    clbCat->setObjectName("clbCat");
    clbCat->setMinimumWidth(240);
    clbCat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    np->addWidget(clbCat);
    connect(clbCat, &QComboBox::activated, this, [this](int index) {
        if (filling_) return;
        const std::int32_t group = clbCat->itemData(index).toInt();
        ui::runGuarded([this, group] { ShowGroup(group); });
    });

    // Enter on a row opens it, as a double click does.
    dbg->setEnterKey(ui::DbGrid::EnterKey::Activate);
    // Rows are opened, never posted from the list.
    for (const char* name : {"DataSetPost1", "DataSetCancel1"}) al.action(name)->setVisible(false);
    bAcep->hide();
    bCancel->hide();
}

TfrmLR::~TfrmLR() { releaseDataSet(); }

void TfrmLR::FormCreate()
{
    AbrirAlInsertar = false;
    WindowKind = 4;
    // Beside the ingredient and value windows shown side by side, the list
    // opens in the normal state and leaves them in view.
    if (LinkedView) {
        setWindowState(Qt::WindowNoState);
        resize(760, 440);   // its columns in view, the pair's edges still seen
    }
    if (dm) ReopenQuery(dm->qCat);
    FillGroups();
    if (clbCat->count() > 0) clbCat->setCurrentIndex(0);
    que.param("Cat").setInteger(CurrentGroup());
    TqueBasico::FormCreate();
    setSortLine(windowquery::Formulas.sortLine);
    OpenCountQueries();
    UpdateCopyAction();
}

void TfrmLR::OpenCountQueries()
{
    ReopenQuery(qI);
    ReopenQuery(qN);
    // The count columns read these rows when they are painted.
    dbg->viewport()->update();
}

void TfrmLR::FormClose(QCloseEvent* event)
{
    TqueBasico::FormClose(event);
    if (!event->isAccepted()) return;
    qN.close();
    qI.close();
}

void TfrmLR::FillGroups()
{
    const std::int32_t shown = CurrentGroup();
    filling_ = true;
    clbCat->clear();
    if (dm && dm->qCat.active()) {
        const int code = dm->qCat.fieldIndex("Codigo");
        const int name = dm->qCat.fieldIndex("Nombre");
        for (int r = 0; r < dm->qCat.rowCount(); ++r)
            clbCat->addItem(QString::fromStdString(dm->qCat.value(r, name).asString()),
                            int(dm->qCat.value(r, code).asInteger()));
    }
    const int at = clbCat->findData(int(shown));
    if (at >= 0) clbCat->setCurrentIndex(at);
    filling_ = false;
}

std::int32_t TfrmLR::CurrentGroup() const
{
    return clbCat->currentIndex() < 0 ? 0 : clbCat->currentData().toInt();
}

std::int32_t TfrmLR::CurrentFormula()
{
    if (!que.active() || que.recNo() < 0 || que.state() == db::DatasetState::Insert) return 0;
    const db::Value v = que.fieldByName("Codigo").value();
    return v.isNull() ? 0 : std::int32_t(v.asInteger());
}

void TfrmLR::ShowGroup(std::int32_t group)
{
    int at = clbCat->findData(int(group));
    if (at < 0 && dm) {
        // A group made since the list was filled.
        ReopenQuery(dm->qCat);
        FillGroups();
        at = clbCat->findData(int(group));
    }
    if (at < 0) return;
    filling_ = true;
    clbCat->setCurrentIndex(at);
    filling_ = false;
    if (que.active()) {
        if (que.state() == db::DatasetState::Edit || que.state() == db::DatasetState::Insert) {
            if (que.modified()) que.post();
            else que.cancel();
        }
        if (que.updatesPending()) SaveQuery();
    }
    que.close();
    que.param("Cat").setInteger(group);
    que.open();
    UpdateCopyAction();
}

void TfrmLR::SelectGroup(int group)
{
    ui::runGuarded([this, group] { ShowGroup(group); });
}

void TfrmLR::ActualizarInfo()
{
    if (!que.active()) return;
    CodigoActual = CurrentFormula();
    OpenCountQueries();
    // The group list anew (names may have changed), then the formulas: the
    // formulation windows write names and solve results into them.
    if (dm) ReopenQuery(dm->qCat);
    FillGroups();
    ShowGroup(CurrentGroup());
    if (CodigoActual != 0) que.locate("Codigo", {db::Value(CodigoActual)});
}

void TfrmLR::OpenFormula(std::int32_t formula)
{
    if (formula != 0) postMainPair(MC_OPEN_FORMULA, {CurrentGroup(), formula});
}

void TfrmLR::BeforeInsert()
{
    // A formula of no group would offer no ingredient or nutrient to restrict.
    if (CurrentGroup() == 0) throw std::runtime_error(kNoGroupText);
}

void TfrmLR::AfterInsert()
{
    TqueBasico::AfterInsert();
    que.fieldByName("DefCon").setValue(db::Value(std::int64_t(0)));
    que.fieldByName("Cons").setValue(db::Value(kNewFormulaCons));
    que.fieldByName("Cat").setValue(db::Value(std::int64_t(CurrentGroup())));
    que.fieldByName("Nombre").setValue(db::Value(std::string(kNewFormulaName)));
    que.fieldByName("Precio").setValue(db::Value(std::int64_t(DBDef.Precio)));
    que.fieldByName("MS").setValue(db::Value(std::int64_t(DBDef.MS)));
    AbrirAlInsertar = true;
    std::string name = kNewFormulaName;
    if (EditarNombreFormula(name)) {
        que.fieldByName("Nombre").setValue(db::Value(name));
        que.post();
    } else {
        que.cancel();
    }
}

void TfrmLR::AfterPost()
{
    TqueBasico::AfterPost();
    if (!AbrirAlInsertar) return;
    AbrirAlInsertar = false;
    // The table gave the new row its code; the list shows it from now on.
    const std::int32_t code = MaxCode("LR", "Codigo");
    que.refresh();
    que.locate("Codigo", {db::Value(code)});
    OpenFormula(code);
}

void TfrmLR::AfterCancel()
{
    TqueBasico::AfterCancel();
    AbrirAlInsertar = false;
    if (!openOnCancel_) return;
    openOnCancel_ = false;
    OpenFormula(CurrentFormula());
}

void TfrmLR::AfterEdit()
{
    Inserting = false;
    openOnCancel_ = true;
    que.cancel();
}

void TfrmLR::dbgDblClick()
{
    if (!que.active() || que.recordCount() == 0) return;
    // A read-only list opens its formulas all the same.
    if (!que.canModify()) OpenFormula(CurrentFormula());
    else que.edit();
}

void TfrmLR::BeforeDelete()
{
    deleting_ = CurrentFormula();
    const std::string question =
        Format(kDeleteQuestion, {que.fieldByName("Nombre").asString()});
    if (prompts().message(question, {}, MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes) {
        deleting_ = 0;
        throw ui::Abort();
    }
}

void TfrmLR::AfterDelete()
{
    const std::int32_t formula = deleting_;
    deleting_ = 0;
    // The formula and its restrictions go together, or neither does.
    if (dm && formula != 0)
        dm->atomically([&] {
            dm->DeleteFormulaRestrictions(formula);
            TqueBasico::AfterDelete();
        });
    else
        TqueBasico::AfterDelete();
    OpenCountQueries();
    UpdateCopyAction();
    // The deleted formula's windows close: nothing is written for it any more.
    CloseWindowsOfMissingFormulas();
}

void TfrmLR::DataStateChange() { UpdateCopyAction(); }

void TfrmLR::acCopiarExecute()
{
    if (!dm || !que.active() || que.isEmpty() || !que.canModify()) return;
    const std::int32_t source = CurrentFormula();
    if (source == 0) return;
    const std::int32_t copy = dm->CopyFormula(source, -1);
    if (copy == 0) return;
    DataChanged = true;
    ActualizarInfo();
    if (que.locate("Codigo", {db::Value(copy)})) que.edit();
}

}  // namespace tavro
