#pragma once
// The file operations of a write-back (create, write, sync, rename), each of
// which can be told to fail, so that tests can walk every failure point: a
// write-back that fails at any of them must leave the previous files intact.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tavro::db {

// From now on the n-th file operation fails (n >= 1) as a full disk would;
// 0 turns the failure off.  Returns the operations counted so far and resets
// the count.
long failFileOperationAt(long n);

// A new file for reading and writing (it must not exist), as a FILE that
// pxlib can use.  DbError Io on failure.
std::FILE* createWriteFile(const std::string& path);
// A FILE over a growing buffer in memory, for pxlib to build a file in
// before it is written out in one piece (the buffer must outlive the FILE).
std::FILE* openMemoryFile(std::string& buffer);
// Writes the bytes to a new file (which must not exist), synced.
void writeWholeFile(const std::string& path, const std::string& bytes);
// Flushes, syncs and closes; DbError Io when any step failed.
void syncAndClose(std::FILE* f, const std::string& path);
// Closes without any check (after a failure).
void closeQuietly(std::FILE* f);
void renameFile(const std::string& from, const std::string& to);
// Renames each written temporary file over its target, in order.  When one
// rename fails, the targets already replaced get their previous contents
// back (or are removed when they did not exist), the temporary files are
// removed and the failure is raised: the folder is as before.
void replaceFiles(const std::vector<std::pair<std::string, std::string>>& tempAndTarget);
void syncFolder(const std::string& folder);

}  // namespace tavro::db
