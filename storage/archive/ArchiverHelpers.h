#pragma once
// Small file, path, date and drive helpers shared by the archive component.
// Paths are this platform's ('/'-separated, UTF-8); names that come from an
// archive may also use '\', so the splitting helpers accept both.

#include <cstdint>
#include <ctime>
#include <string>

namespace tavro {

// Windows-style attribute bits as the archive stores them.
enum : std::int32_t {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faDirectory = 0x10, faArchive = 0x20,
};

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Append the platform separator unless the path is empty or already ends in one.
std::string AddTrailingBackslash(const std::string& path);
// Drop one closing separator.
std::string RemoveTrailingBackslash(const std::string& path);
// The part after the last separator, and everything up to and including it.
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);

// A path shortened for display to fewer than limit characters where it can be.
std::string ShortenPath(const std::string& path, int limit);

// Raises EArchiver "Not a valid drive ID" for anything but a letter; this
// platform has no drive letters, so every letter is ready.
bool DriveReady(char letter);
// This platform has no removable drives.
bool IsRemovableDrive(const std::string& root);
// Label and serial of a drive's volume: none here (false, empty, 0).
bool VolumeLabel(char letter, std::string& label, std::uint32_t& serial);
// Total and free bytes of the file system holding root; both -1 on failure.
void DiskSpace(const std::string& root, std::int64_t& total, std::int64_t& free);
// The unit in which the file system under root gives room to files (a
// file of one byte takes one such block); 4096 when it cannot be told.
std::int64_t AllocationUnit(const std::string& root);
// The room a file of size bytes takes in blocks of unit bytes.
std::int64_t RoomTaken(std::int64_t size, std::int64_t unit);

bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);  // a regular file (symbolic links followed)
bool PathExists(const std::string& path);  // anything, a dangling link included
// Last-write date and time (local, 2-second resolution); 0 when unknown.
double FileDateOf(const std::string& path);
// Size of a regular file; 0 when missing or unreadable.
std::int64_t FileSizeOf(const std::string& path);
bool IsExeName(const std::string& path);

// Attribute bits of a file: faReadOnly when its owner may not write it,
// faDirectory for folders, faArchive for files.  -1 when it does not exist.
std::int32_t FileAttributesOf(const std::string& path);
// Applies faReadOnly to the owner's write permission; the other bits have no
// equivalent here.  False when the file cannot be changed.
bool SetFileAttributesOf(const std::string& path, std::int32_t attributes);
// Sets the last-write date (local date-time value) of an open file.
bool SetFileDate(int fd, double dateTime);

// Date-time values: days since 30 December 1899, the fraction the time of day,
// in local time.  The conversion from file times keeps 2-second resolution.
double DateTimeFromUnix(std::time_t t);
std::time_t UnixFromDateTime(double dateTime);

// The user's private folder for temporary files, with a closing separator:
// $TMPDIR (or /tmp) + "tavro-<uid>/", created with mode 0700 and refused
// (EArchiver) when it is a link or belongs to someone else.
std::string TempFolder();

// Milliseconds of a monotonic clock, wrapping at 2^32.
std::uint32_t TickCount();

// A file-name mask with * and ? (letter case ignored); "*.*" and "*" match all.
bool MatchesMask(const std::string& name, const std::string& mask);

// "%.0n bytes  %s": the size with thousands separators and the date and time,
// as the overwrite and continue dialogs show a file.
std::string FormatSizeAndDate(std::int64_t size, double dateTime);

}  // namespace tavro
