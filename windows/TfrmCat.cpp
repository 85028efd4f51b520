/*
 * Implements the "Grupos" catalogue window: a grid over the groups query, where the name is typed
 * in its cell and the price item is picked from a combo box beside the grid that is filled from a
 * second query of price items. A dataset observer calls ShowPrice on every row change, reset or
 * state change. PriceChosen writes the chosen item's code back into the current row, and the
 * showingPrice_ flag keeps the two from feeding each other. Actions copy a group, open its
 * ingredient or nutrient check list, or post main commands for its formulas or mixes. Posts and
 * copies post a refresh of window kind 3, and so does a delete after its question.
 */
#include "windows/TfrmCat.h"

#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ModalDialog.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmLista.h"
#include "windows/TfrmMM.h"
#include "windows/rules/WindowQueries.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The literals hold accented UTF-8 text, so they are converted with fromUtf8 rather than taken as
// Latin-1.
QString qs(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// quePx is only constructed here, on the work database with the price-items query; FormCreate
// opens it.
TfrmCat::TfrmCat() : quePx(db::Database::alias(db::kWorkDatabaseAlias), windowquery::kPriceItems)
{
    setObjectName("frmCat");
    setWindowTitle(qs("Grupos"));
    np->setCaption(qs("Grupos"));
    np->setImage(ui::themeIcon("x-office-address-book"));
    que.setSql(windowquery::Groups.select);
    upd = windowquery::Groups.update;
    que.setCachedUpdates(true);
    model()->addColumn("Nombre", qs("Nombre"));
    // The lookup shows the price item's Nombre for the group's Precio code, matched against
    // quePx's Codigo; its column index is kept for the sort text below.
    const int px = model()->addLookup(qs("Ítem Precio"), "Precio", quePx, "Codigo", "Nombre");
    model()->setSortText(px, "");
    dbg->setColumnWidthChars(0, 30);
    dbg->setColumnWidthChars(1, 25);
    // The name is typed in its cell; the price item is chosen beside the grid.
    dbg->setReadOnly(false);

    cbPrecio = new QComboBox(nav);
    cbPrecio->setObjectName("cbPrecio");
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so ShowPrice
    // filling or positioning the box never reaches PriceChosen.
    connect(cbPrecio, &QComboBox::activated, this, [this](int index) { ui::runGuarded([&] { PriceChosen(index); }); });

    al.add({"acCopiar", "C&opiar", "Ctrl+C", -1, "Copiar este grupo", "edit-copy"});
    al.add({"acNutrientes", "Nutrientes", "", -1, "", ""});
    al.add({"acInsumos", "Insumos", "", -1, "", ""});
    al.add({"acFormulas", "&Formulas", "", -1, "Ver formulas", ""});
    al.add({"acMezclas", "&Mezclas manuales", "", -1, "", ""});
    al.onExecute("acCopiar", [this] { acCopiarExecute(); });
    al.onExecute("acNutrientes", [this] { EditarLista(false); });
    al.onExecute("acInsumos", [this] { EditarLista(true); });
    al.onExecute("acFormulas", [this] {
        // currentCode is 0 with no stored group (also while inserting), so no command is posted
        // then.
        if (const std::int32_t code = currentCode()) postMainCommand(MC_SHOW_FORMULAS, code);
    });
    al.onExecute("acMezclas", [this] {
        if (const std::int32_t code = currentCode()) postMainCommand(MC_SHOW_MIXES, code);
    });
    al.action("acCopiar")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(al.action("acCopiar"));
    addSideButton(al.action("acCopiar"));
    // The price item of the current group, below the record buttons.
    if (auto* side = qobject_cast<QVBoxLayout*>(nav->layout())) {
        auto* priceLabel = new QLabel(qs("Ítem Precio:"), nav);
        side->insertSpacing(side->count() - 1, 12);
        side->insertWidget(side->count() - 1, priceLabel);
        side->insertWidget(side->count() - 1, cbPrecio);
    }
    mRegistro->addSeparator();
    mRegistro->addAction(al.action("acCopiar"));
    // Each header button takes the action as its default action, so its text, icon and enabled
    // state follow the action.
    auto header = [this](const char* action, const char* name) {
        auto* b = new QToolButton(np);
        b->setObjectName(name);
        b->setDefaultAction(al.action(action));
        np->addWidget(b);
        return b;
    };
    btNutrientes = header("acNutrientes", "btNutrientes");
    btInsumos = header("acInsumos", "btInsumos");
    btFormulas = header("acFormulas", "btFormulas");
    btMezclas = header("acMezclas", "btMezclas");
    // The observer is attached only now, after cbPrecio exists, because ShowPrice uses it; the
    // destructor detaches it.
    que.addObserver(&follower_);
}

TfrmCat::~TfrmCat() { que.removeObserver(&follower_); }

void TfrmCat::FormCreate()
{
    // Kind 3 is the same number this window posts with MC_REFRESH_WINDOW after posts, deletes and
    // copies.
    WindowKind = 3;
    // quePx is opened before the base FormCreate so the lookup column and ShowPrice find its rows.
    quePx.open();
    TqueBasico::FormCreate();
    setSortLine(windowquery::Groups.sortLine);
    EditViaDialog = false;
    dbg->setColumnWidthChars(0, 30);
    dbg->setColumnWidthChars(1, 25);
    ShowPrice();
}

void TfrmCat::FormActivate()
{
    TqueBasico::FormActivate();
    // ShowPrice rebuilds the box only when its item count differs from quePx's rows, so an added
    // or removed price item shows, but a renamed one with the same count keeps its old text.
    if (quePx.active()) quePx.refresh();
    ShowPrice();
}

std::int32_t TfrmCat::currentCode() const
{
    // 0 stands for no stored group: an inactive query, no current row, or a row still being
    // inserted and so without a code.
    if (!que.active() || que.recNo() < 0 || que.state() == db::DatasetState::Insert) return 0;
    return std::int32_t(que.currentValue(que.fieldIndex("Codigo")).asInteger());
}

void TfrmCat::reopenOn(std::int32_t code)
{
    que.close();
    que.open();
    // With code 0 the query stays on whatever row open leaves current.
    if (code) que.locate("Codigo", {db::Value(std::int64_t(code))});
}

void TfrmCat::ActualizarInfo() { reopenOn(currentCode()); }

void TfrmCat::AfterInsert()
{
    TqueBasico::AfterInsert();
    que.fieldByName("Nombre").setValue(db::Value("Nuevo grupo"));
    que.fieldByName("Precio").setValue(db::Value(DBDef.Precio));
    que.fieldByName("EnMS").setValue(db::Value(0));
    ShowPrice();
}

void TfrmCat::AfterPost()
{
    TqueBasico::AfterPost();
    postMainCommand(MC_REFRESH_WINDOW, 3);
}

void TfrmCat::BeforeDelete()
{
    // The group's dependent data is deleted before the row itself.
    AskBeforeDelete("¿Desea borrar el grupo?");
    // Its lists, its formulas with their restrictions, its mixes with their items.
    dm->DeleteCategory(currentCode());
}

void TfrmCat::AfterDelete()
{
    TqueBasico::AfterDelete();
    // Windows whose formulas went with the group are closed.
    CloseWindowsOfMissingFormulas();
    postMainCommand(MC_REFRESH_WINDOW, 3);
}

void TfrmCat::acCopiarExecute()
{
    const std::int32_t code = currentCode();
    // No copy without a stored group or when the query cannot be modified.
    if (!code || !que.canModify()) return;
    const std::int32_t copy = dm->CopyCategory(code);
    DataChanged = true;
    // The copy exists whether or not its name is edited: the lists offer it now.
    postMainCommand(MC_REFRESH_WINDOW, 3);
    // Reopening reads the new group in and makes it current, so the edit that follows is on the
    // copy.
    reopenOn(copy);
    que.edit();
}

void TfrmCat::EditarLista(bool ingredients)
{
    const std::int32_t code = currentCode();
    if (!code) return;
    const std::string name = que.fieldByName("Nombre").asString();
    std::unique_ptr<TfrmLista> list;
    // TfrmListaI lists the ingredients, TfrmListaN the nutrients; either is loaded with the
    // group's code and name.
    if (ingredients) list = std::make_unique<TfrmListaI>(this);
    else list = std::make_unique<TfrmListaN>(this);
    if (parentWidget()) parentWidget()->showMaximized();
    list->Cargar(code, name);
    // The list is saved only when the dialog is accepted; otherwise its changes are dropped with
    // it.
    if (ui::execModal(*list) == QDialog::Accepted) list->Guardar();
}

void TfrmCat::ShowPrice()
{
    // Guard against re-entry while the box is cleared and repositioned; PriceChosen also ignores
    // calls during it.
    if (showingPrice_) return;
    showingPrice_ = true;
    if (cbPrecio->count() != quePx.rowCount()) {
        cbPrecio->clear();
        // Each item shows column 0 of quePx and carries column 1, the price item's code, as its
        // data.
        for (int r = 0; r < quePx.rowCount(); ++r)
            cbPrecio->addItem(QString::fromStdString(quePx.value(r, 0).asString()),
                              QVariant::fromValue<qlonglong>(quePx.value(r, 1).asInteger()));
    }
    const bool row = que.active() && que.recNo() >= 0 && !que.isEmpty();
    const qlonglong price = row ? que.fieldByName("Precio").value().asInteger() : 0;
    // findData gives -1 when the group's code is not among the items, which leaves the box blank,
    // as it does with no row.
    cbPrecio->setCurrentIndex(row ? cbPrecio->findData(price) : -1);
    cbPrecio->setEnabled(row && que.canModify());
    showingPrice_ = false;
}

void TfrmCat::PriceChosen(int index)
{
    if (showingPrice_ || index < 0 || !que.active() || que.isEmpty() || !que.canModify()) return;
    // From Browse the row is put in edit; in Insert or Edit the value joins the pending row and is
    // posted with it.
    if (que.state() == db::DatasetState::Browse) que.edit();
    que.fieldByName("Precio").setValue(db::Value(std::int64_t(cbPrecio->itemData(index).toLongLong())));
}

void registerGroupWindows()
{
    // Both catalogue windows are registered under their ChildWindow identifiers.
    registerCatalogueWindow<TfrmCat>(ChildWindow::TfrmCat);
    registerCatalogueWindow<TfrmMM>(ChildWindow::TfrmMM);
}

}  // namespace tavro
