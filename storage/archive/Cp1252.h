#pragma once
// Names and comments of archives are stored in code page 1252; the program
// holds UTF-8 in memory.

#include <string>
#include <string_view>

namespace tavro {

// UTF-8 to code page 1252; characters the code page lacks become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
// Code page 1252 to UTF-8; the five unassigned bytes map to the C1 controls
// of the same value, so every byte sequence survives a round trip.
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace tavro
