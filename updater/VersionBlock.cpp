/*
 * Finds a string value in a program's version information, read either from a PE image's
 * RT_VERSION resource or from an ELF section named kVersionSectionName. readProgram loads the file
 * whole, and versionData picks the format by its magic bytes. PeImage or elfVersionSection then
 * returns the VS_VERSIONINFO bytes, and valueInBlock walks their blocks down to StringFileInfo,
 * the named table and the key. Every read is bounds-checked against the byte span, so damaged
 * input ends in std::nullopt or an empty string instead of a read past the end. productVersion
 * fixes the table and key, and installedVersion reshapes the result.
 */
#include "updater/VersionBlock.h"

#include "updater/VersionInfoWriter.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::updater {
namespace {

using Bytes = std::span<const unsigned char>;

// Little-endian reads that fail instead of reading past the end.
bool read16(Bytes b, std::uint64_t at, std::uint16_t& v) {
    // Testing the remaining bytes rather than at + 2 keeps an offset taken from the file from
    // wrapping the sum.
    if (at > b.size() || b.size() - at < 2) return false;
    v = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
    return true;
}

bool read32(Bytes b, std::uint64_t at, std::uint32_t& v) {
    if (at > b.size() || b.size() - at < 4) return false;
    v = std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
        (std::uint32_t{b[at + 3]} << 24);
    return true;
}

bool read64(Bytes b, std::uint64_t at, std::uint64_t& v) {
    std::uint32_t lo = 0, hi = 0;
    if (!read32(b, at, lo) || !read32(b, at + 4, hi)) return false;
    v = (std::uint64_t{hi} << 32) | lo;
    return true;
}

// The same remaining-bytes test, so a huge size read from the file cannot wrap at + size.
std::optional<Bytes> slice(Bytes b, std::uint64_t at, std::uint64_t size) {
    if (at > b.size() || b.size() - at < size) return std::nullopt;
    return b.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
}

// Rounds up to a multiple of 4: 5, 6, 7 and 8 all give 8.
std::uint64_t align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

// ---- PE: DOS header, PE header, section table, resource tree ----

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The span is borrowed, so the caller's bytes must outlive the image. open() must succeed before
// at() or versionResource() is used, since open() sets the section table position and the resource
// directory's RVA and size.
class PeImage {
public:
    explicit PeImage(Bytes file) : file_(file) {}

    // The bytes at an RVA, when they lie whole in one section's file data.
    std::optional<Bytes> at(std::uint32_t rva, std::uint32_t size) const {
        for (std::uint16_t i = 0; i < sectionCount_; ++i) {
            Section s;
            // Each section header is 40 bytes, with VirtualSize, VirtualAddress, SizeOfRawData and
            // PointerToRawData at 8, 12, 16 and 20.
            const std::uint64_t h = sectionTable_ + std::uint64_t{40} * i;
            if (!read32(file_, h + 8, s.virtualSize) || !read32(file_, h + 12, s.virtualAddress) ||
                !read32(file_, h + 16, s.rawSize) || !read32(file_, h + 20, s.rawOffset))
                return std::nullopt;
            if (rva < s.virtualAddress) continue;
            const std::uint64_t into = rva - s.virtualAddress;
            // A section spans the larger of its virtual and raw sizes. Take VA 0x1000, raw 0x200,
            // virtual 0x400 and rva 0x1300: the RVA falls in the section but past its raw data, so
            // nullopt is returned at once and later sections are not tried.
            const std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
            if (into >= extent) continue;
            if (into + size > s.rawSize) return std::nullopt;  // not in the file's bytes
            return slice(file_, std::uint64_t{s.rawOffset} + into, size);
        }
        return std::nullopt;
    }

