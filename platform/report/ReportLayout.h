#pragma once
// One paginated layout of a report, from which every output is drawn: PDF,
// printer and preview (ReportPainter.h), plain text and HTML
// (ReportText.h).  Lines sit on a grid of 1/6 inch, so that the text output
// (6 lines per inch, 10 characters per inch) breaks pages where the printed
// report does; positions across are in millimetres from the left margin.

#include "platform/report/ReportData.h"
#include "platform/report/ReportProject.h"

#include <string>
#include <vector>

namespace tavro::report {

inline constexpr double kLineMm = 25.4 / 6;   // one line unit

enum class LineKind { Text, Heading, ColumnTitles, Row, Record, Blank };

struct LayoutCell {
    double xMm = 0;
    double widthMm = 0;
    Align align = Align::Left;
    std::string label;   // printed bold before the text (record cells)
    std::string text;
};

struct LayoutLine {
    LineKind kind = LineKind::Text;
    int units = 1;          // line units it takes; a rule takes one of them, below the text
    double size = 0;        // points; 0 is the document's font size
    bool bold = false;
    bool rule = false;      // a rule below it
    int table = -1;         // lines of one table part share a number (HTML)
    std::vector<LayoutCell> cells;
};

struct LayoutPage {
    std::vector<LayoutLine> header, body, footer;
};

struct ReportDocument {
    std::string title;
    PageSetup page;
    FontSetup font;
    std::vector<LayoutPage> pages;

    int linesPerPage() const;   // line units between the margins
};

// Lays the project out on the data.  A connection or field the project
// names and the data lacks throws ReportError; nothing is drawn.  The page
// texts may use the data's parameters and "{Pagina}", "{Paginas}", "{Fecha}",
// "{Hora}" and "{Titulo}"; an unknown parameter is left empty.
ReportDocument layoutReport(const ReportProject& project, const ReportData& data);

// The text with its parameters filled.
std::string fillParameters(const std::string& text, const std::map<std::string, std::string>& parameters);

}  // namespace tavro::report
