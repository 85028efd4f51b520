/*
 * Builds the formula list window on top of TfrmLR. The constructor sets the caption and icon, lays
 * out six grid columns in the order of the Column enum (three of them calculated each time a row
 * is painted), and puts the copy action in the side panel, on the window and in the "&Fórmulas"
 * menu. The two count columns look up the row's Codigo in qI or qN, which TfrmLR opens and
 * reopens. UpdateCopyAction enables copying from the state of que, and registerFormulaList hands
 * the class to the window registry.
 */
#include "windows/TfrmLRV.h"

#include "platform/ui/Icons.h"
#include "windows/WindowRegistry.h"

#include <QMenu>

namespace tavro {

namespace {

// The restriction count of the row's formula in a count query; 0 when it has none.
db::Value countOf(const db::Query& counts, const db::Dataset& list, int row)
{
    const int code = list.fieldIndex("Codigo");
    // A list without a Codigo field, or a count query that is not open, yields 0 rather than null,
    // so the column stays numeric.
    if (code < 0 || !counts.active()) return db::Value(std::int64_t(0));
    // The count query is searched on its LR field for the row's Codigo; a formula with no
    // restrictions has no row there, and the null lookup result becomes 0.
    const db::Value n = counts.lookup("LR", {list.value(row, code)}, "N");
    return n.isNull() ? db::Value(std::int64_t(0)) : n;
}

}  // namespace

// Any value other than 1 reads as Porcentaje, including a null DefCon, which the column below maps
// to 0.
const char* TfrmLRV::DefConText(std::int64_t defCon) { return defCon == 1 ? "Consumo" : "Porcentaje"; }

TfrmLRV::TfrmLRV(QWidget* parent) : TfrmLR(parent)
{
    setObjectName("frmLRV");
    setWindowTitle(QString::fromUtf8("Listado de fórmulas"));
    np->setCaption(QString::fromUtf8("Listado de fórmulas"));
    np->setImage(ui::themeIcon("x-office-spreadsheet"));

    ui::DatasetModel* m = model();
    m->addColumn("Nombre", "Nombre");
    // The lambdas capture this, so they read qI and qN as they are at paint time, after
    // OpenCountQueries has reopened them.
    m->addCalculated("R. Ins", [this](const db::Dataset& ds, int row) { return countOf(qI, ds, row); },
                     db::FieldType::Long);
    m->addCalculated("R. Nutr", [this](const db::Dataset& ds, int row) { return countOf(qN, ds, row); },
                     db::FieldType::Long);
    m->addColumn("Ultima", QString::fromUtf8("Ultima formulación"));
    m->addColumn("Valor", "Valor");
    // colValor and the other Column constants index the grid in the order the columns are added
    // here, so adding or moving a column means changing the enum too.
    m->setDisplayFormat(colValor, "0.0000");
    m->addCalculated(
        "Formular en",
        [](const db::Dataset& ds, int row) {
            const int c = ds.fieldIndex("DefCon");
            // A missing DefCon field or a null value counts as 0 and shows Porcentaje.
            const std::int64_t defCon = c < 0 || ds.value(row, c).isNull() ? 0 : ds.value(row, c).asInteger();
            return db::Value(std::string(DefConText(defCon)));
        },
        db::FieldType::Alpha);
    // Only these three columns get sort text here, each sorting on the field of the same name.
    m->setSortText(colUltima, "Ultima");
    m->setSortText(colValor, "Valor");
    m->setSortText(colDefCon, "DefCon");
    dbg->setColumnWidthChars(colNombre, 40);
    dbg->setColumnWidthChars(colRIns, 7);
    dbg->setColumnWidthChars(colRNuts, 7);
    dbg->setColumnWidthChars(colUltima, 20);
    dbg->setColumnWidthChars(colValor, 11);
    dbg->setColumnWidthChars(colDefCon, 12);

    al.add({"acCopiar", "C&opiar", "", -1, "Copiar fórmula", "edit-copy"});
    al.onExecute("acCopiar", [this] { acCopiarExecute(); });
    QAction* copiar = al.action("acCopiar");
    // The shortcut fires only while focus is inside this window or its children.
    copiar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copiar);
    btCopiar = addSideButton(copiar);
    mFormulas = addMenu(QString::fromUtf8("&Fórmulas"));
    mFormulas->addAction(copiar);
}

void TfrmLRV::UpdateCopyAction()
{
    // Copying is enabled only in Browse state, so it is off while a row is being inserted or
    // edited; TfrmLR calls this from DataStateChange and after opening, deleting and changing
    // group.
    al.action("acCopiar")->setEnabled(que.active() && que.canModify() && !que.isEmpty() &&
                                      que.state() == db::DatasetState::Browse);
}

void registerFormulaList()
{
    registerCatalogueWindow<TfrmLRV>(ChildWindow::TfrmLRV);
}

}  // namespace tavro
