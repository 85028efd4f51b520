/*
 * Tests the spreadsheet writer: sheet names are cleaned and made unique, an .xls file name becomes
 * .xlsx, and workbooks are saved into a temporary folder and read back through the test's xlsx
 * reader. Each save test builds a Workbook, adds sheets with addSheet, fills rows and calls save,
 * then compares what readXlsx returns: header and typed cells, the text of numbers, and, when a
 * save fails, an untouched earlier file and no stray files beside it.
 */
#include "platform/spreadsheet/Workbook.h"

#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::sheet;

TEST(SheetName, IsMadeValid)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Listado", "Listado"},
        {"Ins a/b:c*d?e[f]g\\h", "Ins a_b_c_d_e_f_g_h"},
        {"'Vacas'", "Vacas"},
        {"", "Hoja"},
        {"   ", "Hoja"},
        {"[]", "__"},
        // 31 characters, counted as characters: "Ins " + 27.
        {"Ins Fórmula de vacas en producción alta", "Ins Fórmula de vacas en producc"},
        // Cut by characters, not bytes: 27 two-byte letters after "Nut ".
        {"Nut ñññññññññññññññññññññññññññññññññ", "Nut ñññññññññññññññññññññññññññ"},
    };
    // Streaming the input names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(validSheetName(c.name), c.expected) << c.name;
}

TEST(SheetName, IsMadeUniqueIgnoringCase)
{
    Workbook book;
    // "listado" and "LISTADO" collide with "Listado" once case is ignored, so they get " (2)" and
    // " (3)". The second long name, cut to 31 characters, collides with the first. Its base is
    // then cut to 27 characters so that, with " (2)", it is still 31: "Ins Fórmula de vacas en
    // pro" plus four characters.
    const char* names[] = {"Listado", "listado", "LISTADO", "Ins Fórmula de vacas en producción alta",
                           "Ins Fórmula de vacas en producción baja"};
    for (const char* n : names) book.addSheet(n);
    std::vector<std::string> got;
    // The expected order is the order in which the sheets were added.
    for (const auto& s : book.sheets()) got.push_back(s->name());
    EXPECT_EQ(got, (std::vector<std::string>{"Listado", "listado (2)", "LISTADO (3)", "Ins Fórmula de vacas en producc",
                                             "Ins Fórmula de vacas en pro (2)"}));
}

TEST(WorkbookFileName, XlsBecomesXlsx)
{
    // Only a trailing ".xls" in either case gets an "x" appended, and the case is kept, as in
    // "a.XLSx". A bare "xls" with no dot is left as it is.
    EXPECT_EQ(workbookFileName("QuorRep46000.5.xls"), "QuorRep46000.5.xlsx");
    EXPECT_EQ(workbookFileName("a.XLS"), "a.XLSx");
    EXPECT_EQ(workbookFileName("a.xlsx"), "a.xlsx");
    EXPECT_EQ(workbookFileName("xls"), "xls");
}

