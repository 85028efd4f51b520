/*
 * The "Insertar mezcla manual" dialog has an explanatory text, a name line capped at 30
 * characters, and a fresh or dry basis group that is hidden by default. EditarMezcla fills the
 * name, and it sets and shows the basis group only when the caller passes a basis pointer; with
 * nullptr the group stays hidden and the basis is neither read nor written. Name and basis are
 * written back only on OK. Unlike the formula and record editors, this dialog sets no accept check
 * of its own.
 */
#include "windows/dialogs/TfrmEdMM.h"

#include "platform/ui/ModalDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

TfrmEdMM::TfrmEdMM(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEdMM");
    setWindowTitle("Insertar mezcla manual");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromUtf8(
                                "Digite el nombre que le asignará a la mezcla manual que desea crear y luego presione "
                                "el botón \"Aceptar\". Puede introducir hasta 30 caracteres. Si no desea crear la "
                                "lista manual entonces presione el botón \"Cancelar\"."),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* label = new QLabel(QString::fromUtf8("&Nombre:"), this);
    eNombre = new QLineEdit(this);
    eNombre->setObjectName("eNombre");
    eNombre->setMaxLength(30);
    label->setBuddy(eNombre);
    layout->addWidget(label);
    layout->addWidget(eNombre);
    rgBase = new QGroupBox(QString::fromUtf8("Mezclar en base :"), this);
    rgBase->setObjectName("rgBase");
    auto* gl = new QVBoxLayout(rgBase);
    base = new QButtonGroup(rgBase);
    int id = 0;
    for (const char* caption : {"Base Fresca", "Base Seca"}) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), rgBase);
        gl->addWidget(b);
        base->addButton(b, id++);
    }
    // Fresh is checked from the start, so the exclusive group always has a checked button.
    base->button(0)->setChecked(true);
    rgBase->hide();
    layout->addWidget(rgBase);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
}

bool EditarMezcla(std::string& name, int* basis)
{
    TfrmEdMM d;
    d.eNombre->setText(QString::fromStdString(name));
    if (basis) {
        // Any basis other than 1 is shown as fresh; 2 or -1 both check button 0.
        d.base->button(*basis == 1 ? 1 : 0)->setChecked(true);
        d.rgBase->show();
    }
    if (ui::execModal(d) != QDialog::Accepted) return false;
    name = d.eNombre->text().toStdString();
    // With one button always checked, only 0 or 1 is written back.
    if (basis) *basis = d.base->checkedId();
    return true;
}

}  // namespace tavro
