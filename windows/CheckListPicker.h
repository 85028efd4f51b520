#pragma once
// What the check-list dialog of the database listing shows and does, without
// widgets: the items of a query (code and name) with a tick each, toggled by
// a click, all set or cleared by the two buttons.  TfrmChkList shows it.

#include "platform/db/Database.h"

#include <string>
#include <vector>

namespace tavro {

class CheckListPicker {
public:
    struct Item {
        std::string Nombre;   // at most 25 characters
        int Codigo = 0;
        bool Sel = false;     // shown as "Seleccionado"
    };

    // "Lista de " + kind; the query gives the code first, the name second.
    CheckListPicker(db::Database& database, const std::string& kind, std::string sql);

    std::string Caption;
    std::string qListaAll;    // the query's text
    std::vector<Item> tab;
    int current = -1;         // the current row of the grid

    // One item per row of the query, every tick set to `selected`; the first
    // row becomes current.
    void FillList(bool selected);
    // Removes the items without a tick.
    void KeepSelected();
    // A click on any cell of a row toggles its tick.
    void dbgCellClick(int row);
    // "Seleccionar Todos" (tag 1) and "Deseleccionar Todos" (tag 0); the
    // current row stays.
    void btSelAllClick(int tag);

    static constexpr const char* kSelectAllCaption = "Seleccionar Todos";
    static constexpr const char* kSelectNoneCaption = "Deseleccionar Todos";
    static constexpr const char* kOkCaption = "Aceptar";
    static constexpr const char* kCancelCaption = "Cancelar";
    static constexpr const char* kTickTitle = "Seleccionado";

private:
    db::Database& database_;
};

}  // namespace tavro
