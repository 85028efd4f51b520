/*
 * The "Editar Insumo" dialog of the manual mix shows the ingredient's name as a bold label. It has
 * an amount from 0 to 1e9 with four decimals that may not be left empty, and a rounding from -4 to
 * 4. EditMixItem fills it, runs it modally, and writes the amount and rounding back only on OK.
 */
#include "windows/dialogs/TfrmEditIM.h"

#include "platform/format/Utf8.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavro {

TfrmEditIM::TfrmEditIM(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEditIM");
    setWindowTitle("Editar Insumo");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    lbNombre = new QLabel(this);
    lbNombre->setObjectName("lbNombre");
    QFont bold = lbNombre->font();
    bold.setBold(true);
    lbNombre->setFont(bold);
    form->addRow("Insumo", lbNombre);
    Va = new ui::NumberSpin(this);
    Va->setObjectName("Va");
    Va->setDecimals(4);
    Va->setAllowEmpty(false);
    Va->setRange(0, 1e9);
    Va->setMinimumWidth(160);
    form->addRow("&Valor", Va);
    Re = new QSpinBox(this);
    Re->setObjectName("Re");
    Re->setRange(-4, 4);
    form->addRow("&Redondeo", Re);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
}

bool EditMixItem(const std::string& name, double& valor, int& red)
{
    TfrmEditIM d;
    d.lbNombre->setText(QString::fromStdString(utf8Left(name, 25)));
    d.Va->setValue(valor);
    // A rounding outside -4 to 4 is shown as -4, not clamped to the nearer end, so 7 appears as
    // -4.
    d.Re->setValue(red < -4 || red > 4 ? -4 : red);
    if (ui::execModal(d) != QDialog::Accepted) return false;
    // An edit that reads as no number gives 0.
    valor = d.Va->valueOr(0);
    red = d.Re->value();
    return true;
}

}  // namespace tavro
