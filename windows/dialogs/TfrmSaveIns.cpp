/*
 * Builds the dialog that names a new ingredient and picks its rounding factor, and runs it through
 * AskNewIngredient. The constructor lays out the prompt, a name edit capped at 25 characters and a
 * spin box from -4 to 4, and ties acceptance to NameRefusal of the typed name. AskNewIngredient
 * fills the edit, runs the dialog modally and writes back to the caller's strings only on
 * acceptance.
 */
#include "windows/dialogs/TfrmSaveIns.h"

#include "platform/format/Utf8.h"
#include "platform/ui/ModalDialog.h"
#include "windows/rules/CatalogRules.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavro {

TfrmSaveIns::TfrmSaveIns(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmSaveIns");
    setWindowTitle("Guardar como insumo");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromUtf8(
                                "Para crear un nuevo insumo a partir del contenido nutricional de la mezcla o "
                                "fórmula, ingrese el nombre del nuevo insumo y el factor de redondeo del mismo"),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    eInsumo = new QLineEdit(this);
    eInsumo->setObjectName("eInsumo");
    eInsumo->setMaxLength(25);
    form->addRow("&Nombre del insumo", eInsumo);
    seFR = new QSpinBox(this);
    seFR->setObjectName("seFR");
    seFR->setRange(-4, 4);
    form->addRow("&Factor de redondeo", seFR);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "OK", "Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
    // The check runs on the text exactly as typed, with nothing trimmed first.
    setAcceptCheck([this] { return NameRefusal(eInsumo->text().toStdString()); });
}

bool AskNewIngredient(std::string& name, std::string& rounding)
{
    TfrmSaveIns d;
    // The start name is cut with utf8Left to the same 25 the edit allows, so a 30-character name
    // shows its first 25.
    d.eInsumo->setText(QString::fromStdString(utf8Left(name, 25)));
    d.seFR->setValue(0);
    if (ui::execModal(d) != QDialog::Accepted) return false;
    name = d.eInsumo->text().toStdString();
    // This reads the spin's text, not its value: with no prefix or suffix set, -2 comes back as
    // "-2".
    rounding = d.seFR->text().toStdString();
    return true;
}

}  // namespace tavro
