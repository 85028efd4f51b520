#pragma once
// The record editors of the nutrient and ingredient windows: "Editar
// nutriente" (name, unit, type) and "Editar propiedades de insumo" (name,
// rounding factor, ingredient type).

#include "platform/db/Dataset.h"
#include "platform/ui/FormDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavro {

class TfrmEdNut : public ui::FormDialog {
public:
    explicit TfrmEdNut(QWidget* parent = nullptr);
    QLineEdit* eNombre;
    QLineEdit* eUnidad;
    QComboBox* eTipo;   // the types of TN (Codigo as the item's data)
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

class TfrmEdIns : public ui::FormDialog {
public:
    explicit TfrmEdIns(QWidget* parent = nullptr);
    QLineEdit* eInsumo;
    QSpinBox* seFR;
    QComboBox* luTipoIns;   // the types of TI (Codigo as the item's data)
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// The dialogs on the row's fields; on OK the fields hold the edited values
// (the caller posts) and true.  A type left unchosen is written 0.
bool ShowEditNutrient(db::Field nombre, db::Field unidad, db::Field tipo);
bool ShowEditIngredient(db::Field nombre, db::Field redondeo, db::Field itId);

}  // namespace tavro
