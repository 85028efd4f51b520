#pragma once
// The ingredient window "Insumos": every ingredient by name with its type and
// the number of its values, edited through "Editar propiedades de insumo".  A
// new ingredient gets a value 0 for every nutrient, joins every group and
// opens the value window on itself.  "Ver contenido nutricional" opens the
// value window, beside this one when it is the only window open.

#include "windows/TqueBasico.h"

#include <cstdint>

namespace tavro {

class TfrmIns : public TqueBasico {
public:
    TfrmIns();

    void FormCreate() override;
    void FormClose(QCloseEvent* event) override;
    bool wEditar() override;
    // Recounts the values and reopens the list, on the same ingredient.
    void ActualizarInfo() override;
    void AfterInsert() override;
    void AfterPost() override;
    void BeforeDelete() override;
    void DataStateChange() override;
    // A double click on a row shows its values.
    void dbgDblClick() override;

    void acCopiarExecute();
    void acVerCNExecute();
    // The layout beside the value window (on), or alone and maximised.
    void SetLinkedView(bool on);

    QWidget* bg;   // the button row shown in the linked layout

private:
    std::int32_t currentCode() const;
    void reopenOn(std::int32_t code);
    void updateVerCN();

    std::int32_t code_ = 0;   // the ingredient kept across a requery
};

}  // namespace tavro
