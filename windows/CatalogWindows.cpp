#include "windows/CatalogWindows.h"

#include "windows/TfrmIns.h"
#include "windows/TfrmInsNut.h"
#include "windows/TfrmNut.h"
#include "windows/TfrmVals.h"

namespace tavro {

void registerCatalogWindows()
{
    registerCatalogueWindow<TfrmNut>("TfrmNut");
    registerCatalogueWindow<TfrmIns>("TfrmIns");
    registerCatalogueWindow<TfrmVals>("TfrmVals");
    registerCatalogueWindow<TfrmValN>("TfrmValN");
    installCatalogPickers();
}

}  // namespace tavro
