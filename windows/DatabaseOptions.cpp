/*
 * Moves the global database definition to and from the options form and asks before recreating the
 * key nutrient list. Storing cuts the texts to 50 characters and converts the stored values only
 * when UsarMS is on, the basis changes and the user agrees. Any change marks the work file as
 * changed, so that the next save writes the definition.
 */
#include "windows/DatabaseOptions.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "storage/DBDefinition.h"
#include "storage/Tdmqvv.h"

namespace tavro {

DatabaseOptions CurrentDatabaseOptions()
{
    // EnBaseFresca becomes Estado 1 when true and 0 when false.
    return {DBDef.Nombre, DBDef.Autor, DBDef.Comentario, DBDef.Precio, DBDef.MS, DBDef.UsarMS,
            DBDef.EnBaseFresca ? 1 : 0};
}

bool StoreDatabaseOptions(Tdm& tdm, const DatabaseOptions& options,
                          const std::function<void(int, int)>& progress)
{
    const DBDefinition before = DBDef;
    DBDef.Nombre = utf8Left(options.Nombre, 50);
    DBDef.Autor = utf8Left(options.Autor, 50);
    DBDef.Comentario = utf8Left(options.Comentario, 50);
    DBDef.Precio = options.Precio;
    DBDef.MS = options.MS;
    DBDef.UsarMS = options.UsarMS;
    const bool toDry = options.Estado == 1;
    bool converted = false;
    // If the user declines, the basis flag still changes below, but the stored values are not
    // converted.
    if (DBDef.UsarMS && toDry != DBDef.EnBaseFresca &&
        prompts().message("¿Desea convertir la base de datos?", "", MessageKind::Confirmation, mbYes | mbNo) ==
            DialogResult::Yes) {
        tdm.ConvertValuesBasis(toDry, progress);
        prompts().message("Conversión terminada.", "", MessageKind::Information, mbOK);
        converted = true;
    }
    DBDef.EnBaseFresca = toDry;
    // The definition is written when the work file is saved: a change must
    // make that save happen.
    if (!(DBDef == before)) DataChanged = true;
    // The return value tells whether a conversion ran.
    return converted;
}

int RecreateKeyNutrientList(Tdm& tdm)
{
    // Declining returns 0 without touching the list; otherwise the count comes from
    // RecreateKeyNutrients.
    if (prompts().message("¿Desea recrear la lista de nutrientes clave?", "", MessageKind::Confirmation,
                          mbYes | mbNo) != DialogResult::Yes)
        return 0;
    return tdm.RecreateKeyNutrients();
}

}  // namespace tavro