TEST(Workbook, ReadsBackSheetsHeadersAndTypedCells)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("libro.xlsx").toStdString();
    Workbook book;
    Sheet& a = book.addSheet("Insumos: todos");
    a.setHeader({"Nombre", "Valor", "Cantidad", "Precio"});
    // Money::fromRaw counts ten-thousandths, so 12345 reads back as "1.2345" and -5 as "-0.0005".
    a.addRow({std::string("Maíz molido"), 1.5, std::int64_t{3}, Money::fromRaw(12345)});
    // A default Cell{} is empty and reads back as "".
    a.addRow({std::string("Heno"), Cell{}, std::int64_t{-2}, Money::fromRaw(-5)});
    // The expected text of column 1 stays "1.5" even with the three-decimal format set on it.
    a.setNumberFormat(1, "0.000");
    // The same name again: the colon becomes an underscore, and the collision adds " (2)".
    Sheet& b = book.addSheet("Insumos: todos");
    b.addRow({std::string("sin títulos")});
    book.save(path);

    const auto sheets = test::readXlsx(path);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Insumos_ todos");
    EXPECT_EQ(sheets[1].name, "Insumos_ todos (2)");
    const auto& s = sheets[0];
    // One header row plus two data rows.
    EXPECT_EQ(s.rowCount(), 3);
    const char* expected[3][4] = {{"Nombre", "Valor", "Cantidad", "Precio"},
                                  {"Maíz molido", "1.5", "3", "1.2345"},
                                  {"Heno", "", "-2", "-0.0005"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(s.cell(r, c), expected[r][c]) << r << "," << c;
    // The name cell is stored as text, while the plain number and the Money value are stored as
    // numbers.
    EXPECT_FALSE(s.isNumber(1, 0));
    EXPECT_TRUE(s.isNumber(1, 1));
    EXPECT_TRUE(s.isNumber(1, 3));
    EXPECT_EQ(sheets[1].cell(0, 0), "sin títulos");
}

// A number reads back as it was given: the writer's 16 digits would turn
// 804.0555 into 804.0555000000001.  Strings, whole numbers and the shared
// strings' indices stay as they are.
TEST(Workbook, NumbersAreWrittenInTheirShortestForm)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("numeros.xlsx").toStdString();
    Workbook book;
    Sheet& s = book.addSheet("Precios");
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it is expected to read back as "0.3". 100.0
    // loses its decimal point, 1e-7 is written as a plain decimal, and 6.02e23 keeps an exponent.
    // The last case is text, so its digits stay untouched.
    const std::vector<std::pair<Cell, const char*>> cases = {
        {804.0555, "804.0555"},          {Money::fromRaw(8040555), "804.0555"}, {1234567.8901, "1234567.8901"},
        {0.1 + 0.2, "0.3"},              {-0.5, "-0.5"},                        {100.0, "100"},
        {std::int64_t{123456}, "123456"}, {1e-7, "0.0000001"},                       {6.02e23, "6.02e+23"},
        {std::string("804.0555000000001"), "804.0555000000001"},
    };
    // i % cases.size() cycles through the ten cases, so each one is written 12 times. The 120
    // distinct names give shared-string indices up to three digits.
    for (int i = 0; i < 120; ++i) s.addRow({std::string("Insumo ") + std::to_string(i), cases[i % cases.size()].first});
    book.save(path);
    const auto sheets = test::readXlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(sheets[0].cell(i, 0), "Insumo " + std::to_string(i));
        EXPECT_EQ(sheets[0].cell(i, 1), cases[i % cases.size()].second) << i;
    }
}

TEST(Workbook, FailedSaveKeepsTheOldFileAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("libro.xlsx").toStdString();
    {
        // "antes" is written first, so any overwrite by a failed save would show.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antes");
    }
    Workbook book;
    book.addSheet("Hoja1").addRow({std::string("x")});
    // The folder "falta" does not exist, so this save must throw.
    EXPECT_THROW(book.save(dir.filePath("falta/libro.xlsx").toStdString()), SpreadsheetError);

    // A folder that cannot be written into.
    QDir(dir.path()).mkdir("cerrada");
    // Owner read and execute only: files cannot be created inside the folder.
    QFile::setPermissions(dir.filePath("cerrada"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The probe file is created only where permissions are not enforced, and then the check is
    // skipped. The probe lives in the subfolder, so it does not affect the file list checked
    // below.
    if (!QFile(dir.filePath("cerrada/prueba")).open(QIODevice::WriteOnly)) {   // root writes anyway
        try {
            book.save(dir.filePath("cerrada/libro.xlsx").toStdString());
            ADD_FAILURE() << "saved into a read-only folder";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find("No se pudo guardar la planilla"), std::string::npos);
        }
    }
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "antes");
    // QDir::Files with Hidden lists the plain and hidden files of the top folder but no
    // subfolders. Only libro.xlsx may remain there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"libro.xlsx"});

    // A save to the real path replaces "antes" and still leaves one file.
    book.save(path);
    EXPECT_EQ(test::readXlsx(path).at(0).cell(0, 0), "x");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"libro.xlsx"});
}
