/*
 * Checks IniFile, which reads sections and keys, matching them without regard to case, from UTF-8
 * or code page 1252 text, and saves changes in code page 1252 with CRLF line ends while leaving
 * every other line as it was. The fixture gives each test a path in a fresh temporary folder; put
 * and get handle its raw bytes. The static toInteger and toFloat helpers are tested directly.
 */
#include "platform/ini/IniFile.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace tavro {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path() const { return (dir.path() + "/test.ini").toStdString(); }
    void put(const std::string& bytes) const { ASSERT_TRUE(test::writeFileBytes(path(), bytes)); }
    std::string get() const { return test::readFileBytes(path()); }
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated)
{
    IniFile ini(path());
    EXPECT_EQ(ini.readString("User", "Granja", "def"), "def");
    EXPECT_EQ(ini.readInteger("User", "RO", 7), 7);
    EXPECT_TRUE(ini.sections().empty());
    // The expected text is what get gives for an absent file, so reading did not create it.
    EXPECT_EQ(get(), "<missing>");
}

TEST_F(IniFileTest, ProfileLookupRules)
{
    put("; leading comment\r\n"
        "orphan=before any section\r\n"
        "  [ User ]  trailing text\r\n"
        "  Nombre  =   Granja Norte   \r\n"
        ";Autor=commented out\r\n"
        "nombre=second occurrence\r\n"
        "Quoted=\"  kept spaces \"\r\n"
        "Eq=a=b\r\n"
        "no equals sign\r\n"
        "[user]\r\n"
        "Autor=in a later section of the same name\r\n"
        "[Def]\r\n"
        "Ver=1110.04\r\n");
    IniFile ini(path());
    // Case and surrounding spaces are ignored, and the first Nombre line wins over the later
    // nombre.
    EXPECT_EQ(ini.readString("USER", "NOMBRE", ""), "Granja Norte");
    // Neither the commented-out Autor nor the one in the later [user] section is found: only the
    // first section of a name is searched.
    EXPECT_EQ(ini.readString("User", "Autor", "none"), "none");
    EXPECT_EQ(ini.readString("User", "Quoted", ""), "  kept spaces ");
    EXPECT_EQ(ini.readString("User", "Eq", ""), "a=b");
    EXPECT_EQ(ini.readString("", "orphan", "none"), "none");
    EXPECT_EQ(ini.readString("def", "ver", ""), "1110.04");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"User", "Def"}));
    // Keys keep their written spelling; the duplicate nombre and the line without an equals sign
    // are left out.
    EXPECT_EQ(ini.keys("user"), (std::vector<std::string>{"Nombre", "Quoted", "Eq"}));
    EXPECT_TRUE(ini.keyExists("User", "eq"));
    EXPECT_FALSE(ini.keyExists("Def", "Nombre"));
}

TEST_F(IniFileTest, LineEndsOfEveryKind)
{
    // LF, a lone CR and CRLF all end a line, and the last line needs no end.
    put("[A]\nx=1\r[B]\r\ny=2");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("A", "x", 0), 1);
    EXPECT_EQ(ini.readInteger("B", "y", 0), 2);
}

TEST_F(IniFileTest, FileWithoutLineEndsReadsDefaults)
{
    // With no line end the whole text is one header line, and the text after its bracket is
    // ignored like any trailing text.
    put("[User]Granja=x");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("User", "Granja", "def"), "def");
}

