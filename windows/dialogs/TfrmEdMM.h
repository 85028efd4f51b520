#pragma once
// "Insertar mezcla manual": the name of a new manual mix and, for a group
// that works on dry basis, the basis it is mixed in.

#include "platform/ui/FormDialog.h"

#include <string>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tavro {

class TfrmEdMM : public ui::FormDialog {
public:
    explicit TfrmEdMM(QWidget* parent = nullptr);

    QLineEdit* eNombre;     // at most 30 characters
    QGroupBox* rgBase;      // "Mezclar en base :"
    QButtonGroup* base;     // 0 "Base Fresca", 1 "Base Seca"
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Shows the name (and the basis when one is given); on OK writes them back
// and answers true.
bool EditarMezcla(std::string& name, int* basis);

}  // namespace tavro
