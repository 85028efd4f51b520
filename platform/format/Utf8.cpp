/*
 * Counts and cuts UTF-8 text by characters. sequenceLength decides how many bytes each character
 * takes, and the public functions step through the text with it, so a stray or cut-off byte always
 * advances by exactly one.
 */
#include "platform/format/Utf8.h"

namespace tavro {

namespace {

// Length in bytes of the sequence starting at text[i]; 1 for a stray byte.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    // 0x80 to 0xC1 and 0xF5 to 0xFF never lead a sequence here, so they stay one-byte characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4;
    // A sequence cut off by the end of the text, or missing a continuation byte, counts its lead
    // byte alone. For example, a final "\xC3" is one character of one byte.
    if (n == 1 || i + n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

}  // namespace

std::size_t utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += sequenceLength(text, i))
        ++count;
    return count;
}

std::size_t utf8Offset(std::string_view text, std::size_t chars)
{
    std::size_t i = 0;
    for (; i < text.size() && chars > 0; --chars)
        i += sequenceLength(text, i);
    return i;
}

std::string utf8Left(std::string_view text, std::size_t chars)
{
    return std::string(text.substr(0, utf8Offset(text, chars)));
}

std::string utf8DropRight(std::string_view text, std::size_t chars)
{
    const std::size_t length = utf8Length(text);
    // Dropping as many characters as the text has, or more (for example 5 from "año"), gives empty
    // instead of a wrapped-around count.
    if (chars >= length)
        return {};
    return utf8Left(text, length - chars);
}

}  // namespace tavro
