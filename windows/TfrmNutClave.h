#pragma once
// "Registro de nutrientes clave": the fixed key-nutrient codes through which
// the complement programs and the electrolyte balance find their nutrients,
// each assigned a nutrient of the database in the column "Nutriente en
// archivo".  Rows are neither added nor deleted; "Limpiar" unassigns one.

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "windows/TDBBasico.h"
#include "windows/WindowRegistry.h"

class QStyledItemDelegate;

namespace tavro {

class TfrmNutClave : public TDBBasico, public MainChild {
public:
    TfrmNutClave();
    ~TfrmNutClave() override;

    // Opens the table (read-only under the read-only setting); a table that
    // cannot be opened is reported and the window closes.  qNut opens always.
    void FormCreate() override;
    // Deletes and inserts are refused without a message.
    void BeforeDelete() override;
    void BeforeInsert() override;
    // "Limpiar": the current row's nutrient emptied and posted.
    void btLimpiarClick();
    // The rows and the nutrient names read again.
    void ActualizarInfo() override;

    db::Table tab;
    db::Query qNut;
    QToolButton* btLimpiar;
    int colIdNut = -1;   // the grid's column "Nutriente en archivo"
    QStyledItemDelegate* nutrientDelegate;
};

}  // namespace tavro
