#pragma once
// What the two restriction editors share: the item's name under its label,
// the minimum and maximum spin edits each with two buttons beside it, and
// "&Aceptar" / "&Cancelar".  Each editor gives its own button texts and hints.

#include "platform/ui/FormDialog.h"

#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavro {

namespace ui {
class NumberSpin;
}

class RestrictionEditor : public ui::FormDialog {
public:
    struct Button {
        const char* text;
        const char* hint;
    };
    // The buttons in order: two beside the minimum, two beside the maximum.
    RestrictionEditor(const char* title, const char* itemLabel, const Button (&buttons)[4], QWidget* parent);

    void setName(const std::string& name, std::size_t chars);

    ui::NumberSpin* Min;
    ui::NumberSpin* Max;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    QPushButton* sideButton(int i) const { return side_[i]; }
    // Where an editor adds controls of its own, above the OK and Cancel buttons.
    QVBoxLayout* body() const { return body_; }

private:
    QLabel* lbName_;
    QPushButton* side_[4];
    QVBoxLayout* body_;
};

}  // namespace tavro
