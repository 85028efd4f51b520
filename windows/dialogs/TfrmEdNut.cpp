/*
 * Two record editors for the nutrient and ingredient windows, each a FormDialog with NameRefusal
 * on the name as its accept check, and the functions that run them on a row's fields. Each
 * function fills its type combo from a data-module dataset (tabTN or qlbTI) when dm exists. It
 * then copies the fields into the controls, runs the dialog modally, and on OK writes each control
 * back into its field. The helpers map between a type code in a field and the combo item that
 * carries that code as its data.
 */
#include "windows/dialogs/TfrmEdNut.h"

#include "platform/ui/ModalDialog.h"
#include "storage/Tdm.h"
#include "windows/rules/CatalogRules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace tavro {

namespace {

// The rows of a type list (code, name) as the box's items.
void fillTypes(QComboBox* box, db::Dataset& types, const char* nameField)
{
    // An open dataset is refreshed and a closed one is opened, so either way the list shows the
    // current rows.
    if (types.active()) types.refresh(); else types.open();
    const int code = types.fieldIndex("Codigo"), name = types.fieldIndex(nameField);
    // Each item shows the name field and carries Codigo as its data, which is the value chooseType
    // searches for and chosenType returns.
    for (int row = 0; row < types.rowCount(); ++row)
        box->addItem(QString::fromStdString(types.value(row, name).asString()),
                     qlonglong(types.value(row, code).asInteger()));
}

void chooseType(QComboBox* box, const db::Field& field)
{
    // A null field clears the selection, and a code that no item carries also gives -1 through
    // findData.
    box->setCurrentIndex(field.isNull() ? -1 : box->findData(qlonglong(field.asInteger())));
}

db::Value chosenType(const QComboBox* box)
{
    // A null tipo that is left unpicked and accepted comes back as 0 rather than null.
    return db::Value(std::int64_t(box->currentIndex() < 0 ? 0 : box->currentData().toLongLong()));
}

QString text(const db::Field& f) { return QString::fromStdString(f.asString()); }

}  // namespace

TfrmEdNut::TfrmEdNut(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEdNut");
    setWindowTitle(QString::fromUtf8("Editar nutriente"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eNombre = new QLineEdit(this);
    eNombre->setObjectName("eNombre");
    eNombre->setMaxLength(25);
    eNombre->setMinimumWidth(240);
    eUnidad = new QLineEdit(this);
    eUnidad->setObjectName("eUnidad");
    eUnidad->setMaxLength(12);
    eTipo = new QComboBox(this);
    eTipo->setObjectName("eTipo");
    form->addRow(QString::fromUtf8("&Nombre:"), eNombre);
    form->addRow(QString::fromUtf8("&Unidad:"), eUnidad);
    form->addRow(QString::fromUtf8("&Tipo"), eTipo);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
    setAcceptCheck([this] { return NameRefusal(eNombre->text().toStdString()); });
}

TfrmEdIns::TfrmEdIns(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEdIns");
    setWindowTitle(QString::fromUtf8("Editar propiedades de insumo"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eInsumo = new QLineEdit(this);
    eInsumo->setObjectName("eInsumo");
    eInsumo->setMaxLength(25);
    eInsumo->setMinimumWidth(240);
    seFR = new QSpinBox(this);
    seFR->setObjectName("seFR");
    // The same -4 to 4 range as the rounding of the mix-item editor.
    seFR->setRange(-4, 4);
    luTipoIns = new QComboBox(this);
    luTipoIns->setObjectName("luTipoIns");
    luTipoIns->setEnabled(true);
    form->addRow(QString::fromUtf8("&Nombre"), eInsumo);
    form->addRow(QString::fromUtf8("&Factor de redondeo"), seFR);
    form->addRow(QString::fromUtf8("&Tipo de insumo"), luTipoIns);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "Aceptar", "Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
    setAcceptCheck([this] { return NameRefusal(eInsumo->text().toStdString()); });
    // The height is at least 211 pixels, and the width follows the layout's size hint.
    resize(sizeHint().width(), std::max(211, sizeHint().height()));
}

bool ShowEditNutrient(db::Field nombre, db::Field unidad, db::Field tipo)
{
    TfrmEdNut dialog;
    // Without dm the combo stays empty, so the type can only be written as 0.
    if (dm) fillTypes(dialog.eTipo, dm->tabTN, "Tipo");
    dialog.eNombre->setText(text(nombre));
    dialog.eUnidad->setText(text(unidad));
    chooseType(dialog.eTipo, tipo);
    if (ui::execModal(dialog) != QDialog::Accepted) return false;
    nombre.setValue(db::Value(dialog.eNombre->text().toStdString()));
    unidad.setValue(db::Value(dialog.eUnidad->text().toStdString()));
    tipo.setValue(chosenType(dialog.eTipo));
    return true;
}

bool ShowEditIngredient(db::Field nombre, db::Field redondeo, db::Field itId)
{
    TfrmEdIns dialog;
    if (dm) fillTypes(dialog.luTipoIns, dm->qlbTI, "Nombre");
    dialog.eInsumo->setText(text(nombre));
    // The factor is kept as text; one that reads as no number starts at 0.
    bool ok = false;
    // After trimming, " -2 " reads as -2; a number outside -4 to 4, such as "9", is held by the
    // spin box to its range and shows as 4.
    const int factor = text(redondeo).trimmed().toInt(&ok);
    dialog.seFR->setValue(ok ? factor : 0);
    chooseType(dialog.luTipoIns, itId);
    if (ui::execModal(dialog) != QDialog::Accepted) return false;
    nombre.setValue(db::Value(dialog.eInsumo->text().toStdString()));
    // Written back as text, the form in which it was read, so -2 becomes "-2".
    redondeo.setValue(db::Value(std::to_string(dialog.seFR->value())));
    itId.setValue(chosenType(dialog.luTipoIns));
    return true;
}

}  // namespace tavro
