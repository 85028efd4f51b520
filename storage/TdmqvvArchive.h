#pragma once
// The two archive operations the work-file module needs beyond opening and
// closing: extracting everything and adding a folder.  Written as templates
// so that the module builds while the component's reader and writer are
// still being finished; WorkArchiveComplete says whether both are there.

#include "storage/archive/ArchiverErrors.h"

#include <string>

namespace tavro {

template <class A>
constexpr bool HasWorkArchiveOperations = requires(A& a, const std::string& folder) {
    a.ExtractAllFiles();
    a.AddFolderFiles(folder);
};

template <class A>
void ExtractAllWorkFiles(A& archive)
{
    if constexpr (HasWorkArchiveOperations<A>)
        archive.ExtractAllFiles();
    else
        throw EArchiver("La extracción de archivos no está disponible");
}

// False when a file of the folder could not be added.
template <class A>
bool AddWorkFolder(A& archive, const std::string& folder)
{
    if constexpr (HasWorkArchiveOperations<A>)
        return archive.AddFolderFiles(folder);
    else
        throw EArchiver("La escritura de archivos no está disponible");
}

}  // namespace tavro
