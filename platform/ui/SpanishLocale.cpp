/*
 * Sets the program's locale and Qt's Spanish texts at start-up. A Spanish system locale keeps its
 * own country; any other falls back to Spanish (Mexico).
 */
#include "platform/ui/SpanishLocale.h"

#include "platform/ui/ShortcutNames.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavro::ui {

QLocale programLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::Spanish) return system;
    return QLocale(QLocale::Spanish, QLocale::Mexico);
}

bool useSpanish(QCoreApplication& app)
{
    QLocale::setDefault(programLocale());
    auto* texts = new QTranslator(&app);
    // Looks for the qtbase catalogue of the Spanish language in Qt's translations folder.
    const bool loaded =
        texts->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // A catalogue that fails to load is deleted; the shortcut names are installed either way.
    if (loaded)
        QCoreApplication::installTranslator(texts);
    else
        delete texts;
    // After Qt's texts, so that menus still write "Ctrl+A".
    installShortcutNames();
    return loaded;
}

}  // namespace tavro::ui
