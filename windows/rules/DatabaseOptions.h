#pragma once
// The rules of the database properties dialog: storing what it edits into
// the definition record, converting the stored values between fresh and dry
// basis, and re-creating the list of key nutrients.  No widgets.

#include "storage/Tdm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavro {

// What the dialog edits.
struct DatabaseOptions {
    std::string Nombre, Autor, Comentario;
    std::int32_t Precio = 0;
    std::int32_t MS = 0;
    bool UsarMS = false;
    int Estado = 0;   // rgCN: 0 values on fresh basis, 1 on dry basis
};

// The dialog's fields as DBDef holds them.
DatabaseOptions CurrentDatabaseOptions();

// OK: the texts (cut to 50 characters), nutrients and flags into DBDef; with
// dry matter in use and another basis chosen, asks "¿Desea convertir la base
// de datos?" and converts on Yes ("Conversión terminada.").  Sets
// DataChanged when any property changed.  true when the values were
// converted.
bool StoreDatabaseOptions(Tdm& tdm, const DatabaseOptions& options,
                          const std::function<void(int done, int total)>& progress = {});

// The lines of the dialog's summary, "La base de datos contiene:" and the
// number of nutrients, ingredients, groups, formulas and manual mixes.  The
// catalogue's lists are reread first; groups and mixes are counted in the
// database, as the catalogue's tables may not hold rows other windows added.
std::vector<std::string> DatabaseContents(Tdm& tdm);

// "&Recrear lista": asks first, then adds the key nutrients the database
// lacks; the number added (0 when the user said No).
int RecreateKeyNutrientList(Tdm& tdm);

}  // namespace tavro
