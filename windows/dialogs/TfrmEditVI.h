#pragma once
// The value dialog "Editar contenido nutricional": one nutrient's value in
// one ingredient, typed on fresh or dry basis when the database works on dry
// matter, or an ingredient's price.  OK refuses what cannot be stored (a
// negative value, a value on the other basis without a dry matter) with a
// message and stays open.

#include "platform/db/Dataset.h"
#include "platform/format/Money.h"
#include "platform/ui/FormDialog.h"
#include "windows/rules/CatalogRules.h"

#include <cstdint>
#include <string>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tavro {

namespace ui {
class NumberSpin;
}

class TfrmEditVI : public ui::FormDialog {
public:
    explicit TfrmEditVI(QWidget* parent = nullptr);

    // What the dialog shows: "Insumo" or "Nutriente", the item's name, the unit.
    void setItem(const std::string& label, const std::string& name, const std::string& unit);
    void setValue(double value);
    // The basis choice for a value of the ingredient (shown when the
    // definition's UsarMS is set); without it the value is a price, stored
    // as typed.
    void useBasis(std::int32_t ingredient);

    // After OK: the amount to store, on the database's basis.
    Money stored() const { return stored_; }

    QLabel* lbl;
    QLabel* Nombre;
    QLabel* lbUni;
    ui::NumberSpin* Min;
    QPushButton* btnZero;
    QGroupBox* rgCN;
    QRadioButton* rbFresca;
    QRadioButton* rbSeca;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void done(int result) override;

private:
    bool basis_ = false;
    std::int32_t ingredient_ = 0;
    Money stored_;
};

// The value field's value edited for the row's ingredient and nutrient; on
// OK the stored amount is in the field (the caller posts) and true.  The
// first shows the nutrient ("Nutriente"), the second the ingredient.
bool EditValueOfNutrient(db::Field name, db::Field value, std::int32_t ingredient, std::int32_t nutrient);
bool EditValueOfIngredient(db::Field name, db::Field value, std::int32_t ingredient, std::int32_t nutrient);

// The price dialogs of the formulation window: the typed price written to
// the ingredient's value row of the price nutrient (updated, or added).
bool EditIngredientPriceDialog(std::int32_t ingredient, std::int32_t priceNutrient, Money current);
bool AddIngredientPriceDialog(std::int32_t ingredient, std::int32_t priceNutrient);

}  // namespace tavro
