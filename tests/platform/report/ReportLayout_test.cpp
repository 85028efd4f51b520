/*
 * Checks the report path from project to output. parseReportProject reads a JSON project, and
 * layoutReport fills it from in-memory connections and parameters into the pages of a
 * ReportDocument. reportText, reportHtml and writeReportFile then turn that document into text,
 * HTML, PDF or a file. The sample project has one record band of groups. A count column comes from
 * a second connection, and a detail table from a third, both joined by Codigo to Cat. Each test
 * runs under fixed format settings, restored afterwards, so number text does not depend on the
 * machine.
 */
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportText.h"

#include "platform/format/FormatSettings.h"
#include "support/PdfText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::report;

namespace {

// "{{fin}}" stands for a literal "{fin}", which the text test expects. Titulo, Pagina and Paginas
// are not in the fixture's parameters, so the layout itself must fill them.
const char* const kProject = R"({
  "format": "tavro-report", "version": 1, "title": "Listado de prueba",
  "header": [{"center": "{Titulo}", "size": 14, "bold": true},
             {"left": "Formulador/Productor: {Usuario}", "right": "Página {Pagina} de {Paginas}", "rule": true}],
  "footer": [{"left": "Base: {DB}", "right": "{{fin}}"}],
  "bands": [{"connection": "RvDS", "style": "record", "empty": "No hay grupos.",
             "columns": [{"title": "Grupo", "field": "Nombre", "width": 100},
                         {"title": "Fórmulas", "field": "QLR", "connection": "RvDSdos",
                          "link": {"master": "Codigo", "detail": "Cat"}, "format": "%d", "empty": "0", "width": 50}],
             "details": [{"connection": "RvDS3", "link": {"master": "Codigo", "detail": "Cat"},
                          "title": "Insumos", "empty": "Sin insumos.",
                          "columns": [{"title": "Insumo", "field": "Nombre", "width": 66},
                                      {"title": "Valor", "field": "Valor", "width": 30, "format": "%.2f"},
                                      {"title": "Forraje", "field": "Tipo", "width": 25,
                                       "choices": {"1": "Sí", "0": "No"}}]}]}]})";

// Group 1 has the given number of items and no count row; group 2 has a count of 7 and no items.
// Between them, the "0" empty text of the count column and the "Sin insumos." text of the detail
// both show.
struct Fixture {
    MemoryConnection groups{{"Codigo", "Nombre"}};
    MemoryConnection counts{{"Cat", "QLR"}};
    MemoryConnection items{{"Cat", "Nombre", "Valor", "Tipo"}};
    ReportData data;

    explicit Fixture(int itemsOfFirst)
    {
        groups.addRow({std::int64_t{1}, std::string("Vacas en producción")});
        groups.addRow({std::int64_t{2}, std::string("Vaquillas <secas>")});
        counts.addRow({std::int64_t{2}, std::int64_t{7}});
        for (int i = 0; i < itemsOfFirst; ++i)
            items.addRow({1.0, std::string("Insumo ") + std::to_string(i + 1), 1234.5 / (i + 1), std::int64_t{i % 2}});
        data.connections = {{"RvDS", &groups}, {"RvDSdos", &counts}, {"RvDS3", &items}};
        data.parameters = {{"Usuario", "Ana Pérez"}, {"DB", "Establo La Esperanza"}};
    }
};

// reportText separates pages with form feeds, so splitting on them gives one string per page.
QStringList pagesOf(const std::string& text) { return QString::fromStdString(text).split(QLatin1Char('\f')); }

class ReportLayoutTest : public ::testing::Test {
protected:
    // Fixed settings make "%.2f" write a dot as decimal mark, which the column checks below rely
    // on.
    void SetUp() override { saved_ = setDefaultFormatSettings(FormatSettings::fixed()); }
    void TearDown() override { setDefaultFormatSettings(saved_); }
    FormatSettings saved_;
};

}  // namespace

