/*
 * Builds the formula picker for copying a restriction list and runs it through PickFormula. The
 * constructor opens two queries on the work database: que lists one group's formulas, and qNRestr
 * counts the restrictions per list. The grid shows each formula's name beside the count found by
 * matching que's Codigo against qNRestr's LR. Accepting by button, Enter or activation leaves que
 * on the chosen row, which PickFormula reads back.
 */
#include "windows/dialogs/TfrmSelFor.h"

#include "platform/db/Database.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "windows/rules/WindowQueries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
db::Database& work() { return db::Database::alias(db::kWorkDatabaseAlias); }
}  // namespace

TfrmSelFor::TfrmSelFor(std::int32_t group, int kind, QWidget* parent)
    : ui::FormDialog(parent),
      que(work(), windowquery::kFormulasToCopy),
      qNRestr(work(), windowquery::kRestrictionCountsToCopy)
{
    setObjectName("frmSelFor");
    setWindowTitle(QString::fromUtf8("Copiar lista de restricciones"));
    // Kind 0 swaps the count query's SQL line at index 1 for the nutrient table; any other kind
    // keeps the ingredient one.
    if (kind == 0) qNRestr.setSqlLine(1, windowquery::kNutrientRestrictionTableLine);
    qNRestr.open();
    que.param("Cat").setInteger(group);
    que.open();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Seleccione la fórmula de la cual desea extraer la información"), this));
    model_ = std::make_unique<ui::DatasetModel>(que);
    model_->addColumn("Nombre", QString::fromUtf8("Nombre"));
    model_->addLookup(QString::fromUtf8("Restricciones"), "Codigo", qNRestr, "LR", "NR");
    grid = new ui::DbGrid(this);
    grid->setObjectName("grid");
    grid->setDatasetModel(model_.get());
    grid->setRowSelect(true);
    grid->setReadOnly(true);
    grid->setTitleSort(false);
    grid->setColumnWidthChars(0, 40);
    grid->setColumnWidthChars(1, 12);
    grid->setEnterKey(ui::DbGrid::EnterKey::Activate);
    grid->setOnActivated([this](int) { accept(); });
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "&Copiar", "Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
    resize(460, 360);
}

TfrmSelFor::~TfrmSelFor()
{
    // The grid is a child widget and is freed only after this body and the members are gone, so it
    // is detached before its model is destroyed.
    grid->setDatasetModel(nullptr);
    model_.reset();
}

std::int32_t PickFormula(std::int32_t group, int kind)
{
    TfrmSelFor d(group, kind);
    if (ui::execModal(d) != QDialog::Accepted) return -1;
    // An accepted dialog with no rows or no current row still answers -1.
    if (d.que.isEmpty() || d.que.recNo() < 0) return -1;
    const db::Value code = d.que.fieldByName("Codigo").value();
    return code.isNull() ? -1 : std::int32_t(code.asInteger());
}

}  // namespace tavro
