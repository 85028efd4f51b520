#pragma once
// The general procedures that read the open work file's globals.

#include <string>

namespace tavro {

// The title of the open work database: Nombre of DBDef when it is not empty,
// else WorkFileName without its extension (the path stays).
std::string DatabaseTitle();

}  // namespace tavro
