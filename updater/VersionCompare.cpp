/*
 * Decides whether an announced version is newer than the installed one in one of three ways picked
 * by the format: unsigned byte order of the texts, value as a decimal number, or dotted integers
 * compared from the left. In the dotted way, parts that the shorter text lacks count as 0, so
 * equal versions are never newer.
 */
#include "updater/VersionCompare.h"

#include "platform/ini/IniFile.h"

#include <cmath>
#include <string>
#include <vector>

namespace tavro::updater {

namespace {

// Each part of a dotted version as an integer; a part that is not one is 0.
std::vector<long long> dottedParts(std::string_view text)
{
    std::vector<long long> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = text.find('.', begin);
        const std::string_view part =
            text.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        int value = 0;
        parts.push_back(IniFile::toInteger(part, value) ? value : 0);
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    return parts;
}

bool newerStandard(std::string_view newVersion, std::string_view installed)
{
    const std::vector<long long> fresh = dottedParts(newVersion);
    const std::vector<long long> old = dottedParts(installed);
    // Example: "1.10" against "1.9" gives {1,10} and {1,9}; the first parts tie and 10 > 9, so
    // true. "1.0" against "1" compares 0 with a padded 0 and gives false.
    const std::size_t count = std::max(fresh.size(), old.size());
    for (std::size_t i = 0; i < count; ++i) {
        const long long a = i < fresh.size() ? fresh[i] : 0;
        const long long b = i < old.size() ? old[i] : 0;
        if (b < a) return true;
        if (a < b) return false;
    }
    return false;
}

bool readNumber(std::string_view text, long double& value)
{
    // A comma anywhere makes it the decimal separator, so "1,5" reads as one and a half; isfinite
    // turns an infinite or NaN result into "not a number".
    const char separator = text.find(',') != std::string_view::npos ? ',' : '.';
    return IniFile::toFloat(text, separator, value) && std::isfinite(value);
}

}  // namespace

bool IsNewerVersion(std::string_view newVersion, std::string_view installed, TVersionFormat format)
{
    switch (format) {
    case TVersionFormat::vfString:
        // std::string_view compares as unsigned bytes through char_traits.
        return newVersion.compare(installed) > 0;
    case TVersionFormat::vfNumber: {
        long double fresh = 0, old = 0;
        if (!readNumber(newVersion, fresh) || !readNumber(installed, old)) return false;
        return fresh > old;
    }
    case TVersionFormat::vfStandard:
        // vfStandard, and any value the switch does not list, goes to the dotted comparison below.
        break;
    }
    return newerStandard(newVersion, installed);
}

}  // namespace tavro::updater
