/*
 * Lays a report project out into pages of lines, reading from the connections in ReportData.
 * layoutReport runs one Layouter, which first resolves every band's connection, link and column
 * fields, so that a missing name throws ReportError before any output exists. It then walks the
 * top-level bands over all their rows, emitting titled tables or wrapped records, and under each
 * row the detail bands whose link field matches. Page room is counted in line units: the body
 * height less the header and footer. Headers and footers are filled last, once the page count is
 * known.
 */
#include "platform/report/ReportLayout.h"

#include "platform/format/DateForms.h"
#include "platform/report/ValueFormat.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace tavro::report {

// Only ASCII letters are folded; other bytes, UTF-8 ones included, must match exactly, and strings
// of different lengths never match.
bool sameReportName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int MemoryConnection::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (sameReportName(fields_[i], name)) return static_cast<int>(i);
    return -1;
}

int ReportDocument::linesPerPage() const
{
    // The small epsilon keeps a quotient that lands just under a whole number, such as 39.9999999,
    // from losing a line.
    return static_cast<int>(std::floor(page.bodyHeightMm() / kLineMm + 1e-9));
}

std::string fillParameters(const std::string& text, const std::map<std::string, std::string>& parameters)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are escapes: "{{" gives "{" and "}}" gives "}".
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            const std::size_t end = text.find('}', i + 1);
            // A placeholder becomes the first parameter whose name matches without regard to case,
            // or nothing when none matches; a "{" with no closing brace is copied as is. Example:
            // "Pág {pagina} de {Paginas}" with Pagina 2 and Paginas 5 gives "Pág 2 de 5".
            if (end != std::string::npos) {
                const std::string name = text.substr(i + 1, end - i - 1);
                for (const auto& [key, value] : parameters)
                    if (sameReportName(key, name)) {
                        out += value;
                        break;
                    }
                i = end;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {

// Line units a text of that size takes.
int unitsFor(double size) { return size > 12 ? 2 : 1; }

using RowIndex = std::unordered_map<std::string, std::vector<int>>;

// A column with its connection and fields found.
struct ResolvedColumn {
    const Column* column;
    int field = -1;
    const ReportConnection* lookup = nullptr;   // another connection, read through the link
    int lookupMaster = -1;                      // the field of this band's row
    // The rows of lookup, grouped by the detail field of the column's link.
    const RowIndex* lookupIndex = nullptr;
    Align align = Align::Left;
    // The column's left edge within the body: the band's indent plus the widths of the columns
    // before it.
    double xMm = 0;
};

struct ResolvedBand {
    const Band* band;
    const ReportConnection* connection = nullptr;
    int linkMaster = -1;                 // field of the master's row
    const RowIndex* linkIndex = nullptr; // the detail rows by their link field
    std::vector<ResolvedColumn> columns;
    // Nested bands that are laid out under each row of this band.
    std::vector<ResolvedBand> details;
};

class Layouter {
public:
    // Only references are kept, so project and data must outlive run().
    Layouter(const ReportProject& project, const ReportData& data) : project_(project), data_(data)
    {
        doc_.title = project.title;
        doc_.page = project.page;
        doc_.font = project.font;
    }

    ReportDocument run()
    {
        std::vector<ResolvedBand> bands;
        for (const Band& b : project_.bands) bands.push_back(resolve(b, nullptr, 0));

        headerUnits_ = frameUnits(project_.header);
        footerUnits_ = frameUnits(project_.footer);
        // The body units left for band lines on each page; fewer than six makes the project fail.
        capacity_ = doc_.linesPerPage() - headerUnits_ - footerUnits_;
        if (capacity_ < 6)
            throw ReportError("El proyecto de reporte \"" + project_.title +
                              "\" no deja lugar en la página para sus datos.");
        // The first page is opened before any band so that add() always has a page to write to.
        newPage();
        for (const ResolvedBand& b : bands) {
            std::vector<int> rows(b.connection->rowCount());
            for (int i = 0; i < int(rows.size()); ++i) rows[i] = i;
            emitBand(b, rows);
        }
        finishPages();
        // doc_ is moved out, so one Layouter yields only one document.
        return std::move(doc_);
    }

private:
    const ReportConnection* connection(const std::string& name) const
    {
        for (const auto& [key, c] : data_.connections)
            if (c && sameReportName(key, name)) return c;
        throw ReportError("El proyecto de reporte \"" + project_.title + "\" lee la conexión de datos \"" + name +
                          "\", que este reporte no ofrece.");
    }

    int field(const ReportConnection* c, const std::string& connectionName, const std::string& name) const
    {
        const int f = c->fieldIndex(name);
        if (f < 0)
            throw ReportError("El proyecto de reporte \"" + project_.title + "\" lee el campo \"" + name +
                              "\" de la conexión de datos \"" + connectionName + "\", que no lo tiene.");
        return f;
    }

    const RowIndex* index(const ReportConnection* c, int f)
    {
        // There is one index per connection and field, built on first request and reused by every
        // band and column that links on it. Rows are appended in order, so front() is the lowest
        // row with a given key.
        auto& slot = indexes_[{c, f}];
        if (!slot) {
            slot = std::make_unique<RowIndex>();
            for (int r = 0; r < c->rowCount(); ++r) (*slot)[valueKey(c->value(r, f))].push_back(r);
        }
        return slot.get();
    }

    ResolvedBand resolve(const Band& b, const ResolvedBand* master, double indentMm)
    {
        ResolvedBand r;
        r.band = &b;
        r.connection = connection(b.connection);
        // A detail band is linked by a field of the master's row and its own detail field; the
        // index then finds the detail rows for a master value.
        if (master && !b.link.empty()) {
            r.linkMaster = field(master->connection, master->band->connection, b.link.master);
            r.linkIndex = index(r.connection, field(r.connection, b.connection, b.link.detail));
        }
        double x = indentMm;
        for (const Column& c : b.columns) {
            ResolvedColumn rc;
            rc.column = &c;
            // A column of another connection is read through the column's own link: this band's
            // master field picks the matching row of that connection through the index.
            if (c.connection.empty() || sameReportName(c.connection, b.connection)) {
                rc.field = field(r.connection, b.connection, c.field);
            } else {
                rc.lookup = connection(c.connection);
                rc.field = field(rc.lookup, c.connection, c.field);
                rc.lookupMaster = field(r.connection, b.connection, c.link.master);
                rc.lookupIndex = index(rc.lookup, field(rc.lookup, c.connection, c.link.detail));
            }
            // Without an explicit alignment, numeric formats without choices are aligned right and
            // everything else left.
            rc.align = c.alignSet ? c.align : numericValueFormat(c.format) && c.choices.empty() ? Align::Right
                                                                                                : Align::Left;
            rc.xMm = x;
            // Columns sit side by side: from an indent of 6 with widths 30 and 50, the second
            // column starts at 36.
            x += c.widthMm;
            r.columns.push_back(rc);
        }
        // Details of a record band are indented a further 6 mm; details of a table keep the band's
        // indent.
        const double detailIndent = indentMm + (b.style == BandStyle::Record ? 6 : 0);
        for (const Band& d : b.details) r.details.push_back(resolve(d, &r, detailIndent));
        return r;
    }

    std::string cellText(const ResolvedBand& b, const ResolvedColumn& c, int row) const
    {
        ReportValue v;
        if (c.lookup) {
            const auto it = c.lookupIndex->find(valueKey(b.connection->value(row, c.lookupMaster)));
            // The first row with the master's value supplies the cell; no match leaves the value
            // empty.
            if (it != c.lookupIndex->end()) v = c.lookup->value(it->second.front(), c.field);
        } else {
            v = b.connection->value(row, c.field);
        }
        // An empty value prints the column's empty text, before choices or format are tried.
        if (std::holds_alternative<std::monostate>(v)) return c.column->empty;
        if (!c.column->choices.empty()) {
            // Choices map a value's key to fixed text; a value that is not among them falls
            // through to the format.
            const auto it = c.column->choices.find(valueKey(v));
            if (it != c.column->choices.end()) return it->second;
        }
        return formatValue(v, c.column->format);
    }

    int frameUnits(const std::vector<FrameLine>& lines) const
    {
        int units = 0;
        for (const FrameLine& l : lines) units += unitsFor(l.size > 0 ? l.size : project_.font.size) + (l.rule ? 1 : 0);
        // Example: two lines of size 10, one with a rule, give 1 + 2 + 1 blank line = 4 units.
        return units + (lines.empty() ? 0 : 1);   // a blank line between the frame and the body
    }

    void newPage()
    {
        doc_.pages.emplace_back();
        used_ = 0;
    }
    int room() const { return capacity_ - used_; }
    void add(LayoutLine line)
    {
        used_ += line.units;
        doc_.pages.back().body.push_back(std::move(line));
    }
    // Starts a new page unless `units` fit on this one (a page that is still
    // empty takes anything).
    void keep(int units)
    {
        // The used_ check keeps a block taller than the capacity from leaving an empty page in
        // front of it.
        if (used_ > 0 && units > room()) newPage();
    }

    LayoutLine titlesLine(const ResolvedBand& b, int table) const
    {
        LayoutLine l;
        l.kind = LineKind::ColumnTitles;
        l.bold = true;
        l.rule = true;
        // Counted as two units, so the keep(3) in emitTable reserves the titles plus one more
        // unit.
        l.units = 2;
        l.table = table;
        for (const ResolvedColumn& c : b.columns) l.cells.push_back({c.xMm, c.column->widthMm, c.align, {}, c.column->title});
        return l;
    }

    void emitBand(const ResolvedBand& b, const std::vector<int>& rows)
    {
        // The band's left edge is its first column's x; a band without columns starts at 0.
        const double indent = b.columns.empty() ? 0 : b.columns.front().xMm;
        if (!b.band->title.empty()) {
            // Keeps the heading with what follows it: 3 units when only the empty text follows, 4
            // when rows do.
            keep(rows.empty() ? 3 : 4);
            if (used_ > 0) {
                LayoutLine blank;
                blank.kind = LineKind::Blank;
                add(std::move(blank));
            }
            LayoutLine h;
            h.kind = LineKind::Heading;
            h.bold = true;
            h.size = project_.font.size + 1;
            h.cells.push_back({indent, project_.page.bodyWidthMm() - indent, Align::Left, {}, b.band->title});
            add(std::move(h));
        }
        // A band with no rows prints only its heading and its empty text, if any.
        if (rows.empty()) {
            if (!b.band->empty.empty()) {
                keep(1);
                LayoutLine e;
                e.cells.push_back({indent, project_.page.bodyWidthMm() - indent, Align::Left, {}, b.band->empty});
                add(std::move(e));
            }
            return;
        }
        if (b.band->style == BandStyle::Table)
            emitTable(b, rows);
        else
            emitRecords(b, rows);
    }

    void emitTable(const ResolvedBand& b, const std::vector<int>& rows)
    {
        // Each run of rows under one titles line gets its own table number, carried by the titles
        // line and by those rows.
        int table = ++tables_;
        keep(3);
        add(titlesLine(b, table));
        for (int row : rows) {
            // When the page is full, the table continues on a new page, under the enclosing
            // record's continuation line when there is one, and under a fresh titles line.
            if (room() < 1) {
                newPage();
                // A reader of this page alone still sees whose rows these are.
                if (!context_.empty()) add(context_.back());
                table = ++tables_;
                add(titlesLine(b, table));
            }
            LayoutLine l;
            l.kind = LineKind::Row;
            l.table = table;
            l.cells.reserve(b.columns.size());
            for (const ResolvedColumn& c : b.columns)
                l.cells.push_back({c.xMm, c.column->widthMm, c.align, {}, cellText(b, c, row)});
            add(std::move(l));
            if (!b.details.empty()) {
                emitDetails(b, row);
                // After detail lines, the titles are repeated so that later rows are headed again,
                // but only when at least 3 units remain; otherwise the rows keep the old number
                // until the page breaks.
                if (room() >= 3) {
                    table = ++tables_;
                    add(titlesLine(b, table));
                }
            }
        }
    }

    void emitRecords(const ResolvedBand& b, const std::vector<int>& rows)
    {
        const double width = project_.page.bodyWidthMm();
        bool first = true;
        for (int row : rows) {
            std::vector<LayoutLine> block;
            LayoutLine line;
            line.kind = LineKind::Record;
            for (const ResolvedColumn& c : b.columns) {
                // Columns are placed left to right and wrap to a new line at the first column's x
                // when the next column would pass the body width. Example: body 180 mm, first
                // column at 6, widths 100 and 80; the second would end at 186, so it starts a new
                // line at 6.
                double x = line.cells.empty() ? b.columns.front().xMm : line.cells.back().xMm + line.cells.back().widthMm;
                if (!line.cells.empty() && x + c.column->widthMm > width + 1e-6) {
                    block.push_back(std::move(line));
                    line = LayoutLine();
                    line.kind = LineKind::Record;
                    x = b.columns.front().xMm;
                }
                // A titled column shows its title plus a colon as the cell's label.
                const std::string label = c.column->title.empty() ? std::string() : c.column->title + ":";
                // A record's value follows its label unless the project aligns it.
                line.cells.push_back({x, c.column->widthMm, c.column->alignSet ? c.align : Align::Left, label,
                                      cellText(b, c, row)});
            }
            block.push_back(std::move(line));
            const int spacer = first ? 0 : 1;
            // The record's lines, its spacer and, when it has details, two more units move to a
            // new page together if they don't fit.
            keep(spacer + int(block.size()) + (b.details.empty() ? 0 : 2));
            // The spacer is dropped at the top of a page.
            if (spacer && used_ > 0) {
                LayoutLine blank;
                blank.kind = LineKind::Blank;
                add(std::move(blank));
            }
            LayoutLine context = block.front();
            // A copy of the record's first line, marked " (cont.)", which emitTable repeats at the
            // top of any page the details run onto.
            context.cells.front().text += " (cont.)";
            for (LayoutLine& l : block) add(std::move(l));
            context_.push_back(std::move(context));
            emitDetails(b, row);
            // Popped after the details, so later records and outer tables don't repeat it.
            context_.pop_back();
            first = false;
        }
    }

    void emitDetails(const ResolvedBand& master, int row)
    {
        for (const ResolvedBand& d : master.details) {
            // Static, so emitBand still gets a valid reference to no rows when nothing matches.
            static const std::vector<int> none;
            // These are the detail rows whose link field has the same key as the master row's link
            // field, in row order.
            const auto it = d.linkIndex->find(valueKey(master.connection->value(row, d.linkMaster)));
            emitBand(d, it == d.linkIndex->end() ? none : it->second);
        }
    }

    LayoutLine frameLine(const FrameLine& f, const std::map<std::string, std::string>& params) const
    {
        LayoutLine l;
        l.size = f.size;
        l.bold = f.bold;
        l.rule = f.rule;
        // The unit count uses the same formula as frameUnits, so the capacity matches what the
        // frames print.
        l.units = unitsFor(f.size > 0 ? f.size : project_.font.size) + (f.rule ? 1 : 0);
        const double w = project_.page.bodyWidthMm();
        // Each part spans the whole body width and is placed by its alignment, so left, center and
        // right text share one line.
        if (!f.left.empty()) l.cells.push_back({0, w, Align::Left, {}, fillParameters(f.left, params)});
        if (!f.center.empty()) l.cells.push_back({0, w, Align::Center, {}, fillParameters(f.center, params)});
        if (!f.right.empty()) l.cells.push_back({0, w, Align::Right, {}, fillParameters(f.right, params)});
        return l;
    }

    void finishPages()
    {
        // A copy, so the built-in names below are added without touching data_; a parameter with
        // the same exact name is overwritten.
        std::map<std::string, std::string> params = data_.parameters;
        const QDateTime now = QDateTime::currentDateTime();
        params["Fecha"] = now.toString(QLatin1String(kShortDatePattern)).toStdString();
        params["Hora"] = now.toString(QStringLiteral("HH:mm")).toStdString();
        params["Titulo"] = project_.title;
        // Frames are filled only after every body page exists, so Paginas holds the final count
        // and Pagina each page's 1-based number.
        params["Paginas"] = std::to_string(doc_.pages.size());
        for (std::size_t i = 0; i < doc_.pages.size(); ++i) {
            params["Pagina"] = std::to_string(i + 1);
            LayoutPage& page = doc_.pages[i];
            for (const FrameLine& f : project_.header) page.header.push_back(frameLine(f, params));
            for (const FrameLine& f : project_.footer) page.footer.push_back(frameLine(f, params));
        }
    }

    const ReportProject& project_;
    const ReportData& data_;
    ReportDocument doc_;
    std::map<std::pair<const ReportConnection*, int>, std::unique_ptr<RowIndex>> indexes_;
    int headerUnits_ = 0, footerUnits_ = 0, capacity_ = 0, used_ = 0, tables_ = 0;
    std::vector<LayoutLine> context_;   // the first line of each record whose details are printing
};

}  // namespace

ReportDocument layoutReport(const ReportProject& project, const ReportData& data)
{
    // A new Layouter is made for each call, so nothing carries over between reports.
    return Layouter(project, data).run();
}

}  // namespace tavro::report
