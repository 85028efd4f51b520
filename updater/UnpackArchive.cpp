/*
 * Unpacks a zip archive into a target folder with libzip and POSIX calls, keeping every written
 * path beneath that folder's real path. unpackArchive opens the target, records its real path, and
 * stats each entry. It refuses the whole archive, writing nothing, when an entry's size is unknown
 * or the sizes exceed limits.maxTotalBytes. For each entry, splitName cleans or refuses the name,
 * links are refused, and openFolder walks or creates its folders one openat at a time. writeEntry
 * writes the data to a temporary file and renames it into place. Each entry gets its own problem
 * and message, so one bad entry does not stop the rest.
 */
#include "updater/UnpackArchive.h"

#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::updater {
namespace {

std::string messageFor(UnpackProblem problem) {
    switch (problem) {
    // None maps to an empty message.
    case UnpackProblem::None: return {};
    case UnpackProblem::EmptyName: return "El archivo comprimido contiene una entrada sin nombre.";
    case UnpackProblem::AbsoluteName:
        return "La ruta es absoluta: se escribiría fuera de la carpeta de destino.";
    case UnpackProblem::DriveName:
        return "La ruta nombra una unidad: se escribiría fuera de la carpeta de destino.";
    case UnpackProblem::ParentFolder:
        return "La ruta contiene \"..\": se escribiría fuera de la carpeta de destino.";
    case UnpackProblem::Link: return "La entrada es un enlace simbólico y no se desempaqueta.";
    case UnpackProblem::OutsideFolder:
        return "Una carpeta de la ruta lleva fuera de la carpeta de destino.";
    case UnpackProblem::NotAFile: return "La ruta ya está ocupada por una carpeta o un archivo.";
    case UnpackProblem::TooLarge: return "La entrada contiene más datos de los que declara.";
    case UnpackProblem::ReadFailed: return "Los datos de la entrada están dañados.";
    case UnpackProblem::WriteFailed: return "No se pudo escribir el archivo.";
    }
    return {};
}

// Owns one descriptor. A move hands it over and leaves -1 behind, so each descriptor is closed
// exactly once.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The components of a stored name, or the reason it is refused. "\" counts as "/", "." and
// empty components are dropped.
UnpackProblem splitName(std::string name, std::vector<std::string>& parts, bool& isFolder) {
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return UnpackProblem::EmptyName;
    // Checked after backslashes become '/', so "\x" counts as absolute.
    if (name[0] == '/') return UnpackProblem::AbsoluteName;
    // A letter followed by ':' is refused, as in "C:x" or "c:/x".
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return UnpackProblem::DriveName;
    // A trailing separator marks a folder entry. Its empty last component is dropped in the loop,
    // so "dir/" gives ["dir"].
    isFolder = name.back() == '/';
    std::size_t start = 0;
    // <= lets the text after the last '/' be read. For example, "a/./b\c" gives a, b, c, and "./"
    // gives nothing, hence EmptyName.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return UnpackProblem::ParentFolder;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty()) return UnpackProblem::EmptyName;
    return UnpackProblem::None;
}

// The real path of an open folder.
std::string realPathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
    // An empty result means the path is unknown; unpackArchive treats that as a missing target.
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool liesUnder(const std::string& path, const std::string& root) {
    if (path == root) return true;
    // The '/' suffix keeps "/t/xy" from counting as under "/t", while a root of "/" contains every
    // path.
    const std::string prefix = root == "/" ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Opens (making it when missing) each folder of `folders` in turn below `root`, and checks
// that each one really lies under the canonical target folder: a link planted in the tree may
// lead elsewhere within it, never out.
UnpackProblem openFolder(int root, const std::string& canonicalRoot,
                         const std::vector<std::string>& folders, std::size_t count, Fd& out) {
    // A duplicate, so the walk closes only its own descriptors and never root.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.fd < 0) return UnpackProblem::WriteFailed;
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = folders[i].c_str();
        // An existing link to a folder is followed here; the real-path check below refuses it only
        // if it leads outside.
        int next = ::openat(current.fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is tolerated because the folder may appear between openat and mkdirat.
            if (::mkdirat(current.fd, name, 0755) != 0 && errno != EEXIST)
                return UnpackProblem::WriteFailed;
            next = ::openat(current.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // ENOTDIR means a component is an existing file, reported as NotAFile.
        if (next < 0) return errno == ENOTDIR ? UnpackProblem::NotAFile : UnpackProblem::WriteFailed;
        current = Fd(next);
        // For example, with root /t, a component that resolves to /etc fails here before anything
        // is written through it.
        if (!liesUnder(realPathOf(current.fd), canonicalRoot)) return UnpackProblem::OutsideFolder;
    }
    out = std::move(current);
    return UnpackProblem::None;
}

std::string temporaryName(const std::string& base) {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // A hidden name built from at most 64 characters of the target's name plus 10 random
    // characters; the static generator is seeded once.
    std::string name = "." + base.substr(0, 64) + ".tavro-";
    for (int i = 0; i < 10; ++i) name.push_back(digits[random() % 36]);
    return name;
}

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Writes one entry's data to a fresh temporary file in `folder` and renames it over `name`.
UnpackProblem writeEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declared, int folder,
                         const std::string& name, mode_t archiveMode, bool hasArchiveMode) {
    struct stat old {};
    // The target is inspected without following a link. A folder already at that name is refused.
    const bool replaces = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && S_ISDIR(old.st_mode)) return UnpackProblem::NotAFile;
    mode_t mode = 0644;
    // The archive mode loses setuid, setgid, sticky and write bits for group and others; for
    // example, 04777 becomes 0755. Without an archive mode, an existing file's permissions are
    // kept, else 0644.
    if (hasArchiveMode)
        mode = archiveMode & 0755;
    else if (replaces && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;

    std::unique_ptr<zip_file_t, ZipFileCloser> data(zip_fopen_index(archive, index, 0));
    if (!data) return UnpackProblem::ReadFailed;

    std::string temporary;
    Fd out;
    // O_EXCL means only a newly created file is used. Up to 16 names are tried on EEXIST; any
    // other error gives up at once.
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        temporary = temporaryName(name);
        out = Fd(::openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0 && errno != EEXIST) return UnpackProblem::WriteFailed;
    }
    if (out.fd < 0) return UnpackProblem::WriteFailed;

    auto fail = [&](UnpackProblem p) {
        // Closes and removes the temporary file, so a failure never leaves partial data under
        // either name.
        out.reset();
        ::unlinkat(folder, temporary.c_str(), 0);
        return p;
    };
    char buffer[64 * 1024];
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(data.get(), buffer, sizeof buffer);
        if (n < 0) return fail(UnpackProblem::ReadFailed);
        if (n == 0) break;
        written += static_cast<zip_uint64_t>(n);
        // Data is bounded by the declared size as it streams: more fails at once, and less fails
        // after the loop.
        if (written > declared) return fail(UnpackProblem::TooLarge);
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                // An interrupted write is retried with the same offset.
                if (errno == EINTR) continue;
                return fail(UnpackProblem::WriteFailed);
            }
            done += w;
        }
    }
    if (written != declared) return fail(UnpackProblem::ReadFailed);
    // Mode and data are settled before the rename, so the final name never shows a file that is
    // half-written or has the wrong mode.
    if (::fchmod(out.fd, mode) != 0 || ::fsync(out.fd) != 0) return fail(UnpackProblem::WriteFailed);
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return fail(UnpackProblem::WriteFailed);
    }
    out.fd = -1;
    // renameat replaces whatever entry holds the name, a link included, instead of writing through
    // it.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        return fail(UnpackProblem::WriteFailed);
    return UnpackProblem::None;
}

}  // namespace

