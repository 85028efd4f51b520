#pragma once
// Unpacks an update archive (zip) over an installation folder. The archive comes from the web,
// so every entry's name is checked before anything is written: nothing is ever written outside
// the folder, no link is made or followed out of it, and no file is written in place (a running
// program cannot be): each file goes to a temporary name beside it and is renamed over the old.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::updater {

enum class UnpackProblem {
    None,
    EmptyName,        // an entry without a name
    AbsoluteName,     // "/x" or "\x"
    DriveName,        // "C:x", "C:\x"
    ParentFolder,     // a ".." component
    Link,             // a symbolic link entry (Unix mode in the external attributes)
    OutsideFolder,    // a folder of the path leads, through a link, out of the target folder
    NotAFile,         // the path is taken by a folder, or a folder's path by a file
    TooLarge,         // more bytes than the entry declares
    ReadFailed,       // the archive's data is damaged (checksum, compression)
    WriteFailed,      // the file could not be written or renamed into place
};

struct UnpackedEntry {
    std::string name;          // as stored in the archive
    UnpackProblem problem = UnpackProblem::None;
    std::string message;       // the problem in the user's words; empty when written
    bool ok() const { return problem == UnpackProblem::None; }
};

struct UnpackLimits {
    // The sizes the entries declare may add up to this at most (1 GiB): a declared size far
    // beyond any update refuses the whole archive before anything is written.
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;
};

struct UnpackResult {
    std::string error;                   // the archive could not be unpacked at all; empty if it was
    std::vector<UnpackedEntry> entries;  // every entry, in the archive's order
    // True when the archive was opened and every entry was written: only then is it
    // "desempaquetado correctamente".
    bool succeeded() const;
};

// Unpacks every entry of `archivePath` into `targetFolder`, which must exist. Folders are made
// as needed; a file's mode is the archive's when it was made on Unix (masked to 0755), else the
// mode of the file it replaces, else 0644.
UnpackResult unpackArchive(const std::string& archivePath, const std::string& targetFolder,
                           const UnpackLimits& limits = {});

}  // namespace tavro::updater
