#pragma once
// The nutrient-restriction editor "Editar Restricción de Nutrientes": the
// minimum and maximum of one nutrient, either of which may be left free.

#include "windows/dialogs/RestrictionEditor.h"

#include <optional>
#include <string>

namespace tavro {

class TfrmEditRN : public RestrictionEditor {
public:
    explicit TfrmEditRN(QWidget* parent = nullptr);

    void setName(const std::string& name) { RestrictionEditor::setName(name, 20); }

    QPushButton* btnMinEq;
    QPushButton* btnMinFree;
    QPushButton* btnMaxEq;
    QPushButton* btnMaxFree;

    void done(int result) override;
};

// true on OK; min then holds the minimum (0 when left free) and max the
// maximum, empty for none.
bool EditarRestNutriente(const std::string& name, std::optional<double>& min, std::optional<double>& max);

}  // namespace tavro