    bool open() {
        std::uint32_t peOffset = 0, signature = 0;
        std::uint16_t optionalSize = 0, magic = 0;
        // Offset 0x3C of the DOS header holds the PE header's offset, and that header must start
        // with the "PE\0\0" signature.
        if (!read32(file_, 0x3C, peOffset) || !read32(file_, peOffset, signature) ||
            signature != 0x00004550)
            return false;
        const std::uint64_t coff = std::uint64_t{peOffset} + 4;
        // The COFF header holds the section count at +2 and the optional header's size at +16; the
        // optional header follows the 20-byte COFF header.
        if (!read16(file_, coff + 2, sectionCount_) || !read16(file_, coff + 16, optionalSize))
            return false;
        const std::uint64_t optional = coff + 20;
        if (!read16(file_, optional, magic)) return false;
        std::uint64_t countAt = 0;
        // The magic picks PE32 (0x10B) or PE32+ (0x20B), which puts the data-directory count at 92
        // or 108, with the directories right after it.
        if (magic == 0x10B)
            countAt = 92;
        else if (magic == 0x20B)
            countAt = 108;
        else
            return false;
        std::uint32_t directoryCount = 0;
        if (!read32(file_, optional + countAt, directoryCount) || directoryCount < 3) return false;
        // Each directory entry is 8 bytes (RVA, size), so the resource entry lies two entries past
        // the first, and it must also fit inside the declared optional header.
        const std::uint64_t resourceEntry = countAt + 4 + 2 * 8;  // the third data directory
        if (resourceEntry + 8 > optionalSize) return false;
        if (!read32(file_, optional + resourceEntry, resourceRva_) ||
            !read32(file_, optional + resourceEntry + 4, resourceSize_))
            return false;
        sectionTable_ = optional + optionalSize;
        // A zero resource RVA means the image has no resources. The whole section table must lie
        // in the file.
        return resourceRva_ != 0 && slice(file_, sectionTable_, 40ull * sectionCount_).has_value();
    }

    // The data of the first RT_VERSION resource (any name, any language).
    std::optional<Bytes> versionResource() const {
        std::uint32_t offset = 0;
        // The walk goes from the type directory to RT_VERSION (16), then the first name, then the
        // first language. That last entry must be a leaf (high bit clear) pointing at a data entry
        // whose RVA and size come first.
        if (!subdirectory(0, 16, offset)) return std::nullopt;         // type RT_VERSION
        if (!subdirectory(offset, std::nullopt, offset)) return std::nullopt;  // first name
        std::uint32_t entryWord = 0;
        if (!firstEntry(offset, std::nullopt, entryWord) || (entryWord & 0x80000000u))
            return std::nullopt;                                        // first language: a leaf
        auto leaf = resource(entryWord, 16);
        std::uint32_t dataRva = 0, dataSize = 0;
        if (!leaf || !read32(*leaf, 0, dataRva) || !read32(*leaf, 4, dataSize)) return std::nullopt;
        // The data entry's RVA counts from the image base, not from the resource directory, so it
        // goes to at() directly.
        return at(dataRva, dataSize);
    }

private:
    std::optional<Bytes> resource(std::uint32_t offset, std::uint32_t size) const {
        // Offset and size are checked against the resource directory's declared size, and the
        // second test keeps resourceRva_ + offset from wrapping past 32 bits.
        if (offset > resourceSize_ || resourceSize_ - offset < size) return std::nullopt;
        if (resourceRva_ > 0xFFFFFFFFu - offset) return std::nullopt;
        return at(resourceRva_ + offset, size);
    }

