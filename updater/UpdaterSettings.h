#pragma once
// The updater's own settings: the address of the maker's update site and the
// maker's public key for signed archives.  They live in "Actualizador.ini"
// beside the updater:
//
//   [Sitio]
//   Direccion=https://actualizaciones.korvena.com/
//   ClavePublica=<base64 of the 32-byte Ed25519 public key>
//   [Carpetas]
//   ProgramFiles=/opt
//
// Every key may be missing: the site then is the default address, no
// signature is required, and products are looked for under /opt.
// docs/UPDATES.md says how to make a key pair.

#include <string>

namespace tavro::updater {

struct UpdaterSettings {
    // The base address of the version pages; ends in '/'.
    std::string SiteAddress = "https://actualizaciones.korvena.com/";
    std::string PublicKey;
    // The folder under which the maker's products are installed
    // ("<folder>/Korvena/<product>/").
    std::string ProgramFiles = "/opt";
};

// Reads the settings from the INI file at path; a missing file or key keeps
// the default.  A site address without a trailing '/' gets one.
UpdaterSettings LoadUpdaterSettings(const std::string& path);

// "Actualizador.ini" in the updater's own folder.
std::string UpdaterSettingsPath();

}  // namespace tavro::updater
