// Update: brings an installation of the maker's products up to date from the
// update site.  It takes no arguments; its settings are "Actualizador.ini"
// beside it.
#include "updater/ProductUpdater.h"
#include "updater/UpdaterSettings.h"
#include "updater/ui/TfrmUpdate.h"

#include "platform/ui/WidgetPrompts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace tavro::updater;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8("Actualizador para Korvena"));
    // The updater asks nothing of the archive's dialogs: their texts stay empty.
    tavro::ui::WidgetPrompts prompts([] { return tavro::ui::ArchiveDialogTexts{}; });
    tavro::installPrompts(&prompts);

    ProductUpdater::Options options;
    options.settings = LoadUpdaterSettings(UpdaterSettingsPath());
    TfrmUpdate frmUpdate(options);
    prompts.setParent(&frmUpdate);
    if (frmUpdate.EndsForReplacement()) return 0;
    QObject::connect(&frmUpdate, &QDialog::finished, &app, &QApplication::quit);
    frmUpdate.show();
    const int code = app.exec();
    tavro::installPrompts(nullptr);
    return code;
}
