/*
 * Asks for a formula name of up to 40 characters in a modal dialog. EditarNombreFormula fills the
 * dialog with the current name, runs it, and writes the typed text back only when the user presses
 * OK.
 */
#include "windows/TfrmEdForm.h"

#include "platform/ui/ModalDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

TfrmEdForm::TfrmEdForm(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEdForm");
    setWindowTitle(QString::fromUtf8("Insertar fórmula"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("&Nombre de la fórmula:"), this);
    eNombre = new QLineEdit(this);
    eNombre->setObjectName("eNombre");
    eNombre->setMaxLength(40);
    eNombre->setMinimumWidth(320);
    label->setBuddy(eNombre);
    layout->addWidget(label);
    layout->addWidget(eNombre);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QString::fromUtf8("&Aceptar"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("&Cancelar"), this);
    btnCancel->setObjectName("btnCancel");
    // The two buttons are tagged 1 and 2 through FormDialog's setTag, while their clicks are wired
    // straight to accept and reject below.
    setTag(btnOk, 1);
    setTag(btnCancel, 2);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns false on cancel and leaves name as it was. On OK, name becomes the edit's text as typed;
// nothing here checks it, so an empty name is handed back as well.
bool EditarNombreFormula(std::string& name)
{
    TfrmEdForm d;
    d.eNombre->setText(QString::fromStdString(name));
    if (ui::execModal(d) != QDialog::Accepted) return false;
    name = d.eNombre->text().toStdString();
    return true;
}

}  // namespace tavro
