/*
 * Turns a laid-out ReportDocument into two outputs: fixed-width plain text and an HTML page. For
 * text, TextPage places each LayoutLine's cells at character columns computed from millimetres,
 * trims trailing blanks and pads each line to its units. reportText then stacks the header, the
 * body and a footer pushed to the page bottom, with form feeds between pages. reportHtml writes
 * the same pages as divs for header and footer, tables for column titles and rows, and headings,
 * paragraphs and record spans for the other line kinds, with every text HTML-escaped.
 */
#include "platform/report/ReportText.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace tavro::report {

namespace {

// Ten characters per inch, so one millimetre is 10/25.4 characters.
constexpr double kCharsPerMm = 10 / 25.4;

// A millimetre position as a character column, rounded to the nearest; the Letter body width of
// 185.9 mm gives lround(73.19) = 73 columns.
int column(double mm) { return static_cast<int>(std::lround(mm * kCharsPerMm)); }

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// One page of plain text, built line by line, each line first laid out at the full body width.
class TextPage {
public:
    explicit TextPage(int width) : width_(width) {}

    void line(const LayoutLine& l)
    {
        // buffer takes the cells' texts and rule the dashes under them; both start as width
        // blanks, and every replace keeps that length.
        QString buffer(width_, QLatin1Char(' '));
        QString rule(width_, QLatin1Char(' '));
        for (const LayoutCell& c : l.cells) {
            // Both ends are clamped to the page and the end is never before the start, so a cell
            // past the right margin gets zero room.
            const int from = std::clamp(column(c.xMm), 0, width_);
            const int to = std::clamp(column(c.xMm + c.widthMm), from, width_);
            // One blank stays between neighbouring cells.
            const int room = std::max(0, to - from - (to - from > 1 ? 1 : 0));
            // A label precedes its text with one blank, and the whole is cut to the room so it
            // never runs into the next cell; x 0 mm with width 30 mm gives columns 0 to 12 and 11
            // characters of room.
            QString t = c.label.empty() ? q(c.text) : q(c.label) + QLatin1Char(' ') + q(c.text);
            if (t.size() > room) t.truncate(room);
            int at = from;
            // Right alignment ends the text at the cell's last usable column; centring splits the
            // spare blanks, the odd one falling to the right.
            if (c.align == Align::Right) at = from + room - int(t.size());
            else if (c.align == Align::Center) at = from + (room - int(t.size())) / 2;
            buffer.replace(at, t.size(), t);
            // The dashes cover only the cell's room, so the gap between cells stays blank.
            if (l.rule) rule.replace(from, room, QString(room, QLatin1Char('-')));
        }
        put(buffer);
        // A line of several units is followed by empty lines up to its count; the rule line, when
        // there is one, takes the place of one of them.
        int units = l.units;
        if (l.rule) {
            put(rule);
            --units;
        }
        for (int i = 1; i < units; ++i) put({});
    }
    void blank(int n)
    {
        for (int i = 0; i < n; ++i) put({});
    }
    const QString& text() const { return text_; }

private:
    // Trailing blanks are dropped, so a line with no text ends as a bare line break.
    void put(QString s)
    {
        while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
        text_ += s;
        text_ += QLatin1Char('\n');
    }
    int width_;
    QString text_;
};

// The text lines a frame or body takes, as the sum of its lines' units.
int unitsOf(const std::vector<LayoutLine>& lines)
{
    int n = 0;
    for (const LayoutLine& l : lines) n += l.units;
    return n;
}

// Escapes the characters that would break HTML markup or a double-quoted attribute.
std::string escape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

const char* alignName(Align a)
{
    return a == Align::Right ? "right" : a == Align::Center ? "center" : "left";
}

// A CSS length with one decimal, such as "185.9mm".
std::string mm(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fmm", v);
    return buf;
}

// Each header or footer line becomes a div of spans, one per cell, whose class picks the
// alignment; a line size of 0 falls back to the project's font size, rounded to whole points.
void frameHtml(std::string& out, const std::vector<LayoutLine>& lines, const char* cls, double baseSize)
{
    for (const LayoutLine& l : lines) {
        out += "<div class=\"";
        out += cls;
        out += l.rule ? " rule" : "";
        out += "\" style=\"font-size:";
        out += std::to_string(int(std::lround(l.size > 0 ? l.size : baseSize)));
        out += l.bold ? "pt;font-weight:bold\">" : "pt\">";
        for (const LayoutCell& c : l.cells) {
            out += "<span class=\"";
            out += alignName(c.align);
            out += "\">";
            out += escape(c.text);
            out += "</span>";
        }
        out += "</div>\n";
    }
}

}  // namespace

