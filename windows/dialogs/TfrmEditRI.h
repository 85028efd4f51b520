#pragma once
// The ingredient-restriction editor "Editar Restricción de Insumos": the
// minimum and maximum of one ingredient in a formula, in percent or in
// kilograms of the feed weight, optionally on fresh or dry basis.

#include "platform/format/Money.h"
#include "windows/dialogs/RestrictionEditor.h"
#include "windows/rules/FormulaRules.h"

#include <cstdint>
#include <optional>
#include <string>

class QRadioButton;
class QGroupBox;

namespace tavro {

class TfrmEditRI : public RestrictionEditor {
public:
    explicit TfrmEditRI(QWidget* parent = nullptr);

    void setName(const std::string& name) { RestrictionEditor::setName(name, 25); }
    void setLimit(float limit);
    void setValues(Money min, Money max);
    // Shows the basis choice for the ingredient; disabled without a dry matter.
    void useBasis(std::int32_t ingredient);

    // The values to store, on the database's basis, rounded to four decimals.
    Money storedMin() const;
    Money storedMax() const;

    QGroupBox* rgCN;
    QRadioButton* rbFresca;
    QRadioButton* rbSeca;
    QPushButton* btnMinEq;
    QPushButton* btnMinZero;
    QPushButton* btnMaxEq;
    QPushButton* btnMaxLimit;

    void done(int result) override;

private:
    bool chosenDry() const;
    void rgCNClick();
    Money stored(const std::optional<BasisValue>& value, const ui::NumberSpin* edit) const;

    float LimiteMax = 100;
    std::int32_t CodInsumo = 0;
    bool shownDry_ = false;   // the basis the edits show
    std::optional<BasisConversion> conversion_;
    std::optional<BasisValue> minValue_, maxValue_;
};

// The dialog on the row's display values; true on OK, with min and max then
// holding the edited values.
bool EditarRestInsumo(const std::string& name, Money& min, Money& max, float limit);
// The same with the basis choice (fresh or dry) for the ingredient.
bool EditarRestInsumoBase(const std::string& name, Money& min, Money& max, std::int32_t ingredient, float limit);

}  // namespace tavro
