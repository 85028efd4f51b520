#pragma once
// "Preparar un batch o lote": the last least-cost solution of a formulation
// window as the kilograms of each ingredient for a batch of the weight typed,
// each rounded by the digit of its row ("Redondeo", which the user may
// change).  "&Hacer lote" writes the batch report into the window's editor,
// "&Enviar a Pelvar" sends the batch as a diet to a lot of the feed-lot
// tables (through the lot dialog).  The figures are BatchCalc's.

#include "engine/NutrientContentTable.h"
#include "platform/db/MemTable.h"
#include "platform/ui/FormDialog.h"
#include "windows/rules/BatchCalc.h"

#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tavro {

class TMixObject3;

namespace ui {
class DatasetModel;
class DbGrid;
class NumberSpin;
}

class TfrmBatch : public ui::FormDialog {
public:
    // The dialog's results: "&Hacer lote", "&Enviar a Pelvar", "Cancelar".
    enum Choice { Cancelled = QDialog::Rejected, MakeBatch = QDialog::Accepted, SendToPelvar = 2 };

    // The rows of the batch before it is prepared (BatchCalc::FromSolution).
    TfrmBatch(const BatchCalc& rows, QWidget* parent = nullptr);
    ~TfrmBatch() override;

    // The batch of the rows with the rounding digits of the grid, prepared
    // for the weight and the basis chosen.
    BatchCalc Prepared() const;
    double Weight() const;
    bool ExpressedDry() const;
    // The weight as the user sees it in its box.
    std::string WeightText() const;
    bool IncludeContent() const;

    // 100: the percentages of the batch are of its whole weight.
    static constexpr int PercentBase() { return 100; }

    QLabel* lbText;
    ui::NumberSpin* se;
    QCheckBox* cb;
    QGroupBox* rg;
    QRadioButton* rbFresh;   // "&Tal como ofrecido"
    QRadioButton* rbDry;     // "&Base seca"
    ui::DbGrid* dbg;
    QPushButton* btnLote;
    QPushButton* btnPelvar;
    QPushButton* btnCancel;
    db::MemTable mtBatch;

    static constexpr const char* kText =
        "Ingresar la cantidad en Kgs. a preparar de la mezcla al mínimo costo. Puede cambiar el factor de "
        "redondeo por defecto para cada insumo";
    static constexpr const char* kRoundingRange = "El redondeo debe ser un número entero entre -4 y 4.";

private:
    bool dryBasis_;
    std::unique_ptr<ui::DatasetModel> model_;
};

// The batch action of a formulation window on its engine's last solve: the
// dialog, then the report into the engine's editor (MakeBatch) or the diet
// sent to a lot (SendToPelvar, once stored); Cancelled when the dialog or
// the lot dialog was cancelled.
TfrmBatch::Choice ShowBatchDialog(TMixObject3& engine, BatchFilter filter, QWidget* parent = nullptr);

// Fills the formulation window's batch action with ShowBatchDialog.
void registerBatchDialog();

}  // namespace tavro
