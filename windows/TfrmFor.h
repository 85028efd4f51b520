#pragma once
// The formulation window: one formula of one animal group shown and worked
// on, its properties, its ingredient and nutrient restrictions, the
// least-cost solve, the solution report and the engine's suggestions when the
// restrictions cannot all be met.  What is done to the formula's data is its
// FormulaSession's (windows/rules); the window shows it, opens the dialogs
// and wires the actions.  Every request opens a new window (AbrirFormula).

#include "platform/report/TextDocumentReportSink.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/MdiFrame.h"
#include "windows/WindowRegistry.h"
#include "windows/rules/Complements.h"
#include "windows/rules/FormulaSession.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTextEdit;
class QToolButton;

namespace tavro {

namespace ui {
class DatasetModel;
class DbGrid;
class NumberSpin;
}

// Codes of WM_FORMULACMD.
constexpr std::int32_t FC_SOLVE = 2;
constexpr std::int32_t FC_REFRESH_RI = 3;
constexpr std::int32_t FC_COMPLEMENT_DONE = 4;

class TfrmFor : public QWidget, public ui::MergedMenus, public FormulaSession {
public:
    explicit TfrmFor(QWidget* parent = nullptr);
    ~TfrmFor() override;

    // Opens the formula's queries; throws when the formula cannot be shown.
    void Inicializar(std::int32_t group, std::int32_t formula);
    void MostrarTitulo();

    // --- what the user does ---------------------------------------------------
    void acLeastCostExecute();
    // Starts an edit of the current restriction row: its dialog while
    // EditarConDialogo holds (OK posts, Cancel cancels).  True when posted.
    bool EditarRI();
    bool EditarRN();
    void InsertarInsumos();
    void InsertarNutrientes();
    // Replaces the list by that of a formula chosen in the picker.
    void CopiarRestricciones(bool ingredients);
    void CambiarPrecio();
    void Factorizacion();
    void ShowPage(int page);   // 0 properties, 1 restrictions, 2 results

    // The properties page: the data-aware controls edit qFor.
    void PostProperties();
    void CancelProperties();

    // --- state -------------------------------------------------------------
    // The formula was deleted: pending edits are dropped and the window closes.
    void FormulaDeleted();
    bool formulaGone() const { return formulaGone_; }
    // The actions that hold F2, F3 and F4 now (the page actions, or the
    // report actions while the results page is shown).
    void ApplySharedKeys();
    // Adds an action of the results page that is enabled only while the last
    // solve succeeded.
    void AddResultAction(QAction* action);

    QList<QMenu*> mergedMenus() const override;

    // The complement exchange in progress, with its shared block; released on close.
    std::unique_ptr<TDataApp> DatosAplicativo;

    ui::ActionList actions;
    QTabWidget* pages = nullptr;
    QWidget* tsProp = nullptr;
    QWidget* tsForm = nullptr;
    QWidget* tsSal = nullptr;
    ui::DbGrid* dbg = nullptr;
    ui::DbGrid* dbg2 = nullptr;
    std::unique_ptr<ui::DatasetModel> modelRI, modelRN;
    QTextEdit* re = nullptr;
    std::unique_ptr<TextDocumentReportSink> reSink;
    QLineEdit* edNombreFormula = nullptr;   // the header's name
    QToolButton* btnLeastCost = nullptr;
    QToolButton* btnAplicativos = nullptr;   // its menu lists the complement programs
    QLineEdit* eNombre = nullptr;           // properties page
    QButtonGroup* rgDefCon = nullptr;
    QGroupBox* gbPeso = nullptr;
    QLabel* lbBase = nullptr;
    ui::NumberSpin* eCons = nullptr;
    QMenu* menuFormula = nullptr;
    // Which ingredients the next batch takes: the Tag of the batch menu's
    // item (0 forage and concentrate, 1 concentrate only, 2 forage only).
    int BatchTag = 0;

    // Columns of the grids.
    int colRIResul = -1, colRNResul = -1, colRIMin = -1, colRNMin = -1;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildActions();
    void RunHook(FormulaHook hook);
    void BuildPages();
    void BuildGrids();
    void FormulaCommand(std::int32_t code);
    void ShowResults(bool shown);
    void UpdateActions();
    void ShowProperties();
    void PropertiesEdited(const char* field, const db::Value& value);
    // The editor of each of the rows just added, each after the one before
    // whatever its outcome (a refusal is shown and the next row follows).
    void EditEach(db::Query& q, const std::vector<std::int32_t>& codes, bool (TfrmFor::*edit)());

    void ApplyResulColumns();

    bool formulaGone_ = false;   // closing writes nothing
    bool resulShown_ = false;   // the Resul columns, hidden until the first solve
    bool showingProperties_ = false;
    std::vector<QAction*> resultActions_;
    struct Observer;
    std::unique_ptr<Observer> observer_;
};

// Opens a new formulation window in the frame on the formula of the group (0:
// the default group); none, and nothing shown, when the formula cannot be opened.
TfrmFor* AbrirFormula(QWidget* frame, std::int32_t group, std::int32_t formula);

// Closes the formulation windows whose formula is no longer in LR (deleted
// from the list, or with its group), dropping their pending edits.
void CloseWindowsOfMissingFormulas();

}  // namespace tavro
