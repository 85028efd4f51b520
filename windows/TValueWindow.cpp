/*
 * Shows the values of one item chosen in a lookup box built from list_. Choosing another item
 * first settles any edit of the current row, applies pending cached updates through SaveQuery,
 * then reopens que with the new item's code. que uses cached updates, so posted rows wait until
 * the next item change to be applied. New rows come only from acInsAll, which appends one row per
 * code the descendant picks, fills it and shows its dialog. BeforeInsert turns any other insert
 * attempt into a call to that path.
 */
#include "windows/TValueWindow.h"


#include "platform/ui/Guard.h"
#include "storage/Tdm.h"
#include "windows/rules/WindowQueries.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>

namespace tavro {

TValueWindow::TValueWindow(db::Query& list, const char* shownField, const char* lookupCaption)
    : list_(list), shownField_(shownField)
{
    // Posts collect in the cache until chosen() calls SaveQuery when the user leaves the item.
    que.setCachedUpdates(true);
    upd = windowquery::ValuesOfIngredient.update;   // both value windows write VAL alike

    auto* label = lbIns = new QLabel(QString::fromUtf8(lookupCaption), np);
    label->setStyleSheet("color: white; font-weight: bold;");
    clbIns = new QComboBox(np);
    clbIns->setObjectName("clbIns");
    clbIns->setToolTip(QString::fromUtf8(lookupCaption));
    clbIns->setMinimumWidth(260);
    clbIns->setMaxVisibleItems(25);
    label->setBuddy(clbIns);
    np->addWidget(label);
    np->addWidget(clbIns);
    // reloadList blocks this signal and calls chosen() itself, so a reload triggers exactly one
    // change of values.
    connect(clbIns, &QComboBox::currentIndexChanged, this, [this](int index) {
        ui::runGuarded([this, index] { chosen(index); });
    });

    al.add({"acInsAll", "&Insertar", "", -1, "Insertar valores", "list-add"});
    al.onExecute("acInsAll", [this] { acInsAllExecute(); });
    al.action("acInsAll")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(al.action("acInsAll"));
    // A new value is always an item picked from those without one.
    bIns->hide();
    addSideButton(al.action("acInsAll"));
    // A bare Insert in the grid runs acInsAll instead of a plain dataset insert.
    dbg->setKeyHandler([this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Insert || e->modifiers() != Qt::NoModifier) return false;
        ui::runGuarded([this] { acInsAllExecute(); });
        return true;
    });

    bg = linkedButtonRow(this, al, {"DataSetEdit1", "acInsAll", "DataSetDelete1"});
    body()->addWidget(bg);
}

void TValueWindow::reloadList()
{
    // Taken before the box is cleared; 0 means nothing was chosen.
    const std::int32_t keep = selected();
    if (list_.active()) list_.refresh(); else list_.open();
    // Blocks currentIndexChanged during the clear and the refill, so chosen() does not run once
    // per item.
    const QSignalBlocker quiet(clbIns);
    clbIns->clear();
    const int code = list_.fieldIndex("Codigo"), shown = list_.fieldIndex(shownField_);
    for (int row = 0; row < list_.rowCount(); ++row)
        clbIns->addItem(QString::fromStdString(list_.value(row, shown).asString()),
                        qlonglong(list_.value(row, code).asInteger()));
    // Example: a kept code 17 still in the list at index 4 selects index 4. If code 17 is gone,
    // list_'s current row is selected; with none, the box is left empty.
    const int at = keep ? clbIns->findData(qlonglong(keep)) : -1;
    clbIns->setCurrentIndex(at >= 0 ? at : (list_.recNo() >= 0 ? list_.recNo() : -1));
    chosen(clbIns->currentIndex());
}

std::int32_t TValueWindow::selected() const
{
    // An item whose code is 0 cannot be told apart from no choice.
    return clbIns->currentIndex() < 0 ? 0 : std::int32_t(clbIns->currentData().toLongLong());
}

bool TValueWindow::select(std::int32_t code)
{
    int at = clbIns->findData(qlonglong(code));
    if (at < 0) {
        // An item made since the list was read (a new ingredient): read it again.
        reloadList();
        at = clbIns->findData(qlonglong(code));
    }
    if (at < 0) return false;
    // Setting the same index would emit no change, so there is nothing to reload.
    if (at == clbIns->currentIndex()) return true;
    clbIns->setCurrentIndex(at);   // chosen() follows
    return true;
}

void TValueWindow::chosen(int index)
{
    // What was typed for the item left is saved before its values go.
    if (que.active()) {
        if (que.state() != db::DatasetState::Browse) {
            // Settles the row in edit before SaveQuery: a changed row joins the cache, an
            // unchanged one is dropped.
            if (que.modified()) que.post(); else que.cancel();
        }
        if (que.updatesPending()) SaveQuery();
    }
    // Keeps list_'s cursor on the chosen row, which reloadList falls back on.
    if (index >= 0 && index < list_.rowCount()) list_.moveTo(index);
    // The parameter is set while que is closed, so the reopened query reads the new item's values.
    que.close();
    que.param("Codigo").setInteger(selected());
    que.open();
}

void TValueWindow::BeforeInsert()
{
    // picking_ is true only around the append in acInsAllExecute; that append passes.
    if (picking_) return;
    // Any other way of starting a new row leads to the picker.
    QMetaObject::invokeMethod(this, [this] { ui::runGuarded([this] { acInsAllExecute(); }); }, Qt::QueuedConnection);
    throw ui::Abort();
}

void TValueWindow::BeforePost() { ChequearNegativo(que.fieldByName("Valor")); }

bool TValueWindow::wEditar()
{
    if (editValue()) {
        que.post();
        return true;
    }
    que.cancel();
    return false;
}

void TValueWindow::acInsAllExecute()
{
    // Needs an open query, a chosen item and no row in edit or insert.
    if (!que.active() || !selected() || que.state() != db::DatasetState::Browse) return;
    for (const std::int32_t code : pickNew()) {
        picking_ = true;
        try {
            que.append();
        } catch (...) {
            // Reset before rethrowing, so a failed append does not leave later inserts let
            // through.
            picking_ = false;
            throw;
        }
        picking_ = false;
        fillNew(code);
        // Each row is posted or cancelled before the next code, so que is back in browse for the
        // next append.
        if (editValue())
            que.post();
        else
            que.cancel();
    }
}

}  // namespace tavro
