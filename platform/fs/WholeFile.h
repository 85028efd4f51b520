#pragma once
// Writing a file whole: the new contents go to a new file beside it, synced,
// which then takes its name, so that a failure at any point leaves the old
// contents as they were.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro {

// What failed, in the user's words (the system's reason included).
class WholeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a link at the name means.
enum class AtLink {
    Follow,    // the file it leads to is replaced, the link stays
    Replace,   // the link itself is replaced: nothing is written through it
};

// Replaces the file at path by bytes, whole.  The new file keeps the
// permissions of the one it replaces (a new one gets the usual ones); a file
// this user may not write is not replaced.  Throws WholeFileError.
void replaceFileWhole(const std::string& path, std::string_view bytes, AtLink atLink = AtLink::Follow);

}  // namespace tavro
