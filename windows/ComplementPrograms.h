#pragma once
// The formulation window's side of the complement programs: its
// "&Aplicativos" menu, starting one of them on the window's formula with the
// shared block ready, and turning the answer it posts (WM_FORMULACMD code 4
// to the handle in the block) into the formula's nutrient restrictions.

#include <cstddef>
#include <string>

namespace tavro {

class TfrmFor;

// CrearMenuAplicativos: one menu item per program of the list, in order.
void CrearMenuAplicativos(TfrmFor& window);
// Releases an earlier exchange of the window, readies the block with the
// formula's TCO and feed weight and the window's handle, and starts the
// program.  A block that cannot be made stops it before the program starts.
void EjecutarAplicativo(TfrmFor& window, std::size_t index);
// On FC_COMPLEMENT_DONE: applies the answer without the nutrient dialog's
// checks, then releases the exchange and reopens the nutrient restrictions,
// also when applying failed.  A window with no exchange ignores it.
void ImportarComplemento(TfrmFor& window);

// The block's name for the exchanges ("ShareDerizav"; tests give each run its own).
std::string& ComplementBlockName();

// Installs the formulation window's hooks above.
void registerComplementHooks();

}  // namespace tavro
