#include "updater/VersionCompare.h"

#include <gtest/gtest.h>

namespace tavro::updater {
namespace {

TEST(VersionCompare, EachFormat)
{
    struct Case {
        TVersionFormat format;
        const char* fresh;
        const char* installed;
        bool newer;
    } cases[] = {
        {vfString, "0701", "0693", true},
        {vfString, "0701", "0701", false},
        {vfString, "701", "0693", true},      // '7' sorts after '0'
        {vfString, "0693", "0701", false},
        {vfString, "0701a", "0701", true},    // the longer of two agreeing texts
        {vfString, "0701", "0701a", false},
        {vfString, "a", "B", true},           // case-sensitive bytes
        {vfString, "\xc3\xa9", "z", true},    // bytes compare unsigned
        {vfStandard, "1.0.1", "1.0", true},   // missing parts count as 0
        {vfStandard, "1.0", "1.0.1", false},
        {vfStandard, "1.0.0", "1.0", false},
        {vfStandard, "1.10", "1.9", true},
        {vfStandard, "1.9", "1.10", false},
        {vfStandard, "2", "1.99.99", true},
        {vfStandard, "1.1", "1.1", false},
        {vfStandard, "1.x", "1.0", false},    // a part that is not a number reads 0
        {vfStandard, "1.1", "1.x", true},
        {vfStandard, "1..2", "1.0.1", true},
        {vfStandard, "", "0", false},
        {vfNumber, "1.5", "1.25", true},
        {vfNumber, "1.10", "1.5", false},     // as numbers, 1.1 < 1.5
        {vfNumber, "2,5", "2", true},
        {vfNumber, "3", "abc", false},        // unreadable: never newer
        {vfNumber, "abc", "1", false},
        {vfNumber, "1e3", "999", true},
        {vfNumber, "1", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fresh) + " vs " + c.installed);
        EXPECT_EQ(IsNewerVersion(c.fresh, c.installed, c.format), c.newer);
    }
}

}  // namespace
}  // namespace tavro::updater
