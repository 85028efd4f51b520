#pragma once
// The pickers "Insertar nutrientes" and "Insertar insumos": the items not yet
// in some list, ticked by a click or Space, found by typing the beginning of
// a name; OK answers the ticked codes from top to bottom.

#include "platform/ui/FormDialog.h"
#include "storage/Tdm.h"
#include "windows/rules/CatalogRules.h"

#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace tavro {

namespace ui {
class DatasetModel;
class DbGrid;
}  // namespace ui

class TfrmPickItems : public ui::FormDialog {
public:
    ~TfrmPickItems() override;

    void load(const std::vector<PickerItem>& candidates) { list.load(candidates); }
    std::vector<std::int32_t> chosen() const { return list.chosen(); }

    PickerList list;
    QLineEdit* Texto;
    ui::DbGrid* grid;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    TfrmPickItems(const char* caption, const char* textLabel, const char* listTitle, const char* okText,
                  QWidget* parent);

private:
    std::unique_ptr<ui::DatasetModel> model_;
};

class TfrmInsNut : public TfrmPickItems {
public:
    explicit TfrmInsNut(QWidget* parent = nullptr);
};

class TfrmInsIns : public TfrmPickItems {
public:
    explicit TfrmInsIns(QWidget* parent = nullptr);
};

// Shows the picker on the candidates; nothing shown and nothing chosen when
// none is left to offer.  Empty also on Cancel and on OK with no tick.
std::vector<std::int32_t> PickFrom(TfrmPickItems& dialog, const std::vector<PickerItem>& candidates);

// The nutrients without a value for the ingredient.
std::vector<std::int32_t> PickNutrients(std::int32_t ingredient);
// The ingredients without a value of the nutrient.
std::vector<std::int32_t> PickIngredientsForValues(std::int32_t nutrient);

// Fills the pickers and price dialogs that the formulation and manual-mix
// windows call (CatalogPickers.h).
void installCatalogPickers();

}  // namespace tavro
