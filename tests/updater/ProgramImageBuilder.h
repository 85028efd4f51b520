#pragma once
// Builds small program images for the version block tests: a Windows PE program whose resource
// tree holds a given version resource, and a Linux ELF file with a given ".tavro_version"
// section. Written from the formats' layouts, independently of the reader under test.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::updater::test {

using Image = std::vector<unsigned char>;

inline void put(Image& out, std::size_t at, std::uint64_t value, int bytes) {
    if (out.size() < at + bytes) out.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint32_t alignUp(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

struct PeOptions {
    bool wide = true;                 // PE32+ (x64); false: PE32 (x86)
    bool codeSectionFirst = true;     // a ".text" section before ".rsrc"
    std::uint16_t resourceType = 16;  // RT_VERSION
    std::uint16_t language = 0x280A;
    bool iconTypeFirst = true;        // an RT_ICON entry before the version's in the root
    std::int64_t dataRvaShift = 0;    // moves the version data's RVA (to point it astray)
    bool noResourceDirectory = false;
};

// A PE program with one resource: `versionData` as resource 1 of `resourceType`.
inline Image buildPe(const Image& versionData, const PeOptions& o = {}) {
    constexpr std::uint32_t peAt = 0x80, headersSize = 0x400, fileAlign = 0x200,
                            sectionAlign = 0x1000;
    const std::uint16_t optionalSize = o.wide ? 240 : 224;
    const std::uint16_t sectionCount = o.codeSectionFirst ? 2 : 1;
    Image out(headersSize, 0);
    out[0] = 'M';
    out[1] = 'Z';
    put(out, 0x3C, peAt, 4);
    put(out, peAt, 0x00004550, 4);
    const std::size_t coff = peAt + 4;
    put(out, coff, o.wide ? 0x8664 : 0x014C, 2);
    put(out, coff + 2, sectionCount, 2);
    put(out, coff + 16, optionalSize, 2);
    put(out, coff + 18, o.wide ? 0x0022 : 0x0102, 2);
    const std::size_t opt = coff + 20;
    put(out, opt, o.wide ? 0x20B : 0x10B, 2);
    put(out, opt + 16, 0x1000, 4);  // entry point
    put(out, opt + 20, 0x1000, 4);  // base of code
    if (o.wide)
        put(out, opt + 24, 0x140000000ull, 8);
    else
        put(out, opt + 28, 0x400000, 4);
    put(out, opt + 32, sectionAlign, 4);
    put(out, opt + 36, fileAlign, 4);
    put(out, opt + 40, 6, 2);  // operating system version
    put(out, opt + 48, 6, 2);  // subsystem version
    put(out, opt + 60, headersSize, 4);
    put(out, opt + 68, 2, 2);  // Windows GUI
    const std::size_t countAt = opt + (o.wide ? 108 : 92);
    put(out, countAt, 16, 4);
    const std::size_t directories = countAt + 4;

    // The resource section: root (type) -> name 1 -> language -> data entry -> data.
    Image rsrc;
    const std::uint32_t rootEntries = o.iconTypeFirst ? 2 : 1;
    const std::uint32_t nameDir = 16 + 8 * rootEntries;
    const std::uint32_t langDir = nameDir + 24;
    const std::uint32_t leaf = langDir + 24;
    const std::uint32_t data = leaf + 16;
    put(rsrc, 12, 0, 2);
    put(rsrc, 14, rootEntries, 2);
    std::uint32_t e = 16;
    if (o.iconTypeFirst) {  // an icon type whose subtree leads to the data entry directly
        put(rsrc, e, 3, 4);
        put(rsrc, e + 4, leaf, 4);
        e += 8;
    }
    put(rsrc, e, o.resourceType, 4);
    put(rsrc, e + 4, 0x80000000u | nameDir, 4);
    put(rsrc, nameDir + 14, 1, 2);
    put(rsrc, nameDir + 16, 1, 4);
    put(rsrc, nameDir + 20, 0x80000000u | langDir, 4);
    put(rsrc, langDir + 14, 1, 2);
    put(rsrc, langDir + 16, o.language, 4);
    put(rsrc, langDir + 20, leaf, 4);

    std::uint32_t fileAt = headersSize, va = sectionAlign;
    std::size_t header = opt + optionalSize;
    auto section = [&](const char* name, const Image& body, std::uint32_t characteristics) {
        for (int i = 0; name[i]; ++i) out[header + i] = static_cast<unsigned char>(name[i]);
        put(out, header + 8, body.size(), 4);
        put(out, header + 12, va, 4);
        put(out, header + 16, alignUp(static_cast<std::uint32_t>(body.size()), fileAlign), 4);
        put(out, header + 20, fileAt, 4);
        put(out, header + 36, characteristics, 4);
        out.resize(fileAt, 0);
        out.insert(out.end(), body.begin(), body.end());
        out.resize(alignUp(static_cast<std::uint32_t>(out.size()), fileAlign), 0);
        header += 40;
        const std::uint32_t at = va;
        fileAt = static_cast<std::uint32_t>(out.size());
        va += alignUp(static_cast<std::uint32_t>(body.size()), sectionAlign);
        return at;
    };
    if (o.codeSectionFirst) section(".text", Image(0x40, 0xC3), 0x60000020);
    const std::uint32_t rsrcVa = va;
    put(rsrc, leaf, static_cast<std::uint32_t>(rsrcVa + data + o.dataRvaShift), 4);
    put(rsrc, leaf + 4, versionData.size(), 4);
    rsrc.resize(data);
    rsrc.insert(rsrc.end(), versionData.begin(), versionData.end());
    section(".rsrc", rsrc, 0x40000040);
    if (!o.noResourceDirectory) {
        put(out, directories + 2 * 8, rsrcVa, 4);
        put(out, directories + 2 * 8 + 4, rsrc.size(), 4);
    }
    put(out, opt + 56, va, 4);  // size of image
    return out;
}

struct ElfOptions {
    bool wide = true;  // ELF64; false: ELF32
    bool bigEndian = false;
    std::string sectionName = ".tavro_version";
    std::uint32_t sectionType = 1;  // SHT_PROGBITS
};

// An ELF file of three sections: none, the version section, the section names.
inline Image buildElf(const Image& section, const ElfOptions& o = {}) {
    const std::size_t headerSize = o.wide ? 64 : 52, entrySize = o.wide ? 64 : 40;
    Image out(headerSize, 0);
    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = o.wide ? 2 : 1;
    out[5] = o.bigEndian ? 2 : 1;
    out[6] = 1;
    put(out, 16, 2, 2);                     // ET_EXEC
    put(out, 18, o.wide ? 62 : 3, 2);       // x86-64 / i386
    put(out, 20, 1, 4);
    const std::size_t dataAt = out.size();
    out.insert(out.end(), section.begin(), section.end());
    const std::string names = std::string("\0", 1) + o.sectionName + std::string("\0.shstrtab\0", 11);
    const std::size_t namesAt = out.size();
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 8) out.push_back(0);
    const std::size_t table = out.size();
    out.resize(table + 3 * entrySize, 0);
    auto entry = [&](int i, std::uint32_t name, std::uint32_t type, std::size_t at, std::size_t size) {
        const std::size_t h = table + i * entrySize;
        put(out, h, name, 4);
        put(out, h + 4, type, 4);
        put(out, h + (o.wide ? 24 : 16), at, o.wide ? 8 : 4);
        put(out, h + (o.wide ? 32 : 20), size, o.wide ? 8 : 4);
    };
    entry(1, 1, o.sectionType, dataAt, section.size());
    entry(2, static_cast<std::uint32_t>(2 + o.sectionName.size()), 3, namesAt, names.size());
    if (o.wide) {
        put(out, 0x28, table, 8);
        put(out, 0x34, headerSize, 2);
        put(out, 0x3A, entrySize, 2);
        put(out, 0x3C, 3, 2);
        put(out, 0x3E, 2, 2);
    } else {
        put(out, 0x20, table, 4);
        put(out, 0x28, headerSize, 2);
        put(out, 0x2E, entrySize, 2);
        put(out, 0x30, 3, 2);
        put(out, 0x32, 2, 2);
    }
    return out;
}

}  // namespace tavro::updater::test
