#pragma once
// The output actions of the formulation window's results page: printing,
// saving and the font of the report, the export to a workbook, the
// contribution report, saving the solution as an ingredient or as a manual
// mix, and the page's tool bars.  Installed as the window's hooks.

namespace tavro {

void registerFormulaResults();

}  // namespace tavro
