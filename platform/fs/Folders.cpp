/*
 * Paths and folder operations on Linux, with paths kept as UTF-8 strings without a trailing
 * separator. Qt does lookup, creation, cleaning and the trash. Removing a tree works on file
 * descriptors with fstatat/openat/unlinkat, so every entry is reached through its parent folder's
 * handle and never by a full path. programDataFolder and fileInFolder build their paths with
 * joinPath.
 */
#include "platform/fs/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace tavro {

namespace {

QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The loop stops at one character, so "/" stays the root instead of becoming an empty path.
std::string withoutTrailingSeparator(std::string s)
{
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Empties the folder open as fd (which it takes over); true when all went.
bool emptyFolderAt(int fd)
{
    // fdopendir takes over fd and closedir closes it at the end. On failure fd is closed here, so
    // the descriptor is released either way.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // A failing entry sets ok to false and the loop goes on, so everything that can go is removed.
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW a link to a folder reads as a link and is unlinked itself,
        // never descended into.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW and O_DIRECTORY make the open fail if the entry was replaced by a link or
            // a file after fstatat.
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The subfolder is emptied through its own handle, which the recursive call closes,
            // and only then is its name removed from this folder.
            if (sub < 0 || !emptyFolderAt(sub) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool removeFolderTree(std::string_view folder)
{
    const std::string path = withoutTrailingSeparator(std::string(folder));
    if (path.empty() || path == "/") return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that is already gone counts as removed. A link at the name fails the open through
    // O_NOFOLLOW and gives false.
    if (fd < 0) return errno == ENOENT;
    return emptyFolderAt(fd) && ::rmdir(path.c_str()) == 0;
}

std::string appDataFolder()
{
    // The base directory spec says a relative value is to be ignored.
    // The program keeps its folders in one folder of its own there.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const QString base = (xdg && xdg[0] == '/') ? q(xdg) : QDir::homePath() + "/.local/share";
    return withoutTrailingSeparator(QDir::cleanPath(base + "/Tavro").toStdString());
}

std::string programFolder()
{
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable. When it cannot be read, the
    // current folder is used instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return withoutTrailingSeparator(QDir::currentPath().toStdString());
    return withoutTrailingSeparator(exe.parent_path().string());
}

std::string_view installedDataFromProgram()
{
#ifdef TAVRO_DATA_FROM_PROGRAM
    return TAVRO_DATA_FROM_PROGRAM;
#else
    return "../share/tavro";
#endif
}

std::string programDataFolderFor(std::string_view programDir, std::string_view name)
{
    const std::string beside = joinPath(programDir, name);
    if (QFileInfo(q(beside)).isDir()) return beside;
    // For example, programDir "/usr/bin" and name "reports" give
    // "/usr/bin/../share/tavro/reports", which cleanPath turns into "/usr/share/tavro/reports".
    const QString installed = QDir::cleanPath(q(joinPath(joinPath(programDir, installedDataFromProgram()), name)));
    if (QFileInfo(installed).isDir()) return installed.toStdString();
    return beside;
}

std::string programDataFolder(std::string_view name) { return programDataFolderFor(programFolder(), name); }

std::string shortPath(std::string_view path)
{
    if (path.empty()) return {};
    const QFileInfo info(q(path));
    if (!info.exists()) return {};
    // absoluteFilePath resolves a relative path against the current folder, and cleanPath removes
    // "." and ".." by text, without resolving links.
    return withoutTrailingSeparator(QDir::cleanPath(info.absoluteFilePath()).toStdString());
}

bool createFolders(std::string_view path)
{
    if (path.empty()) return false;
    // mkpath also returns true when the folder already existed.
    return QDir().mkpath(q(path)) && QFileInfo(q(path)).isDir();
}

std::string fileNamePart(std::string_view path)
{
    // For example, "C:\obras\Tabla.db" and "obras/Tabla.db" both give "Tabla.db".
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string joinPath(std::string_view path, std::string_view name)
{
    // An empty folder leaves the name as given, relative.
    if (path.empty()) return std::string(name);
    std::string out(path);
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // Separators are stripped on both sides before exactly one is put back. For example,
    // joinPath("a/", "/b") gives "a/b", and joinPath("/", "x") strips to empty and gives "/x".
    out += '/';
    out += name;
    return out;
}

std::string fileInFolder(std::string_view folder, std::string_view name)
{
    const std::string exact = joinPath(folder, name);
    // The exact spelling is tried first. The folder is listed only when that name is missing.
    if (QFileInfo::exists(q(exact))) return exact;
    const QDir dir(q(folder));
    // entryList takes the name as a wildcard pattern, so the loop keeps only an entry equal to it
    // ignoring case. With several such entries, the first in name order is returned.
    const QStringList found = dir.entryList(QStringList{q(name)}, QDir::Files | QDir::Hidden,
                                            QDir::Name);
    for (const QString& entry : found)
        if (entry.compare(q(name), Qt::CaseInsensitive) == 0)
            return joinPath(folder, entry.toStdString());
    return exact;
}

bool moveToRecycleBin(std::string_view path)
{
    if (path.empty()) return false;
    return QFile::moveToTrash(q(path));
}

}  // namespace tavro
