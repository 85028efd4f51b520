/*
 * Converts between UTF-8 and code page 1252 one character at a time: bytes 0x80..0x9F go through
 * the kHigh table, and every other byte equals its code point.
 */
#include "storage/archive/Cp1252.h"

#include <cstdint>

namespace tavro {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; a malformed byte counts as one unknown character.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = std::uint8_t(s[i]);
    // The lead byte gives the length: 0xC3 gives 2 and 0xE2 gives 3, while a continuation byte or
    // an unknown lead gives 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = std::uint8_t(s[i + k]);
        if ((b >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        // For C3 A9 the value becomes 0x03 << 6 | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    i += len;
    return c;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        char mapped = '?';
        // A scan of the 32 entries finds the byte, so U+20AC gives 0x80, and the five C1 controls
        // in kHigh map to themselves. Anything else, U+FFFD from malformed input included, becomes
        // '?'.
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == c) mapped = char(0x80 + k);
        out += mapped;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char ch : cp1252) {
        const auto b = std::uint8_t(ch);
        // Byte 0x80 becomes U+20AC and so three UTF-8 bytes, while bytes 0xA0 and above take two.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t(b));
    }
    return out;
}

}  // namespace tavro
