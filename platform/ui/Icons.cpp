/*
 * Looks icons up in the program's theme, which is switched on at the first lookup. Falls back to
 * the style's file icon, or to a null icon when no widget application exists.
 */
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QStyle>

namespace tavro::ui {

namespace {
void useTheme()
{
    // The static initialiser runs the theme setup once per process; later calls only touch the
    // flag.
    static const bool once = [] {
        if (QIcon::themeName() != kIconTheme) {
            QStringList paths = QIcon::themeSearchPaths();
            if (!paths.contains("/usr/share/icons")) paths << "/usr/share/icons";
            QIcon::setThemeSearchPaths(paths);
            QIcon::setFallbackThemeName("hicolor");
            QIcon::setThemeName(kIconTheme);
        }
        return true;
    }();
    (void)once;
}
}  // namespace

QIcon themeIcon(const char* name)
{
    useTheme();
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app->style()->standardIcon(QStyle::SP_FileIcon);
    return {};
}

QIcon disabledIcon(const char* name, int size)
{
    const QIcon icon = themeIcon(name);
    // Rendered once as a pixmap of the disabled mode, so the returned icon keeps that look in
    // every state.
    return QIcon(icon.pixmap(size, size, QIcon::Disabled));
}

}  // namespace tavro::ui
