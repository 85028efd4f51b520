/*
 * A translator that answers only the QShortcut context's "Ctrl" with "Ctrl" itself and returns an
 * empty string for every other lookup, which passes that lookup on to the other translators.
 */
#include "platform/ui/ShortcutNames.h"

#include <QCoreApplication>

#include <cstring>

namespace tavro::ui {

QString ShortcutNames::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText || std::strcmp(context, "QShortcut") != 0) return {};
    if (std::strcmp(sourceText, "Ctrl") == 0) return QStringLiteral("Ctrl");
    return {};
}

void installShortcutNames()
{
    // Does nothing before an application exists. Qt asks the most recently installed translator
    // first, which is why this one must come after Qt's own catalogue.
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::installTranslator(new ShortcutNames(app));
}

}  // namespace tavro::ui
