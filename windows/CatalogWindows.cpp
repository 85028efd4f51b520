/*
 * Registers the nutrient, ingredient and two value windows under their child-window ids with
 * registerCatalogueWindow, then installs the catalogue pickers.
 */
#include "windows/CatalogWindows.h"

#include "windows/rules/CatalogPickers.h"
#include "windows/TfrmIns.h"
#include "windows/dialogs/TfrmInsNut.h"
#include "windows/TfrmNut.h"
#include "windows/TfrmVals.h"

namespace tavro {

void registerCatalogWindows()
{
    registerCatalogueWindow<TfrmNut>(ChildWindow::TfrmNut);
    registerCatalogueWindow<TfrmIns>(ChildWindow::TfrmIns);
    registerCatalogueWindow<TfrmVals>(ChildWindow::TfrmVals);
    registerCatalogueWindow<TfrmValN>(ChildWindow::TfrmValN);
    installCatalogPickers();
}

}  // namespace tavro
