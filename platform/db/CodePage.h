#pragma once
// Text of the Paradox files is in a single-byte code page (1252, 850, 437);
// the layer holds it as UTF-8.

#include <string>
#include <string_view>

namespace tavro::db {

// DbError Io when the code page is unknown to the system's converter.
std::string codePageToUtf8(std::string_view bytes, int codePage);
// Characters that the code page lacks become '?'; the result is cut to at
// most maxBytes bytes (one byte per character).
std::string utf8ToCodePage(std::string_view utf8, int codePage, std::size_t maxBytes);
// The number of characters of a UTF-8 text.
std::size_t utf8Length(std::string_view utf8);

}  // namespace tavro::db
