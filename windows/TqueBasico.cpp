/*
 * TqueBasico is the base catalogue window: a query on the work database with update statements, a
 * read-only grid, a search dialog and a "Buscar" action. Records change through the window's
 * dialog, and AfterPost and AfterDelete mark DataChanged and save at once through SaveQuery.
 * SaveQuery rethrows database errors as a runtime_error built by notSavedText. FormClose finishes
 * a pending edit, saves what is pending, and asks the user before throwing away changes that could
 * not be saved.
 */
#include "windows/TqueBasico.h"

#include "platform/Prompts.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/Guard.h"
#include "storage/GenProcDb.h"
#include "storage/Tdmqvv.h"

#include <QCloseEvent>

namespace tavro {

TqueBasico::TqueBasico(QWidget* parent)
    : TDBBasico(parent), que(db::Database::alias(db::kWorkDatabaseAlias)), fd(new ui::DbFindDialog(this))
{
    // que is tied to upd, then to the grid's data set and to the search dialog.
    que.setUpdateObject(&upd);
    setDataSet(que);
    fd->setDataset(&que);
    dbg->setReadOnly(true);   // records are edited through the dialog
    dbg->setRightArrowAsTab(true);
    // The sort runs inside ui::runGuarded, and the handler answers false unless dbgUserSort itself
    // returned true.
    dbg->setSortHandler([this](int column, Qt::SortOrder order) {
        bool sorted = false;
        ui::runGuarded([&] { sorted = dbgUserSort(column, order); });
        return sorted;
    });
    dbg->setOnActivated([this](int) { ui::runGuarded([this] { dbgDblClick(); }); });
    al.add({"acBuscar", "Buscar...", "Ctrl+B", -1, "Buscar un registro", "edit-find"});
    al.onExecute("acBuscar", [this] { acBuscarExecute(); });
    QAction* buscar = al.action("acBuscar");
    // Ctrl+B acts only within this window and its children, so the active window runs its own
    // search.
    buscar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(buscar);
    btBuscar = addSideButton(buscar);
}

TqueBasico::~TqueBasico() { releaseDataSet(); }

void TqueBasico::FormCreate()
{
    Inserting = false;
    EditViaDialog = true;
    setSortLine(0);
    TDBBasico::FormCreate();
    // The search dialog offers the text columns of the grid unless the
    // window named its own fields.
    if (fd->searchFields().empty() && que.active()) {
        std::vector<ui::DbFindDialog::SearchField> fields;
        for (int c = 0; c < model()->columnCount(); ++c) {
            const std::string field = model()->columnField(c);
            // A column with no field, or whose field is not found, gets -1 and is skipped. Only
            // Alpha fields are offered, so columns Nombre (text) and Valor (number) give just
            // Nombre, under its header caption.
            const int index = field.empty() ? -1 : que.fieldIndex(field);
            if (index >= 0 && que.field(index).type == db::FieldType::Alpha)
                fields.push_back({field, model()->headerData(c, Qt::Horizontal).toString()});
        }
        fd->setSearchFields(std::move(fields));
    }
}

int TqueBasico::SortLine() const { return model()->sortLine(); }
void TqueBasico::setSortLine(int line) { model()->setSortLine(line); }

std::string TqueBasico::notSavedText(const std::string& error)
{
    std::string reason = error;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return "No se pudo guardar el cambio: " + reason + ". El cambio sigue pendiente.";
}

void TqueBasico::SaveQuery()
{
    try {
        // Exceptions other than db::DbError pass through unchanged.
        SaveDataSet(que);
    } catch (const db::DbError& e) {
        // The engine's own words for a duplicate key are not the user's.
        throw std::runtime_error(notSavedText(e.code() == db::DbErrorCode::KeyViolation
                                                  ? std::string(kDuplicateKey)
                                                  : std::string(e.what())));
    }
}

void TqueBasico::AfterInsert() { Inserting = true; }

void TqueBasico::AfterEdit()
{
    // Inserting records whether the next post completes a new record; an edit clears it.
    Inserting = false;
    if (EditViaDialog) wEditar();
}

void TqueBasico::AfterPost()
{
    // Whether saved or not, the work file now differs from its archive.
    DataChanged = true;
    // If SaveQuery throws, the two lines after it are skipped: Inserting keeps its value and
    // ActualizarInfo is not called.
    SaveQuery();
    // ActualizarInfo runs only after a new record, not after an edit.
    if (Inserting) ActualizarInfo();
    Inserting = false;
}

void TqueBasico::AfterCancel() { Inserting = false; }

void TqueBasico::AfterDelete()
{
    DataChanged = true;
    SaveQuery();
}

// Every error answers false.
bool TqueBasico::UpdateError(const db::DbError&) { return false; }

void TqueBasico::dbgDblClick()
{
    // An edit starts only on an open query with at least one row.
    if (que.active() && que.recordCount() > 0) que.edit();
}

bool TqueBasico::dbgUserSort(int column, Qt::SortOrder order) { return model()->sortByColumn(column, order); }

void TqueBasico::acBuscarExecute() { fd->execute(); }

void TqueBasico::FormClose(QCloseEvent* event)
{
    if (que.active()) {
        try {
            // A pending edit is posted when modified and cancelled otherwise, before cached
            // changes are saved.
            if (que.state() == db::DatasetState::Edit || que.state() == db::DatasetState::Insert) {
                if (que.modified())
                    que.post();
                else
                    que.cancel();
            }
            if (que.updatesPending()) SaveQuery();
        } catch (const std::exception& e) {
            ui::showError(e);
            // Nothing the user entered goes without being asked.
            if (que.state() != db::DatasetState::Browse ||
                prompts().message(kDiscardQuestion, {}, MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes) {
                event->ignore();
                return;
            }
            que.cancelUpdates();
        }
        que.close();
    }
    TDBBasico::FormClose(event);
}

}  // namespace tavro
