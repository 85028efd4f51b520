#include "platform/ui/SpanishLocale.h"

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
    if (!texts->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    QCoreApplication::installTranslator(texts);
    return true;
}

}  // namespace tavro::ui
