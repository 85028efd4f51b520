#pragma once
// Registers the nutrient, ingredient and value windows with the main
// window's registry (one of each at a time) and fills the pickers and price
// dialogs that other windows call.

namespace tavro {

void registerCatalogWindows();

}  // namespace tavro
