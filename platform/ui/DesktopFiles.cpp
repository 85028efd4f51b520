/*
 * Hands an existing file to the desktop's default program for its type; a missing path answers
 * false without asking the desktop.
 */
#include "platform/ui/DesktopFiles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tavro::ui {

bool openWithDesktop(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    return QFileInfo::exists(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace tavro::ui
