/*
 * Checks that LoadUpdaterSettings takes the site address and public key from an INI file. It falls
 * back to the built-in defaults when the file, section or value is absent or empty.
 */
#include "updater/UpdaterSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavro::updater {
namespace {

TEST(UpdaterSettings, SiteAndKeyFromTheFileOrTheirDefaults)
{
    QTemporaryDir dir;
    // The default is read from a fresh UpdaterSettings, so the test fixes only its scheme.
    const std::string defaultSite = UpdaterSettings{}.SiteAddress;
    EXPECT_TRUE(defaultSite.starts_with("https://"));
    EXPECT_TRUE(UpdaterSettings{}.PublicKey.empty());
    struct Case {
        const char* file;   // nullptr: no file
        std::string site, key;
    } cases[] = {
        {nullptr, defaultSite, ""},
        {"[Sitio]\r\n", defaultSite, ""},
        {"[Sitio]\r\nDireccion=https://h.example/upd/\r\nClavePublica=abc=\r\n", "https://h.example/upd/", "abc="},
        {"[SITIO]\r\ndireccion=http://h.example/upd\r\n", "http://h.example/upd/", ""},
        {"[Sitio]\r\nDireccion=\r\n", defaultSite, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Each case gets its own name, s0.ini onward, so the first case, with no file, finds
        // nothing left by another.
        const QString path = dir.filePath(QString("s%1.ini").arg(n++));
        if (c.file) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        const UpdaterSettings settings = LoadUpdaterSettings(path.toStdString());
        EXPECT_EQ(settings.SiteAddress, c.site);
        EXPECT_EQ(settings.PublicKey, c.key);
    }
    EXPECT_TRUE(UpdaterSettingsPath().ends_with("/Actualizador.ini"));
}

}  // namespace
}  // namespace tavro::updater