TEST_F(ReportLayoutTest, TextHasParametersLinksLookupsAndAlignedColumns)
{
    Fixture f(3);
    const ReportDocument doc = layoutReport(parseReportProject(kProject, "t.rav"), f.data);
    ASSERT_EQ(doc.pages.size(), 1u);
    const std::string text = reportText(doc);
    for (const char* expected : {"Listado de prueba", "Formulador/Productor: Ana Pérez", "Página 1 de 1",
                                 "Base: Establo La Esperanza", "{fin}", "Grupo: Vacas en producción",
                                 "Fórmulas: 0", "Grupo: Vaquillas <secas>", "Fórmulas: 7", "Sin insumos.",
                                 "1234.50", "617.25", "411.50"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The second group's empty text comes after its own heading, not the first's rows.
    EXPECT_GT(text.find("Sin insumos."), text.find("Vaquillas"));
    // The first group's detail rows come before the second group's heading.
    EXPECT_GT(text.find("Vaquillas"), text.find("Insumo 3"));

    // Numbers end where their title ends; texts start where theirs starts.
    const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    // valueEnd is the column just past the title "Valor" (5 letters); tipoStart is where the title
    // "Forraje" begins.
    int valueEnd = -1, tipoStart = -1, rows = 0;
    for (const QString& l : lines) {
        if (l.contains(QLatin1String("Valor")) && l.contains(QLatin1String("Forraje"))) {
            valueEnd = int(l.indexOf(QLatin1String("Valor"))) + 5;
            tipoStart = int(l.indexOf(QLatin1String("Forraje")));
        }
    }
    ASSERT_GT(valueEnd, 0);
    for (const QString& l : lines) {
        if (!l.contains(QRegularExpression(QStringLiteral("Insumo \\d")))) continue;
        ++rows;
        const int dot = int(l.indexOf(QLatin1Char('.')));
        // With "%.2f" the dot sits three places before the end of the number, so dot + 3 ==
        // valueEnd means each value ends under the end of its title. For example "1234.50" ends in
        // the same column as "Valor".
        EXPECT_EQ(dot + 3, valueEnd) << l.toStdString();
        // The choices turn 0 and 1 into "No" and "Sí", which start in the same column as
        // "Forraje".
        EXPECT_TRUE(l.mid(tipoStart, 2) == QStringLiteral("Sí") || l.mid(tipoStart, 2) == QStringLiteral("No"))
            << l.toStdString();
    }
    EXPECT_EQ(rows, 3);
}

TEST_F(ReportLayoutTest, LongReportsBreakPagesAndRepeatColumnTitles)
{
    // 150 detail rows are enough for at least three pages.
    Fixture f(150);
    const ReportDocument doc = layoutReport(parseReportProject(kProject, "t.rav"), f.data);
    ASSERT_GE(doc.pages.size(), 3u);
    const int n = int(doc.pages.size());
    const QStringList pages = pagesOf(reportText(doc));
    ASSERT_EQ(pages.size(), n);
    int rows = 0;
    for (int i = 0; i < n; ++i) {
        const QString& page = pages[i];
        // Pagina and Paginas are filled on each page, with the page number and the final page
        // count.
        EXPECT_TRUE(page.contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n))) << i;
        // Every page is exactly one printed page long: 6 lines per inch.
        EXPECT_EQ(page.count(QLatin1Char('\n')), doc.linesPerPage()) << i;
        // The digits and the trailing space match data rows only, not the "Insumo" column title,
        // so every row is counted exactly once across the pages.
        rows += int(page.count(QRegularExpression(QStringLiteral("Insumo \\d+ "))));
    }
    EXPECT_EQ(rows, 150);
    // Column titles at the top of every page that continues the table, under
    // the record the rows belong to.
    for (int i = 1; i < n - 1; ++i) {
        EXPECT_TRUE(pages[i].contains(QLatin1String("Forraje"))) << i;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Grupo: Vacas en producción (cont.)"))) << i;
    }
}

