#pragma once
// The manual-mix window: one mix of one group (ManualMix holds its rules),
// its items with amounts, shares, dry amounts, prices and costs, the
// nutrient content beside the bounds of a formula loaded for comparison, and
// the mix's report.  Every request opens a new window (AbrirMezcla).

#include "platform/report/TextDocumentReportSink.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/MdiFrame.h"
#include "windows/rules/BatchCalc.h"
#include "windows/rules/ManualMix.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;

namespace tavro {

class TfrmMManual : public QWidget, public ui::MergedMenus {
public:
    explicit TfrmMManual(QWidget* parent = nullptr);
    ~TfrmMManual() override;

    // Binds the window to the group (0: the first group) and the mix.
    void OpenMix(std::int32_t group, std::int32_t mix);
    void Recalculate();

    // --- what the user does ---------------------------------------------
    void Editar();        // the current item's dialog
    void Insertar();      // picks ingredients, each one's dialog in turn
    void Borrar();        // the current item, without a question
    void LlevarA();       // "&Llevar a ..."
    void VerReporte();
    void CargarRestrics();
    void GuardarComoInsumo();
    void EnviarAPelvar();
    // The properties page: Editar, Aceptar, Cancelar.
    void EditProperties();
    void PostProperties();
    void CancelProperties();
    void ShowReportPage(bool on);

    ManualMix& Mix() { return *mix_; }
    // The item grid's row of an ingredient; -1 when it is not an item.
    int RowOf(std::int32_t ingredient) const;

    QList<QMenu*> mergedMenus() const override { return {menuMezcla}; }

    ui::ActionList actions;
    QTabWidget* pages = nullptr;
    QWidget* tsProp = nullptr;
    QWidget* tsIns = nullptr;
    QWidget* tsRep = nullptr;
    QLineEdit* edMezcla = nullptr;   // the name above the pages
    QLineEdit* eNombre = nullptr;    // the properties page
    QCheckBox* cbEnMS = nullptr;
    QTableWidget* dbgItems = nullptr;   // the items and their footer row
    QTableWidget* dbgNut = nullptr;
    QTextEdit* re = nullptr;
    QMenu* menuMezcla = nullptr;

    // Columns of the item grid.
    enum ItemColumn { cNombre, cFresca, cSeca, cPerc, cRed, cPrecio, cCosto, cItemColumns };
    // Columns of the nutrient grid.
    enum NutColumn { nNombre, nUnidad, nMin, nValor, nMax, nRestr, cNutColumns };

    // The lot dialog of "&Enviar a Pelvar" (the lots' windows install it).
    static LotDialog& lotDialog();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildActions();
    void BuildPages();
    void ShowItems();
    void ShowNutrients();
    void ShowProperties();
    void NutrientEdited(int row, int column);
    std::int32_t CurrentIngredient() const;
    void SelectIngredient(std::int32_t ingredient);

    std::unique_ptr<ManualMix> mix_;
    std::unique_ptr<TextDocumentReportSink> reSink_;
    bool showing_ = false;   // the grids are being filled: no edit notices
    bool editingProperties_ = false;
};

// Opens a new manual-mix window in the frame on the mix of the group; a mix
// without items asks for ingredients at once.  None, and nothing shown, when
// the mix cannot be opened.
TfrmMManual* AbrirMezcla(QWidget* frame, std::int32_t group, std::int32_t mix);

}  // namespace tavro
