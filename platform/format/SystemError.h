#pragma once
// The system's reasons for a failed file operation, in the user's words:
// the C library's own texts follow the process's locale and are English on
// most installations.

#include <string>

namespace tavro {

// The Spanish text of an errno value ("No queda espacio en el disco").
std::string SystemErrorText(int error);

}  // namespace tavro
