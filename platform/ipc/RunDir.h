#pragma once
// The folder where this user's windows listen for peer programs.

#include <string>

namespace tavro::ipc {

// <rundir> = $XDG_RUNTIME_DIR/tavro, else /tmp/tavro-<uid>.  Created with mode
// 0700 when missing; a folder of ours with a wider mode is set back to 0700.
// Refused (empty result, *error set to a Spanish text) when it is a symlink,
// not a folder, or owned by another user.
std::string runDir(std::string* error = nullptr);

}  // namespace tavro::ipc
