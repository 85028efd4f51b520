#pragma once
// Icons of the menus and tool bars: a freedesktop icon theme installed with
// the program's packages (Tango), looked up by the standard icon names, with
// a plain icon of the style when the theme lacks one.

#include <QIcon>

namespace tavro::ui {

// The theme the program's icons come from; set once before the first lookup.
inline constexpr const char* kIconTheme = "Tango";

// The icon of that standard name ("document-open", "document-save", ...).
QIcon themeIcon(const char* name);

// The same icon as the disabled state draws it (the second image list).
QIcon disabledIcon(const char* name, int size = 32);

}  // namespace tavro::ui