    // The offset word of the entry with `id`, or of the first entry when no id is asked.
    bool firstEntry(std::uint32_t dirOffset, std::optional<std::uint16_t> id,
                    std::uint32_t& entryWord) const {
        auto header = resource(dirOffset, 16);
        std::uint16_t named = 0, ids = 0;
        // A directory header is 16 bytes, with the named-entry count at 12 and the id count at 14;
        // the 8-byte entries follow it.
        if (!header || !read16(*header, 12, named) || !read16(*header, 14, ids)) return false;
        const std::uint32_t count = std::uint32_t{named} + ids;
        if (dirOffset > 0xFFFFFFFFu - 16) return false;
        auto entries = resource(dirOffset + 16, 8 * count);
        if (!entries) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t name = 0, word = 0;
            // These results go unchecked because entries already spans 8 * count bytes.
            read32(*entries, 8 * i, name);
            read32(*entries, 8 * i + 4, word);
            // An asked id matches only id entries: a name with the high bit set refers to a string
            // and is skipped.
            if (!id || (!(name & 0x80000000u) && name == *id)) {
                entryWord = word;
                return true;
            }
        }
        return false;
    }

    bool subdirectory(std::uint32_t dirOffset, std::optional<std::uint16_t> id,
                      std::uint32_t& offset) const {
        std::uint32_t word = 0;
        // Only an entry with the high bit set points at another directory; its low 31 bits are
        // that directory's offset in the resource data.
        if (!firstEntry(dirOffset, id, word) || !(word & 0x80000000u)) return false;
        offset = word & 0x7FFFFFFFu;
        return offset != dirOffset;  // a directory that holds itself leads nowhere
    }

    Bytes file_;
    std::uint16_t sectionCount_ = 0;
    std::uint64_t sectionTable_ = 0;
    std::uint32_t resourceRva_ = 0;
    std::uint32_t resourceSize_ = 0;
};

// ---- ELF: the section named ".tavro_version" ----

std::optional<Bytes> elfVersionSection(Bytes file) {
    // Byte 4 of the ELF identification is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the
    // data encoding, where 1 is little-endian. 0x40 bytes cover the 64-bit header.
    if (file.size() < 0x40 || file[5] != 1) return std::nullopt;  // little-endian only
    const bool wide = file[4] == 2;
    if (!wide && file[4] != 1) return std::nullopt;
    std::uint64_t tableOffset = 0;
    std::uint16_t entrySize = 0, count = 0, namesIndex = 0;
    if (wide) {
        // In the 64-bit header the section table offset, entry size, count and name-table index
        // lie at 0x28, 0x3A, 0x3C and 0x3E; the 32-bit header has them at 0x20, 0x2E, 0x30 and
        // 0x32.
        if (!read64(file, 0x28, tableOffset) || !read16(file, 0x3A, entrySize) ||
            !read16(file, 0x3C, count) || !read16(file, 0x3E, namesIndex))
            return std::nullopt;
    } else {
        std::uint32_t off32 = 0;
        if (!read32(file, 0x20, off32) || !read16(file, 0x2E, entrySize) ||
            !read16(file, 0x30, count) || !read16(file, 0x32, namesIndex))
            return std::nullopt;
        tableOffset = off32;
    }
    // Entries must be at least the standard header size so each header's reads fit. A larger entry
    // size is allowed and simply strided over.
    if (entrySize < (wide ? 64 : 40) || namesIndex >= count) return std::nullopt;
    if (!slice(file, tableOffset, std::uint64_t{entrySize} * count)) return std::nullopt;

    struct Header {
        std::uint32_t name = 0, type = 0;
        std::uint64_t offset = 0, size = 0;
    };
    auto header = [&](std::uint16_t i, Header& h) {
        const std::uint64_t at = tableOffset + std::uint64_t{entrySize} * i;
        if (!read32(file, at, h.name) || !read32(file, at + 4, h.type)) return false;
        // sh_offset and sh_size lie at 24 and 32 in a 64-bit section header, and at 16 and 20 in a
        // 32-bit one.
        if (wide) return read64(file, at + 24, h.offset) && read64(file, at + 32, h.size);
        std::uint32_t o = 0, s = 0;
        if (!read32(file, at + 16, o) || !read32(file, at + 20, s)) return false;
        h.offset = o;
        h.size = s;
        return true;
    };
    Header names;
    if (!header(namesIndex, names)) return std::nullopt;
    auto nameTable = slice(file, names.offset, names.size);
    if (!nameTable) return std::nullopt;
    const std::string_view wanted = kVersionSectionName;
    for (std::uint16_t i = 0; i < count; ++i) {
        Header h;
        if (!header(i, h)) return std::nullopt;
        // NOBITS sections have no bytes in the file. A name offset outside the name table is
        // skipped, not treated as failure.
        if (h.type == 8 /* SHT_NOBITS */ || h.name >= nameTable->size()) continue;
        const auto rest = nameTable->subspan(h.name);
        // A match needs the wanted characters followed by the terminating zero, so a longer name
        // that merely begins with them is not taken.
        if (rest.size() <= wanted.size() || rest[wanted.size()] != 0 ||
            std::memcmp(rest.data(), wanted.data(), wanted.size()) != 0)
            continue;
        return slice(file, h.offset, h.size);
    }
    return std::nullopt;
}

