/*
 * Keeps the key-nutrient register. The table NutCla is shown in Codigo order in a grid whose IdNut
 * column is drawn and edited through NutrientDelegate, which turns codes into names using qNut.
 * Inserts and deletes are blocked twice: the actions and buttons are hidden, and BeforeInsert and
 * BeforeDelete throw ui::Abort. "Limpiar" empties IdNut on the current row. qNut must be open for
 * the names to show: FormCreate opens it after the base opens the table, and ActualizarInfo
 * refreshes both.
 */
#include "windows/TfrmNutClave.h"

#include "platform/Prompts.h"
#include "platform/db/Database.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "windows/rules/WindowQueries.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTimer>

namespace tavro {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Every dataset here uses the work database's alias.
db::Database& work() { return db::Database::alias(db::kWorkDatabaseAlias); }

// Shows a nutrient code by its name and edits it with a list of the
// nutrients (the first entry, empty, assigns none).
class NutrientDelegate : public QStyledItemDelegate {
public:
    NutrientDelegate(db::Query& nutrients, QObject* parent) : QStyledItemDelegate(parent), nut_(nutrients) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;   // a name, not the code
    }
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // A null or empty value shows as blank.
        if (!value.isValid() || value.toString().isEmpty()) return {};
        // A code missing from qNut also shows as blank.
        const int r = rowOf(value.toLongLong());
        return r < 0 ? QString() : QString::fromStdString(nut_.value(r, nut_.fieldIndex("Nombre")).asString());
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        // The first entry carries an invalid QVariant, so choosing it writes a null into IdNut.
        combo->addItem(QString(), QVariant());
        if (nut_.active())
            for (int r = 0; r < nut_.rowCount(); ++r)
                combo->addItem(QString::fromStdString(nut_.value(r, nut_.fieldIndex("Nombre")).asString()),
                               qlonglong(nut_.value(r, nut_.fieldIndex("Codigo")).asInteger()));
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const QVariant v = index.data(Qt::EditRole);
        // A null cell selects entry 0. A code not in the list makes findData return -1, which
        // std::max turns into 0, the empty entry.
        const int i = v.toString().isEmpty() ? 0 : combo->findData(qlonglong(v.toLongLong()));
        combo->setCurrentIndex(std::max(i, 0));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
    }

private:
    int rowOf(qlonglong code) const
    {
        // Each displayed cell scans qNut row by row, so the cost grows with the number of
        // nutrients.
        if (!nut_.active()) return -1;
        const int c = nut_.fieldIndex("Codigo");
        for (int r = 0; r < nut_.rowCount(); ++r)
            if (nut_.value(r, c).asInteger() == code) return r;
        return -1;
    }
    db::Query& nut_;
};

}  // namespace

TfrmNutClave::TfrmNutClave()
    : tab(work(), "NutCla"), qNut(work(), windowquery::kNutrientsByName)
{
    setObjectName("frmNutClave");
    setWindowTitle(qs("Registro de nutrientes clave"));
    np->setCaption(qs("Registro de nutrientes clave"));
    np->setImage(ui::themeIcon("emblem-important"));   // the icon of "Nutrientes claves"
    // The index on Codigo keeps the rows in key-code order.
    tab.setIndexFieldNames("Codigo");
    setDataSet(tab);
    model()->addColumn("Codigo", qs("Código"));
    model()->addColumn("Nombre", qs("Nutriente clave"));
    // The column index is kept for the delegate and for the width set in FormCreate.
    colIdNut = model()->addColumn("IdNut", qs("Nutriente en archivo"));
    nutrientDelegate = new NutrientDelegate(qNut, this);
    dbg->setItemDelegateForColumn(colIdNut, nutrientDelegate);

    // Key nutrients are fixed: no new rows, no deletes.
    for (const char* name : {"DataSetInsert1", "DataSetDelete1"}) {
        al.action(name)->setVisible(false);
        al.action(name)->setEnabled(false);
    }
    // The buttons are hidden as well. BeforeInsert and BeforeDelete still refuse any insert or
    // delete that reaches the table another way.
    bIns->hide();
    bDel->hide();
    QAction* limpiar = al.add({"acLimpiar", "Limpiar", "", -1, "Limpiar valor", "edit-clear"});
    al.onExecute("acLimpiar", [this] { btLimpiarClick(); });
    limpiar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(limpiar);
    btLimpiar = addSideButton(limpiar);
    btLimpiar->setObjectName("btLimpiar");
    QMenu* menu = addMenu(qs("&Nutrientes clave"));
    menu->addAction(limpiar);
}

TfrmNutClave::~TfrmNutClave()
{
    // The grid lets go of the table first, so it does not read a dataset that is being closed.
    releaseDataSet();
    try {
        // An unsaved edit is cancelled, not posted.
        if (tab.active() && tab.state() != db::DatasetState::Browse) tab.cancel();
        tab.close();
        qNut.close();
    } catch (...) {
        // Closing a window must not fail.
    }
}

void TfrmNutClave::FormCreate()
{
    WindowKind = 0;
    try {
        TDBBasico::FormCreate();
    } catch (const std::exception& e) {
        prompts().message(std::string("Se encontró el error: ") + e.what() + "\n" + "Se cerrará la ventana.", "",
                          MessageKind::Error, mbOK);
        // The close is queued with a zero timer, so it runs after FormCreate has returned instead
        // of inside it.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    // qNut is opened even when the table failed, just before the queued close.
    qNut.open();
    dbg->setColumnWidthChars(colIdNut, 30);
}

// The thrown Abort stops the delete before the table changes.
void TfrmNutClave::BeforeDelete() { throw ui::Abort(); }

void TfrmNutClave::BeforeInsert() { throw ui::Abort(); }

void TfrmNutClave::btLimpiarClick()
{
    if (!tab.active() || tab.isEmpty()) return;
    // If an edit is already under way, it is kept and posted together with the emptied field.
    if (tab.state() == db::DatasetState::Browse) tab.edit();
    tab.fieldByName("IdNut").clear();
    tab.post();
}

void TfrmNutClave::ActualizarInfo()
{
    // The names are refreshed first, so the refreshed rows show current names; any pending edit of
    // the table is dropped.
    if (qNut.active()) qNut.refresh();
    if (tab.active()) {
        if (tab.state() != db::DatasetState::Browse) tab.cancel();
        tab.refresh();
    }
}

}  // namespace tavro
