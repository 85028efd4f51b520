#pragma once
// Opening a saved file (a workbook, a report) with the desktop's default
// program for its type.

#include <string>

namespace tavro::ui {

// False when no program took it.
bool openWithDesktop(const std::string& path);

}  // namespace tavro::ui
