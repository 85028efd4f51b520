/*
 * Checks the conversion between UTF-8 and code page 1252 both ways, the UTF-8 validity test, and
 * utf8Left, which counts characters rather than bytes.
 */
#include "platform/format/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

TEST(TextCodec, RoundTripAndLimits)
{
    std::string all;
    for (int b = 0x20; b < 0x100; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x90\x84"));
    // Six characters, not six bytes: ñ, ú and € each count once, so only the x is cut.
    EXPECT_EQ(utf8Left("ñandú€x", 6), "ñandú€");
    EXPECT_EQ(utf8Left("ab", 5), "ab");
}

TEST(TextCodec, AccentsAndSymbolsAndUnmappable)
{
    const std::string utf8 = "Ñandú €1 – “Sí”";
    const std::string cp = utf8ToCp1252(utf8);
    EXPECT_EQ(cp, std::string("\xD1" "and\xFA \x80" "1 \x96 \x93S\xED\x94"));
    EXPECT_EQ(cp1252ToUtf8(cp), utf8);
    EXPECT_EQ(utf8ToCp1252("漢"), "?");
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

}  // namespace
}  // namespace tavro
