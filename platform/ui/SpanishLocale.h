#pragma once
// The program is Spanish whatever the machine's locale.  What Qt itself
// writes follows: the default locale (numbers in Qt's widgets, the file types
// of the file dialogs) and Qt's own Spanish translations, those of Debian's
// qt6-translations-l10n (the buttons and columns of the file and printer
// dialogs).

#include <QLocale>

class QCoreApplication;

namespace tavro::ui {

// The machine's locale when it is a Spanish one, else Spanish as the
// program's users write it (Mexico: a decimal point, "$").
QLocale programLocale();

// Makes programLocale() the default and installs Qt's Spanish texts (owned
// by app) with the shortcut names over them; false when the translations are
// not installed.
bool useSpanish(QCoreApplication& app);

}  // namespace tavro::ui
