#pragma once
// The folders and file operations of the system: the user's application-data
// folder, the program's own folder and the data that come with it, the paths
// handed to the database and the archive, folder creation and removal, and
// the recycle bin.

#include <string>
#include <string_view>

namespace tavro {

// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share;
// no trailing separator.
std::string appDataFolder();

// The folder of the running executable, no trailing separator.
std::string programFolder();

// Where an installed program's data lie, relative to the program's folder:
// "../share/tavro" for a program in PREFIX/bin (set by the build from its
// install folders).
std::string_view installedDataFromProgram();

// A folder of data that comes with the program (the report projects,
// "reports"): beside the program when it is there (a build tree), else in the
// installed data folder when it is there, else beside the program, where its
// absence is then reported.
std::string programDataFolderFor(std::string_view programDir, std::string_view name);
// programDataFolderFor(programFolder(), name).
std::string programDataFolder(std::string_view name);

// The path under which the database engine and the archive are handed a
// folder: the absolute, cleaned path of an existing file or folder, and empty
// when nothing exists there.
std::string shortPath(std::string_view path);

// Creates the folder together with every missing parent; true when it exists
// afterwards.
bool createFolders(std::string_view path);

// The name part of a path, split on both '\' and '/' (names stored in work
// files and settings may use either separator).
std::string fileNamePart(std::string_view path);

// The file of that name in the folder, matched without regard to letter case
// (a work file may spell its table names in any case); folder + name when
// there is none.
std::string fileInFolder(std::string_view folder, std::string_view name);

// path + '/' + name, with no doubled separator.
std::string joinPath(std::string_view path, std::string_view name);

// Removes folder with everything in it.  Entries are removed through the
// folder's own handle: a link is removed itself, never followed, and nothing
// outside the folder is touched, even when names are swapped meanwhile.  A
// folder that is a link is refused.  True when the folder is gone.
bool removeFolderTree(std::string_view folder);

// Sends a file or folder to the desktop's trash; true when it went there.
bool moveToRecycleBin(std::string_view path);

}  // namespace tavro
