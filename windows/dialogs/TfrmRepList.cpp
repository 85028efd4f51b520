/*
 * Shows a RepListPicker as a dialog: typing in Texto and pressing OK are passed to the picker
 * under ui::runGuarded, and the grid shows the picker's query through a model this dialog owns. OK
 * closes the dialog only when runGuarded returns true for the picker's action.
 */
#include "windows/dialogs/TfrmRepList.h"

#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace tavro {

TfrmRepList::TfrmRepList(RepListPicker& picker, QWidget* parent)
    : QDialog(parent), lbTexto(new QLabel(this)), Texto(new QLineEdit(this)), dbg(new ui::DbGrid(this)),
      BitBtn1(new QPushButton(QString::fromUtf8(RepListPicker::kOkCaption), this)),
      BitBtn2(new QPushButton(QString::fromUtf8(RepListPicker::kCancelCaption), this)), picker_(picker),
      model_(std::make_unique<ui::DatasetModel>(picker.que))
{
    setWindowTitle(QString::fromStdString(picker.Caption));
    lbTexto->setText(QString::fromStdString(picker.Label));
    lbTexto->setBuddy(Texto);
    model_->addColumn("Nombre", QStringLiteral("Nombre"));
    // Rows selected whole from the first current row on.
    dbg->setRowSelect(true);
    dbg->setReadOnly(true);
    dbg->setDatasetModel(model_.get());
    dbg->setTitleSort(false);
    dbg->horizontalHeader()->setStretchLastSection(true);
    // Enter or a double click on a name shows its report, as OK does.
    dbg->setEnterKey(ui::DbGrid::EnterKey::Activate);
    // Activating a row clicks OK, so it takes the same guarded path.
    dbg->setOnActivated([this](int) { BitBtn1->click(); });

    BitBtn1->setDefault(true);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTexto);
    layout->addWidget(Texto);
    layout->addWidget(dbg, 1);
    layout->addLayout(buttons);
    resize(360, 420);

    // textChanged also fires when the text is set from code, so such changes reach the picker too.
    connect(Texto, &QLineEdit::textChanged, this, [this](const QString& text) { TextoChange(text); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The focus starts in the search field.
    Texto->setFocus();
}

// model_ goes before the base class deletes the grid, so the grid must drop the model first.
TfrmRepList::~TfrmRepList() { dbg->setDatasetModel(nullptr); }

void TfrmRepList::TextoChange(const QString& text)
{
    ui::runGuarded([&] { picker_.TextoChange(text.toStdString()); });
}

void TfrmRepList::BitBtn1Click()
{
    // When runGuarded does not return true, the dialog stays open.
    if (ui::runGuarded([this] { picker_.BitBtn1Click(); })) accept();
}

}  // namespace tavro
