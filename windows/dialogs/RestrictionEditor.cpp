/*
 * Lays out the shared restriction dialog from top to bottom: a caption, the item's name in bold, a
 * grid with the minimum and maximum spin edits and their buttons, an empty body layout for the
 * editor's own controls, and the OK and Cancel row. The four side buttons take their text and
 * tooltip from the caller's Button table and are kept in side_, where subclasses fetch them by
 * index through sideButton and connect them. The base class connects none of them.
 */
#include "windows/dialogs/RestrictionEditor.h"

#include "platform/format/Utf8.h"
#include "platform/ui/NumberSpin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

RestrictionEditor::RestrictionEditor(const char* title, const char* itemLabel, const Button (&buttons)[4],
                                     QWidget* parent)
    : ui::FormDialog(parent)
{
    setWindowTitle(QString::fromUtf8(title));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QString::fromUtf8(itemLabel), this));
    lbName_ = new QLabel(this);
    lbName_->setObjectName("lbNombre");
    QFont bold = lbName_->font();
    bold.setBold(true);
    lbName_->setFont(bold);
    outer->addWidget(lbName_);

    auto* grid = new QGridLayout;
    Min = new ui::NumberSpin(this);
    Min->setObjectName("Min");
    Max = new ui::NumberSpin(this);
    Max->setObjectName("Max");
    const char* labels[] = {"&Mínimo", "&Máximo"};
    ui::NumberSpin* edits[] = {Min, Max};
    // Row 0 is the minimum and row 1 the maximum; index row*2+k places buttons[0] and [1] beside
    // Min and [2] and [3] beside Max, so row 1 with k 1 gives index 3 in grid column 3.
    for (int row = 0; row < 2; ++row) {
        edits[row]->setDecimals(4);
        edits[row]->setMinimumWidth(120);
        auto* label = new QLabel(QString::fromUtf8(labels[row]), this);
        label->setBuddy(edits[row]);
        grid->addWidget(label, row, 0);
        grid->addWidget(edits[row], row, 1);
        for (int k = 0; k < 2; ++k) {
            const Button& b = buttons[row * 2 + k];
            auto* button = new QPushButton(QString::fromUtf8(b.text), this);
            button->setToolTip(QString::fromUtf8(b.hint));
            // Not auto-default, so a side button that gets focus does not become the button that
            // Enter presses.
            button->setAutoDefault(false);
            button->setFixedWidth(44);
            grid->addWidget(button, row, 2 + k);
            side_[row * 2 + k] = button;
        }
    }
    outer->addLayout(grid);
    // The OK and Cancel row stays last; editors add their controls before it.
    body_ = new QVBoxLayout;
    outer->addLayout(body_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    addOkCancel(row, "&Aceptar", "&Cancelar", btnOk, btnCancel);
    outer->addLayout(row);
}

// The name is cut to its first chars characters with utf8Left before it is shown.
void RestrictionEditor::setName(const std::string& name, std::size_t chars)
{
    lbName_->setText(QString::fromStdString(utf8Left(name, chars)));
}

}  // namespace tavro
