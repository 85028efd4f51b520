/*
 * Checks how parseReportProject turns a JSON report project into a ReportProject, and the exact
 * Spanish ReportError message for each kind of unreadable or damaged input. It also checks that
 * loadReportProject names a missing file. errorOf runs the parser and returns its message, or "(no
 * error)" when the input is accepted. kMinimal holds the least the parser accepts, so the project
 * tests can compare each failing input against it.
 */
#include "platform/report/ReportProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavro::report;

namespace {

// Format, version 1, a title, and one band with a connection and a single column.
const char* const kMinimal = R"({"format": "tavro-report", "version": 1, "title": "T",
  "bands": [{"connection": "RvDS", "columns": [{"field": "Nombre"}]}]})";

// The file name passed here is the one the messages quote.
std::string errorOf(const std::string& json)
{
    try {
        parseReportProject(json, "Insumo.rav");
    } catch (const ReportError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ReportProject, ReadsEveryPart)
{
    const ReportProject p = parseReportProject(R"({
      "format": "tavro-report", "version": 1, "title": "Listado de grupos",
      "page": {"size": "A4", "orientation": "landscape", "margins": {"left": 10, "top": 8, "right": 12, "bottom": 9}},
      "font": {"family": "Courier New", "size": 10},
      "header": [{"left": "{Usuario}", "center": "{Titulo}", "right": "{Fecha}", "size": 14, "bold": true, "rule": true}],
      "footer": [{"right": "Página {Pagina} de {Paginas}"}],
      "bands": [{"connection": "RvDS", "style": "record", "title": "Grupos", "empty": "Nada",
                 "columns": [{"title": "Grupo", "field": "Nombre", "width": 60},
                             {"title": "Fórmulas", "field": "QLR", "connection": "RvDSdos",
                              "link": {"master": "Codigo", "detail": "Cat"}, "format": "%d", "empty": "0"},
                             {"title": "TCO", "field": "TCO", "align": "center", "choices": {"1": "Sí"}}],
                 "details": [{"connection": "RvDS3", "link": {"master": "Codigo", "detail": "Cat"},
                              "columns": [{"field": "Nombre"}]}]}]})",
                                               "Grupo.rav");
    EXPECT_EQ(p.title, "Listado de grupos");
    // A4 in landscape swaps the sides, giving 297 by 210 millimetres; margins are taken in
    // millimetres as written.
    EXPECT_DOUBLE_EQ(p.page.widthMm, 297);
    EXPECT_DOUBLE_EQ(p.page.heightMm, 210);
    EXPECT_DOUBLE_EQ(p.page.leftMm, 10);
    EXPECT_DOUBLE_EQ(p.page.bottomMm, 9);
    EXPECT_EQ(p.font.family, "Courier New");
    ASSERT_EQ(p.header.size(), 1u);
    // bold and rule are read from the header line along with its three texts.
    EXPECT_TRUE(p.header[0].bold && p.header[0].rule);
    EXPECT_EQ(p.header[0].center, "{Titulo}");
    ASSERT_EQ(p.bands.size(), 1u);
    const Band& b = p.bands[0];
    EXPECT_EQ(b.style, BandStyle::Record);
    ASSERT_EQ(b.columns.size(), 3u);
    // A column can read from its own connection, joined to the band by its link.
    EXPECT_EQ(b.columns[1].connection, "RvDSdos");
    EXPECT_EQ(b.columns[1].link.detail, "Cat");
    EXPECT_EQ(b.columns[2].choices.at("1"), "Sí");
    EXPECT_EQ(b.columns[2].align, Align::Center);
    ASSERT_EQ(b.details.size(), 1u);
    // Connections come in order of appearance: the band's, then its column's, then its detail's.
    EXPECT_EQ(connectionsOf(p), (std::vector<std::string>{"RvDS", "RvDSdos", "RvDS3"}));
}

TEST(ReportProject, RefusesWhatItCannotRead)
{
    const struct {
        std::string json;
        std::string error;
    } cases[] = {
        {"not json at all", "El archivo \"Insumo.rav\" no es un proyecto de reporte de Tavro."},
        {std::string("\x7f\x01\x02\x00\x05\xfe\xff\x00", 8), "El archivo \"Insumo.rav\" no es un proyecto de reporte de Tavro."},
        {R"({"format": "otro", "version": 1})", "El archivo \"Insumo.rav\" no es un proyecto de reporte de Tavro."},
        {R"([1, 2])", "El archivo \"Insumo.rav\" no es un proyecto de reporte de Tavro."},
        {R"({"format": "tavro-report"})", "El proyecto de reporte \"Insumo.rav\" está dañado: falta su versión."},
        {R"({"format": "tavro-report", "version": 2, "bands": []})",
         "El proyecto de reporte \"Insumo.rav\" fue hecho por una versión más reciente del programa."},
        {R"({"format": "tavro-report", "version": 1, "bands": []})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: no tiene bandas."},
        {R"({"format": "tavro-report", "version": 1, "bands": [{"columns": [{"field": "a"}]}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: cada banda necesita \"connection\"."},
        {R"({"format": "tavro-report", "version": 1, "bands": [{"connection": "RvDS", "columns": []}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: la banda \"RvDS\" no tiene columnas."},
        {R"({"format": "tavro-report", "version": 1, "bands": [{"connection": "RvDS", "columns": [{"field": "a", "format": "%d %d"}]}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: el formato \"%d %d\" no es válido."},
        {R"({"format": "tavro-report", "version": 1, "bands": [{"connection": "RvDS", "columns": [{"field": "a", "width": "ancho"}]}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: \"width\" debe ser un número entre 1 y 1000."},
        {R"({"format": "tavro-report", "version": 1, "page": {"size": "B5"}, "bands": [{"connection": "RvDS", "columns": [{"field": "a"}]}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: \"size\" debe ser Letter, A4 o Legal."},
        {R"({"format": "tavro-report", "version": 1, "bands": [{"connection": "RvDS", "columns": [{"field": "a"}],
             "details": [{"connection": "RvDSdos", "columns": [{"field": "b"}]}]}]})",
         "El proyecto de reporte \"Insumo.rav\" está dañado: la banda de detalle \"RvDSdos\" necesita \"link\"."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
    // The minimal project is accepted, so each failing case is refused only for the fault its
    // message names.
    EXPECT_EQ(errorOf(kMinimal), "(no error)");
}

TEST(ReportProject, MissingFileIsNamed)
{
    QTemporaryDir dir;
    // The path is in an empty temporary folder, so the file does not exist yet.
    const std::string path = dir.filePath("NutCla.rav").toStdString();
    try {
        loadReportProject(path);
        ADD_FAILURE() << "no error";
    } catch (const ReportError& e) {
        // The message quotes the full path as given.
        EXPECT_EQ(std::string(e.what()), "No se encontró el proyecto de reporte \"" + path + "\".");
    }
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kMinimal);
    f.close();
    // Once the file is written, loading returns the parsed project.
    EXPECT_EQ(loadReportProject(path).title, "T");
    // A folder path also throws a ReportError.
    EXPECT_THROW(loadReportProject(dir.path().toStdString()), ReportError);   // a folder
}
