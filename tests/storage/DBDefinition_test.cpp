/*
 * Tests for reading, checking and writing the "DB.def" definition file kept in a work file's
 * extraction folder. ReadDefinition takes a folder and a DefinitionLocale and returns a
 * DBDefinition, falling back to zero or empty fields for anything missing or unreadable.
 * CheckVersion turns the read version into UpgradeSteps or throws UnknownVersionError.
 * WriteDefinition and WriteNewDefinition rewrite the file in place, and most cases read the result
 * back to compare. Each test gets a fresh QTemporaryDir: put lays down raw bytes and get returns
 * the file's exact bytes.
 */
#include "storage/DBDefinition.h"

#include "platform/format/FormatSettings.h"
#include "platform/ini/IniFile.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

// The two locales differ only in the decimal separator, so cases that read the same text under
// both show that the separator choice does not limit what is accepted.
const DefinitionLocale kPoint{'.', "dd/MM/yyyy"};
const DefinitionLocale kComma{',', "dd/MM/yyyy"};

class DBDefinitionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string folder() const { return dir.path().toStdString(); }
    std::string file() const { return folder() + "/DB.def"; }
    // A failed write ends only this helper, not the calling test, because a fatal gtest assertion
    // returns from the function it is in.
    void put(const std::string& bytes, const char* name = "DB.def") const
    {
        ASSERT_TRUE(test::writeFileBytes(folder() + "/" + name, bytes));
    }
    std::string get() const { return test::readFileBytes(file()); }
};

TEST_F(DBDefinitionTest, VersionReadsWithEitherSeparator)
{
    struct Case { const char* text; const DefinitionLocale* locale; std::int64_t raw; };
    // raw is the version times 10000, so "1110.04" reads as 11100400. Digits past the fourth
    // decimal are dropped ("1110.0400004" gives 11100400). Grouped thousands ("1.110,04"), an
    // overflowing value ("1e300"), letters and empty text all read as 0.
    const Case cases[] = {
        {"1110.04", &kPoint, 11100400}, {"1110,04", &kPoint, 11100400},
        {"1110.04", &kComma, 11100400}, {"1110,04", &kComma, 11100400},
        {"1110.01", &kPoint, 11100100}, {"1110", &kPoint, 11100000},
        {"1110.0400004", &kPoint, 11100400}, {"abc", &kPoint, 0}, {"", &kPoint, 0},
        {"1.110,04", &kComma, 0}, {"1e300", &kPoint, 0},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so every read sees only that case's Ver line.
        put(std::string("[Def]\r\nVer=") + c.text + "\r\n");
        EXPECT_EQ(ReadDefinition(folder(), *c.locale).Ver.raw(), c.raw) << c.text;
    }
}

TEST_F(DBDefinitionTest, VersionCheck)
{
    struct Case { std::int64_t raw; bool accepted; UpgradeSteps steps; };
    // Only four versions are accepted. 1110.04 needs no upgrade steps, 1110.03 and 1110.02 need
    // the first step, and 1110.01 needs all three. 1110.00, 1110.05, 0 and one raw unit above the
    // current version all throw.
    const Case cases[] = {
        {11100400, true, {false, false, false}}, {11100300, true, {true, false, false}},
        {11100200, true, {true, false, false}},  {11100100, true, {true, true, true}},
        {11100000, false, {}}, {11100500, false, {}}, {0, false, {}}, {11100401, false, {}},
    };
    for (const auto& c : cases) {
        DBDefinition d;
        d.Ver = Money::fromRaw(c.raw);
        if (c.accepted) {
            EXPECT_EQ(CheckVersion(d), c.steps) << c.raw;
        } else {
            // Uses try/catch rather than EXPECT_THROW so the message text can be checked as well.
            try {
                CheckVersion(d);
                ADD_FAILURE() << c.raw << " accepted";
            } catch (const UnknownVersionError& e) {
                EXPECT_STREQ(e.what(), "El archivo QVV es de una versión no reconocida.");
            }
        }
    }
}

