#pragma once
// Registers the nutrient, ingredient and value windows with the main
// window's registry (one of each at a time) and fills the pickers and price
// dialogs that other windows call.

#include "platform/ui/ActionList.h"

#include <initializer_list>

class QWidget;

namespace tavro {

void registerCatalogWindows();

// The button row of the linked layout (hidden until it is applied): a button
// for each named action of the list.
QWidget* linkedButtonRow(QWidget* parent, ui::ActionList& actions, std::initializer_list<const char*> names);

}  // namespace tavro
