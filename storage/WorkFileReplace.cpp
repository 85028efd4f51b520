#include "storage/WorkFileReplace.h"

#include "platform/format/SystemError.h"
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
#include <map>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavro {

namespace {

int gFailAt = 0;
int gKillAt = 0;
int gSteps = 0;
std::chrono::milliseconds gWaitLimit{5000};

// The names of one save: "~tv<16 hex digits>" and an ending.  The journal
// names the target; the others are the new file, the work file's second
// name (the backup to be), the previous backup's second name and a copy
// being made (where the file system has no hard links).
constexpr const char* kPrefix = "~tv";
constexpr const char* kJournalEnding = ".jnl";
constexpr const char* kNewEnding = ".tmp";
constexpr const char* kBackupEnding = ".bkp";
constexpr const char* kOldEnding = ".old";
constexpr const char* kCopyEnding = ".cpy";
constexpr std::size_t kHexDigits = 16;
constexpr const char* kJournalHeader = "TAVRO-GUARDADO 1";
// A journal is a few lines; anything larger is not one of ours.
constexpr off_t kMostJournal = 4096;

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

std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Cause() { return SystemErrorText(errno); }

FileIdentity IdentityOf(const struct stat& st)
{
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size), std::uint32_t(st.st_uid)};
}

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

bool IsHex(std::string_view text)
{
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return !text.empty();
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A regular file opened for reading: never through a link, never waiting
// on a pipe; -1 for anything else.
int OpenRegular(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += std::size_t(w);
    }
    return true;
}

// A file as a copy was made of it: while it still has this identity and
// modification time, the copy holds its bytes.
struct CopiedFile {
    FileIdentity id;
    std::int64_t modified = 0;   // nanoseconds
};

std::int64_t ModifiedOf(const struct stat& st)
{
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct Copy {
    FileIdentity made;
    CopiedFile from;
};

// Copies from (a regular file) into a new file to (exclusive, never through
// a link), synced; the copy's identity and the file it copied.
Copy CopyInto(const std::string& from, const std::string& to)
{
    const int in = OpenRegular(from);
    if (in < 0) throw FileStepError("No se pudo abrir \"" + from + "\": " + Cause());
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const std::string cause = Cause();
        ::close(in);
        throw FileStepError("No se pudo crear la copia \"" + to + "\": " + cause);
    }
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0;
    if (ok) (void)::fchmod(out, st.st_mode & 07777);
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buffer, std::size_t(n))) {
            ok = false;
            break;
        }
    }
    const std::string cause = ok ? std::string() : Cause();
    ok = ok && ::fsync(out) == 0;
    struct stat made {};
    ok = ok && ::fstat(out, &made) == 0;
    ::close(in);
    ::close(out);
    if (!ok) {
        ::unlink(to.c_str());
        throw FileStepError("No se pudo crear la copia \"" + to + "\": " + (cause.empty() ? Cause() : cause));
    }
    return {IdentityOf(made), {IdentityOf(st), ModifiedOf(st)}};
}

void Discard(const std::string& file) noexcept
{
    if (RecycleFile(file)) (void)::unlink(file.c_str());
}

// ---- journals ----

std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> BytesOfHex(std::string_view hex)
{
    if (hex.size() % 2 != 0 || (!hex.empty() && !IsHex(hex))) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

std::string RecordLine(const std::string& kind, const FileIdentity& id, std::optional<std::int64_t> modified = {})
{
    return kind + " " + std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) +
           " " + std::to_string(id.owner) + (modified ? " " + std::to_string(*modified) : std::string()) + "\n";
}

// Where the file system makes no hard links, a second name is a copy: the
// journal then also records, under the kind with this ending, the file it
// was copied from.
constexpr const char* kCopiedFromEnding = "-de";

// What a journal says: the target's name, the last identity recorded for
// each second name and, for a copy, the file it was made of.
struct Journal {
    std::string target;
    std::map<std::string, FileIdentity> recorded;
    std::map<std::string, CopiedFile> copiedFrom;
};

