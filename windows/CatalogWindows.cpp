#include "windows/CatalogWindows.h"

#include "windows/CatalogPickers.h"
#include "windows/TfrmIns.h"
#include "windows/TfrmInsNut.h"
#include "windows/TfrmNut.h"
#include "windows/TfrmVals.h"

namespace tavro {

namespace {
// A registration made before the start (a test's stand-in) is kept.
template <class W>
void registerOnce(const char* className)
{
    if (!childWindowFactory(className)) registerCatalogueWindow<W>(className);
}
}  // namespace

void registerCatalogWindows()
{
    registerOnce<TfrmNut>("TfrmNut");
    registerOnce<TfrmIns>("TfrmIns");
    registerOnce<TfrmVals>("TfrmVals");
    registerOnce<TfrmValN>("TfrmValN");
    installCatalogPickers();
}

}  // namespace tavro
