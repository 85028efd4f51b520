#include "storage/Settings.h"

#include "storage/DayNumber.h"

#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/format/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <random>
#include <unistd.h>

namespace tavro {

QuorSisOpc SisOpc;

namespace {

constexpr std::size_t kNameLength = 50;
constexpr const char* kUser = "User";
constexpr const char* kDirs = "Dirs";
// The user's name, kept beside the company's under a key of our own.
constexpr const char* kUserNameKey = "Usuario";
// Where the last report was saved, beside the report folder, under a key of our own.
constexpr const char* kLastReportFolderKey = "LastRepPath";

// Seeded once per run; only hides the read-only bit among changing numbers.
std::mt19937& generator()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

// The read-only flag in the lowest bit, random bits above it, bounded by the
// count of days since 30 December 1899 as the stored numbers always were.
int encodeReadOnly(bool readOnly)
{
    const int days = todayDayNumber();
    std::uniform_int_distribution<int> pick(0, days > 0 ? days - 1 : 0);
    return 2 * pick(generator()) + (readOnly ? 1 : 0);
}

}  // namespace

namespace {
std::string& settingsFileOverride()
{
    static std::string path;
    return path;
}
}  // namespace

std::string SettingsFilePathFor(const std::string& programDir, bool programDirWritable,
                                const std::string& configHome)
{
    const std::string beside = fileInFolder(programDir, SettingsFileName);
    // A built tree or a private installation: the file stays beside the program.
    if (programDirWritable) return beside;
    const std::string userDir = joinPath(configHome, "Tavro");
    const std::string user = joinPath(userDir, SettingsFileName);
    if (!QFileInfo::exists(QString::fromStdString(user))) {
        createFolders(userDir);
        // Seeded once from the installed copy; a failed copy leaves the defaults.
        if (QFileInfo(QString::fromStdString(beside)).isFile())
            QFile::copy(QString::fromStdString(beside), QString::fromStdString(user));
    }
    return user;
}

std::string configFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return QDir::cleanPath(QString::fromUtf8(xdg)).toStdString();
    return QDir::cleanPath(QDir::homePath() + "/.config").toStdString();
}

void setSettingsFilePath(const std::string& path) { settingsFileOverride() = path; }

std::string SettingsFilePath()
{
    if (!settingsFileOverride().empty()) return settingsFileOverride();
    const std::string dir = programFolder();
    return SettingsFilePathFor(dir, ::access(dir.c_str(), W_OK) == 0, configFolder());
}

void LoadSettings(QuorSisOpc& s, const std::string& file, const std::string& appData)
{
    const IniFile ini(file);
    // The names the options window takes are kept from one start to the next;
    // a file without them leaves what the record holds.
    if (ini.keyExists(kUser, kUserNameKey)) s.Usuario = utf8Left(ini.readString(kUser, kUserNameKey, ""), kNameLength);
    if (ini.keyExists(kUser, "Compania")) s.Compania = utf8Left(ini.readString(kUser, "Compania", ""), kNameLength);
    s.Granja = utf8Left(ini.readString(kUser, "Granja", ""), kNameLength);
    s.RO = ini.readInteger(kUser, "RO", 0) % 2 != 0;
    s.QVWPath = ini.readString(kDirs, "QVWPath", "");
    if (s.QVWPath.empty()) s.QVWPath = joinPath(appData, "QVV");
    s.QVWFile = ini.readString(kDirs, "QVWFile", "Vacas.QVV");
    s.RepPath = ini.readString(kDirs, "RepPath", "");
    if (s.RepPath.empty()) s.RepPath = joinPath(appData, "Reportes");
    // Checked where it is used: the folder may have gone since.
    s.LastRepPath = ini.readString(kDirs, kLastReportFolderKey, "");
    createFolders(s.QVWPath);   // a folder that cannot be made shows up when it is used
}

void LoadSettings()
{
    LoadSettings(SisOpc, SettingsFilePath(), appDataFolder());
}

void SaveSettings(const QuorSisOpc& s, const std::string& file)
{
    IniFile ini(file);
    ini.writeString(kUser, kUserNameKey, utf8Left(s.Usuario, kNameLength));
    ini.writeString(kUser, "Compania", utf8Left(s.Compania, kNameLength));
    ini.writeString(kUser, "Granja", utf8Left(s.Granja, kNameLength));
    ini.writeInteger(kUser, "RO", encodeReadOnly(s.RO));
    ini.writeString(kDirs, "QVWPath", s.QVWPath);
    ini.writeString(kDirs, "QVWFile", s.QVWFile);
    ini.writeString(kDirs, "RepPath", s.RepPath);
    ini.writeString(kDirs, kLastReportFolderKey, s.LastRepPath);
    ini.save();
}

void SaveLastReportFolder(const std::string& folder, const std::string& file)
{
    SisOpc.LastRepPath = folder;
    IniFile ini(file);
    ini.writeString(kDirs, kLastReportFolderKey, folder);
    ini.save();
}

void SaveLastReportFolder(const std::string& folder) { SaveLastReportFolder(folder, SettingsFilePath()); }

void SaveSettings()
{
    SaveSettings(SisOpc, SettingsFilePath());
}

void ApplySettings(const QuorSisOpc& settings)
{
    const bool newReportFolder = settings.RepPath != SisOpc.RepPath;
    SisOpc = settings;
    if (newReportFolder) SisOpc.LastRepPath.clear();
}

}  // namespace tavro
