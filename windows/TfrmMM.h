#pragma once
// The list of the manual mixes of a group, "Lista de mezclas manuales": the
// group chosen in the header; a new mix named in its dialog, a copy and any
// edit open the mix in the manual-mix window; a delete asks nothing.

#include "windows/TqueBasico.h"

#include <cstdint>

class QComboBox;

namespace tavro {

class TfrmMM : public TqueBasico {
public:
    TfrmMM();

    void FormCreate() override;
    bool wEditar() override;
    // The group box dropped and closed: the list of the current group again.
    void ActualizarInfo() override;
    void SelectGroup(int group) override;
    void AfterInsert() override;
    void AfterEdit() override;
    void AfterPost() override;
    void AfterCancel() override;
    void BeforeDelete() override;

    void acCopiarExecute();
    std::int32_t Group() const;
    std::int32_t currentCode() const;

    QComboBox* clbCat;   // the groups

private:
    void FillGroups();
    void ShowGroup(std::int32_t group);
    void OpenCurrentMix();
    bool NewMixPending = false;
};

}  // namespace tavro