std::string reportText(const ReportDocument& doc)
{
    const int width = column(doc.page.bodyWidthMm());
    const int lines = doc.linesPerPage();
    QString out;
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        const LayoutPage& page = doc.pages[p];
        TextPage t(width);
        for (const LayoutLine& l : page.header) t.line(l);
        if (!page.header.empty()) t.blank(1);
        for (const LayoutLine& l : page.body) t.line(l);
        // Both counts include the blank line that separates the frame from the body.
        const int footer = page.footer.empty() ? 0 : unitsOf(page.footer) + 1;
        const int headerUnits = page.header.empty() ? 0 : unitsOf(page.header) + 1;
        if (!page.footer.empty()) {
            // Pads the page so the footer ends on its last line. With 60 lines, a two-unit header
            // (3 with its blank), a 40-unit body and a one-unit footer (2): 60 - 3 - 40 - 2 + 1 =
            // 16 blanks, the +1 being the blank before the footer, for 2 + 1 + 40 + 16 + 1 = 60.
            // An overflowing body still gets one blank.
            t.blank(std::max(0, lines - headerUnits - unitsOf(page.body) - footer) + 1);
            for (const LayoutLine& l : page.footer) t.line(l);
        }
        // A form feed separates pages; none comes before the first page or after the last.
        if (p > 0) out += QLatin1Char('\f');
        out += t.text();
    }
    return out.toStdString();
}

std::string reportHtml(const ReportDocument& doc)
{
    std::string out;
    out.reserve(4096);
    out += "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    out += escape(doc.title);
    out += "</title>\n<style>\n";
    out += "body { font-family: '" + escape(doc.font.family) + "', 'Liberation Sans', sans-serif; font-size: " +
           std::to_string(int(std::lround(doc.font.size))) + "pt; }\n";
    // Each page is a centred block as wide as the body and ends with a page break when printed.
    out += ".page { width: " + mm(doc.page.bodyWidthMm()) +
           "; margin: 0 auto 2em auto; page-break-after: always; }\n"
           ".head, .foot { display: flex; position: relative; min-height: 1.3em; }\n"
           ".head span, .foot span { flex: 1; }\n"
           ".rule { border-bottom: 1px solid #000; margin-bottom: 0.4em; }\n"
           ".foot { margin-top: 1em; }\n"
           ".left { text-align: left; } .center { text-align: center; } .right { text-align: right; }\n"
           "h2 { font-size: 1.1em; margin: 0.8em 0 0.2em 0; }\n"
           "p { margin: 0.2em 0; }\n"
           "table { border-collapse: collapse; table-layout: fixed; margin: 0.2em 0 0.6em 0; }\n"
           "th { border-bottom: 1px solid #000; padding: 0 0.3em; }\n"
           "td { padding: 0 0.3em; }\n"
           ".record span { display: inline-block; } .record b { margin-right: 0.3em; }\n"
           "</style>\n</head>\n<body>\n";
    for (const LayoutPage& page : doc.pages) {
        out += "<div class=\"page\">\n";
        frameHtml(out, page.header, "head", doc.font.size);
        // openTable is -1 while no table is open; column titles open a table and the rows that
        // follow add to it.
        int openTable = -1;
        auto closeTable = [&] {
            if (openTable >= 0) out += "</table>\n";
            openTable = -1;
        };
        for (const LayoutLine& l : page.body) {
            // Any line other than a title or a row ends the open table.
            if (l.kind != LineKind::ColumnTitles && l.kind != LineKind::Row) closeTable();
            switch (l.kind) {
            case LineKind::ColumnTitles:
                closeTable();
                openTable = l.table;
                // New titles first close the previous table; the table is indented to its first
                // cell's x, and the titles fix each column's width.
                out += "<table style=\"margin-left:" + mm(l.cells.empty() ? 0 : l.cells.front().xMm) + "\">\n<tr>";
                for (const LayoutCell& c : l.cells)
                    out += "<th class=\"" + std::string(alignName(c.align)) + "\" style=\"width:" + mm(c.widthMm) +
                           "\">" + escape(c.text) + "</th>";
                out += "</tr>\n";
                break;
            case LineKind::Row:
                out += "<tr>";
                for (const LayoutCell& c : l.cells)
                    out += "<td class=\"" + std::string(alignName(c.align)) + "\">" + escape(c.text) + "</td>";
                out += "</tr>\n";
                break;
            case LineKind::Heading:
                for (const LayoutCell& c : l.cells) out += "<h2>" + escape(c.text) + "</h2>\n";
                break;
            case LineKind::Record:
                out += "<div class=\"record\">";
                // Record cells keep their millimetre widths as inline blocks, with the label in
                // bold before the value.
                for (const LayoutCell& c : l.cells)
                    out += "<span style=\"width:" + mm(c.widthMm) + "\"><b>" + escape(c.label) + "</b> " +
                           escape(c.text) + "</span>";
                out += "</div>\n";
                break;
            case LineKind::Text:
                for (const LayoutCell& c : l.cells) out += "<p>" + escape(c.text) + "</p>\n";
                break;
            case LineKind::Blank:
                out += "<br>\n";
                break;
            }
        }
        // A table still open at the end of the body is closed before the footer.
        closeTable();
        frameHtml(out, page.footer, "foot", doc.font.size);
        out += "</div>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace tavro::report