bool UnpackResult::succeeded() const {
    // An archive-level error or any refused entry fails; an archive with no entries succeeds.
    if (!error.empty()) return false;
    for (const UnpackedEntry& e : entries)
        if (!e.ok()) return false;
    return true;
}

UnpackResult unpackArchive(const std::string& archivePath, const std::string& targetFolder,
                           const UnpackLimits& limits) {
    UnpackResult result;
    Fd root(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string canonicalRoot = root.fd >= 0 ? realPathOf(root.fd) : std::string();
    if (canonicalRoot.empty()) {
        result.error = "No se encontró la carpeta de destino " + targetFolder + ".";
        return result;
    }
    int zipError = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError), &zip_discard);
    if (!archive) {
        result.error = "No se pudo abrir el archivo comprimido " + archivePath + ".";
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // A negative count yields no entries. The stats are kept for the second pass.
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(count > 0 ? count : 0));
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE)) {
            result.error = "El archivo comprimido " + archivePath + " está dañado.";
            return result;
        }
        total += st.size;
        // Both each size and the running total are checked. For example, with a limit of 100,
        // sizes 60 and 50 push the total to 110 and refuse the archive before anything is written.
        if (st.size > limits.maxTotalBytes || total > limits.maxTotalBytes) {
            result.error = "El archivo comprimido " + archivePath +
                           " declara más datos de los que una actualización puede tener.";
            return result;
        }
    }

    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        const auto index = static_cast<zip_uint64_t>(i);
        UnpackedEntry entry;
        // An entry without a name gets "", which splitName refuses as EmptyName.
        entry.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes);
        // Unix permissions sit in the top 16 bits and are used only when the entry was made on
        // Unix and they are non-zero.
        const mode_t unixMode = static_cast<mode_t>(attributes >> 16);
        const bool hasUnixMode = system == ZIP_OPSYS_UNIX && unixMode != 0;

        std::vector<std::string> parts;
        bool isFolder = false;
        UnpackProblem problem = splitName(entry.name, parts, isFolder);
        if (problem == UnpackProblem::None && hasUnixMode && S_ISLNK(unixMode))
            problem = UnpackProblem::Link;
        // A directory mode marks a folder even without a trailing '/'.
        if (problem == UnpackProblem::None && hasUnixMode && S_ISDIR(unixMode)) isFolder = true;
        if (problem == UnpackProblem::None) {
            Fd folder;
            // A folder entry opens all of its components, while a file entry opens all but its
            // last.
            problem = openFolder(root.fd, canonicalRoot, parts,
                                 isFolder ? parts.size() : parts.size() - 1, folder);
            if (problem == UnpackProblem::None && !isFolder)
                problem = writeEntry(archive.get(), index, st.size, folder.fd, parts.back(),
                                     unixMode & 07777, hasUnixMode);
        }
        entry.problem = problem;
        entry.message = messageFor(problem);
        result.entries.push_back(std::move(entry));
    }
    return result;
}

}  // namespace tavro::updater
