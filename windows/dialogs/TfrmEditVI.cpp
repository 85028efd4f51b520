/*
 * Edits one stored number: a nutrient's value in an ingredient, or an ingredient's price. The
 * caller sets the labels and the starting value, and calls useBasis for a nutrient value. done
 * then converts the typed number to the database's basis, or keeps it as a price, and holds the
 * result in stored_ for the caller to write. editValue serves the value-field entry points, and
 * askPrice serves the two price dialogs, which write through dm with SetValue or AddValue.
 */
#include "windows/dialogs/TfrmEditVI.h"

#include "windows/dialogs/BasisChoice.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

TfrmEditVI::TfrmEditVI(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEditVI");
    setWindowTitle(QString::fromUtf8("Editar contenido nutricional"));
    auto* layout = new QVBoxLayout(this);
    lbl = new QLabel(QString::fromUtf8("Insumo"), this);
    lbl->setObjectName("lbl");
    Nombre = new QLabel(this);
    Nombre->setObjectName("Nombre");
    QFont bold = Nombre->font();
    bold.setBold(true);
    Nombre->setFont(bold);
    lbUni = new QLabel(QString::fromUtf8("Unidad: "), this);
    lbUni->setObjectName("lbUni");
    layout->addWidget(lbl);
    layout->addWidget(Nombre);
    layout->addWidget(lbUni);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8("&Valor"), this);
    Min = new ui::NumberSpin(this);
    Min->setObjectName("Min");
    Min->setDecimals(4);
    // The field is never empty, though done still reads it with 0 as the fallback.
    Min->setAllowEmpty(false);
    Min->setMinimumWidth(140);
    label->setBuddy(Min);
    btnZero = new QPushButton(QString::fromUtf8("0"), this);
    btnZero->setObjectName("btnZero");
    btnZero->setToolTip(QString::fromUtf8("Establecer valor igual a 0 "));
    btnZero->setFlat(true);
    btnZero->setAutoDefault(false);
    btnZero->setFixedWidth(32);
    row->addWidget(label);
    row->addWidget(Min, 1);
    row->addWidget(btnZero);
    layout->addLayout(row);

    const BasisChoice basis = makeBasisChoice(this);
    rgCN = basis.box;
    rbFresca = basis.fresca;
    rbSeca = basis.seca;
    layout->addWidget(rgCN);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    addOkCancel(buttons, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);

    connect(btnZero, &QPushButton::clicked, this, [this] { Min->setValue(0.0); });
}

void TfrmEditVI::setItem(const std::string& label, const std::string& name, const std::string& unit)
{
    lbl->setText(QString::fromStdString(label));
    Nombre->setText(QString::fromStdString(name));
    lbUni->setText(QString::fromUtf8("Unidad: ") + QString::fromStdString(unit));
}

void TfrmEditVI::setValue(double value) { Min->setValue(value); }

void TfrmEditVI::useBasis(std::int32_t ingredient)
{
    basis_ = true;
    ingredient_ = ingredient;
    rgCN->setVisible(DBDef.UsarMS);
    (DBDef.EnBaseFresca ? rbSeca : rbFresca)->setChecked(true);
}

void TfrmEditVI::done(int result)
{
    if (result == QDialog::Accepted) {
        try {
            const double typed = Min->valueOr(0);
            if (!basis_) {
                stored_ = TypedPrice(typed);
            } else {
                ValueBasis basis;
                basis.storedDry = DBDef.EnBaseFresca;
                // With the choice hidden, the typed value is taken as on the stored basis, so no
                // dry matter is needed.
                basis.typedDry = rgCN->isHidden() ? basis.storedDry : rbSeca->isChecked();
                // The dry matter is read only when the value must be converted.
                if (basis.typedDry != basis.storedDry && dm) basis.dryMatter = dm->DryMatterOf(ingredient_);
                stored_ = StoredValueOf(typed, basis);
            }
        } catch (const ValueEntryError& e) {
            prompts().message(e.what(), {}, MessageKind::Error, mbOK);
            Min->setFocus();
            return;
        }
    }
    ui::FormDialog::done(result);
}

namespace {

bool editValue(const char* label, const std::string& name, db::Field value, std::int32_t ingredient,
               std::int32_t nutrient)
{
    TfrmEditVI dialog;
    dialog.setItem(label, name, dm ? dm->UnitOf(nutrient) : std::string());
    // A null field starts the edit at 0.
    dialog.setValue(value.isNull() ? 0.0 : value.asFloat());
    // Every value edited here goes through the basis choice; only askPrice leaves it out.
    dialog.useBasis(ingredient);
    if (ui::execModal(dialog) != QDialog::Accepted) return false;
    // The field receives the converted amount; posting the row is left to the caller.
    value.setValue(db::Value(dialog.stored().toDouble()));
    return true;
}

std::optional<Money> askPrice(std::int32_t ingredient, std::int32_t priceNutrient, Money start)
{
    TfrmEditVI dialog;
    // Without a data module, the name and unit show empty.
    dialog.setItem("Insumo", dm ? dm->NameOf(ckIngredient, ingredient) : std::string(),
                   dm ? dm->UnitOf(priceNutrient) : std::string());
    // Prices step by hundredths, and without useBasis the number is stored as typed through
    // TypedPrice.
    dialog.Min->setSingleStep(0.01);
    dialog.setValue(start.toDouble());
    if (ui::execModal(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.stored();
}

}  // namespace

bool EditValueOfNutrient(db::Field name, db::Field value, std::int32_t ingredient, std::int32_t nutrient)
{
    return editValue("Nutriente", name.asString(), value, ingredient, nutrient);
}

bool EditValueOfIngredient(db::Field name, db::Field value, std::int32_t ingredient, std::int32_t nutrient)
{
    return editValue("Insumo", name.asString(), value, ingredient, nutrient);
}

bool EditIngredientPriceDialog(std::int32_t ingredient, std::int32_t priceNutrient, Money current)
{
    const std::optional<Money> price = askPrice(ingredient, priceNutrient, current);
    if (!price) return false;
    // The existing value row of the price nutrient is updated with the typed price.
    dm->SetValue(ingredient, priceNutrient, *price);
    return true;
}

bool AddIngredientPriceDialog(std::int32_t ingredient, std::int32_t priceNutrient)
{
    // A new price starts from a default Money and is added as a new row rather than updated.
    const std::optional<Money> price = askPrice(ingredient, priceNutrient, Money());
    if (!price) return false;
    dm->AddValue(ingredient, priceNutrient, *price);
    return true;
}

}  // namespace tavro
