/*
 * Defines the global reports-module pointer, null until it is assigned.
 */
#include "windows/TdmRep.h"

namespace tavro {
TdmRep* dmRep = nullptr;
}
