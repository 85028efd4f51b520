/*
 * The "Insertar fórmula" dialog has one name line of at most 40 characters, with NameRefusal on
 * the typed text as its accept check. EditarNombreFormula runs it modally on a caller's name.
 */
#include "windows/dialogs/TfrmEdForm.h"

#include "platform/ui/ModalDialog.h"
#include "windows/rules/CatalogRules.h"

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
    addOkCancel(buttons, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
    // The check is handed the current text each time it runs, not the text at construction.
    setAcceptCheck([this] { return NameRefusal(eNombre->text().toStdString()); });
}

bool EditarNombreFormula(std::string& name)
{
    TfrmEdForm d;
    d.eNombre->setText(QString::fromStdString(name));
    if (ui::execModal(d) != QDialog::Accepted) return false;
    // The name is written back only on OK, so Cancel leaves the caller's string as it was.
    name = d.eNombre->text().toStdString();
    return true;
}

}  // namespace tavro
