#pragma once
// What the two value windows share: the values of one item chosen in the
// header's lookup box (`clbIns`), edited through the value dialog with cached
// updates, new values only through "&Insertar" (the items without a value,
// from a picker), and no negative value posted.

#include "windows/TqueBasico.h"

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace tavro {

class TValueWindow : public TqueBasico {
public:
    // The item now chosen in the lookup box; 0 when none.
    std::int32_t selected() const;
    // Chooses the item (the values follow); false when the list lacks it.
    bool select(std::int32_t code);

    void BeforeInsert() override;
    void BeforePost() override;
    bool wEditar() override;

    // "&Insertar": each picked item in turn as a new value 0, in the dialog.
    void acInsAllExecute();
    // The lookup box's items and the chosen item's values read again, after
    // a change made elsewhere (the electrolyte balance).
    void RefreshValues() { reloadList(); }

    QComboBox* clbIns;
    QLabel* lbIns;   // the lookup box's caption, left out in the linked layout
    QWidget* bg;   // the button row of the linked layout

protected:
    // list: the items of the lookup box (fields Codigo and shownField),
    // reopened with the window.
    TValueWindow(db::Query& list, const char* shownField, const char* lookupCaption);

    // The lookup box's items again from its list, on the same item when it is there.
    void reloadList();

    // For a descendant: the items to add, the fields of a new row, the dialog.
    virtual std::vector<std::int32_t> pickNew() = 0;
    virtual void fillNew(std::int32_t code) = 0;
    virtual bool editValue() = 0;

private:
    void chosen(int index);

    db::Query& list_;
    std::string shownField_;
    bool picking_ = false;   // the inserts of "&Insertar" are the only ones
};

}  // namespace tavro