TEST_F(ReportLayoutTest, HtmlHoldsTheSameTextsEscaped)
{
    Fixture f(2);
    // The group name holds angle brackets, which must come out as entities.
    const std::string html = reportHtml(layoutReport(parseReportProject(kProject, "t.rav"), f.data));
    for (const char* expected : {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "<title>Listado de prueba</title>",
                                 "Formulador/Productor: Ana Pérez", "Página 1 de 1", "Vaquillas &lt;secas&gt;",
                                 ">Insumo</th>", ">Valor</th>", "<td class=\"right\">1234.50</td>",
                                 "<td class=\"left\">Sí</td>", "Base: Establo La Esperanza"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    // The raw brackets must appear nowhere in the HTML.
    EXPECT_EQ(html.find("<secas>"), std::string::npos);
}

TEST_F(ReportLayoutTest, PdfHoldsTheTextsOnItsPages)
{
    Fixture f(150);
    const ReportDocument doc = layoutReport(parseReportProject(kProject, "t.rav"), f.data);
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.pdf").toStdString();
    std::vector<int> seen;
    // The callback is called once per page; returning true lets writing go on.
    ASSERT_TRUE(writeReportFile(doc, path, FileFormat::Pdf, [&](int page) {
        seen.push_back(page);
        return true;
    }));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // The PDF has as many pages as the laid-out document.
    EXPECT_EQ(test::pdfPages(path), int(doc.pages.size()));
    EXPECT_EQ(seen.size(), doc.pages.size());
    const std::string text = test::pdfText(path);
    for (const char* expected : {"Listado de prueba", "Formulador/Productor: Ana Pérez",
                                 "Página 1 de ", "Grupo: Vacas en producción", "Fórmulas: 7", "Insumo 150",
                                 "1234.50", "Sin insumos.", "Base: Establo La Esperanza"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(ReportLayoutTest, StoppedOrFailedOutputLeavesTheOldFile)
{
    Fixture f(150);
    const ReportDocument doc = layoutReport(parseReportProject(kProject, "t.rav"), f.data);
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.txt").toStdString();
    {
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antes");
    }
    // Writing stops when the callback returns false at page 2. The call then returns false and the
    // existing file keeps its old contents.
    EXPECT_FALSE(writeReportFile(doc, path, FileFormat::Pdf, [](int page) { return page < 2; }));
    EXPECT_FALSE(writeReportFile(doc, path, FileFormat::Text, [](int) { return false; }));
    try {
        // A missing folder throws a ReportError instead of returning false. Its message has the
        // system's reason in Spanish.
        writeReportFile(doc, dir.filePath("no/r.txt").toStdString(), FileFormat::Text);
        ADD_FAILURE() << "written into a folder that does not exist";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("no existe el archivo o la carpeta"), std::string::npos) << e.what();
    }
    QFile old(QString::fromStdString(path));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // After the stop, the refusal and the exception, the file still holds "antes".
    EXPECT_EQ(old.readAll(), "antes");
    // The extension decides the format regardless of case, and "htm" counts as HTML.
    EXPECT_EQ(fileFormatFor("a/b.TXT"), FileFormat::Text);
    EXPECT_EQ(fileFormatFor("b.htm"), FileFormat::Html);
    EXPECT_EQ(fileFormatFor("b.pdf"), FileFormat::Pdf);
}

TEST_F(ReportLayoutTest, MissingConnectionsAndFieldsAreNamed)
{
    Fixture f(1);
    const struct {
        const char* drop;      // connection taken away
        const char* field;     // a field name put in place of "Valor"
        std::string error;
    } cases[] = {
        {"RvDS3", nullptr,
         "El proyecto de reporte \"Listado de prueba\" lee la conexión de datos \"RvDS3\", que este reporte no ofrece."},
        {nullptr, "Precio",
         "El proyecto de reporte \"Listado de prueba\" lee el campo \"Precio\" de la conexión de datos \"RvDS3\", que no lo tiene."},
    };
    for (const auto& c : cases) {
        // Copies of the fixture's data and the project text, so each case changes only its own
        // copy.
        ReportData data = f.data;
        std::string json = kProject;
        if (c.drop) data.connections.erase(c.drop);
        // 16 is the length of "field": "Valor" with its quotes, so only the Valor column of the
        // RvDS3 detail gets the new name.
        if (c.field) json.replace(json.find("\"field\": \"Valor\""), 16, std::string("\"field\": \"") + c.field + "\"");
        try {
            layoutReport(parseReportProject(json, "t.rav"), data);
            ADD_FAILURE() << "no error";
        } catch (const ReportError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(ReportParameters, AreFilledByName)
{
    const std::map<std::string, std::string> p = {{"Usuario", "Ana"}, {"DB", "Tambo"}};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{Usuario} en {DB}", "Ana en Tambo"}, {"{usuario}", "Ana"}, {"{Grupo}", ""},
        {"{{Usuario}}", "{Usuario}"},          {"sin cierre {DB", "sin cierre {DB"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fillParameters(c.text, p), c.expected) << c.text;
    // The status templates get the page number put into their text.
    EXPECT_EQ(statusText(kPrinterStatus, 3), "Imprimiendo página 3");
    EXPECT_EQ(statusText(kFileStatus, 12), "Generando la página 12");
}
