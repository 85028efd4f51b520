#pragma once
// The check list of the database listing ("Lista de Insumos", "Lista de
// Nutrientes"): a grid of the items with their tick ("Seleccionado") and
// name, where a click on any cell of a row flips its tick, the buttons
// "Seleccionar Todos" and "Deseleccionar Todos", and "Aceptar" (OK) and
// "Cancelar".  It shows the state of a CheckListPicker, which outlives it.

#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "windows/rules/CheckListPicker.h"

#include <QDialog>
#include <QPushButton>

#include <memory>

namespace tavro {

class TfrmChkList : public QDialog {
public:
    explicit TfrmChkList(CheckListPicker& list, QWidget* parent = nullptr);
    ~TfrmChkList() override;

    CheckListPicker& list() const { return list_; }

    ui::DbGrid* dbg;
    QPushButton* btSelAll;
    QPushButton* btDSelAll;
    QPushButton* btOk;
    QPushButton* btCancel;

private:
    CheckListPicker& list_;
    std::unique_ptr<ui::DatasetModel> model_;
};

}  // namespace tavro
