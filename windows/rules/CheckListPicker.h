#pragma once
// What the check-list dialog of the database listing shows and does, without
// widgets: the items of a query (code and name) in a memory table with a tick
// each, toggled by a click, all set or cleared by the two buttons.
// TfrmChkList shows `tab` in a grid (columns Sel and Nombre).

#include "platform/db/Database.h"
#include "platform/db/MemTable.h"

#include <string>

namespace tavro {

class CheckListPicker {
public:
    // "Lista de " + kind; the query gives the code first, the name second.
    CheckListPicker(db::Database& database, const std::string& kind, std::string sql);

    std::string Caption;
    std::string qListaAll;    // the query's text
    // Nombre (text, 25), Codigo (integer), Sel (flag, shown as "Seleccionado").
    db::MemTable tab;

    // One row per row of the query, every tick set to `selected`; the first
    // row becomes current.
    void FillList(bool selected);
    // Removes the rows without a tick.
    void KeepSelected();
    // A click on any cell of a row toggles its tick; the row becomes current.
    void dbgCellClick(int row);
    // "Seleccionar Todos" (tag 1) and "Deseleccionar Todos" (tag 0); the
    // current row stays.
    void btSelAllClick(int tag);

    int count() const { return tab.active() ? tab.rowCount() : 0; }
    std::string name(int row) const;
    int code(int row) const;
    bool selected(int row) const;

    static constexpr const char* kSelectAllCaption = "Seleccionar Todos";
    static constexpr const char* kSelectNoneCaption = "Deseleccionar Todos";
    static constexpr const char* kOkCaption = "Aceptar";
    static constexpr const char* kCancelCaption = "Cancelar";
    static constexpr const char* kTickTitle = "Seleccionado";

private:
    db::Database& database_;
};

}  // namespace tavro