// The journal at path when it is one of this user's (a regular file of one
// name, small, of the right form); only complete lines count.
std::optional<Journal> ReadJournal(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        st.st_size > kMostJournal)
        return std::nullopt;
    const int fd = OpenRegular(path);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    std::string text(std::size_t(kMostJournal) + 1, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        do {
            n = ::read(fd, text.data(), text.size());
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    if (n < 0 || n > kMostJournal) return std::nullopt;
    text.resize(std::size_t(n));
    Journal out;
    bool header = false, named = false;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (!header) {
            if (line != kJournalHeader) return std::nullopt;
            header = true;
            continue;
        }
        if (!named) {
            if (line.rfind("destino ", 0) != 0) return std::nullopt;
            const auto name = BytesOfHex(std::string_view(line).substr(8));
            if (!name || name->empty()) return std::nullopt;
            out.target = *name;
            named = true;
            continue;
        }
        char kind[8] = {};
        unsigned long long dev = 0, ino = 0, owner = 0;
        long long size = 0, modified = 0;
        const int fields =
            std::sscanf(line.c_str(), "%7s %llu %llu %lld %llu %lld", kind, &dev, &ino, &size, &owner, &modified);
        if (fields < 5) break;
        const FileIdentity id{std::uint64_t(dev), std::uint64_t(ino), std::int64_t(size), std::uint32_t(owner)};
        const std::string k = kind;
        if (EndsWith(k, kCopiedFromEnding)) {
            if (fields != 6) break;
            out.copiedFrom[k.substr(0, k.size() - std::strlen(kCopiedFromEnding))] = {id, modified};
        } else {
            out.recorded[k] = id;
        }
    }
    if (!named) return std::nullopt;
    return out;
}

