/*
 * Asks where a diet goes, either an existing lot from the lots query or a new lot by typed name,
 * and asks for the diet's name. SendToLot sets the defaults, opens the query and runs the dialog
 * modally. On OK it reads the choice through Result before closing the query. Nothing is written
 * here; the caller stores what target and dietName hold.
 */
#include "windows/dialogs/TfrmListLote.h"

#include "platform/db/Database.h"
#include "platform/format/Utf8.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "windows/rules/WindowQueries.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

TfrmListLote::TfrmListLote(QWidget* parent)
    : ui::FormDialog(parent), q(db::Database::alias(db::kWorkDatabaseAlias), windowquery::kLots)
{
    setObjectName("frmListLote");
    setWindowTitle(QString::fromUtf8("Enviar dieta a un lote..."));
    auto* layout = new QVBoxLayout(this);

    lbText = new QLabel(QString::fromUtf8(kExplanation), this);
    lbText->setWordWrap(true);
    layout->addWidget(lbText);

    auto* name = new QLabel(QString::fromUtf8("Nombre de la dieta:"), this);
    le = new QLineEdit(this);
    le->setObjectName("le");
    // Both names are capped at 30 characters in the field and cut again to 30 in Result.
    le->setMaxLength(30);
    name->setBuddy(le);
    layout->addWidget(name);
    layout->addWidget(le);

    rbE = new QRadioButton(QString::fromUtf8("Enviar la dieta a un lote existente"), this);
    rbE->setObjectName("rbE");
    layout->addWidget(rbE);
    dbg = new ui::DbGrid(this);
    dbg->setObjectName("dbg");
    model_ = std::make_unique<ui::DatasetModel>(q);
    model_->addColumn("Nombre", "Nombre");
    dbg->setDatasetModel(model_.get());
    dbg->setReadOnly(true);
    dbg->setRowSelect(true);
    dbg->setTitleSort(false);
    dbg->horizontalHeader()->setStretchLastSection(true);
    dbg->setMinimumHeight(140);
    layout->addWidget(dbg, 1);

    rbN = new QRadioButton(QString::fromUtf8("Enviar la dieta a un lote nuevo"), this);
    rbN->setObjectName("rbN");
    layout->addWidget(rbN);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMaxLength(30);
    layout->addWidget(Edit1);
    connect(rbN, &QRadioButton::clicked, this, [this] { rbNClick(); });
    // Choosing a lot in the list means sending the diet there.
    connect(dbg, &QAbstractItemView::clicked, this, [this] {
        // The radio button is left alone when it was disabled because there are no lots.
        if (rbE->isEnabled()) rbE->setChecked(true);
    });

    // No control carries a tag here: Enter moves the focus, as it does in
    // every field of the dialog.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("btnOk");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancelar", this);
    BitBtn2->setObjectName("btnCancel");
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 420);
}

TfrmListLote::~TfrmListLote()
{
    // The grid drops the model before model_ is freed, since the grid itself is deleted only later
    // as a child of the dialog.
    dbg->setDatasetModel(nullptr);
    model_.reset();
}

void TfrmListLote::rbNClick() { Edit1->setFocus(); }

void TfrmListLote::Result(LotTarget& target, std::string& dietName)
{
    dietName = utf8Left(le->text().toStdString(), 30);
    // An existing lot is taken only when its radio button is checked and the query sits on a row.
    // Every other case, including neither radio button checked, asks for a new lot, even one with
    // an empty name.
    if (rbE->isChecked() && q.active() && q.recNo() >= 0) {
        target.NewLot = false;
        target.Lot = std::int32_t(q.fieldByName("Codigo").asInteger());
    } else {
        target.NewLot = true;
        target.NewLotName = utf8Left(Edit1->text().toStdString(), 30);
    }
}

bool SendToLot(LotTarget& target, std::string& dietName)
{
    TfrmListLote dialog;
    dialog.rbE->setChecked(true);
    dialog.le->setText(QString::fromStdString(dietName));
    dialog.q.open();
    // With no lots, the new-lot choice is forced and the existing-lot choice cannot be picked.
    if (dialog.q.isEmpty()) {
        dialog.rbN->setChecked(true);
        dialog.rbE->setEnabled(false);
    }
    const bool ok = ui::execModal(dialog) == QDialog::Accepted;
    // Result runs before the query closes, since it reads Codigo from the current row.
    if (ok) dialog.Result(target, dietName);
    dialog.q.close();
    return ok;
}

}  // namespace tavro
