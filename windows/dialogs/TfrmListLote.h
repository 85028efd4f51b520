#pragma once
// "Enviar dieta a un lote...": where a diet goes, an existing lot of the
// list or a new lot of the name typed, and the diet's name.  SendToLot runs
// it for the batch of the formulation window and for the manual mix; the
// diet itself, and a new lot, are stored by the caller in one transaction
// (Tdm::StoreDiet), so a cancelled dialog leaves the tables untouched.

#include "platform/db/Query.h"
#include "platform/ui/FormDialog.h"
#include "storage/Tdm.h"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavro {

namespace ui {
class DatasetModel;
class DbGrid;
}

class TfrmListLote : public ui::FormDialog {
public:
    explicit TfrmListLote(QWidget* parent = nullptr);
    ~TfrmListLote() override;

    // What the choice comes to, after OK.
    void Result(LotTarget& target, std::string& dietName);

    QLabel* lbText;
    QLineEdit* le;        // "Nombre de la dieta:"
    QRadioButton* rbE;    // an existing lot
    ui::DbGrid* dbg;      // the lots
    QRadioButton* rbN;    // a new lot
    QLineEdit* Edit1;     // the new lot's name
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancelar
    db::Query q;

    static constexpr const char* kExplanation =
        "Un lote es una agrupación de dietas o fórmulas las cuales se manejarán en grupo, es decir Ud. las "
        "preparará en conjunto. Un lote muestra la información del total requerimientos de los insumos que Ud. "
        "necesitará para preparar todas las dietas que éste contiene.";

private:
    void rbNClick();
    std::unique_ptr<ui::DatasetModel> model_;
};

// The lot dialog: true on OK, with the lot chosen (or the new lot asked
// for) in target and the diet's name, cut to 30 characters, in dietName.
bool SendToLot(LotTarget& target, std::string& dietName);

}  // namespace tavro
