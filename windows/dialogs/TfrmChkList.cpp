/*
 * Builds the check-list dialog over the picker's tab through a DatasetModel that it owns, and
 * passes every user action to the picker under ui::runGuarded: a click on a row goes to
 * dbgCellClick with the row number, and the two selection buttons go to btSelAllClick with 1 or 0.
 * OK and Cancel only accept or reject, and the ticks stay in the picker for the caller to read.
 */
#include "windows/dialogs/TfrmChkList.h"

#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace tavro {

TfrmChkList::TfrmChkList(CheckListPicker& list, QWidget* parent)
    : QDialog(parent), dbg(new ui::DbGrid(this)),
      btSelAll(new QPushButton(QString::fromUtf8(CheckListPicker::kSelectAllCaption), this)),
      btDSelAll(new QPushButton(QString::fromUtf8(CheckListPicker::kSelectNoneCaption), this)),
      btOk(new QPushButton(QString::fromUtf8(CheckListPicker::kOkCaption), this)),
      btCancel(new QPushButton(QString::fromUtf8(CheckListPicker::kCancelCaption), this)), list_(list),
      model_(std::make_unique<ui::DatasetModel>(list.tab))
{
    setWindowTitle(QString::fromStdString(list.Caption));
    // addColumn returns the column index that the read-only flags and the width use below.
    const int sel = model_->addColumn("Sel", QString::fromUtf8(CheckListPicker::kTickTitle));
    const int name = model_->addColumn("Nombre", QStringLiteral("Nombre"));
    // The ticks change only through the clicks below, never by editing a cell.
    model_->setColumnReadOnly(sel, true);
    model_->setColumnReadOnly(name, true);
    // Rows selected whole from the first current row on.
    dbg->setRowSelect(true);
    dbg->setReadOnly(true);
    dbg->setDatasetModel(model_.get());
    dbg->setTitleSort(false);
    // The tick column is 15 characters wide, and the name column takes the rest through the
    // stretched last section.
    dbg->setColumnWidthChars(sel, 15);
    dbg->horizontalHeader()->setStretchLastSection(true);
    connect(dbg, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A click on empty grid space gives an invalid index and does not reach the picker.
        if (index.isValid()) ui::runGuarded([&] { list_.dbgCellClick(index.row()); });
    });

    // The tag property holds the argument for btSelAllClick, 1 for all and 0 for none, so one
    // lambda serves both buttons.
    btSelAll->setProperty("tag", 1);
    btDSelAll->setProperty("tag", 0);
    for (QPushButton* b : {btSelAll, btDSelAll})
        connect(b, &QPushButton::clicked, this, [this, b] {
            ui::runGuarded([&] { list_.btSelAllClick(b->property("tag").toInt()); });
        });
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* selection = new QHBoxLayout;
    selection->addWidget(btSelAll);
    selection->addWidget(btDSelAll);
    selection->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbg, 1);
    layout->addLayout(selection);
    layout->addLayout(buttons);
    resize(380, 480);
}

// The grid is detached first because model_ is destroyed before QObject deletes the child grid,
// which would otherwise still point at the model.
TfrmChkList::~TfrmChkList() { dbg->setDatasetModel(nullptr); }

}  // namespace tavro
