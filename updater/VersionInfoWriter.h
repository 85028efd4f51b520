#pragma once
// Writes a Windows version resource (VS_VERSIONINFO): the bytes our own Linux programs carry in
// their ".tavro_version" section, laid out exactly as a Windows program carries them in its
// resources, so that one reader serves both.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavro::updater {

// One string table of "StringFileInfo": its name (language and code page in hex, such as
// "280A04E4") and its key/value pairs, in UTF-8.
struct VersionStringTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion{};     // major, minor, release, build
    std::array<std::uint16_t, 4> productVersion{};
    std::vector<VersionStringTable> tables;
    // Language and code page pairs of "VarFileInfo\Translation"; none leaves the block out.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

// The VS_VERSIONINFO bytes; every block starts on a 4-byte boundary counted from the first byte.
std::vector<unsigned char> versionInfoBytes(const VersionInfo& info);

// The block of one of our programs: table "280A04E4" with ProductName, ProductVersion and
// FileVersion, the numbers of `version` ("1.2.3") in the fixed part, translation 280A/04E4.
VersionInfo programVersionInfo(const std::string& productName, const std::string& version);

// Section of an ELF program that carries the block.
inline constexpr const char* kVersionSectionName = ".tavro_version";

}  // namespace tavro::updater