// ---- VS_VERSIONINFO ----

struct Block {
    std::u16string key;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    Bytes value;     // from the aligned end of the key to the end of the block
    Bytes children;  // the same bytes, past the value
};

// The block at `at` of `area` (offsets counted from the start of the whole VS_VERSIONINFO,
// which is 4-byte aligned, so that area offsets and alignment agree).
std::optional<Block> readBlock(Bytes whole, std::uint64_t at, std::uint64_t end,
                               std::uint64_t& next) {
    // A block holds its length, value length and type at 0, 2 and 4. Then come the zero-terminated
    // UTF-16 key, padding to 4 bytes, the value, more padding and the children.
    std::uint16_t length = 0;
    Block b;
    if (!read16(whole, at, length) || !read16(whole, at + 2, b.valueLength) ||
        !read16(whole, at + 4, b.type))
        return std::nullopt;
    // A length under 6 cannot hold the header, and one past `end` would leave the parent, so
    // either marks the block as damaged.
    if (length < 6 || at + length > end) return std::nullopt;
    const std::uint64_t blockEnd = at + length;
    std::uint64_t p = at + 6;
    for (;;) {
        std::uint16_t c = 0;
        if (p + 2 > blockEnd || !read16(whole, p, c)) return std::nullopt;
        p += 2;
        if (c == 0) break;
        b.key.push_back(static_cast<char16_t>(c));
    }
    // Take a root at 0 with key "VS_VERSION_INFO": 15 characters plus the zero take 32 bytes, so
    // the key ends at 38, aligned to 40. A 52-byte value then puts the children at 92.
    p = std::min(align4(p), blockEnd);
    const std::uint64_t valueBytes =
        std::min<std::uint64_t>(b.type == 1 ? 2ull * b.valueLength : b.valueLength, blockEnd - p);
    b.value = whole.subspan(p, blockEnd - p);
    const std::uint64_t childrenStart = std::min(align4(p + valueBytes), blockEnd);
    b.children = whole.subspan(childrenStart, blockEnd - childrenStart);
    // The next sibling starts at this block's end rounded up to 4.
    next = align4(blockEnd);
    return b;
}

