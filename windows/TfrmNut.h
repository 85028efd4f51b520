#pragma once
// The nutrient window "Nutrientes": every nutrient in display order, edited
// through "Editar nutriente"; a new nutrient joins every ingredient (value 0)
// and every group; "Subir" and "Bajar" exchange display orders.

#include "windows/TqueBasico.h"

#include <cstdint>

class QToolButton;

namespace tavro {

class TfrmNut : public TqueBasico {
public:
    TfrmNut();

    void FormCreate() override;
    bool wEditar() override;
    // Reopens the list, on the same nutrient.
    void ActualizarInfo() override;
    void BeforeInsert() override;
    void AfterInsert() override;
    void AfterPost() override;
    void BeforeDelete() override;
    bool dbgUserSort(int, Qt::SortOrder) override { return false; }   // always in display order

    void acCopiarExecute();
    // "&Subir" (up) and "&Bajar".
    void MoveNutrient(bool up);

    QToolButton* btFunciones;

private:
    std::int32_t currentCode() const;
    void reopenOn(std::int32_t code);

    std::int32_t NextOrder = 0;
};

}  // namespace tavro
