/*
 * Backs the database properties dialog. It reads DBDef into the dialog's fields, and on OK writes
 * the edited fields back through ChangeDefinition, offering a basis conversion when one is needed.
 * It also builds the summary lines and asks before re-creating the key nutrients.
 */
#include "windows/rules/DatabaseOptions.h"

#include "platform/Prompts.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/format/Utf8.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/Tdmqvv.h"

#include <utility>

namespace tavro {

std::vector<std::string> DatabaseContents(Tdm& tdm)
{
    // The three catalogue queries are reopened so their row counts include rows added by other
    // windows; a dataset left inactive counts as 0.
    ReopenQuery(tdm.qNut);
    ReopenQuery(tdm.qIns);
    ReopenQuery(tdm.qFor);
    const auto rows = [](const db::Dataset& d) { return d.active() ? d.rowCount() : 0; };
    // Groups (Cat) and manual mixes (MM) have no query reopened here, so SELECT COUNT(*) counts
    // them in the database.
    const auto count = [&tdm](const char* table) {
        db::Query q(tdm.database(), std::string("SELECT COUNT(*) FROM ") + table);
        q.open();
        return int(q.value(0, 0).asInteger());
    };
    std::vector<std::string> lines{"La base de datos contiene:"};
    for (const auto& [format, n] :
         {std::pair{" * %d nutrientes", rows(tdm.qNut)}, {" * %d insumos", rows(tdm.qIns)},
          {" * %d grupos", count("Cat")}, {" * %d fórmulas", rows(tdm.qFor)},
          {" * %d mezclas manuales", count("MM")}})
        lines.push_back(Format(format, {n}));
    return lines;
}

DatabaseOptions CurrentDatabaseOptions()
{
    // EnBaseFresca maps to Estado 1, and StoreDatabaseOptions writes Estado 1 back as EnBaseFresca
    // true.
    return {DBDef.Nombre, DBDef.Autor, DBDef.Comentario, DBDef.Precio, DBDef.MS, DBDef.UsarMS,
            DBDef.EnBaseFresca ? 1 : 0};
}

bool StoreDatabaseOptions(Tdm& tdm, const DatabaseOptions& options,
                          const std::function<void(int, int)>& progress)
{
    // Working on a copy of DBDef means the fields the dialog does not edit keep their values.
    DBDefinition definition = DBDef;
    definition.Nombre = utf8Left(options.Nombre, 50);
    definition.Autor = utf8Left(options.Autor, 50);
    definition.Comentario = utf8Left(options.Comentario, 50);
    definition.Precio = options.Precio;
    definition.MS = options.MS;
    definition.UsarMS = options.UsarMS;
    // The conversion reads the dry-matter nutrient just chosen.
    ChangeDefinition(definition);
    // Conversion is offered only when dry matter is in use and the chosen basis differs from the
    // stored one.
    const bool toDry = options.Estado == 1;
    bool converted = false;
    if (definition.UsarMS && toDry != definition.EnBaseFresca &&
        prompts().message("¿Desea convertir la base de datos?", "", MessageKind::Confirmation, mbYes | mbNo) ==
            DialogResult::Yes) {
        tdm.ConvertValuesBasis(toDry, progress);
        prompts().message("Conversión terminada.", "", MessageKind::Information, mbOK);
        converted = true;
    }
    // The chosen basis is stored whatever the answer, so after a No the flag changes while the
    // values stay as they were.
    definition.EnBaseFresca = toDry;
    ChangeDefinition(definition);
    return converted;
}

int RecreateKeyNutrientList(Tdm& tdm)
{
    // Any answer other than Yes returns 0 without touching the database.
    if (prompts().message("¿Desea recrear la lista de nutrientes clave?", "", MessageKind::Confirmation,
                          mbYes | mbNo) != DialogResult::Yes)
        return 0;
    return tdm.RecreateKeyNutrients();
}

}  // namespace tavro
