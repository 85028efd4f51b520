#pragma once
// "Dietas": the lots of the feed-lot tables and their diets.  The user picks
// a lot, works out a diet's weight from the animals, their daily consumption
// and the days ("Calcula peso"), edits the diets' rows, and "Calcular
// totales" scales each diet to its weight and writes the lot report: every
// ingredient per diet and in total, with price and cost, shown on the page
// "Solución", printed, saved or exported to a workbook.  The rules are
// LotTotals'; the window shows them.  Every write reaches the table files at
// once, for the feed-lot program reads them.

#include "platform/db/Table.h"
#include "platform/report/TextDocumentReportSink.h"
#include "platform/ui/ActionList.h"
#include "windows/rules/LotTotals.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolBar;

namespace tavro {

namespace ui {
class DatasetModel;
class DbGrid;
class NumberSpin;
}

class TfrmDieta : public QDialog {
public:
    explicit TfrmDieta(QWidget* parent = nullptr);
    ~TfrmDieta() override;

    // Opens the lots, the ingredient names and the diets, on the first lot.
    void Open();

    // The lot shown (0 when none) and its text "Nombre, date".
    std::int32_t CurrentLot() const;
    std::string LotText() const;
    std::string LotName() const;
    // Shows that lot's diets (a lot not in the list: no change).
    void SelectLot(std::int32_t lot);
    // Moves to that diet of the lot (by position in the grid).
    void SelectDiet(int index);

    // "Calcula peso" on the current diet; false when refused.
    bool Button1Click();
    // "Calcular totales".
    void acCalcExecute();
    void acPrintExecute();
    void acGTextoExecute();
    // The lot report's table into a new workbook, which is opened; the file.
    std::string acExcelExecute();

    // Whether the page "Solución" has been shown (after the first calculation).
    bool SolutionShown() const { return solutionShown_; }
    const LotReport& Report() const { return report_; }

    db::Table tabLote, tabDieta, tabDet;
    ui::ActionList al;
    QMenuBar* menu;
    QToolBar* tb;
    QComboBox* luLote;
    QTabWidget* pc;
    QWidget* tsCalc;
    QWidget* tsSol;
    QWidget* tsDet;
    ui::DbGrid* dbgDietas;
    QSpinBox* Cantidad;
    ui::NumberSpin* Consumo;
    QSpinBox* Dias;
    QSpinBox* Redondeo;
    QPushButton* Button1;
    QTextEdit* re;
    std::unique_ptr<TextDocumentReportSink> reSink;
    QComboBox* luDieta;
    ui::DbGrid* dbgDet;

    static constexpr const char* kPrintTitle = "Pelvar - Tavro 1.1 - ";

    void done(int result) override;

private:
    void BuildActions();
    void BuildPages();
    void FillLots();
    void FillDiets();
    void UpdateActions();
    // Posts a pending edit of the diets and their rows.
    void PostEdits();
    void FormClose();

    struct Observer;
    std::unique_ptr<Observer> observer_;
    std::unique_ptr<ui::DatasetModel> modelDietas_, modelDet_;
    LotReport report_;
    bool solutionShown_ = false;
    bool filling_ = false;
    bool closed_ = false;
    bool ownsNames_ = false;
};

// The action "&Lotes...": the lots window, modal, until it is closed.
void ShowLots(QWidget* parent = nullptr);

// The lots window and the lot dialog where the other windows find them.
void registerLotWindows();

}  // namespace tavro
