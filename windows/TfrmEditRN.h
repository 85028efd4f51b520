#pragma once
// The nutrient-restriction editor "Editar Restricción de Nutrientes": the
// minimum and maximum of one nutrient, either of which may be left free.

#include "platform/ui/FormDialog.h"

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace tavro {

namespace ui {
class NumberSpin;
}

class TfrmEditRN : public ui::FormDialog {
public:
    explicit TfrmEditRN(QWidget* parent = nullptr);

    void setName(const std::string& name);   // shown up to 20 characters

    ui::NumberSpin* Min;
    ui::NumberSpin* Max;
    QPushButton* btnMinEq;
    QPushButton* btnMinFree;
    QPushButton* btnMaxEq;
    QPushButton* btnMaxFree;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void done(int result) override;

private:
    QLabel* lbName_;
};

// true on OK; min then holds the minimum (0 when left free) and max the
// maximum, empty for none.
bool EditarRestNutriente(const std::string& name, std::optional<double>& min, std::optional<double>& max);

}  // namespace tavro
