#include "windows/rules/DatabaseOptions.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "storage/DBDefinition.h"
#include "storage/Tdmqvv.h"

namespace tavro {

DatabaseOptions CurrentDatabaseOptions()
{
    return {DBDef.Nombre, DBDef.Autor, DBDef.Comentario, DBDef.Precio, DBDef.MS, DBDef.UsarMS,
            DBDef.EnBaseFresca ? 1 : 0};
}

bool StoreDatabaseOptions(Tdm& tdm, const DatabaseOptions& options,
                          const std::function<void(int, int)>& progress)
{
    DBDefinition definition = DBDef;
    definition.Nombre = utf8Left(options.Nombre, 50);
    definition.Autor = utf8Left(options.Autor, 50);
    definition.Comentario = utf8Left(options.Comentario, 50);
    definition.Precio = options.Precio;
    definition.MS = options.MS;
    definition.UsarMS = options.UsarMS;
    // The conversion reads the dry-matter nutrient just chosen.
    ChangeDefinition(definition);
    const bool toDry = options.Estado == 1;
    bool converted = false;
    if (definition.UsarMS && toDry != definition.EnBaseFresca &&
        prompts().message("¿Desea convertir la base de datos?", "", MessageKind::Confirmation, mbYes | mbNo) ==
            DialogResult::Yes) {
        tdm.ConvertValuesBasis(toDry, progress);
        prompts().message("Conversión terminada.", "", MessageKind::Information, mbOK);
        converted = true;
    }
    definition.EnBaseFresca = toDry;
    ChangeDefinition(definition);
    return converted;
}

int RecreateKeyNutrientList(Tdm& tdm)
{
    if (prompts().message("¿Desea recrear la lista de nutrientes clave?", "", MessageKind::Confirmation,
                          mbYes | mbNo) != DialogResult::Yes)
        return 0;
    return tdm.RecreateKeyNutrients();
}

}  // namespace tavro
