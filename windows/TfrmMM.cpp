/*
 * Lists the manual mixes of the group picked in a header combo and turns the list actions into
 * opening a mix window. The combo holds the group names with their Codigo as item data, and
 * changing it reopens que with that group as its Codigo parameter. Inserting fills defaults and
 * runs the name dialog; posting the new row reopens the list, finds the highest code and posts
 * MC_OPEN_MIX with the group. An edit of a row is cancelled at once and the cancel opens the mix,
 * while NewMixPending keeps a cancelled insert from opening anything.
 */
#include "windows/TfrmMM.h"

#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "storage/GenProcDb.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/TdmEst.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/dialogs/TfrmEdMM.h"
#include "windows/rules/WindowQueries.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>

namespace tavro {

namespace {
QString qs(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TfrmMM::TfrmMM()
{
    setObjectName("frmMM");
    setWindowTitle(qs("Lista de mezclas manuales"));
    np->setCaption(qs("Mezcla manual"));
    np->setImage(ui::themeIcon("accessories-calculator"));
    que.setSql(windowquery::Mixes.select);
    upd = windowquery::Mixes.update;
    que.setCachedUpdates(true);
    model()->addColumn("Nombre", qs("Nombre"));
    dbg->setColumnWidthChars(0, 34);
    dbg->setEnterKey(ui::DbGrid::EnterKey::Activate);
    insertAndDeleteKeysRunActions();

    auto* label = new QLabel(qs("Grupo:"), np);
    clbCat = new QComboBox(np);
    clbCat->setObjectName("clbCat");
    clbCat->setMinimumWidth(240);
    np->addWidget(label);
    np->addWidget(clbCat);
    // Each change of the current index reopens the list; FillGroups blocks this signal while it
    // rebuilds, so only later changes trigger a reload.
    connect(clbCat, &QComboBox::currentIndexChanged, this, [this](int) {
        ui::runGuarded([this] { ShowGroup(Group()); });
    });

    al.add({"acCopiar", "C&opiar", "", -1, "Copiar mezcla manual", "edit-copy"});
    al.onExecute("acCopiar", [this] { acCopiarExecute(); });
    al.action("acCopiar")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(al.action("acCopiar"));
    addSideButton(al.action("acCopiar"));
    addSideButton(al.action("DataSetRefresh1"));
}

void TfrmMM::FormCreate()
{
    WindowKind = 10;
    NewMixPending = false;
    FillGroups();
    // The parameter must be set before the base FormCreate opens que.
    que.param("Codigo").setInteger(Group());
    TqueBasico::FormCreate();
    setSortLine(windowquery::Mixes.sortLine);
    // Copying is off in read-only mode; acCopiarExecute checks SisOpc.RO again.
    al.action("acCopiar")->setEnabled(!SisOpc.RO);
}

void TfrmMM::FillGroups()
{
    // The blocker keeps clear and the reselection from emitting currentIndexChanged, so rebuilding
    // the combo never reopens the list by itself.
    const QSignalBlocker block(clbCat);
    // An empty combo has no group to keep, so 0 is used and the first group is chosen.
    const std::int32_t current = clbCat->count() ? Group() : 0;
    ReopenQuery(dm->qCat);
    clbCat->clear();
    const int fName = dm->qCat.fieldIndex("Nombre"), fCode = dm->qCat.fieldIndex("Codigo");
    for (int r = 0; r < dm->qCat.rowCount(); ++r)
        clbCat->addItem(QString::fromStdString(dm->qCat.value(r, fName).asString()),
                        QVariant::fromValue<qlonglong>(dm->qCat.value(r, fCode).asInteger()));
    // The group shown before is kept if it still exists, otherwise the first group, or none (-1)
    // when qCat is empty. Example: with group 7 shown and then deleted, index 0 is chosen, but
    // since signals are blocked the list keeps showing group 7 until ShowGroup runs.
    const int at = current ? clbCat->findData(QVariant::fromValue<qlonglong>(current)) : -1;
    clbCat->setCurrentIndex(at >= 0 ? at : (clbCat->count() ? 0 : -1));
}

std::int32_t TfrmMM::Group() const
{
    // No selection gives group 0; the item data is stored as qlonglong, so it is read back the
    // same way.
    return clbCat->currentIndex() < 0 ? 0 : std::int32_t(clbCat->currentData().toLongLong());
}

std::int32_t TfrmMM::currentCode() const
{
    // No open list, no current row, or a row being inserted (which has no code yet) gives 0.
    if (!que.active() || que.recNo() < 0 || que.state() == db::DatasetState::Insert) return 0;
    return std::int32_t(que.currentValue(que.fieldIndex("Codigo")).asInteger());
}

void TfrmMM::ShowGroup(std::int32_t group)
{
    // An unposted edit or insert is cancelled, not posted, before the list is reopened for the
    // group.
    if (que.state() == db::DatasetState::Edit || que.state() == db::DatasetState::Insert) que.cancel();
    que.close();
    que.param("Codigo").setInteger(group);
    que.open();
}

void TfrmMM::SelectGroup(int group)
{
    FillGroups();
    // The combo is refilled first so that a group made since the last fill can be found; when the
    // group is already current or is not found, the list is just reopened for the current group.
    const int at = clbCat->findData(QVariant::fromValue<qlonglong>(group));
    if (at >= 0 && at != clbCat->currentIndex()) clbCat->setCurrentIndex(at);
    else ShowGroup(Group());
}

void TfrmMM::ActualizarInfo()
{
    // The current mix's code is taken before FillGroups and ShowGroup reopen que, so it can be
    // found again afterwards.
    const std::int32_t code = currentCode();
    FillGroups();
    ShowGroup(Group());
    if (code) que.locate("Codigo", {db::Value(std::int64_t(code))});
}

bool TfrmMM::wEditar()
{
    std::string name = que.fieldByName("Nombre").asString();
    int basis = int(que.fieldByName("EnMS").asInteger());
    // The EnMS basis is offered in the dialog only when the group uses dry-matter values;
    // otherwise the row's EnMS is left as it is.
    const bool dry = dm->EnMSOf(Group()) != 0;
    // Cancelling the dialog cancels the row; for a new mix AfterCancel then sees NewMixPending and
    // opens nothing.
    if (!EditarMezcla(name, dry ? &basis : nullptr)) {
        que.cancel();
        return false;
    }
    que.fieldByName("Nombre").setValue(db::Value(name));
    if (dry) que.fieldByName("EnMS").setValue(db::Value(basis));
    que.post();
    return true;
}

void TfrmMM::AfterInsert()
{
    TqueBasico::AfterInsert();
    // Set before wEditar so that the post or cancel it causes is known to belong to a new mix.
    NewMixPending = true;
    que.fieldByName("Cat").setValue(db::Value(Group()));
    que.fieldByName("Nombre").setValue(db::Value("Nueva mezcla"));
    que.fieldByName("EnMS").setValue(db::Value(0));
    wEditar();
}

void TfrmMM::AfterPost()
{
    TqueBasico::AfterPost();
    if (!NewMixPending) return;
    NewMixPending = false;
    ActualizarInfo();
    // The new row's code is taken as the table's highest Codigo once ActualizarInfo has reopened
    // the list.
    const std::int32_t code = MaxCode("MM", "Codigo");
    que.locate("Codigo", {db::Value(std::int64_t(code))});
    postMainPair(MC_OPEN_MIX, {Group(), code});
}

void TfrmMM::AfterEdit()
{
    // A mix is never edited in the list: the edit ends at once and the mix
    // opens in its own window.
    Inserting = false;
    NewMixPending = false;
    // The cancel runs AfterCancel, and since NewMixPending was just cleared, that opens the
    // current mix.
    que.cancel();
}

void TfrmMM::AfterCancel()
{
    TqueBasico::AfterCancel();
    // A cancelled insert only clears the flag; any other cancel, including the one from AfterEdit,
    // opens the current mix.
    if (NewMixPending) {
        NewMixPending = false;
        return;
    }
    OpenCurrentMix();
}

void TfrmMM::OpenCurrentMix()
{
    // Nothing is posted when there is no current mix code.
    if (const std::int32_t code = currentCode()) postMainPair(MC_OPEN_MIX, {Group(), code});
}

// The mix's items are deleted before the row itself, without asking for confirmation.
void TfrmMM::BeforeDelete() { dm->DeleteMixItems(currentCode()); }

void TfrmMM::acCopiarExecute()
{
    const std::int32_t code = currentCode();
    if (!code || SisOpc.RO) return;
    // The copy goes into the group currently shown; the list is reopened, and the copy, once
    // found, is put in Edit, which AfterEdit turns into opening it.
    const std::int32_t copy = dm->CopyMix(code, Group());
    DataChanged = true;
    ActualizarInfo();
    if (que.locate("Codigo", {db::Value(std::int64_t(copy))})) que.edit();
}

}  // namespace tavro
