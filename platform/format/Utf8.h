#pragma once
// Character counting on UTF-8 text.  Report columns and cuts count characters
// as the user sees them ("ñ" is one), not bytes.  A byte that does not start a
// valid sequence counts as one character of its own, so damaged text never
// makes a cut fall inside a sequence or lose bytes silently.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro {

// Number of characters (code points) of the text.
std::size_t utf8Length(std::string_view text);

// Byte offset of the character at index `chars` (the text's size when past it).
std::size_t utf8Offset(std::string_view text, std::size_t chars);

// The first `chars` characters of the text.
std::string utf8Left(std::string_view text, std::size_t chars);

// The text without its last `chars` characters (empty when it has fewer).
std::string utf8DropRight(std::string_view text, std::size_t chars);

}  // namespace tavro