TEST_F(DBDefinitionTest, MissingOrDamagedFileReadsDefaults)
{
    EXPECT_EQ(ReadDefinition(folder(), kPoint), DBDefinition());
    put("garbage without line ends \x01\x02\xFF");
    EXPECT_EQ(ReadDefinition(folder(), kPoint), DBDefinition());
    // Each bad value falls back on its own: "abc" and the non-integer "12.5" give 0, an empty
    // value gives 0, "no" is false, and "7" counts as true. Ver is absent, so it stays 0 and
    // CheckVersion must reject it.
    put("[Def]\r\nPrecio=abc\r\nMS=12.5\r\nCategoria=\r\nEnBaseFresca=no\r\nUsarMS=7\r\n");
    const DBDefinition d = ReadDefinition(folder(), kPoint);
    EXPECT_EQ(d.Precio, 0);
    EXPECT_EQ(d.MS, 0);
    EXPECT_EQ(d.Categoria, 0);
    EXPECT_FALSE(d.EnBaseFresca);
    EXPECT_TRUE(d.UsarMS);
    EXPECT_THROW(CheckVersion(d), UnknownVersionError);
    // Reading leaves the file's bytes exactly as they were.
    EXPECT_EQ(get(), "[Def]\r\nPrecio=abc\r\nMS=12.5\r\nCategoria=\r\nEnBaseFresca=no\r\nUsarMS=7\r\n");
}

TEST_F(DBDefinitionTest, TextsAreCutToFiftyCharacters)
{
    // Sixty characters but sixty-one bytes, since the leading ñ takes two bytes in UTF-8. Cutting
    // at fifty characters therefore keeps 51 bytes.
    const std::string sixty = "ñ" + std::string(59, 'a');
    put("[User]\r\nNombre=" + sixty + "\r\nAutor=" + sixty + "\r\nComentario=" + sixty + "\r\n");
    const DBDefinition d = ReadDefinition(folder(), kPoint);
    EXPECT_EQ(d.Nombre, sixty.substr(0, 51));   // ñ is two bytes
    EXPECT_EQ(d.Autor, d.Nombre);
    EXPECT_EQ(d.Comentario, d.Nombre);
}

TEST_F(DBDefinitionTest, NameOfFileInAnyLetterCase)
{
    // The file is still found when its name differs from "DB.def" only in letter case.
    put("[Def]\r\nVer=1110.03\r\n", "db.DEF");
    EXPECT_EQ(ReadDefinition(folder(), kPoint).Ver.raw(), 11100300);
}

TEST_F(DBDefinitionTest, WriteKeepsUnknownLinesAndRoundTrips)
{
    // The unknown key, the comment line and the foreign section must survive a write.
    put("[User]\r\nNombre=Viejo\r\nExtra=guardar\r\n; nota\r\n[Otra]\r\nK=V\r\n");
    DBDefinition d;
    d.Nombre = "Tambo Sur";
    d.Autor = "Ana";
    d.Comentario = "Año 2024";
    d.Precio = 1;
    d.MS = 2;
    d.Categoria = -3;
    d.EnBaseFresca = true;
    d.UsarMS = false;
    d.Ver = CurrentSchemaVersion;
    WriteDefinition(folder(), d, kComma);
    // Autor and Comentario are added after the lines already in [User], and [Def] is appended as a
    // new section. Booleans are written as 1/0 and Ver uses the comma locale. The ñ is stored as
    // the single byte F1, yet it reads back equal to the UTF-8 text.
    EXPECT_EQ(get(),
              "[User]\r\nNombre=Tambo Sur\r\nExtra=guardar\r\n; nota\r\nAutor=Ana\r\n"
              "Comentario=A\xF1o 2024\r\n[Otra]\r\nK=V\r\n"
              "[Def]\r\nVer=1110,04\r\nPrecio=1\r\nMS=2\r\nCategoria=-3\r\nEnBaseFresca=1\r\nUsarMS=0\r\n");
    // The written file reads back the same under either locale.
    EXPECT_EQ(ReadDefinition(folder(), kPoint), d);
    EXPECT_EQ(ReadDefinition(folder(), kComma), d);
}

