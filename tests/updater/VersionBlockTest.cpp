/*
 * Builds version-information blocks with versionInfoBytes and wraps them in PE or ELF images
 * through buildPe and buildElf, whose options misplace or damage one structure at a time. Each
 * case builds its image lazily and compares productVersion with an expected optional: a string
 * when a block is found, nullopt when none is. Further tests read blocks from files and from this
 * test program itself, and check how installedVersion pads and cuts. A last test feeds thousands
 * of randomly damaged images to the reader.
 */
#include "ProgramImageBuilder.h"

#include "updater/VersionBlock.h"
#include "updater/VersionInfoWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <random>

using namespace tavro::updater;
using namespace tavro::updater::test;

namespace {

// The numeric versions and the translation are fixed, so cases differ only in their string tables.
Image block(const std::vector<VersionStringTable>& tables) {
    VersionInfo info;
    info.fileVersion = {1, 2, 3, 4};
    info.productVersion = {1, 2, 3, 4};
    info.tables = tables;
    info.translations = {{0x280A, 0x04E4}};
    return versionInfoBytes(info);
}

Image standardBlock(const std::string& version) {
    return block({{"280A04E4", {{"ProductName", "Tavro"}, {"ProductVersion", version}}}});
}

// Sets a little-endian 16-bit word.
Image withWord(Image image, std::size_t at, std::uint16_t value) {
    // The image comes by value, so the shared valid image stays as it was for the other cases.
    put(image, at, value, 2);
    return image;
}

// The image without its last `bytes` bytes.
Image cut(Image image, std::size_t bytes) {
    // bytes must not exceed the image's size.
    image.resize(image.size() - bytes);
    return image;
}

// file is a function, so each image is built only when its case runs, under its SCOPED_TRACE. An
// empty expected string means a block was found without the value, which is distinct from nullopt.
struct Case {
    const char* name;
    std::function<Image()> file;
    std::optional<std::string> expected;  // nullopt: no block
};

}  // namespace

