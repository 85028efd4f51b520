#pragma once
// Reading the maker's version pages: HTML whose lines of the form
//   <META NAME="key" CONTENT="value">
// carry named values.  The format is fixed by the maker's server.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::updater {

// The key of a value line: the text after the upper-case `META NAME="` up
// to the next double quote.  Empty when the line carries none, or when the
// closing quote is not within the next 255 characters.
std::string MetaNameKey(std::string_view line);

// The value of a value line: after the key, the first "CONTENT=" (in any
// case) must be followed by a double quote; the value runs to the next
// double quote, case kept.  Empty when any of that is missing or the
// closing quote is not within the next 255 characters.
std::string MetaContentValue(std::string_view line);

// The page split at its line breaks (CR LF, LF or CR); each line read as
// UTF-8 when it is valid UTF-8, else as code page 1252.
std::vector<std::string> SplitPageLines(std::string_view bytes);

}  // namespace tavro::updater
