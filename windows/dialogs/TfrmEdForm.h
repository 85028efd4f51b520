#pragma once
// The new-formula dialog "Insertar fórmula": the name of the formula.

#include "platform/ui/FormDialog.h"

#include <string>

class QLineEdit;
class QPushButton;

namespace tavro {

class TfrmEdForm : public ui::FormDialog {
public:
    explicit TfrmEdForm(QWidget* parent = nullptr);

    QLineEdit* eNombre;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Shows the name; on OK writes the edited text back and answers true.
bool EditarNombreFormula(std::string& name);

}  // namespace tavro
