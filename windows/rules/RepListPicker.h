#pragma once
// What the item picker of the report actions ("Ver Reporte") shows and does,
// without widgets: the kind's caption, label and query, the prefix search of
// its text field and the chosen code.  The dialog TfrmRepList shows it.

#include "platform/db/Query.h"

#include <string>

namespace tavro {

class RepListPicker {
public:
    explicit RepListPicker(db::Database& database);

    // Kinds 1 ingredients, 2 nutrients, 3 groups, 4 formulas of the group
    // in Tag: sets caption, label and query and opens it.  False (nothing
    // changed) for any other kind.
    bool setKind(int kind);
    int kind() const { return kind_; }

    std::string Caption;   // the dialog's caption
    std::string Label;     // the label of the text field `Texto`
    db::Query que;         // Codigo, Nombre in name order
    // The chosen code after OK; for the formula kind, the group before.
    int Tag = 0;

    // After every change of the text: the first row whose name begins with
    // it (letter case counts) becomes current; none matching moves nothing.
    void TextoChange(const std::string& text);
    // The OK button: Tag := the code of the current row.
    void BitBtn1Click();

    static constexpr const char* kOkCaption = "Ver Reporte";
    static constexpr const char* kCancelCaption = "&Cancelar";

private:
    int kind_ = 0;
};

}  // namespace tavro
