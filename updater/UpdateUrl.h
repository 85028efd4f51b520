#pragma once
// Addresses of version pages and downloads as the pages write them: with or
// without "http://" or "https://", or a bare path on the product page's host.

#include <string>
#include <string_view>

namespace tavro::updater {

struct UrlParts {
    std::string scheme;   // lower case; empty when the address names none
    std::string host;     // may carry ":port"; empty for a bare path
    std::string path;     // from the first '/', or the whole text when there is none
};

// The scheme is recognised only at the start of the address, in any case
// ("HTTPS://h/p" is https; "h/http://x" is host h and path "/http://x").
// After a scheme, an address without '/' is all host, with the path "/".
UrlParts SplitAddress(std::string_view address);

// The address of a version page as it is stored: kept when it starts with
// "http://" or "https://" in any case, else with "http://" in front.
std::string ProductUrl(std::string_view address);

}  // namespace tavro::updater
