/*
 * Supplies the archive component's POSIX file-system and time helpers: path splitting and display
 * shortening, disk and file queries through stat and statvfs, and permission-based attributes. It
 * also provides a per-user temporary folder, a millisecond tick, wildcard matching and size/date
 * text. Dates travel as day counts from 30 December 1899, with the time of day as the fraction.
 * The civil-date conversions in the anonymous namespace turn these to and from local broken-down
 * time for localtime_r and mktime. Drive and volume queries give fixed answers.
 */
#include "storage/archive/ArchiverHelpers.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/Messages.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <algorithm>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace tavro {
namespace {

// Positions where UTF-8 characters begin, so that lengths and cuts count
// characters rather than bytes.
std::size_t charCount(const std::string& s)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" counts once.
    std::size_t n = 0;
    for (char c : s)
        if ((std::uint8_t(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string firstChars(const std::string& s, std::size_t count)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((std::uint8_t(s[i]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of character count+1; a shorter string is returned
            // whole.
            if (n == count) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year. As a check, 1970-01-01
    // gives era 4 and day of era 135080, hence 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

void civilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400 + (m <= 2));
}

constexpr long long kDaysTo1970 = 25569;  // 30 December 1899 to 1 January 1970

// A date-time value as a civil date and the seconds of its day.
void splitDateTime(double dateTime, int& y, unsigned& m, unsigned& d, long long& seconds)
{
    long long days = (long long)std::floor(dateTime);
    // Rounding to whole seconds can reach a full day: 1.9999999 becomes day 2 at 00:00:00 after
    // the carry below.
    seconds = std::llround((dateTime - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    civilFromDays(days - kDaysTo1970, y, m, d);
}

}  // namespace

std::string AddTrailingBackslash(const std::string& path)
{
    // Appends '/' unless the path is empty or already ends in a separator.
    if (path.empty() || IsPathSeparator(path.back())) return path;
    return path + '/';
}

std::string RemoveTrailingBackslash(const std::string& path)
{
    if (!path.empty() && IsPathSeparator(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

std::string ExtractFileName(const std::string& path)
{
    const auto p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const auto p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ShortenPath(const std::string& path, int limit)
{
    // Paths strictly under limit characters pass through unchanged. Longer paths keep the drive
    // and file name and drop folders from the middle.
    if (int(charCount(path)) < limit) return path;
    // Shown with the separator the path itself uses.
    const char sep = path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
    std::string drive;
    std::size_t start = 0;
    if (path.size() >= 3 && std::isalpha(std::uint8_t(path[0])) && path[1] == ':' && IsPathSeparator(path[2])) {
        drive = path.substr(0, 3);
        start = 3;
    } else if (!path.empty() && IsPathSeparator(path[0])) {
        drive = std::string(1, path[0]);
        start = 1;
    }
    const std::string fileName = ExtractFileName(path);
    std::string folder = path.substr(start, path.size() - start - fileName.size());
    while (!folder.empty() && IsPathSeparator(folder.front())) folder.erase(0, 1);
    while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();

    // A file name longer than limit is cut to limit-3 characters plus "...", and every folder is
    // dropped.
    if (int(charCount(fileName)) > limit) return firstChars(fileName, std::size_t(std::max(limit - 3, 0))) + "...";
    const std::string dots = std::string("...") + sep;
    const auto firstSep = folder.find_first_of("/\\");
    if (firstSep == std::string::npos) return drive + dots + fileName;
    const std::string first = folder.substr(0, firstSep) + sep;
    const std::string last = folder.substr(folder.find_last_of("/\\") + 1) + sep;
    // Candidates run from most to least informative. For "/home/user/docs/report.txt" with limit
    // 20, they measure 25, 20 and 20, none of them under 20, so the result is "/.../report.txt".
    for (const std::string& candidate : {drive + first + dots + last + fileName, drive + dots + last + fileName,
                                         drive + first + dots + fileName})
        if (int(charCount(candidate)) < limit) return candidate;
    return drive + dots + fileName;
}

bool DriveReady(char letter)
{
    if (!std::isalpha(std::uint8_t(letter))) throw EArchiver("Not a valid drive ID");
    return true;
}

bool IsRemovableDrive(const std::string&) { return false; }

bool VolumeLabel(char, std::string& label, std::uint32_t& serial)
{
    label.clear();
    serial = 0;
    return false;
}

void DiskSpace(const std::string& root, std::int64_t& total, std::int64_t& free)
{
    struct statvfs fs;
    if (::statvfs(root.empty() ? "." : root.c_str(), &fs) != 0) {
        // Both values are -1 when the volume cannot be queried; an empty root means the current
        // directory.
        total = free = -1;
        return;
    }
    total = std::int64_t(fs.f_blocks) * std::int64_t(fs.f_frsize);
    // Free space counts f_bavail, the blocks available without privileges.
    free = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
}

std::int64_t AllocationUnit(const std::string& root)
{
    struct statvfs fs;
    if (::statvfs(root.empty() ? "." : root.c_str(), &fs) != 0) return 4096;
    // Uses the fragment size first and the block size when that is zero. It returns 4096 when the
    // query fails or the result is not positive.
    const std::int64_t unit = fs.f_frsize ? std::int64_t(fs.f_frsize) : std::int64_t(fs.f_bsize);
    return unit > 0 ? unit : 4096;
}

std::int64_t RoomTaken(std::int64_t size, std::int64_t unit)
{
    if (size <= 0 || unit <= 1) return std::max<std::int64_t>(size, 0);
    // Rounds up to whole units: 5000 bytes in 4096-byte units take 8192. Nonpositive sizes give 0,
    // and a unit of 1 or less returns the size as it is.
    return (size / unit + (size % unit != 0)) * unit;
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // Uses lstat, so a symbolic link counts even when its target is missing, unlike the stat-based
    // checks above.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

double FileDateOf(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
    return DateTimeFromUnix(st.st_mtime);
}

std::int64_t FileSizeOf(const std::string& path)
{
    struct stat st;
    // Returns 0 for a missing path and for anything other than a regular file.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size;
}

bool IsExeName(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    if (name.size() < 4) return false;
    // Compares the last four characters case-insensitively, so "A.exe" matches.
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::toupper(std::uint8_t(c)));
    return ext == ".EXE";
}

std::int32_t FileAttributesOf(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    std::int32_t a = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    // Only the owner write bit decides read-only, and every non-directory is marked archive.
    if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
    return a;
}

bool SetFileAttributesOf(const std::string& path, std::int32_t attributes)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears all three write bits, while clearing it restores only the owner's. chmod
    // runs only when the mode actually changes.
    if (attributes & faReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return mode == (st.st_mode & 07777) || ::chmod(path.c_str(), mode) == 0;
}

bool SetFileDate(int fd, double dateTime)
{
    const std::time_t t = UnixFromDateTime(dateTime);
    // Access and modification times are both set to the same whole second.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return ::futimens(fd, times) == 0;
}

double DateTimeFromUnix(std::time_t t)
{
    struct tm lt;
    if (!::localtime_r(&t, &lt)) return 0;
    const long long days = daysFromCivil(lt.tm_year + 1900LL, unsigned(lt.tm_mon + 1), unsigned(lt.tm_mday));
    // Masking bit 0 rounds odd seconds down: 13:45:07 is 49507 seconds and is stored as 49506.
    const int seconds = (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) & ~1;  // 2-second resolution
    return double(days + kDaysTo1970) + seconds / 86400.0;
}

std::time_t UnixFromDateTime(double dateTime)
{
    // A non-finite value, or one beyond 3.0e6 days either side of the zero day, yields 0 without
    // calling mktime.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return 0;
    int y;
    unsigned m, d;
    long long seconds;
    splitDateTime(dateTime, y, m, d, seconds);
    struct tm lt = {};
    lt.tm_year = y - 1900;
    lt.tm_mon = int(m) - 1;
    lt.tm_mday = int(d);
    lt.tm_hour = int(seconds / 3600);
    lt.tm_min = int(seconds / 60 % 60);
    lt.tm_sec = int(seconds % 60);
    // A value of -1 lets mktime decide whether daylight saving applies at that local time.
    lt.tm_isdst = -1;
    return ::mktime(&lt);
}

std::string TempFolder()
{
    const char* env = std::getenv("TMPDIR");
    std::string base = env && *env ? env : "/tmp";
    const std::string folder = AddTrailingBackslash(base) + "tavro-" + std::to_string(::getuid());
    // An existing folder is accepted, then checked with lstat. A link, a non-folder or another
    // user's folder at that name fails. Any group or other permission bits are then reset to
    // owner-only.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EArchiver("No puedo crear el directorio " + folder);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw EArchiver("No puedo crear el directorio " + folder);
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        throw EArchiver("No puedo crear el directorio " + folder);
    return folder + '/';
}

std::uint32_t TickCount()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock, truncated to 32 bits, so the value wraps after about
    // 49.7 days.
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

bool MatchesMask(const std::string& name, const std::string& mask)
{
    // These masks match every name, including one without a dot.
    if (mask == "*.*" || mask == "*" || mask.empty()) return true;
    // Iterative wildcard match with one backtracking point.
    std::size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    // Comparison is per byte, case-folded by tolower, and '?' likewise matches one byte.
    auto same = [](char a, char b) { return std::tolower(std::uint8_t(a)) == std::tolower(std::uint8_t(b)); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The match succeeds only if the whole mask is used once trailing stars are skipped.
    return m == mask.size();
}

std::string FormatSizeAndDate(std::int64_t size, double dateTime)
{
    std::string date;
    // A zero, non-finite or out-of-range date leaves the date text empty. Otherwise the date is
    // shown as day/month/year with 24-hour time.
    if (std::isfinite(dateTime) && dateTime != 0 && std::fabs(dateTime) < 3.0e6) {
        int y;
        unsigned m, d;
        long long seconds;
        splitDateTime(dateTime, y, m, d, seconds);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04d %02lld:%02lld:%02lld", d, m, y, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        date = buf;
    }
    return FormatThousands(double(size)) + " bytes  " + date;
}

}  // namespace tavro
