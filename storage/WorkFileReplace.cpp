#include "storage/WorkFileReplace.h"

#include "platform/fs/Folders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavro {

namespace {

int gFailAt = 0;
int gKillAt = 0;
int gSteps = 0;

// Endings of the names a save makes beside the work file "<name>.~<hex>":
// the new file being written, the work file's second name (the backup to
// be) and the previous backup's second name.
constexpr const char* kNewEnding = ".tmp";
constexpr const char* kBackupEnding = ".bkp";
constexpr const char* kOldEnding = ".old";
constexpr std::size_t kHexDigits = 16;

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path)
{
    const auto cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NamePart(const std::string& path)
{
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Cause() { return std::strerror(errno); }

void Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw FileStepError("No se pudo cambiar el nombre de \"" + from + "\" a \"" + to + "\": " + Cause());
}

void SyncFolder(const std::string& folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);   // the renames are done; a folder that cannot sync changes nothing
    ::close(fd);
}

std::string RandomHex()
{
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != ssize_t(sizeof r)) {
        // Without the kernel's generator the name is still unusual; the
        // exclusive creation is what keeps it safe.
        r = std::uint64_t(::getpid()) << 32 ^ std::uint64_t(std::time(nullptr)) ^ std::uint64_t(std::rand());
    }
    char text[kHexDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(r));
    return text;
}

// A free name "<fileName>.~<hex><ending>".
std::string FreshNameBeside(const std::string& fileName, const char* ending)
{
    for (;;) {
        std::string candidate = fileName + ".~" + RandomHex() + ending;
        if (!Exists(candidate)) return candidate;
    }
}

// Copies from into a new file to (exclusive, never through a link), synced.
void CopyInto(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw FileStepError("No se pudo abrir \"" + from + "\": " + Cause());
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const std::string cause = Cause();
        ::close(in);
        throw FileStepError("No se pudo crear la copia \"" + to + "\": " + cause);
    }
    struct stat st {};
    if (::fstat(in, &st) == 0) (void)::fchmod(out, st.st_mode & 07777);
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
        if (!ok) break;
    }
    const std::string cause = ok ? std::string() : Cause();
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    if (!ok) {
        ::unlink(to.c_str());
        throw FileStepError("No se pudo crear la copia \"" + to + "\": " + (cause.empty() ? Cause() : cause));
    }
}

// A second name of file: a hard link where the file system allows one, else
// a complete copy, made under a new-file name first so that a copy cut
// short is only ever taken for an unfinished new file.
void SecondName(const std::string& file, const std::string& name, const std::string& target)
{
    if (::link(file.c_str(), name.c_str()) == 0) return;
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK &&
        errno != ENOSYS)
        throw FileStepError("No se pudo crear la copia \"" + name + "\": " + Cause());
    const std::string partial = FreshNameBeside(target, kNewEnding);
    CopyInto(file, partial);
    try {
        Rename(partial, name);
    } catch (...) {
        ::unlink(partial.c_str());
        throw;
    }
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    char ba[1 << 14], bb[1 << 14];
    while (same) {
        const std::size_t na = std::fread(ba, 1, sizeof ba, fa);
        const std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
        same = na == nb && std::memcmp(ba, bb, na) == 0;
        if (na < sizeof ba) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// The same file under two names (a link), or two files of the same bytes (a copy).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    return sa.st_size == sb.st_size && SameBytes(a, b);
}

void Discard(const std::string& file) noexcept
{
    if (RecycleFile(file)) (void)::unlink(file.c_str());
}

// Names "<target>.~<hex><ending>" that are regular files beside target.
std::vector<std::string> Leftovers(const std::string& target, const char* ending)
{
    std::vector<std::string> out;
    const std::string folder = FolderOf(target);
    const std::string prefix = NamePart(target) + ".~";
    const std::size_t length = prefix.size() + kHexDigits + std::strlen(ending);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(length - std::strlen(ending), std::string::npos, ending) != 0)
            continue;
        bool hex = true;
        for (std::size_t i = prefix.size(); i < prefix.size() + kHexDigits; ++i)
            hex = hex && std::isxdigit(static_cast<unsigned char>(name[i]));
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (hex && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
    }
    ::closedir(dir);
    return out;
}