// A regular file of this user at path (not followed through a link).
bool OwnRegularFile(const std::string& path, const struct stat* known = nullptr)
{
    struct stat st {};
    if (known) st = *known;
    else if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// path holds exactly the file recorded (device, inode, size and owner).
bool IsRecorded(const std::string& path, const std::optional<FileIdentity>& recorded)
{
    if (!recorded) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IdentityOf(st) == *recorded;
}

bool SameFileAt(const std::string& a, const std::string& b)
{
    const auto ia = IdentityAt(a), ib = IdentityAt(b);
    return ia && ib && ia->sameFile(*ib);
}

// path is still the file a copy was made of, unchanged since.
bool IsUnchangedSince(const std::string& path, const std::optional<CopiedFile>& copied)
{
    struct stat st {};
    return copied && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IdentityOf(st) == copied->id &&
           ModifiedOf(st) == copied->modified;
}

// Before a new backup takes the ".bkp" name: the file there survives under
// the previous backup's second name (that same file, or a copy made of it
// that it has not changed since), else it goes to the recycle bin.  False
// when it could not be kept: nothing may then be renamed over it.
bool MakeRoomForBackup(const std::string& backup, const std::string& previous,
                       const std::optional<CopiedFile>& previousCopiedFrom)
{
    if (!Exists(backup)) return true;
    if (!previous.empty() && (SameFileAt(backup, previous) || IsUnchangedSince(backup, previousCopiedFrom)))
        return true;
    return !RecycleFile(backup);
}

std::optional<FileIdentity> RecordOf(const Journal& j, const char* kind)
{
    const auto it = j.recorded.find(kind);
    if (it == j.recorded.end()) return std::nullopt;
    return it->second;
}

std::optional<CopiedFile> CopiedFromOf(const Journal& j, const char* kind)
{
    const auto it = j.copiedFrom.find(kind);
    if (it == j.copiedFrom.end()) return std::nullopt;
    return it->second;
}

// The archive's own temporary files of the new file "<new>.<hex>.tmp",
// made beside it while it is packed.
bool IsPackingTemporary(std::string_view name, std::string_view newName)
{
    if (name.size() <= newName.size() + 6 || name[0] != '~' || name.compare(1, newName.size(), newName) != 0 ||
        !EndsWith(name, ".tmp"))
        return false;
    const std::string_view middle = name.substr(1 + newName.size(), name.size() - newName.size() - 5);
    return middle.size() >= 2 && middle[0] == '.' && IsHex(middle.substr(1));
}

// Puts right one save of target whose journal is ours.  True when nothing
// of it is left to do.
bool RecoverSave(const std::string& folder, const std::string& target, const std::string& id, const Journal& j,
                 const std::vector<std::string>& names)
{
    const std::string base = std::string(kPrefix) + id;
    const std::string backup = BackupNameOf(target);
    const std::string fresh = InFolder(folder, base + kBackupEnding);
    const std::string previous = InFolder(folder, base + kOldEnding);
    bool done = true;
    // The unfinished new file, a copy being made, and what the archive
    // wrote while packing the new file: this user's regular files only.
    for (const std::string& name : names) {
        const bool unfinished = name == base + kNewEnding || name == base + kCopyEnding ||
                                IsPackingTemporary(name, base + kNewEnding);
        const std::string path = InFolder(folder, name);
        if (unfinished && OwnRegularFile(path) && ::unlink(path.c_str()) != 0) done = false;
    }
    // The work file's second name: still the target (or a copy of the
    // target as it still is), the swap never happened; else the new file
    // stands and this is its backup.
    if (IsRecorded(fresh, RecordOf(j, "bkp"))) {
        if (SameFileAt(fresh, target) || IsUnchangedSince(target, CopiedFromOf(j, "bkp"))) {
            if (::unlink(fresh.c_str()) != 0) done = false;
        } else if (!MakeRoomForBackup(backup, IsRecorded(previous, RecordOf(j, "old")) ? previous : std::string(),
                                      CopiedFromOf(j, "old")) ||
                   ::rename(fresh.c_str(), backup.c_str()) != 0) {
            done = false;
        }
    }
    // The previous backup's second name: needless while it is still the
    // backup, the recycle bin's once a newer backup took its place.
    if (IsRecorded(previous, RecordOf(j, "old"))) {
        if (SameFileAt(previous, backup)) {
            if (::unlink(previous.c_str()) != 0) done = false;
        } else if (!Exists(backup)) {
            if (::rename(previous.c_str(), backup.c_str()) != 0) done = false;
        } else {
            Discard(previous);
        }
    }
    return done;
}

// Names of the older form beside target: only what repeats the target or
// its backup, and this user's unfinished files, go.
void RecoverOlderNames(const std::string& folder, const std::string& target, const std::vector<std::string>& names)
{
    const std::string name = NamePart(target);
    const std::string prefix = name + ".~";
    const std::string backup = BackupNameOf(target);
    for (const std::string& n : names) {
        const std::string path = InFolder(folder, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !OwnRegularFile(path, &st)) continue;
        const bool ours = n.size() == prefix.size() + kHexDigits + 4 && n.compare(0, prefix.size(), prefix) == 0 &&
                          IsHex(std::string_view(n).substr(prefix.size(), kHexDigits));
        const std::string ending = ours ? n.substr(prefix.size() + kHexDigits) : std::string();
        if (ending == kNewEnding) {
            // An unfinished new file; one with another name besides is not only ours.
            if (st.st_nlink == 1) (void)::unlink(path.c_str());
        } else if (ending == kBackupEnding) {
            if (SameFileAt(path, target)) (void)::unlink(path.c_str());
        } else if (ending == kOldEnding) {
            if (SameFileAt(path, backup)) (void)::unlink(path.c_str());
        } else if (n.size() > prefix.size() + kHexDigits + 5 && n[0] == '~' &&
                   n.compare(1, prefix.size(), prefix) == 0 &&
                   IsHex(std::string_view(n).substr(1 + prefix.size(), kHexDigits)) &&
                   IsPackingTemporary(n, n.substr(1, prefix.size() + kHexDigits + 4)) && st.st_nlink == 1) {
            (void)::unlink(path.c_str());
        }
    }
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

void RecoverLocked(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string name = NamePart(target);
    const std::vector<std::string> names = FolderNames(folder);
    const std::size_t idLength = std::strlen(kPrefix) + kHexDigits;
    for (const std::string& n : names) {
        if (n.size() != idLength + std::strlen(kJournalEnding) || n.compare(0, std::strlen(kPrefix), kPrefix) != 0 ||
            !EndsWith(n, kJournalEnding) || !IsHex(std::string_view(n).substr(std::strlen(kPrefix), kHexDigits)))
            continue;
        const std::string path = InFolder(folder, n);
        const std::optional<Journal> j = ReadJournal(path);
        if (!j || j->target != name) continue;
        if (RecoverSave(folder, target, n.substr(std::strlen(kPrefix), kHexDigits), *j, names))
            (void)::unlink(path.c_str());
    }
    RecoverOlderNames(folder, target, names);
    SyncFolder(folder);
}

}  // namespace

// ---------------------------------------------------------------- identity

std::optional<FileIdentity> IdentityAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

// ---------------------------------------------------------------- journal

SaveJournal::SaveJournal(const std::string& target) : target_(target), folder_(FolderOf(target))
{
    StepFaults::step("diario");
    for (int attempt = 0;; ++attempt) {
        id_ = RandomHex();
        const std::string base = InFolder(folder_, kPrefix + id_);
        journal_ = base + kJournalEnding;
        newFile_ = base + kNewEnding;
        if (Exists(newFile_) || Exists(base + kBackupEnding) || Exists(base + kOldEnding) ||
            Exists(base + kCopyEnding))
            continue;
        const int fd = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 16) continue;
            throw FileStepError("No se pudo crear el archivo \"" + journal_ + "\" en la carpeta de la base de datos: " +
                                Cause());
        }
        const std::string text = std::string(kJournalHeader) + "\ndestino " + HexOf(NamePart(target)) + "\n";
        const bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        const std::string cause = ok ? std::string() : Cause();
        ::close(fd);
        if (!ok) {
            ::unlink(journal_.c_str());
            throw FileStepError("No se pudo escribir \"" + journal_ + "\": " + cause);
        }
        SyncFolder(folder_);
        return;
    }
}

