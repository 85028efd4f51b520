/*
 * Tests the update page helpers: MetaNameKey and MetaContentValue take a key and a value out of a
 * single META line, and SplitPageLines breaks a page into lines and decodes them to UTF-8.
 */
#include "updater/UpdatePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::updater {
namespace {

// As the table shows, the name marker must be exactly <META NAME=" in upper case with single
// spaces. The name ends at the next quote, and CONTENT is matched in any case, but only after the
// name. The value needs a quote right after '=' and a closing quote. A value or a name of 255
// characters gives nothing.
TEST(UpdatePage, KeysAndValuesOfMetaLines)
{
    const std::string v254(254, 'v'), v255(255, 'v');
    struct Case {
        std::string line, key, value;
    } cases[] = {
        {R"(<META NAME="qvVersion" CONTENT="0701">)", "qvVersion", "0701"},
        {R"(  <META NAME="qvDownload" content="Http://Host/A.ZIP">)", "qvDownload", "Http://Host/A.ZIP"},
        {R"(<META NAME="k" CoNtEnT="Value With Case">)", "k", "Value With Case"},
        {R"(<meta name="qvVersion" content="0701">)", "", ""},            // lower-case marker
        {R"(<Meta Name="qvVersion" CONTENT="0701">)", "", ""},
        {R"(<META NAME = "qvVersion" CONTENT="0701">)", "", ""},          // not immediately '="'
        {R"(<META  NAME="qvVersion" CONTENT="0701">)", "", ""},
        {R"(<META NAME="k" CONTENT= "x">)", "k", ""},                     // no quote right after
        {R"(<META NAME="k">)", "k", ""},                                   // no CONTENT at all
        {R"(<META NAME="k" CONTENT="">)", "k", ""},
        {R"(<META NAME="k" CONTENT="unclosed>)", "k", ""},
        {R"(<META NAME="unclosed CONTENT="x">)", "unclosed CONTENT=", ""},
        {R"(<META NAME="k" CONTENT="a" CONTENT="b">)", "k", "a"},          // the first CONTENT
        {R"(x CONTENT="early" <META NAME="k" CONTENT="late">)", "k", "late"},
        {R"(<META NAME="k" CONTENT=")" + v254 + R"(">)", "k", v254},
        {R"(<META NAME="k" CONTENT=")" + v255 + R"(">)", "k", ""},         // beyond 255 characters
        {R"(<META NAME=")" + v255 + R"(" CONTENT="x">)", "", ""},
        {"plain text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MetaNameKey(c.line), c.key);
        EXPECT_EQ(MetaContentValue(c.line), c.value);
    }
}

// CRLF, LF and a lone CR each end a line. A trailing break adds no empty last line, but a blank
// line between two breaks is kept. The byte 0xF3, taken as Windows-1252, comes out as the same
// UTF-8 bytes the second line already holds.
TEST(UpdatePage, LinesSplitAtEveryKindOfBreakAndDecoded)
{
    EXPECT_EQ(SplitPageLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitPageLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitPageLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitPageLines("Versi\xf3n\nVersi\xc3\xb3n"),
              (std::vector<std::string>{"Versi\xc3\xb3n", "Versi\xc3\xb3n"}));   // 1252 and UTF-8
}

}  // namespace
}  // namespace tavro::updater
