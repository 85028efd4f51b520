#pragma once
// What the creation path makes, made once for every test of a run and copied
// by the tests that do not test the creation itself: a new work database, a
// seeded one, new work files.  ctest runs each test in a process of its own,
// so the folders are kept on disk beside the test program, under a key of
// its build: a rebuilt program (new creation code) makes them again.
// Processes running side by side each make a whole folder and publish it by
// rename; the first one published is the one every copy comes from.

#include "storage/CreateDB.h"

#include <gtest/gtest.h>

#include <QDate>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tavro::test {

namespace detail {

inline std::filesystem::path madeOnceRoot()
{
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        std::error_code ignored;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ignored);
        const auto stamp = fs::last_write_time(exe, ignored).time_since_epoch().count();
        char key[64];
        std::snprintf(key, sizeof key, "%llx-%llx", static_cast<unsigned long long>(stamp),
                      static_cast<unsigned long long>(fs::file_size(exe, ignored)));
        fs::path base = exe.parent_path() / (exe.filename().string() + ".made-once");
        if (!fs::create_directories(base / key, ignored) && !fs::is_directory(base / key, ignored))
            base = fs::temp_directory_path(ignored) / ("tavro-made-once-" + std::to_string(::getuid()));   // a program folder we may not write
        fs::create_directories(base / key, ignored);
        // Older builds' folders that nothing has used for a day go.
        const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
        for (const auto& e : fs::directory_iterator(base, ignored))
            if (e.path().filename() != key && fs::last_write_time(e.path(), ignored) < dayAgo)
                fs::remove_all(e.path(), ignored);
        return base / key;
    }();
    return root;
}

}  // namespace detail

// The folder `entry` of this run, made by make(folder) on first use (make
// answers false when it failed: nothing is kept then).  The day is part of
// every entry, as creations write their date.
inline std::string madeOnce(const std::string& entry, const std::function<bool(const std::string&)>& make)
{
    namespace fs = std::filesystem;
    const std::string day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    std::string name = entry + "-" + day;
    for (char& c : name)
        if (c == '/') c = '_';
    const fs::path done = detail::madeOnceRoot() / name;
    std::error_code ignored;
    if (fs::is_directory(done, ignored)) return done.string();
    const fs::path work = detail::madeOnceRoot() / (".making-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(work, ignored);
    fs::create_directories(work, ignored);
    if (!make(work.string())) {
        ADD_FAILURE() << "could not make " << name;
        return work.string();
    }
    // Another process may have published it meanwhile: its folder stays.
    if (std::rename(work.c_str(), done.c_str()) != 0) fs::remove_all(work, ignored);
    return done.string();
}

// Copies the files of folder `from` into folder `to`, which must exist.
inline void copyFolderFiles(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// A new, empty work database as CreateDatabase writes it, copied into folder.
inline void copyNewDatabase(const std::string& folder)
{
    copyFolderFiles(madeOnce("database",
                             [](const std::string& made) {
                                 CreateDatabase(made);
                                 return true;
                             }),
                    folder);
}

}  // namespace tavro::test