TEST_F(DBDefinitionTest, NewDefinition)
{
    // Nombre takes the last part of a backslash-separated path. Comentario carries today's date in
    // the locale's short date format.
    WriteNewDefinition(folder(), "C:\\Datos\\Granja.qvv", "Pedro", kComma);
    const DBDefinition d = ReadDefinition(folder(), kComma);
    EXPECT_EQ(d.Nombre, "Granja.qvv");
    EXPECT_EQ(d.Autor, "Pedro");
    EXPECT_EQ(d.Comentario,
              "Creado por Tavro 1.1 (" + QDate::currentDate().toString("dd/MM/yyyy").toStdString() + ")");
    EXPECT_EQ(d.Ver, CurrentSchemaVersion);
    EXPECT_EQ(d.Precio, 0);
    EXPECT_EQ(d.MS, 0);
    EXPECT_EQ(d.Categoria, 0);
    EXPECT_FALSE(d.EnBaseFresca);
    EXPECT_FALSE(d.UsarMS);
    EXPECT_NE(get().find("Ver=1110,04\r\n"), std::string::npos);
}

TEST_F(DBDefinitionTest, WriteIntoMissingFolderFails)
{
    EXPECT_ANY_THROW(WriteDefinition(folder() + "/missing", DBDefinition(), kPoint));
}

// A link planted at "DB.def" in the extraction folder, or a pipe: the
// definition is neither read from nor written into what it leads to, and
// the write says why it refuses.
TEST_F(DBDefinitionTest, ALinkOrPipeAtTheDefinitionIsNeitherReadNorWrittenThrough)
{
    // The target lies inside the temporary folder, and each pass removes the previous DB.def
    // before planting the link or pipe.
    const std::string outside = dir.path().toStdString() + "/fuera.ini";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        QFile::remove(QString::fromStdString(file()));
        ASSERT_TRUE(test::writeFileBytes(outside, "[User]\r\nSecreto=ajeno\r\n"));
        ASSERT_EQ(pipe ? ::mkfifo(file().c_str(), 0600) : ::symlink(outside.c_str(), file().c_str()), 0);
        DBDefinition d;
        d.Nombre = "Tambo Sur";
        try {
            WriteDefinition(folder(), d, kComma);
            ADD_FAILURE() << "written";
        } catch (const IniError& e) {
            EXPECT_NE(std::string(e.what()).find("no es un archivo normal"), std::string::npos) << e.what();
        }
        // The file the link leads to is left unchanged.
        EXPECT_EQ(test::readFileBytes(outside), "[User]\r\nSecreto=ajeno\r\n");
        struct stat st {};
        // lstat shows the link or pipe itself is still in place, so the write did not replace it
        // either.
        ASSERT_EQ(::lstat(file().c_str(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

TEST(SchemaVersionText, TwoDecimals)
{
    // Versions are formatted with exactly two decimals. 11100450 is 1110.045 and comes out as
    // "1110,05"; negatives keep their sign.
    EXPECT_EQ(FormatSchemaVersion(Money::fromRaw(11100400), '.'), "1110.04");
    EXPECT_EQ(FormatSchemaVersion(Money::fromRaw(11100450), ','), "1110,05");
    EXPECT_EQ(FormatSchemaVersion(Money::fromRaw(0), '.'), "0.00");
    EXPECT_EQ(FormatSchemaVersion(Money::fromRaw(-15000), '.'), "-1.50");
}

// The program's own forms whatever the machine's locale (tests run under
// C): "DB.def" of a new work file is dated dd/mm/yyyy, its version written
// with the program's decimal separator.
TEST_F(DBDefinitionTest, ANewDefinitionIsDatedTheSpanishWay)
{
    // The fixed settings returned by setDefaultFormatSettings are restored right after
    // DefinitionLocale::system() is read, so the write below runs under the machine's own
    // settings.
    const FormatSettings saved = setDefaultFormatSettings(FormatSettings::fixed(",", "."));
    const DefinitionLocale own = DefinitionLocale::system();
    setDefaultFormatSettings(saved);
    EXPECT_EQ(own.decimalSeparator, ',');
    EXPECT_EQ(own.shortDateFormat, "dd/MM/yyyy");
    WriteNewDefinition(folder(), "Granja.qvv", "Pedro");
    const std::string comment = ReadDefinition(folder()).Comentario;
    const QDate today = QDate::currentDate();
    // The expected date is built by zero-padded formatting rather than by a Qt date format, so it
    // does not depend on the same locale path as the code under test.
    EXPECT_EQ(comment, "Creado por Tavro 1.1 (" + QString::asprintf("%02d/%02d/%04d", today.day(), today.month(),
                                                                      today.year()).toStdString() + ")");
}

}  // namespace
}  // namespace tavro
