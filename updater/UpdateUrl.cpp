#include "updater/UpdateUrl.h"

#include <cctype>

namespace tavro::updater {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Length of a leading "scheme://", 0 when the address has none.
std::size_t schemeLength(std::string_view address)
{
    const std::size_t colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) return 0;
    if (!std::isalpha(static_cast<unsigned char>(address[0]))) return 0;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return colon + 3;
}

}  // namespace

UrlParts SplitAddress(std::string_view address)
{
    UrlParts parts;
    const std::size_t prefix = schemeLength(address);
    if (prefix > 0) {
        parts.scheme = lower(address.substr(0, prefix - 3));
        address.remove_prefix(prefix);
    }
    const std::size_t slash = address.find('/');
    if (slash == std::string_view::npos) {
        if (prefix > 0) {
            parts.host = std::string(address);
            parts.path = "/";
        } else {
            // With no scheme and no '/', as in "page.htm", everything is path and the host stays
            // empty.
            parts.path = std::string(address);
        }
        return parts;
    }
    parts.host = std::string(address.substr(0, slash));
    parts.path = std::string(address.substr(slash));
    return parts;
}

std::string ProductUrl(std::string_view address)
{
    const std::string head = lower(address.substr(0, 8));
    if (head.starts_with("http://") || head.starts_with("https://")) return std::string(address);
    return "http://" + std::string(address);
}

}  // namespace tavro::updater