// Keys of a version block match without regard to (ASCII) case.
bool sameIgnoringCase(const std::u16string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII letters fold, so any other UTF-16 unit must match exactly.
    auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Calls `each` for the children of a block, stopping at the first damaged one.
template <typename Each>
void forChildren(Bytes whole, Bytes children, Each each) {
    if (children.empty()) return;
    // Offsets count from the start of `whole`, so align4 agrees with the VS_VERSIONINFO alignment.
    std::uint64_t at = static_cast<std::uint64_t>(children.data() - whole.data());
    const std::uint64_t end = at + children.size();
    // Fewer than 6 bytes left cannot hold a block header and end the walk.
    while (at + 6 <= end) {
        std::uint64_t next = 0;
        auto child = readBlock(whole, at, end, next);
        // `each` returns true to stop. A damaged child also ends the walk, so siblings after it
        // are never seen.
        if (!child || each(*child)) return;
        at = next;
    }
}

std::optional<std::string> valueInBlock(Bytes data, std::string_view table, std::string_view key) {
    std::uint64_t next = 0;
    auto root = readBlock(data, 0, data.size(), next);
    // A root that is not VS_VERSION_INFO gives nullopt. A sound root whose table or key is missing
    // gives an empty string further down.
    if (!root || !sameIgnoringCase(root->key, "VS_VERSION_INFO")) return std::nullopt;
    std::optional<std::u16string> found;
    forChildren(data, root->children, [&](const Block& info) {
        if (!sameIgnoringCase(info.key, "StringFileInfo")) return false;
        forChildren(data, info.children, [&](const Block& strings) {
            if (!sameIgnoringCase(strings.key, table)) return false;
            forChildren(data, strings.children, [&](const Block& entry) {
                if (!sameIgnoringCase(entry.key, key)) return false;
                std::u16string text;
                // The value runs to the block's end, so valueLength bounds it, and the text also
                // stops at the first zero.
                const std::size_t words = std::min<std::size_t>(entry.valueLength, entry.value.size() / 2);
                for (std::size_t i = 0; i < words; ++i) {
                    const char16_t c = static_cast<char16_t>(entry.value[2 * i] | (entry.value[2 * i + 1] << 8));
                    if (c == 0) break;
                    text.push_back(c);
                }
                found = std::move(text);
                return true;
            });
            return found.has_value();
        });
        return found.has_value();
    });
    if (!found) return std::string();
    // The UTF-16 text is returned as UTF-8 through QString.
    return QString::fromStdU16String(*found).toStdString();
}

std::optional<Bytes> versionData(Bytes file) {
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        PeImage image(file);
        if (!image.open()) return std::nullopt;
        return image.versionResource();
    }
    if (file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F')
        return elfVersionSection(file);
    return std::nullopt;
}

// Programs are read whole; a file larger than any program of ours reads as "no block".
constexpr std::uint64_t kLargestProgram = std::uint64_t{256} << 20;

std::optional<std::vector<unsigned char>> readProgram(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<unsigned char>> bytes;
    struct stat st {};
    // Non-regular files, empty files and files over 256 MiB give nullopt, and the descriptor is
    // closed in every case.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= kLargestProgram) {
        std::vector<unsigned char> data(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            // Interrupted reads are retried; an error or end of file stops with the bytes read so
            // far.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);  // a file cut short meanwhile is read as it now is
        bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<std::string> versionBlockValue(std::span<const unsigned char> file,
                                             std::string_view table, std::string_view key) {
    // nullopt when neither magic matches or that format's version data cannot be found.
    auto data = versionData(file);
    if (!data) return std::nullopt;
    return valueInBlock(*data, table, key);
}

std::optional<std::string> versionBlockValueOfFile(const std::string& path, std::string_view table,
                                                   std::string_view key) {
    const auto file = readProgram(path);
    if (!file) return std::nullopt;
    return versionBlockValue(*file, table, key);
}

std::optional<std::string> productVersion(std::span<const unsigned char> file) {
    // Both productVersion functions pass the same fixed table name and the key ProductVersion.
    return versionBlockValue(file, "280A04E4", "ProductVersion");
}

std::optional<std::string> productVersionOfFile(const std::string& path) {
    return versionBlockValueOfFile(path, "280A04E4", "ProductVersion");
}

std::string installedVersion(std::string_view productVersion) {
    QString text = QString::fromUtf8(productVersion.data(), static_cast<qsizetype>(productVersion.size()));
    // A three-character version gets a leading zero, so "1.2" becomes "01.2". The result is then
    // cut to 11 UTF-16 units after conversion from UTF-8.
    if (text.size() == 3) text.prepend(QLatin1Char('0'));
    return text.left(11).toStdString();
}

}  // namespace tavro::updater
