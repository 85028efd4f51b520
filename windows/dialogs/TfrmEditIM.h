#pragma once
// The item dialog of the manual-mix window, "Editar Insumo": an item's
// amount and rounding kind.

#include "platform/ui/FormDialog.h"

#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

namespace tavro {

namespace ui {
class NumberSpin;
}

class TfrmEditIM : public ui::FormDialog {
public:
    explicit TfrmEditIM(QWidget* parent = nullptr);

    QLabel* lbNombre;
    ui::NumberSpin* Va;   // "&Valor", four decimals
    QSpinBox* Re;         // "&Redondeo", -4 to 4
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Shows the ingredient's name (at most 25 characters), the amount and the
// rounding kind; on OK writes both back and answers true.
bool EditMixItem(const std::string& name, double& valor, int& red);

}  // namespace tavro
