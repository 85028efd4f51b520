/*
 * Gives the open work database's title from the global definition or else the work file's name.
 */
#include "storage/GenProcWork.h"

#include "storage/DBDefinition.h"
#include "storage/Tdmqvv.h"
#include "storage/WorkFileReplace.h"

namespace tavro {

std::string DatabaseTitle()
{
    return DBDef.Nombre.empty() ? WithoutExtension(WorkFileName) : DBDef.Nombre;
}

}  // namespace tavro
