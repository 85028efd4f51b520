#pragma once
// "Listado de fórmulas": the formula list as the user sees it, its grid of
// name, restriction counts, last solve, cost and the way the formula is
// solved ("Porcentaje" or "Consumo"), and "Copiar" in its side panel and its
// menu "&Fórmulas".  Registered as the single child "TfrmLRV".

#include "windows/TfrmLR.h"

namespace tavro {

class TfrmLRV : public TfrmLR {
public:
    explicit TfrmLRV(QWidget* parent = nullptr);

    QToolButton* btCopiar;
    QMenu* mFormulas;

    // The grid's columns, in order.
    enum Column { colNombre, colRIns, colRNuts, colUltima, colValor, colDefCon };

    // "Porcentaje" for 0, "Consumo" for 1.
    static const char* DefConText(std::int64_t defCon);

protected:
    void UpdateCopyAction() override;
};

// The formula list and its registration as "TfrmLRV".
void registerFormulaList();

}  // namespace tavro
