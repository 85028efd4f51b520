/*
 * Edits one nutrient's minimum and maximum on the shared RestrictionEditor, with four side buttons
 * that copy one bound into the other or leave one free. OK goes through done, which asks
 * NutrientEditorRefusal and keeps the dialog open when it refuses. EditarRestNutriente fills the
 * fields, runs the dialog modally and turns the accepted fields into stored bounds with
 * StoredNutrientBounds.
 */
#include "windows/dialogs/TfrmEditRN.h"

#include "platform/Prompts.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "windows/rules/FormulaRules.h"

#include <QPushButton>

namespace tavro {

namespace {
// As their hints say, the "=" beside the minimum copies it into the maximum.
const RestrictionEditor::Button kButtons[4] = {
    {"=", "Establecer igualdad en base al valor mínimo"},
    {"L", "Establecer restricción mínima libre"},
    {"=", "Establecer igualdad en base al valor máximo"},
    {"L", "Establecer restricción máxima libre"},
};
}  // namespace

TfrmEditRN::TfrmEditRN(QWidget* parent)
    : RestrictionEditor("Editar Restricción de Nutrientes", "Nutriente", kButtons, parent)
{
    setObjectName("frmEditRN");
    // Both bounds may be left empty, which is how a free bound is kept.
    for (ui::NumberSpin* e : {Min, Max}) {
        e->setSingleStep(0.01);
        e->setAllowEmpty(true);
    }
    btnMinEq = sideButton(0);
    btnMinFree = sideButton(1);
    btnMaxEq = sideButton(2);
    btnMaxFree = sideButton(3);
    connect(btnMinEq, &QPushButton::clicked, this, [this] { Max->setValue(Min->value()); });
    connect(btnMinFree, &QPushButton::clicked, this, [this] { Min->clearValue(); });
    connect(btnMaxEq, &QPushButton::clicked, this, [this] { Min->setValue(Max->value()); });
    connect(btnMaxFree, &QPushButton::clicked, this, [this] { Max->clearValue(); });
}

void TfrmEditRN::done(int result)
{
    if (result == QDialog::Accepted) {
        NutrientEdits edits{Min->value(), Max->value()};
        const std::string refusal = NutrientEditorRefusal(edits);
        // This runs before the refusal check, so the maximum field is emptied even when OK is
        // refused.
        if (!edits.max) Max->clearValue();
        if (!refusal.empty()) {
            prompts().message(refusal, {}, MessageKind::Error, mbOK);
            return;   // stays open with the values as typed
        }
    }
    RestrictionEditor::done(result);
}

bool EditarRestNutriente(const std::string& name, std::optional<double>& min, std::optional<double>& max)
{
    TfrmEditRN d;
    d.setName(name);
    d.Min->setValue(min.value_or(0));
    // A missing maximum and a maximum of 0 both show as free; a missing minimum shows as 0.
    if (max && *max != 0) d.Max->setValue(*max);
    else d.Max->clearValue();
    if (ui::execModal(d) != QDialog::Accepted) return false;
    const NutrientBounds b = StoredNutrientBounds({d.Min->value(), d.Max->value()});
    min = b.min;
    max = b.max;
    return true;
}

}  // namespace tavro
