/*
 * Pulls named values out of version-page lines and splits a page into decoded lines. MetaNameKey
 * and MetaContentValue both find the key with keyStart and read quoted text with quotedText. The
 * value search starts past the key's closing quote, so the key must be read first. SplitPageLines
 * stands apart and produces the lines they read.
 */
#include "updater/UpdatePage.h"

#include "platform/format/TextCodec.h"

#include <algorithm>
#include <cctype>

namespace tavro::updater {

namespace {

// A quoted text that opens at `open` (the character after the quote); the
// closing quote must lie within the next 255 characters.
std::string quotedText(std::string_view line, std::size_t open, std::size_t* end = nullptr)
{
    constexpr std::size_t kReach = 255;
    // The limit is capped at the line's end, so a missing quote, or one more than 255 characters
    // on, gives an empty result and sets *end to npos instead of reading past the line.
    const std::size_t limit = std::min(line.size(), open + kReach);
    for (std::size_t i = open; i < limit; ++i) {
        if (line[i] == '"') {
            if (end) *end = i + 1;
            return std::string(line.substr(open, i - open));
        }
    }
    if (end) *end = std::string_view::npos;
    return {};
}

// Where the key's quoted text starts, npos when the line has no value.
std::size_t keyStart(std::string_view line)
{
    constexpr std::string_view kMarker = "META NAME=\"";
    const std::size_t at = line.find(kMarker);
    return at == std::string_view::npos ? at : at + kMarker.size();
}

std::size_t findNoCase(std::string_view text, std::string_view what, std::size_t from)
{
    // A start past the end would make the iterator below invalid, so npos is returned first.
    if (from > text.size()) return std::string_view::npos;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto it = std::search(text.begin() + from, text.end(), what.begin(), what.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

}  // namespace

std::string MetaNameKey(std::string_view line)
{
    const std::size_t start = keyStart(line);
    if (start == std::string_view::npos) return {};
    return quotedText(line, start);
}

std::string MetaContentValue(std::string_view line)
{
    const std::size_t start = keyStart(line);
    if (start == std::string_view::npos) return {};
    std::size_t afterKey = 0;
    // Only the end position is wanted here. For `<META NAME="Version" CONTENT="2.1">`, afterKey
    // points just past the quote after Version, so text inside the key cannot match CONTENT=.
    quotedText(line, start, &afterKey);
    if (afterKey == std::string_view::npos) return {};
    constexpr std::string_view kContent = "CONTENT=";
    const std::size_t at = findNoCase(line, kContent, afterKey);
    if (at == std::string_view::npos) return {};
    const std::size_t quote = at + kContent.size();
    // No space is allowed between CONTENT= and the quote: `CONTENT= "2.1"` yields empty.
    if (quote >= line.size() || line[quote] != '"') return {};
    return quotedText(line, quote + 1);
}

std::vector<std::string> SplitPageLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(decodeTextLine(bytes.substr(begin, i - begin)));
        // A CR LF pair counts as one break, but each lone CR or LF ends a line, so "a\n\nb" gives
        // "a", "" and "b".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    // Text after the last break is kept; a page that ends in a break adds no empty last line.
    if (begin < bytes.size()) lines.push_back(decodeTextLine(bytes.substr(begin)));
    return lines;
}

}  // namespace tavro::updater
