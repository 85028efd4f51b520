#include "storage/WorkFileReplace.h"

#include "platform/fs/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

int gFailAt = 0;
int gSteps = 0;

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

std::string Cause() { return std::strerror(errno); }

void Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw FileStepError("No se pudo cambiar el nombre de \"" + from + "\" a \"" + to + "\": " + Cause());
}

// Undoing a step: nothing more can be done when it fails, and the first
// failure is the one to report.
void RenameBack(const std::string& from, const std::string& to) noexcept
{
    (void)::rename(from.c_str(), to.c_str());
}

void SyncFolder(const std::string& folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    (void)::fsync(fd);   // the renames are done; a folder that cannot sync changes nothing
    ::close(fd);
}

// Keeps the target's name in place all the time where the file system allows
// a second name (a hard link); else the target is renamed.
bool LinkOrRename(const std::string& target, const std::string& backup)
{
    if (::link(target.c_str(), backup.c_str()) == 0) return true;
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK
        && errno != ENOSYS)
        throw FileStepError("No se pudo crear la copia \"" + backup + "\": " + Cause());
    Rename(target, backup);
    return false;
}

}  // namespace

void StepFaults::failAt(int n)
{
    gFailAt = n;
    gSteps = 0;
}

int StepFaults::stepsTaken() { return gSteps; }

void StepFaults::step(std::string_view what)
{
    ++gSteps;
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

std::string TemporaryNameBeside(const std::string& fileName)
{
    for (int n = 1;; ++n) {
        std::string candidate = fileName + ".~" + std::to_string(n) + ".tmp";
        if (!Exists(candidate)) return candidate;
    }
}

void SyncFile(const std::string& fileName)
{
    StepFaults::step("sincronizar");
    const int fd = ::open(fileName.c_str(), O_RDONLY);
    if (fd < 0) throw FileStepError("No se pudo abrir \"" + fileName + "\": " + Cause());
    const bool synced = ::fsync(fd) == 0;
    const std::string cause = synced ? std::string() : Cause();
    ::close(fd);
    if (!synced) throw FileStepError("No se pudo escribir \"" + fileName + "\" en el disco: " + cause);
}

void ReplaceKeepingBackup(const std::string& target, const std::string& replacement)
{
    const std::string backup = BackupNameOf(target);
    if (!Exists(target) || backup == target) {
        StepFaults::step("renombrar");
        Rename(replacement, target);
        SyncFolder(FolderOf(target));
        return;
    }
    std::string aside;
    if (Exists(backup)) {
        aside = TemporaryNameBeside(backup);
        StepFaults::step("apartar la copia anterior");
        Rename(backup, aside);
    }
    try {
        StepFaults::step("copia de seguridad");
        const bool linked = LinkOrRename(target, backup);
        try {
            StepFaults::step("renombrar");
            Rename(replacement, target);
        } catch (...) {
            if (linked)
                (void)::unlink(backup.c_str());
            else
                RenameBack(backup, target);
            throw;
        }
    } catch (...) {
        if (!aside.empty()) RenameBack(aside, backup);
        throw;
    }
    SyncFolder(FolderOf(target));
    // The new file and its backup stand; the older backup is no longer needed.
    if (!aside.empty() && RecycleFile(aside)) (void)::unlink(aside.c_str());
}

bool RecycleFile(const std::string& fileName) { return !moveToRecycleBin(fileName); }

}  // namespace tavro
