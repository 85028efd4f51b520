#pragma once
// "Guardar como insumo": the name and the rounding factor of a new
// ingredient made of the nutrient content of a mix or a formula.

#include "platform/ui/FormDialog.h"

#include <string>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavro {

class TfrmSaveIns : public ui::FormDialog {
public:
    explicit TfrmSaveIns(QWidget* parent = nullptr);

    QLineEdit* eInsumo;   // at most 25 characters
    QSpinBox* seFR;       // -4 to 4
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Shows the name with the rounding factor 0; on OK answers true with the
// name and the spin's text.
bool AskNewIngredient(std::string& name, std::string& rounding);

}  // namespace tavro