TEST_F(IniFileTest, EncodingsOnRead)
{
    // UTF-8 with a byte-order mark, then a line in code page 1252.
    put("\xEF\xBB\xBF[User]\r\nA=Compa\xC3\xB1\xC3\xAD" "a\r\nB=Compa\xF1\xED" "a \x80\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("User", "A", ""), "Compañía");
    // Each line is decoded on its own: A is valid UTF-8 and B is not, so B is read as code page
    // 1252.
    EXPECT_EQ(ini.readString("User", "B", ""), "Compañía €");
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLine)
{
    const std::string original =
        "; comentario\n"
        "[User]\n"
        "Granja=Vieja\n"
        "Otro=Valor\xE9\n"        // 1252 byte, not touched
        "\n"
        "[Extra]\n"
        "Desconocida=1\n";
    put(original);
    IniFile ini(path());
    ini.writeString("user", "GRANJA", "Nueva ñ");
    ini.writeString("User", "Compania", "Señor €");
    ini.writeString("Dirs", "QVWPath", "/home/x");
    ini.save();
    // The matched key takes the spelling it was written with, a new key goes after the section's
    // last key and before the blank line, and a new section goes at the end.
    EXPECT_EQ(get(),
              "; comentario\r\n"
              "[User]\r\n"
              "GRANJA=Nueva \xF1\r\n"
              "Otro=Valor\xE9\r\n"
              "Compania=Se\xF1or \x80\r\n"
              "\r\n"
              "[Extra]\r\n"
              "Desconocida=1\r\n"
              "[Dirs]\r\n"
              "QVWPath=/home/x\r\n");
    IniFile again(path());
    EXPECT_EQ(again.readString("User", "Granja", ""), "Nueva ñ");
    EXPECT_EQ(again.readString("User", "Otro", ""), "Valoré");
    EXPECT_EQ(again.readString("Extra", "Desconocida", ""), "1");
}

TEST_F(IniFileTest, CharacterOutside1252BecomesQuestionMark)
{
    IniFile ini(path());
    ini.writeString("S", "K", "a\xE2\x88\x9A" "b");   // square root sign
    ini.save();
    EXPECT_EQ(get(), "[S]\r\nK=a?b\r\n");
}

TEST_F(IniFileTest, LineBreakInValueCannotAddLines)
{
    IniFile ini(path());
    ini.writeString("S", "K", "a\r\n[Dirs]\nQVWPath=/x");
    ini.save();
    // CR and LF in a value each become a space, so a value cannot start a line of its own.
    EXPECT_EQ(get(), "[S]\r\nK=a  [Dirs] QVWPath=/x\r\n");
    EXPECT_FALSE(IniFile(path()).sectionExists("Dirs"));
}

TEST_F(IniFileTest, EraseKeyAndSection)
{
    put("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n[C]\r\n");
    IniFile ini(path());
    ini.eraseKey("A", "X");
    ini.eraseKey("A", "missing");
    EXPECT_EQ(ini.keys("A"), std::vector<std::string>{"y"});
    // Every section of the name goes, the later [a] as well as [A], with their keys.
    ini.eraseSection("a");
    ini.save();
    EXPECT_EQ(get(), "[B]\r\nz=3\r\n[C]\r\n");
}

TEST_F(IniFileTest, IntegerRules)
{
    struct Case { const char* text; int expected; };
    // Decimal with optional sign and spaces, hex after $ or 0x, and $FFFFFFFF wrapping to -1;
    // values past the int range, trailing text and a bare prefix fail, so 99 stays.
    const Case cases[] = {
        {"12", 12}, {"-1", -1}, {"+5", 5}, {" 7 ", 7}, {"$1F", 31}, {"0x10", 16},
        {"-$10", -16}, {"$FFFFFFFF", -1}, {"2147483647", 2147483647}, {"-2147483648", INT_MIN},
        {"2147483648", 99}, {"12a", 99}, {"", 99}, {"1.5", 99}, {"$", 99}, {"0x", 99}, {"--1", 99},
    };
    for (const auto& c : cases) {
        int v = 99;
        if (!IniFile::toInteger(c.text, v)) v = 99;
        EXPECT_EQ(v, c.expected) << c.text;
    }
}

TEST_F(IniFileTest, FloatRules)
{
    struct Case { const char* text; char sep; bool ok; long double value; };
    // The separator is chosen by the caller and the other one is refused, as are group separators
    // and values out of range.
    const Case cases[] = {
        {"1110.04", '.', true, 1110.04L}, {"1110,04", ',', true, 1110.04L},
        {"1110,04", '.', false, 0}, {"1110.04", ',', false, 0}, {"-2.5e2", '.', true, -250},
        {".5", '.', true, 0.5L}, {"5.", '.', true, 5}, {"+3", '.', true, 3}, {"1e", '.', false, 0},
        {"abc", '.', false, 0}, {"", '.', false, 0}, {"1.000,5", ',', false, 0}, {"1e999", '.', false, 0},
    };
    for (const auto& c : cases) {
        long double v = 0;
        EXPECT_EQ(IniFile::toFloat(c.text, c.sep, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.value), 1e-9) << c.text;
        }
    }
}

TEST_F(IniFileTest, BoolIsIntegerNotZero)
{
    put("[S]\r\na=1\r\nb=0\r\nc=-3\r\nd=yes\r\n");
    IniFile ini(path());
    EXPECT_TRUE(ini.readBool("S", "a", false));
    EXPECT_FALSE(ini.readBool("S", "b", true));
    EXPECT_TRUE(ini.readBool("S", "c", false));
    // A non-number is neither true nor false: the default comes back, as the two d lines show.
    EXPECT_TRUE(ini.readBool("S", "d", true));   // unreadable: the default
    EXPECT_FALSE(ini.readBool("S", "d", false));
}

TEST_F(IniFileTest, UnreadableFileIsNeverReplaced)
{
    put("[S]\r\nk=v\r\n");
    // The file is write-only while the object loads it, then readable again before saving, so the
    // refusal to replace it comes from IniFile keeping track of the failed read.
    QFile::setPermissions(QString::fromStdString(path()), QFileDevice::WriteOwner);
    IniFile ini(path());
    QFile::setPermissions(QString::fromStdString(path()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ini.keyExists("S", "k")) GTEST_SKIP() << "running with rights that read any file";
    ini.writeString("S", "k", "w");
    EXPECT_THROW(ini.save(), IniError);
    EXPECT_EQ(get(), "[S]\r\nk=v\r\n");
}

// It says why in the user's words.
TEST_F(IniFileTest, SaveIntoMissingFolderFails)
{
    IniFile ini((dir.path() + "/no/such/folder/x.ini").toStdString());
    ini.writeString("S", "k", "v");
    try {
        ini.save();
        ADD_FAILURE() << "saved";
    } catch (const IniError& e) {
        EXPECT_NE(std::string(e.what()).find("no existe el archivo o la carpeta"), std::string::npos) << e.what();
    }
}


}  // namespace
}  // namespace tavro
