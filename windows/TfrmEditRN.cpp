/*
 * Edits one nutrient restriction's minimum and maximum, and either may be cleared to leave that
 * bound free. EditarRestNutriente loads the row's bounds, runs the dialog modally and passes the
 * two edits through StoredNutrientBounds before handing them back. done holds OK back while
 * NutrientEditorRefusal objects.
 */
#include "windows/TfrmEditRN.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "windows/FormulaRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// A narrow shortcut button that never becomes the default on focus, so Enter still reaches OK.
QPushButton* smallButton(const char* text, const char* hint, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    b->setFixedWidth(40);
    return b;
}
}  // namespace

TfrmEditRN::TfrmEditRN(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEditRN");
    setWindowTitle(QString::fromUtf8("Editar Restricción de Nutrientes"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Nutriente"), this));
    lbName_ = new QLabel(this);
    lbName_->setObjectName("lbNombre");
    QFont bold = lbName_->font();
    bold.setBold(true);
    lbName_->setFont(bold);
    layout->addWidget(lbName_);

    auto* grid = new QGridLayout;
    Min = new ui::NumberSpin(this);
    Min->setObjectName("Min");
    Max = new ui::NumberSpin(this);
    Max->setObjectName("Max");
    // Unlike the ingredient editor, no range is set here and the fields may be left empty; an
    // empty field means a free bound.
    for (ui::NumberSpin* e : {Min, Max}) {
        e->setDecimals(4);
        e->setSingleStep(0.01);
        e->setAllowEmpty(true);
        e->setMinimumWidth(120);
    }
    auto* lMin = new QLabel(QString::fromUtf8("&Mínimo"), this);
    lMin->setBuddy(Min);
    auto* lMax = new QLabel(QString::fromUtf8("&Máximo"), this);
    lMax->setBuddy(Max);
    // As their hints say, the "=" beside the minimum copies it into the maximum.
    btnMinEq = smallButton("=", "Establecer igualdad en base al valor mínimo", this);
    btnMinFree = smallButton("L", "Establecer restricción mínima libre", this);
    btnMaxEq = smallButton("=", "Establecer igualdad en base al valor máximo", this);
    btnMaxFree = smallButton("L", "Establecer restricción máxima libre", this);
    grid->addWidget(lMin, 0, 0);
    grid->addWidget(Min, 0, 1);
    grid->addWidget(btnMinEq, 0, 2);
    grid->addWidget(btnMinFree, 0, 3);
    grid->addWidget(lMax, 1, 0);
    grid->addWidget(Max, 1, 1);
    grid->addWidget(btnMaxEq, 1, 2);
    grid->addWidget(btnMaxFree, 1, 3);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QString::fromUtf8("&Aceptar"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("&Cancelar"), this);
    btnCancel->setObjectName("btnCancel");
    setTag(btnOk, 1);
    setTag(btnCancel, 2);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The "=" beside the minimum writes the minimum into the maximum, and the "=" beside the
    // maximum writes the maximum into the minimum.
    connect(btnMinEq, &QPushButton::clicked, this, [this] { Max->setValue(Min->value()); });
    // Each "L" clears its field, which the rules read as a free bound.
    connect(btnMinFree, &QPushButton::clicked, this, [this] { Min->clearValue(); });
    connect(btnMaxEq, &QPushButton::clicked, this, [this] { Min->setValue(Max->value()); });
    connect(btnMaxFree, &QPushButton::clicked, this, [this] { Max->clearValue(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEditRN::setName(const std::string& name) { lbName_->setText(QString::fromStdString(utf8Left(name, 20))); }

// On OK, the typed pair goes through NutrientEditorRefusal.
void TfrmEditRN::done(int result)
{
    if (result == QDialog::Accepted) {
        NutrientEdits edits{Min->value(), Max->value()};
        const std::string refusal = NutrientEditorRefusal(edits);
        // When the pair's maximum is empty after that check, the field is cleared, and this
        // happens before a refusal keeps the dialog open.
        if (!edits.max) Max->clearValue();
        if (!refusal.empty()) {
            prompts().message(refusal, {}, MessageKind::Error, mbOK);
            return;   // stays open with the values as typed
        }
    }
    ui::FormDialog::done(result);
}

// An absent minimum shows as 0. A maximum that is absent or exactly 0 shows as an empty field, so
// a stored 0 maximum opens as free. On cancel, min and max keep their values; on OK,
// StoredNutrientBounds decides the pair that is handed back.
bool EditarRestNutriente(const std::string& name, std::optional<double>& min, std::optional<double>& max)
{
    TfrmEditRN d;
    d.setName(name);
    d.Min->setValue(min.value_or(0));
    if (max && *max != 0) d.Max->setValue(*max);
    else d.Max->clearValue();
    if (ui::execModal(d) != QDialog::Accepted) return false;
    const NutrientBounds b = StoredNutrientBounds({d.Min->value(), d.Max->value()});
    min = b.min;
    max = b.max;
    return true;
}

}  // namespace tavro
