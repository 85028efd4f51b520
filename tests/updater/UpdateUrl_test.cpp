/*
 * Table-driven checks of how SplitAddress splits an address into scheme, host and path, and of how
 * ProductUrl adds a default scheme.
 */
#include "updater/UpdateUrl.h"

#include <gtest/gtest.h>

namespace tavro::updater {
namespace {

// The cases show that the scheme is lowered while host and path keep their case. A bare host gets
// "/" as its path, and a text with neither scheme nor slash is taken wholly as the path.
TEST(UpdateUrl, SplitAddress)
{
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://www.korvena.com/tavro.htm", "http", "www.korvena.com", "/tavro.htm"},
        {"HTTP://Host/A/B.htm", "http", "Host", "/A/B.htm"},
        {"https://host:8443/x.zip", "https", "host:8443", "/x.zip"},
        {"HtTpS://h/p", "https", "h", "/p"},
        {"/files/x.zip", "", "", "/files/x.zip"},                 // the product page's host is used
        {"host/p", "", "host", "/p"},
        {"h/http://x", "", "h", "/http://x"},                     // a scheme only at the start
        {"https://h", "https", "h", "/"},
        {"x.htm", "", "", "x.htm"},
        {"ftp://h/x", "ftp", "h", "/x"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const UrlParts parts = SplitAddress(c.address);
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(UpdateUrl, ProductUrlGetsASchemeOnlyWhenItHasNone)
{
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"www.korvena.com/a.htm", "http://www.korvena.com/a.htm"},
        {"HTTP://WWW.KORVENA.COM/A.HTM", "HTTP://WWW.KORVENA.COM/A.HTM"},
        {"https://h/a.htm", "https://h/a.htm"},
        {"Https://h/a.htm", "Https://h/a.htm"},
        {"http:/h", "http://http:/h"},
        {"", "http://"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProductUrl(c.given), c.stored) << c.given;
}

}  // namespace
}  // namespace tavro::updater
