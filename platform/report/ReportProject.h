#pragma once
// A report project: what one printed report shows and where its data comes
// from, read from the program's own project files (JSON, see docs/REPORTS.md).
// A project names data connections; the caller supplies their rows when the
// report is laid out (ReportLayout.h).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::report {

// A failure with the user's text in Spanish: a missing or damaged project, a
// connection or field the data does not have.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kProjectFormat = "tavro-report";
inline constexpr int kProjectVersion = 1;

enum class Align { Left, Center, Right };

struct PageSetup {
    double widthMm = 215.9;     // Letter, portrait
    double heightMm = 279.4;
    double leftMm = 15, topMm = 12, rightMm = 15, bottomMm = 12;
    double bodyWidthMm() const { return widthMm - leftMm - rightMm; }
    double bodyHeightMm() const { return heightMm - topMm - bottomMm; }
};

struct FontSetup {
    std::string family = "Arial";
    double size = 9;   // points
};

// One line of the page header or footer: up to three texts on the same line.
// Texts may hold parameters ("{Usuario}"); "{{" and "}}" stand for braces.
struct FrameLine {
    std::string left, center, right;
    double size = 0;    // points; 0 is the project's font size
    bool bold = false;
    bool rule = false;  // a rule below the line
};

// Master-detail link: rows of the detail whose field `detail` equals the
// master row's field `master`.
struct Link {
    std::string master;
    std::string detail;
    bool empty() const { return master.empty(); }
};

struct Column {
    std::string title;
    std::string field;
    double widthMm = 30;
    Align align = Align::Left;
    bool alignSet = false;   // else by format: numbers right, texts left
    std::string format;      // "%.2f", "%d", "%s"...; empty: the value's own text
    std::map<std::string, std::string> choices;   // a value's text shown as another text
    std::string empty;       // shown when the value is empty or the lookup finds no row
    // A value looked up in another connection through a link (counts per group).
    std::string connection;
    Link link;
};

enum class BandStyle {
    Table,    // column titles, then one line per row
    Record,   // per row, "Title: value" cells flowing across the width
};

struct Band {
    std::string connection;
    BandStyle style = BandStyle::Table;
    std::string title;       // a heading line before the band's rows
    std::string empty;       // a line shown when the band has no rows
    Link link;               // for detail bands
    std::vector<Column> columns;
    std::vector<Band> details;   // printed after each row, linked to it
};

struct ReportProject {
    std::string title;
    PageSetup page;
    FontSetup font;
    std::vector<FrameLine> header, footer;
    std::vector<Band> bands;
};

// Reads a project file.  A missing file, a file of another format or a later
// version, and a damaged project throw ReportError naming the file.
ReportProject loadReportProject(const std::string& path);
// The same from the file's contents; `name` stands for the file in messages.
ReportProject parseReportProject(const std::string& json, const std::string& name);

// Every connection the project reads (bands, details and lookups).
std::vector<std::string> connectionsOf(const ReportProject& project);

}  // namespace tavro::report
