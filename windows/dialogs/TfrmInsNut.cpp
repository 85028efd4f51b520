/*
 * Builds the two insertion pickers on one dialog base: a search field, a grid of the candidates
 * with a tick column, and OK and Cancel. The PickerList member holds the candidates, the search
 * position and the ticks. The dialog only forwards typing, clicks and Space to it, and reads
 * chosen() after OK. PickFrom loads the candidates and skips the dialog when none is left, and
 * installCatalogPickers registers these dialogs where the other windows look for them.
 */
#include "windows/dialogs/TfrmInsNut.h"

#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "windows/rules/CatalogPickers.h"
#include "windows/dialogs/TfrmEditVI.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

TfrmPickItems::TfrmPickItems(const char* caption, const char* textLabel, const char* listTitle,
                             const char* okText, QWidget* parent)
    : ui::FormDialog(parent)
{
    setWindowTitle(QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8(textLabel), this);
    Texto = new QLineEdit(this);
    Texto->setObjectName("Texto");
    label->setBuddy(Texto);
    layout->addWidget(label);
    layout->addWidget(Texto);

    // The model reads list.mtIns directly, so the grid shows the list's current rows and ticks.
    model_ = std::make_unique<ui::DatasetModel>(list.mtIns);
    // The first column shows a check mark for rows whose Sel field is true and nothing otherwise.
    model_->addCalculated(QStringLiteral(" "), [](const db::Dataset& ds, int row) {
        return db::Value(std::string(ds.value(row, ds.fieldIndex("Sel")).asBoolean() ? "\u2714" : ""));
    }, db::FieldType::Alpha);
    model_->addColumn("Nombre", QString::fromUtf8(listTitle));
    grid = new ui::DbGrid(this);
    grid->setObjectName("grid");
    grid->setDatasetModel(model_.get());
    grid->setReadOnly(true);
    grid->setRowSelect(true);
    grid->setTitleSort(false);
    grid->setColumnWidthChars(0, 3);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumSize(320, 300);
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, okText, "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);

    // textEdited fires only on the user's typing, so setting the text from code does not move the
    // search.
    connect(Texto, &QLineEdit::textEdited, this, [this](const QString& t) { list.search(t.toStdString()); });
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { list.toggle(index.row()); });
    // Space toggles the current record; any other key returns false and keeps the grid's own
    // handling.
    grid->setKeyHandler([this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Space) return false;
        list.toggle(list.mtIns.recNo());
        return true;
    });
}

// model_ is destroyed before the base class deletes the grid as a child widget, so without this
// the grid would point at a deleted model in between.
TfrmPickItems::~TfrmPickItems()
{
    // The grid lets go of the model before the model goes.
    grid->setDatasetModel(nullptr);
}

TfrmInsNut::TfrmInsNut(QWidget* parent)
    : TfrmPickItems("Insertar nutrientes", "&Nutriente", "Lista de nutrientes disponibles", "&Insertar", parent)
{
    setObjectName("frmInsNut");
}

TfrmInsIns::TfrmInsIns(QWidget* parent)
    : TfrmPickItems("Insertar insumos", "&Insumo", "Lista de insumos disponibles", "Insertar", parent)
{
    setObjectName("frmInsIns");
}

std::vector<std::int32_t> PickFrom(TfrmPickItems& dialog, const std::vector<PickerItem>& candidates)
{
    dialog.load(candidates);
    if (dialog.list.empty()) return {};
    if (ui::execModal(dialog) != QDialog::Accepted) return {};
    return dialog.chosen();
}

std::vector<std::int32_t> PickNutrients(std::int32_t ingredient)
{
    TfrmInsNut dialog;
    return PickFrom(dialog, dm->NutrientsWithoutValue(ingredient));
}

std::vector<std::int32_t> PickIngredientsForValues(std::int32_t nutrient)
{
    TfrmInsIns dialog;
    return PickFrom(dialog, dm->IngredientsWithoutValue(nutrient));
}

void installCatalogPickers()
{
    // What a test installed before the start is kept.
    CatalogPickers& p = catalogPickers();
    if (!p.PickIngredients)
        p.PickIngredients = [](std::int32_t group, std::int32_t code, bool forFormula) {
            TfrmInsIns dialog;
            return PickFrom(dialog, dm->GroupIngredientsNotIn(group, code, forFormula));
        };
    if (!p.PickNutrientsForFormula)
        p.PickNutrientsForFormula = [](std::int32_t group, std::int32_t formula) {
            TfrmInsNut dialog;
            return PickFrom(dialog, dm->GroupNutrientsNotIn(group, formula));
        };
    if (!p.AddIngredientPrice) p.AddIngredientPrice = AddIngredientPriceDialog;
    if (!p.EditIngredientPrice) p.EditIngredientPrice = EditIngredientPriceDialog;
}

}  // namespace tavro
