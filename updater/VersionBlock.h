#pragma once
// Reads the version block of a program file: the version resource of a Windows (PE) program, or
// the same bytes in the ".tavro_version" section of one of our Linux (ELF) programs. The format
// is told by the file's first bytes. The file is outside input: every offset and length is
// checked against the bytes that are there, and anything that does not fit reads as "no block".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::updater {

// A string value of "StringFileInfo\<table>\<key>"; names are matched without regard to
// (ASCII) case. std::nullopt when the file has no readable version block; an empty
// text when the block has no such value.
std::optional<std::string> versionBlockValue(std::span<const unsigned char> file,
                                             std::string_view table, std::string_view key);
std::optional<std::string> versionBlockValueOfFile(const std::string& path,
                                                   std::string_view table, std::string_view key);

// "ProductVersion" of table "280A04E4", the version the updater compares with the web site's.
std::optional<std::string> productVersion(std::span<const unsigned char> file);
std::optional<std::string> productVersionOfFile(const std::string& path);

// The installed version as the updater compares it: a value of exactly 3 characters gets a "0"
// in front (693 becomes 0693), and at most 11 characters are kept.
std::string installedVersion(std::string_view productVersion);

}  // namespace tavro::updater
