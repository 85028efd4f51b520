#pragma once
// The folders and file operations that the system takes from the desktop
// platform: the user's application-data folder, the program's own folder,
// short path names, folder creation and the recycle bin.

#include <string>
#include <string_view>

namespace tavro {

// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share;
// no trailing separator.
std::string appDataFolder();

// The folder of the running executable, no trailing separator.
std::string programFolder();

// The path under which the database engine and the archive are handed a
// folder.  Linux has no 8.3 names, so this is the absolute, cleaned path of
// an existing file or folder, and empty when nothing exists there.
std::string shortPath(std::string_view path);

// Creates the folder together with every missing parent; true when it exists
// afterwards.
bool createFolders(std::string_view path);

// The name part of a path, split on both '\' and '/' (stored names may come
// from Windows).
std::string fileNamePart(std::string_view path);

// The file of that name in the folder, matched without regard to letter case
// (work files made on Windows may spell names in any case); folder + name
// when there is none.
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
