/*
 * Turns a VersionInfo into VS_VERSIONINFO bytes made of nested blocks. Each block writes a
 * little-endian header with a zero length placeholder, its UTF-16 key and padding. It then runs a
 * lambda that writes the value and the child blocks, and finally patches its own length, so the
 * nesting follows the lambda calls. programVersionInfo builds the VersionInfo of one program from
 * its name and dotted version.
 */
#include "updater/VersionInfoWriter.h"

#include <QString>

#include <stdexcept>

namespace tavro::updater {
namespace {

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void pad4(std::vector<unsigned char>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

std::u16string utf16(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

void putText(std::vector<unsigned char>& out, const std::u16string& text) {
    for (char16_t c : text) put16(out, static_cast<std::uint16_t>(c));
    put16(out, 0);
}

// Writes one block header and key; `body` writes the value and children, and the length is
// patched in afterwards. wValueLength counts words for text values, bytes for binary ones.
template <typename Body>
void block(std::vector<unsigned char>& out, const std::string& key, std::uint16_t valueLength,
           std::uint16_t type, Body body) {
    // Padding before recording the start makes every block, child blocks included, begin on a
    // 4-byte boundary of the whole output; the length covers the header through the last byte of
    // the body, with no trailing padding.
    pad4(out);
    const std::size_t start = out.size();
    put16(out, 0);
    put16(out, valueLength);
    put16(out, type);
    putText(out, utf16(key));
    pad4(out);
    body();
    const std::size_t length = out.size() - start;
    // wLength is a 16-bit field, so a block over 65535 bytes cannot be expressed; it throws rather
    // than storing a truncated length.
    if (length > 0xFFFF) throw std::length_error("version block too long");
    out[start] = static_cast<unsigned char>(length & 0xFF);
    out[start + 1] = static_cast<unsigned char>((length >> 8) & 0xFF);
}

// Example: "1.2.3" gives {1,2,3,0}; "2.0-beta" stops at '-' and gives {2,0,0,0}; a fifth part is
// ignored, and a part above 65535 is stored as 65535.
std::array<std::uint16_t, 4> versionNumbers(const std::string& version) {
    std::array<std::uint16_t, 4> numbers{};
    std::size_t part = 0;
    unsigned long value = 0;
    for (char c : version) {
        if (c == '.') {
            if (++part == numbers.size()) break;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned long>(c - '0');
            numbers[part] = static_cast<std::uint16_t>(value > 0xFFFF ? 0xFFFF : value);
        } else {
            break;
        }
    }
    return numbers;
}

}  // namespace

std::vector<unsigned char> versionInfoBytes(const VersionInfo& info) {
    std::vector<unsigned char> out;
    // 52 is the byte size of the fixed part written below, thirteen 32-bit words; type 0 marks
    // that value as binary.
    block(out, "VS_VERSION_INFO", 52, 0, [&] {
        put32(out, 0xFEEF04BD);  // signature
        put32(out, 0x00010000);  // structure version
        // Each pair of numbers is packed with the first in the high word, so version 1.2 gives
        // 0x00010002.
        put32(out, (std::uint32_t{info.fileVersion[0]} << 16) | info.fileVersion[1]);
        put32(out, (std::uint32_t{info.fileVersion[2]} << 16) | info.fileVersion[3]);
        put32(out, (std::uint32_t{info.productVersion[0]} << 16) | info.productVersion[1]);
        put32(out, (std::uint32_t{info.productVersion[2]} << 16) | info.productVersion[3]);
        put32(out, 0x3F);        // flags mask
        put32(out, 0);           // flags
        put32(out, 0x40004);     // VOS_NT_WINDOWS32, as the readers of such blocks expect
        put32(out, 1);           // VFT_APP
        put32(out, 0);           // subtype
        put32(out, 0);           // date, high
        put32(out, 0);           // date, low
        if (!info.tables.empty()) {
            block(out, "StringFileInfo", 0, 1, [&] {
                for (const VersionStringTable& table : info.tables) {
                    block(out, table.name, 0, 1, [&] {
                        for (const auto& [key, value] : table.values) {
                            const std::u16string text = utf16(value);
                            // For a text value wValueLength counts UTF-16 words including the
                            // terminating zero: "1.0" gives 4.
                            block(out, key, static_cast<std::uint16_t>(text.size() + 1), 1,
                                  [&] { putText(out, text); });
                        }
                    });
                }
            });
        }
        if (!info.translations.empty()) {
            block(out, "VarFileInfo", 0, 1, [&] {
                // A binary value: 4 bytes for each language and code page pair.
                block(out, "Translation",
                      static_cast<std::uint16_t>(4 * info.translations.size()), 0, [&] {
                          for (const auto& [language, codePage] : info.translations) {
                              put16(out, language);
                              put16(out, codePage);
                          }
                      });
            });
        }
    });
    return out;
}

VersionInfo programVersionInfo(const std::string& productName, const std::string& version) {
    VersionInfo info;
    info.fileVersion = versionNumbers(version);
    info.productVersion = info.fileVersion;
    info.tables.push_back({"280A04E4",
                           {{"ProductName", productName},
                            {"ProductVersion", version},
                            {"FileVersion", version}}});
    // The translation repeats the language 280A and code page 04E4 that the table name spells in
    // hex.
    info.translations.push_back({0x280A, 0x04E4});
    return info;
}

}  // namespace tavro::updater
