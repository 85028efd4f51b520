/*
 * Loads the updater's INI settings over the struct's defaults and builds the INI path from the
 * updater's own folder.
 */
#include "updater/UpdaterSettings.h"

#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"

namespace tavro::updater {

UpdaterSettings LoadUpdaterSettings(const std::string& path)
{
    UpdaterSettings settings;
    const IniFile ini(path);
    settings.SiteAddress = ini.readString("Sitio", "Direccion", settings.SiteAddress);
    // An empty Direccion entry also falls back to the default, which keeps back() below from
    // touching an empty string.
    if (settings.SiteAddress.empty()) settings.SiteAddress = UpdaterSettings{}.SiteAddress;
    if (settings.SiteAddress.back() != '/') settings.SiteAddress += '/';
    settings.PublicKey = ini.readString("Sitio", "ClavePublica", "");
    settings.ProgramFiles = ini.readString("Carpetas", "ProgramFiles", settings.ProgramFiles);
    if (settings.ProgramFiles.empty()) settings.ProgramFiles = UpdaterSettings{}.ProgramFiles;
    return settings;
}

std::string UpdaterSettingsPath() { return joinPath(programFolder(), "Actualizador.ini"); }

}  // namespace tavro::updater