void RecoverLocked(const std::string& target)
{
    const std::string backup = BackupNameOf(target);
    // A new file that never took the target's name: the target still holds
    // the file it replaces.
    for (const std::string& f : Leftovers(target, kNewEnding)) (void)::unlink(f.c_str());
    // The work file's second name: when the target is still that file the
    // swap never happened; else the new file stands and this is its backup.
    for (const std::string& f : Leftovers(target, kBackupEnding)) {
        if (SameFile(f, target))
            (void)::unlink(f.c_str());
        else
            (void)::rename(f.c_str(), backup.c_str());
    }
    // The previous backup's second name: needless while it is still the
    // backup, the recycle bin's once a newer backup took its place.
    for (const std::string& f : Leftovers(target, kOldEnding)) {
        if (!Exists(backup))
            (void)::rename(f.c_str(), backup.c_str());
        else if (SameFile(f, backup))
            (void)::unlink(f.c_str());
        else
            Discard(f);
    }
    SyncFolder(FolderOf(target));
}

}  // namespace

SaveFolderLock::SaveFolderLock(const std::string& fileName, bool wait)
{
    fFd = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFd < 0) return;
    int r;
    do {
        r = ::flock(fFd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r != 0 && errno == EINTR);
    // A file system without locks cannot tell; only a lock held elsewhere stops.
    fHeld = r == 0 || errno != EWOULDBLOCK;
}

SaveFolderLock::~SaveFolderLock()
{
    if (fFd >= 0) ::close(fFd);
}

void StepFaults::failAt(int n)
{
    gFailAt = n;
    gKillAt = 0;
    gSteps = 0;
}

void StepFaults::killAt(int n)
{
    gKillAt = n;
    gFailAt = 0;
    gSteps = 0;
}

int StepFaults::stepsTaken() { return gSteps; }

void StepFaults::step(std::string_view what)
{
    ++gSteps;
    if (gKillAt > 0 && gSteps == gKillAt) ::raise(SIGKILL);
    if (gFailAt > 0 && gSteps == gFailAt)
        throw FileStepError("Fallo provocado en el paso " + std::to_string(gSteps) + " (" + std::string(what) + ")");
}

std::string WithoutExtension(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("\\/");
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
    return fileName.substr(0, dot);
}

std::string BackupNameOf(const std::string& fileName) { return WithoutExtension(fileName) + ".bkp"; }

std::string LinkedFile(const std::string& fileName)
{
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return fileName;
    char* real = ::realpath(fileName.c_str(), nullptr);
    if (!real) return fileName;
    std::string out(real);
    std::free(real);
    return out;
}

std::string TemporaryNameBeside(const std::string& fileName) { return FreshNameBeside(fileName, kNewEnding); }

void SyncFile(const std::string& fileName)
{
    StepFaults::step("sincronizar");
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileStepError("No se pudo abrir \"" + fileName + "\": " + Cause());
    const bool synced = ::fsync(fd) == 0;
    const std::string cause = synced ? std::string() : Cause();
    ::close(fd);
    if (!synced) throw FileStepError("No se pudo escribir \"" + fileName + "\" en el disco: " + cause);
}

void ReplaceKeepingBackup(const std::string& target, const std::string& replacement)
{
    const std::string backup = BackupNameOf(target);
    const std::string folder = FolderOf(target);
    if (!Exists(target) || backup == target) {
        StepFaults::step("renombrar");
        Rename(replacement, target);
        SyncFolder(folder);
        return;
    }
    std::string previous;   // second name of the previous backup
    std::string fresh;      // second name of the work file: the backup to be
    try {
        if (Exists(backup)) {
            StepFaults::step("apartar la copia anterior");
            const std::string name = FreshNameBeside(target, kOldEnding);
            SecondName(backup, name, target);
            previous = name;
        }
        StepFaults::step("copia de seguridad");
        const std::string name = FreshNameBeside(target, kBackupEnding);
        SecondName(target, name, target);
        fresh = name;
        SyncFolder(folder);
        StepFaults::step("renombrar");
        Rename(replacement, target);
    } catch (...) {
        if (!fresh.empty()) (void)::unlink(fresh.c_str());
        if (!previous.empty()) (void)::unlink(previous.c_str());
        throw;
    }
    SyncFolder(folder);
    // The new file stands.  What follows only finishes the backup; a step
    // that fails here is finished by the next open or save.
    try {
        StepFaults::step("conservar la copia");
        Rename(fresh, backup);
        SyncFolder(folder);
        if (!previous.empty()) {
            StepFaults::step("papelera");
            Discard(previous);
        }
    } catch (const FileStepError&) {
        // Left for RecoverInterruptedSave.
    }
}

void RecoverInterruptedSave(const std::string& target)
{
    const SaveFolderLock lock(target, false);
    if (lock.held()) RecoverLocked(target);
}

void RecoverInterruptedSaveLocked(const std::string& target) { RecoverLocked(target); }

bool RecycleFile(const std::string& fileName) { return !moveToRecycleBin(fileName); }

}  // namespace tavro
