#pragma once
// The formula picker "Copiar lista de restricciones": the formulas of one
// group with the number of restrictions each has, to copy a list from.

#include "platform/db/Query.h"
#include "platform/ui/FormDialog.h"

#include <cstdint>
#include <memory>

class QPushButton;

namespace tavro {

namespace ui {
class DatasetModel;
class DbGrid;
}

class TfrmSelFor : public ui::FormDialog {
public:
    // kind 1 counts ingredient restrictions, 0 nutrient restrictions.
    TfrmSelFor(std::int32_t group, int kind, QWidget* parent = nullptr);
    ~TfrmSelFor() override;

    db::Query que;
    db::Query qNRestr;
    ui::DbGrid* grid;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    std::unique_ptr<ui::DatasetModel> model_;
};

// The chosen formula's code, or -1 when cancelled or none was there.
std::int32_t PickFormula(std::int32_t group, int kind);

}  // namespace tavro