SaveJournal::~SaveJournal()
{
    if (settled_) return;
    // The new file goes when it is still the file written, or, before it
    // was known, this user's regular file: a name someone else put there
    // stays.
    struct stat st {};
    if (::lstat(newFile_.c_str(), &st) == 0 &&
        (written_ ? IdentityOf(st) == *written_ : OwnRegularFile(newFile_, &st)))
        (void)::unlink(newFile_.c_str());
    remove();
}

void SaveJournal::record(const char* kind, const FileIdentity& id) { append(RecordLine(kind, id)); }

void SaveJournal::recordCopy(const char* kind, const FileIdentity& copy, const FileIdentity& from,
                             std::int64_t fromModified)
{
    append(RecordLine(kind, copy) + RecordLine(std::string(kind) + kCopiedFromEnding, from, fromModified));
}

void SaveJournal::append(const std::string& line)
{
    const int fd = ::open(journal_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FileStepError("No se pudo abrir \"" + journal_ + "\": " + Cause());
    const bool ok = WriteAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    const std::string cause = ok ? std::string() : Cause();
    ::close(fd);
    if (!ok) throw FileStepError("No se pudo escribir \"" + journal_ + "\": " + cause);
}

void SaveJournal::remove()
{
    (void)::unlink(journal_.c_str());
    settled_ = true;
}

// ---------------------------------------------------------------- the rotation

namespace {

// The new file is about to take the target's name: it must still be the
// file written, never whatever else was put at its name.
void RequireWritten(const SaveJournal& save, const std::optional<FileIdentity>& written)
{
    const auto now = IdentityAt(save.newFile());
    if (!written || !now || !now->sameFile(*written))
        throw FileStepError("El archivo nuevo \"" + save.newFile() +
                            "\" fue reemplazado por otro mientras se guardaba; no se guardó la base de datos.");
}

// A second name of file at name: a hard link where the file system allows
// one, else a complete copy (of a regular file only) made under the copy
// name first, so that a copy cut short is only ever taken for an unfinished
// file.  The identity the second name will have (and, for a copy, the file
// copied) is recorded in the journal before the name exists.  For a copy,
// what it was made of: the rotation then knows that file's bytes are kept.
std::optional<CopiedFile> SecondName(SaveJournal& save, const char* kind, const std::string& file,
                                     const std::string& name, const std::string& copy)
{
    const auto source = IdentityAt(file);
    if (!source) throw FileStepError("No se encontró \"" + file + "\": " + Cause());
    save.record(kind, *source);
    if (::link(file.c_str(), name.c_str()) == 0) return std::nullopt;
    struct stat st {};
    if ((errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK &&
         errno != ENOSYS) ||
        ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FileStepError("No se pudo crear la copia \"" + name + "\": " + Cause());
    const Copy made = CopyInto(file, copy);
    try {
        save.recordCopy(kind, made.made, made.from.id, made.from.modified);
        Rename(copy, name);
    } catch (...) {
        ::unlink(copy.c_str());
        throw;
    }
    return made.from;
}

}  // namespace

void ReplaceKeepingBackup(SaveJournal& save)
{
    const std::string& target = save.target_;
    const std::string& replacement = save.newFile_;
    const std::string backup = BackupNameOf(target);
    const std::string& folder = save.folder_;
    const std::string base = InFolder(folder, kPrefix + save.id_);
    if (!Exists(target) || backup == target) {
        StepFaults::step("renombrar");
        RequireWritten(save, save.written_);
        Rename(replacement, target);
        save.remove();
        SyncFolder(folder);
        return;
    }
    std::string previous;   // second name of the previous backup
    std::optional<CopiedFile> previousCopiedFrom;   // when that name is a copy
    std::string fresh;      // second name of the work file: the backup to be
    try {
        if (Exists(backup)) {
            StepFaults::step("apartar la copia anterior");
            struct stat st {};
            if (::lstat(backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                throw FileStepError("\"" + backup + "\" es una carpeta: no se puede conservar la copia de seguridad.");
            previousCopiedFrom = SecondName(save, "old", backup, base + kOldEnding, base + kCopyEnding);
            previous = base + kOldEnding;
        }
        StepFaults::step("copia de seguridad");
        SecondName(save, "bkp", target, base + kBackupEnding, base + kCopyEnding);
        fresh = base + kBackupEnding;
        SyncFolder(folder);
        StepFaults::step("renombrar");
        RequireWritten(save, save.written_);
        Rename(replacement, target);
    } catch (...) {
        if (!fresh.empty()) (void)::unlink(fresh.c_str());
        if (!previous.empty()) (void)::unlink(previous.c_str());
        throw;
    }
    // The new file stands: the journal now only guides the recovery.
    save.settled_ = true;
    SyncFolder(folder);
    // What follows only finishes the backup; a step that fails here is
    // finished by the next open or save.
    try {
        StepFaults::step("conservar la copia");
        if (!MakeRoomForBackup(backup, previous, previousCopiedFrom))
            throw FileStepError("No se pudo apartar \"" + backup + "\"");
        Rename(fresh, backup);
        SyncFolder(folder);
        if (!previous.empty()) {
            StepFaults::step("papelera");
            Discard(previous);
        }
        StepFaults::step("cerrar el diario");
        save.remove();
        SyncFolder(folder);
    } catch (const FileStepError&) {
        // Left for RecoverInterruptedSave.
    }
}

// ---------------------------------------------------------------- recovery

void RecoverInterruptedSave(const std::string& target)
{
    const SaveFolderLock lock(target, SaveFolderLock::Wait::No);
    if (lock.held()) RecoverLocked(target);
}

void RecoverInterruptedSaveLocked(const std::string& target) { RecoverLocked(target); }

// ---------------------------------------------------------------- lock

SaveFolderLock::SaveFolderLock(const std::string& fileName, Wait wait)
{
    fFd = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFd < 0) {
        // A folder that cannot be opened cannot be locked either: nothing
        // keeps the saves apart there.
        fHeld = true;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + gWaitLimit;
    for (;;) {
        if (::flock(fFd, LOCK_EX | LOCK_NB) == 0) {
            fHeld = true;
            return;
        }
        if (errno == EINTR) continue;
        // A file system without locks cannot tell; only a lock held elsewhere stops.
        if (errno != EWOULDBLOCK) {
            fHeld = true;
            return;
        }
        if (wait == Wait::No || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SaveFolderLock::~SaveFolderLock()
{
    if (fFd >= 0) ::close(fFd);
}

std::chrono::milliseconds SaveFolderLock::WaitLimit() { return gWaitLimit; }

void SaveFolderLock::SetWaitLimit(std::chrono::milliseconds limit) { gWaitLimit = limit; }

// ---------------------------------------------------------------- steps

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

// ---------------------------------------------------------------- names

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

bool RecycleFile(const std::string& fileName) { return !moveToRecycleBin(fileName); }

}  // namespace tavro