TEST(VersionBlock, ReadsProductVersionOfTable280A04E4) {
    const Image valid = standardBlock("693");
    const Case cases[] = {
        {"PE32+", [&] { return buildPe(valid); }, "693"},
        {"PE32", [&] { return buildPe(valid, {.wide = false}); }, "693"},
        {"only a resource section", [&] { return buildPe(valid, {.codeSectionFirst = false}); }, "693"},
        {"another language",
         [&] { return buildPe(valid, {.language = 0x0409, .iconTypeFirst = false}); }, "693"},
        {"table name in lower case",
         [] { return buildPe(block({{"280a04e4", {{"ProductVersion", "2.0"}}}})); }, "2.0"},
        {"the table after another",
         [] {
             // The named table is chosen even when another comes first, and other keys in it do
             // not matter.
             return buildPe(block({{"040904B0", {{"ProductVersion", "9.9"}}},
                                   {"280A04E4", {{"FileVersion", "1"}, {"ProductVersion", "0701"}}}}));
         },
         "0701"},
        {"only another table: a block without the value",
         [] { return buildPe(block({{"040904B0", {{"ProductVersion", "9.9"}}}})); }, ""},
        {"key in another case",
         [] { return buildPe(block({{"280A04E4", {{"productversion", "9.9"}}}})); }, "9.9"},
        {"a longer key is another key",
         [] { return buildPe(block({{"280A04E4", {{"ProductVersions", "9.9"}}}})); }, ""},
        {"no string tables at all", [] { return buildPe(block({})); }, ""},
        {"accents", [] { return buildPe(block({{"280A04E4", {{"ProductVersion", "1.0 año"}}}})); },
         "1.0 año"},
        {"ELF64", [&] { return buildElf(valid); }, "693"},
        {"ELF32", [&] { return buildElf(valid, {.wide = false}); }, "693"},

        {"no version resource", [&] { return buildPe(valid, {.resourceType = 6}); }, std::nullopt},
        {"no resource directory", [&] { return buildPe(valid, {.noResourceDirectory = true}); },
         std::nullopt},
        {"data beyond its section", [&] { return buildPe(valid, {.dataRvaShift = 0x800}); },
         std::nullopt},
        {"data before every section", [&] { return buildPe(valid, {.dataRvaShift = -0x2000}); },
         std::nullopt},
        {"PE header beyond the file", [&] { return withWord(buildPe(valid), 0x3C, 0xFFF0); },
         std::nullopt},
        {"unknown optional header", [&] { return withWord(buildPe(valid), 0x98, 0x0107); },
         std::nullopt},
        {"section count beyond the headers", [&] { return withWord(buildPe(valid), 0x86, 0xFFFF); },
         std::nullopt},
        {"file cut in the resources", [&] { return cut(buildPe(valid), 0x180); }, std::nullopt},
        {"block longer than its resource",
         [&] { return buildPe(withWord(valid, 0, static_cast<std::uint16_t>(valid.size() + 4))); },
         std::nullopt},
        {"block of another kind",
         [&] {
             Image other = valid;
             other[6] = 'X';  // first letter of "VS_VERSION_INFO"
             return buildPe(other);
         },
         std::nullopt},
        {"ELF without the section", [&] { return buildElf(valid, {.sectionName = ".data"}); },
         std::nullopt},
        {"ELF section without bytes", [&] { return buildElf(valid, {.sectionType = 8}); },
         std::nullopt},
        {"big-endian ELF", [&] { return buildElf(valid, {.bigEndian = true}); }, std::nullopt},
        {"ELF cut in the section table", [&] { return cut(buildElf(valid), 10); }, std::nullopt},
        {"plain text", [] { return Image{'M', 'Z', ' ', 'h', 'i'}; }, std::nullopt},
        {"empty", [] { return Image{}; }, std::nullopt},
        {"the bare block, not a program", [&] { return valid; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image file = c.file();
        EXPECT_EQ(productVersion(file), c.expected);
    }
}

TEST(VersionBlock, ReadsFilesAndOurOwnProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pe = dir.filePath("TAVRO.EXE").toStdString();
    {
        const Image image = buildPe(standardBlock("0693"));
        std::ofstream(pe, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                  static_cast<std::streamsize>(image.size()));
    }
    EXPECT_EQ(productVersionOfFile(pe), "0693");
    // A missing file and a folder both read as no block rather than failing.
    EXPECT_EQ(productVersionOfFile(dir.filePath("MISSING.EXE").toStdString()), std::nullopt);
    EXPECT_EQ(productVersionOfFile(dir.path().toStdString()), std::nullopt);  // a folder

    // This test program is linked with a version block as TavroWeb and Update are.
    EXPECT_EQ(productVersionOfFile("/proc/self/exe"), TAVRO_PROJECT_VERSION);
    // The table name is given in lower case here and still found, as in the lower-case table case
    // above; the expected version comes from the build's project version macro.
    EXPECT_EQ(versionBlockValueOfFile("/proc/self/exe", "280a04e4", "ProductName"), "updater_tests");
}

// Three characters gain a leading '0', other lengths up to eleven stay, and longer values are cut
// to eleven: "1.2.3.4.5.6.7" has thirteen and keeps "1.2.3.4.5.6". "añó" is padded though it takes
// five UTF-8 bytes, so the length counts characters.
TEST(VersionBlock, InstalledVersionPadsThreeCharactersAndKeepsEleven) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"693", "0693"},  {"0693", "0693"},       {"69", "69"},
        {"", ""},         {"añó", "0añó"},        {"1.2.3.4.5.6.7", "1.2.3.4.5.6"},
        {"12345678901", "12345678901"},
    };
    for (const auto& c : cases) EXPECT_EQ(installedVersion(c.value), c.expected) << c.value;
}

// Damaged programs of every kind read as a version or as "no block", never anything worse.
TEST(VersionBlock, RandomDamageNeverReadsPastTheFile) {
    const Image valid = standardBlock("1.1");
    const struct {
        const char* name;
        Image image;
    } programs[] = {{"PE", buildPe(valid)}, {"ELF", buildElf(valid)}};
    // A fixed seed gives every run the same damage, so a failure repeats.
    std::mt19937 random(20261216);
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        int versions = 0, none = 0;
        for (int round = 0; round < 20000; ++round) {
            Image damaged = program.image;
            // One to six bytes change per round, a quarter of them set to 0xFF to push lengths and
            // offsets high.
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = random() % damaged.size();
                damaged[at] = (random() % 4 == 0) ? 0xFF : static_cast<unsigned char>(random());
            }
            // One round in eight also cuts the image. Each round starts from the full copy, so the
            // size in the modulo is never zero.
            if (random() % 8 == 0) damaged.resize(random() % damaged.size());
            // Read from a copy of exactly that size, so that a read past the end is one past
            // the allocation (and caught by the address sanitizer where it is on).
            const std::vector<unsigned char> exact(damaged.begin(), damaged.end());
            const auto value = productVersion(exact);
            if (value) {
                ++versions;
                // A value read from damaged data stays within 65536 bytes.
                EXPECT_LE(value->size(), 65536u);
            } else {
                ++none;
            }
        }
        // Both outcomes must occur, so the damage neither always ruins the block nor never reaches
        // it.
        EXPECT_GT(versions, 0);
        EXPECT_GT(none, 0);
    }
}
