#pragma once
// Text conversions between the UTF-8 strings of the program and code page
// 1252 (Windows-1252), which the system's files (INI files, archive names,
// Paradox tables) use.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view bytes);

// Code page 1252 bytes to UTF-8; the five bytes that 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// number, so every byte reads as some character and writes back unchanged.
std::string cp1252ToUtf8(std::string_view bytes);

// UTF-8 to code page 1252; a character that 1252 cannot hold becomes '?'.
// Malformed UTF-8 input is taken as 1252 already and passes unchanged.
std::string utf8ToCp1252(std::string_view utf8);

// Bytes of a text file line: UTF-8 when they are valid UTF-8, 1252 otherwise.
std::string decodeTextLine(std::string_view bytes);

// The first maxChars characters (code points) of a UTF-8 string.
std::string utf8Left(std::string_view utf8, std::size_t maxChars);

}  // namespace tavro
