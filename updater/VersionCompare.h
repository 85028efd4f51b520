#pragma once
// How the version a page announces is compared with the installed one.

#include <string_view>

namespace tavro::updater {

enum class TVersionFormat {
    vfStandard,   // dotted integers: "1.10" is newer than "1.9"; missing parts count as 0
    vfString,     // byte by byte: "0701" is newer than "0693", "701" newer than "0693"
    vfNumber,     // decimal numbers; a text that is not one is never newer
};
using enum TVersionFormat;

// True when newVersion is newer than installed.
bool IsNewerVersion(std::string_view newVersion, std::string_view installed, TVersionFormat format);

}  // namespace tavro::updater
