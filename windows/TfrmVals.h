#pragma once
// The value windows: "Ver contenido nutricional por insumo" (TfrmVals, the
// values of one ingredient by nutrient display order) and "Ver valores por
// nutrientes" (TfrmValN, the values of one nutrient by ingredient name).

#include "windows/TValueWindow.h"

namespace tavro {

class TfrmVals : public TValueWindow {
public:
    TfrmVals();

    void FormCreate() override;
    void FormActivate() override;
    void FormClose(QCloseEvent* event) override;
    // MainChild: the window on one ingredient (SelectIngredient).
    void LocateIngredient(int code) override { SelectIngredient(code); }
    // The main window's refresh: leaves the linked layout once the
    // ingredient window beside it has gone.
    void ActualizarInfo() override;
    void SelectIngredient(std::int32_t code) { select(code); }

    // The layout beside the ingredient window (LinkedView on) or alone.
    void ApplyLinkedView(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    std::vector<std::int32_t> pickNew() override;
    void fillNew(std::int32_t code) override;
    bool editValue() override;

private:
    bool LinkedShown = false;
    bool shown_ = false;
};

class TfrmValN : public TValueWindow {
public:
    TfrmValN();

    void FormCreate() override;
    void FormActivate() override;
    // MainChild: the values of one nutrient (the price nutrient for "Precios").
    void SelectNutrient(int code) override { select(code); }

protected:
    std::vector<std::int32_t> pickNew() override;
    void fillNew(std::int32_t code) override;
    bool editValue() override;
};

}  // namespace tavro
