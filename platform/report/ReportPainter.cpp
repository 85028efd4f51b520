/*
 * Draws a laid-out ReportDocument on a Qt paged device and writes report files. paintReport sets
 * the device's page to the report's size with no margins, then hands each page to one PagePainter.
 * That PagePainter places header, body and footer lines on the line grid and keeps its fonts and
 * glyph lookups across pages. writeReportFile builds the whole output in memory, painting PDF or
 * rendering text or HTML, before a single write to disk.
 */
#include "platform/report/ReportPainter.h"

#include "platform/report/ReportText.h"
#include "platform/fs/WholeFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tavro::report {

void registerReportFonts()
{
    // A function-local static is initialised once, even with several threads calling, so the
    // substitutions are inserted only on the first call.
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)done;
}

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr double kPadMm = 2.5;   // space kept at the right of a cell

// One instance serves a whole report. current_ points at the Font chosen by the last useFont, and
// glyph, advance and draw read it, so useFont must run before any of them.
class PagePainter {
    struct Glyph {
        quint32 index;
        double advance;   // -1: the font lacks the character
    };
    struct Font {
        QFont font;
        QFontMetricsF metrics;
        QRawFont raw;
        std::unordered_map<char16_t, Glyph> glyphs;
    };

public:
    PagePainter(const ReportDocument& doc, QPainter& painter, double dotsPerMm)
        : doc_(doc), painter_(painter), dpmm_(dotsPerMm)
    {
        family_ = q(doc.font.family);
    }

    void page(const LayoutPage& p)
    {
        double units = 0;
        for (const LayoutLine& l : p.header) units = line(l, units);
        // A non-empty header is followed by one blank line unit: a two-unit header puts the body's
        // first line at unit 3.
        units += p.header.empty() ? 0 : 1;
        for (const LayoutLine& l : p.body) units = line(l, units);
        // The footer is placed so its last line ends at the bottom of the lines per page. With 60
        // lines per page and two one-unit footer lines it starts at unit 58, whatever the body's
        // length.
        int footer = 0;
        for (const LayoutLine& l : p.footer) footer += l.units;
        units = doc_.linesPerPage() - footer;
        for (const LayoutLine& l : p.footer) units = line(l, units);
    }

private:
    // Makes the font of that size and weight the painter's; switching only
    // when it changes keeps the painter from resolving the font again.
    void useFont(double size, bool bold)
    {
        // Size in tenths of a point, doubled, plus one for bold: 10 pt bold gives 201 and 10 pt
        // regular gives 200.
        const int key = int(size * 10) * 2 + (bold ? 1 : 0);
        if (key == currentKey_) return;
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont f(family_);
            f.setPointSizeF(size);
            f.setBold(bold);
            QRawFont raw = QRawFont::fromFont(f);
            // The raw font is sized in device pixels, so its glyph advances are in the painter's
            // units.
            raw.setPixelSize(size * painter_.device()->logicalDpiY() / 72.0);
            it = fonts_.emplace(key, Font{f, QFontMetricsF(f, painter_.device()), raw, {}}).first;
        }
        painter_.setFont(it->second.font);
        current_ = &it->second;
        currentKey_ = key;
    }

    // Texts are drawn as runs of glyphs looked up once per character, not
    // shaped by the text engine for every cell (twice, to measure and to
    // draw): that was most of a long report's time.  The report's texts are
    // Latin script, which needs no shaping; kerning is left out.
    const Glyph& glyph(char16_t c)
    {
        auto [it, added] = current_->glyphs.try_emplace(c, Glyph{0, 0});
        if (added) {
            const QList<quint32> index = current_->raw.glyphIndexesForString(QString(QChar(c)));
            // Glyph index 0 is the font's missing-glyph, so it counts as absent.
            if (!index.isEmpty() && index.front() != 0) {
                it->second.index = index.front();
                it->second.advance = current_->raw.advancesForGlyphIndexes(index).value(0).x();
            } else {
                it->second.advance = -1;   // not in the font: the text engine draws it
            }
        }
        return it->second;
    }

    // The width of the text, or -1 when the font lacks one of its characters.
    double advance(const QString& text)
    {
        double w = 0;
        for (QChar c : text) {
            const Glyph& g = glyph(c.unicode());
            // One missing character sends the whole text to the text engine, both for measuring
            // and in draw.
            if (g.advance < 0) return -1;
            w += g.advance;
        }
        return w;
    }

    void draw(const QString& text, QPointF at)
    {
        if (text.isEmpty()) return;
        if (advance(text) < 0) {
            painter_.drawText(at, text);
            return;
        }
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(text.size());
        positions.reserve(text.size());
        double x = 0;
        for (QChar c : text) {
            const Glyph& g = glyph(c.unicode());
            indexes.push_back(g.index);
            positions.push_back(QPointF(x, 0));
            x += g.advance;
        }
        QGlyphRun run;
        run.setRawFont(current_->raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter_.drawGlyphRun(at, run);
    }

    // Draws the line whose top is `units` line units below the top margin;
    // returns where the next line starts.
    double line(const LayoutLine& l, double units)
    {
        const double unit = kLineMm * dpmm_;
        const double top = doc_.page.topMm * dpmm_ + units * unit;
        const double left = doc_.page.leftMm * dpmm_;
        const double size = l.size > 0 ? l.size : doc_.font.size;
        const bool bold = l.bold || l.kind == LineKind::ColumnTitles;
        useFont(size, bold);
        // The rule's unit is left out of the text's height, so a two-unit line with a rule centres
        // its text in one unit.
        const double rowHeight = unit * (l.units - (l.rule ? 1 : 0));
        // Puts the baseline so the text sits centred in rowHeight, using the current font's ascent
        // and descent for this device.
        const double baseline = top + (rowHeight + current_->metrics.ascent() - current_->metrics.descent()) / 2;
        for (const LayoutCell& c : l.cells) {
            const double x = left + c.xMm * dpmm_;
            // A cell that is alone on its line and spans the whole body width gets no right
            // padding. Every other cell loses 2.5 mm of its width.
            const double pad = (l.cells.size() > 1 || c.widthMm < doc_.page.bodyWidthMm()) ? kPadMm * dpmm_ : 0;
            double width = c.widthMm * dpmm_ - pad;
            double at = x;
            if (!c.label.empty()) {
                useFont(size, true);
                const QString label = q(c.label);
                draw(label, QPointF(at, baseline));
                // The label's width plus one space moves the text's start and narrows the room
                // left for it.
                const double shift = advance(label + QLatin1Char(' '));
                at += shift;
                width -= shift;
                useFont(size, bold);
            }
            QString t = q(c.text);
            double w = advance(t);
            // When a character lacks a glyph, the text engine measures instead. Eliding also goes
            // through the text engine, and the elided text is measured again for alignment.
            if (w < 0) w = current_->metrics.horizontalAdvance(t);
            if (w > width) {
                t = current_->metrics.elidedText(t, Qt::ElideRight, width);
                w = current_->metrics.horizontalAdvance(t);
            }
            // Alignment works inside the room left after label and padding: a right-aligned text
            // 20 mm wide in a 30 mm space starts 10 mm in.
            if (c.align == Align::Right) at = at + width - w;
            else if (c.align == Align::Center) at = at + (width - w) / 2;
            draw(t, QPointF(at, baseline));
        }
        if (l.rule) {
            // Under the text, a little above the middle of the line unit it takes.
            const double y = top + rowHeight + unit * 0.3;
            // The pen is set once. Nothing in this class changes it afterwards, so later rules and
            // text keep it.
            if (!rulePen_) {
                QPen pen(Qt::black);
                pen.setWidthF(0.25 * dpmm_);
                painter_.setPen(pen);
                rulePen_ = true;
            }
            // Column titles are underlined only from the first cell's left edge to the last cell's
            // right edge. Other ruled lines span the whole body width.
            if (l.kind != LineKind::ColumnTitles || l.cells.empty()) {
                painter_.drawLine(QPointF(left, y), QPointF(left + doc_.page.bodyWidthMm() * dpmm_, y));
            } else {
                const LayoutCell& first = l.cells.front();
                const LayoutCell& last = l.cells.back();
                painter_.drawLine(QPointF(left + first.xMm * dpmm_, y),
                                  QPointF(left + (last.xMm + last.widthMm) * dpmm_, y));
            }
        }
        return units + l.units;
    }

    const ReportDocument& doc_;
    QPainter& painter_;
    double dpmm_;
    QString family_;
    std::map<int, Font> fonts_;
    Font* current_ = nullptr;
    int currentKey_ = -1;
    bool rulePen_ = false;
};

}  // namespace

bool paintReport(const ReportDocument& doc, QPagedPaintDevice& device, const PageProgress& progress)
{
    registerReportFonts();
    // A page size is given upright; landscape turns it.
    const bool landscape = doc.page.widthMm > doc.page.heightMm;
    const QSizeF upright(std::min(doc.page.widthMm, doc.page.heightMm), std::max(doc.page.widthMm, doc.page.heightMm));
    // Zero margins keep the painter's origin at the paper's corner, since line() adds the report's
    // own margins.
    device.setPageLayout(QPageLayout(QPageSize(upright, QPageSize::Millimeter),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError("No se pudo comenzar a dibujar el reporte.");
    painter.setPen(Qt::black);
    // The painter's origin is the page's top left corner.
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    PagePainter pages(doc, painter, dotsPerMm);
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        // The callback sees page i+1 before it is drawn. A false stops here, with the earlier
        // pages already painted and the painter ended.
        if (progress && !progress(int(i) + 1)) {
            painter.end();
            return false;
        }
        // The device starts on its first page, so a new page is asked for only from the second
        // page on.
        if (i > 0) device.newPage();
        pages.page(doc.pages[i]);
    }
    painter.end();
    return true;
}

FileFormat fileFormatFor(const std::string& path)
{
    // Takes the suffix after the last dot, lowercased: "informe.TXT" gives Text, and a name with
    // no suffix gives Pdf.
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (suffix == QLatin1String("txt")) return FileFormat::Text;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return FileFormat::Html;
    return FileFormat::Pdf;
}

bool writeReportFile(const ReportDocument& doc, const std::string& path, FileFormat format,
                     const PageProgress& progress)
{
    // Made whole in memory, then written in one piece: a report cut short
    // never takes the place of an older one.
    QByteArray bytes;
    if (format == FileFormat::Pdf) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(600);
        pdf.setTitle(q(doc.title));
        pdf.setCreator(QStringLiteral("Tavro 1.1"));
        if (!paintReport(doc, pdf, progress)) return false;
    } else {
        // Text and HTML are made in one step, so the progress callback is asked once, with page 1.
        if (progress && !progress(1)) return false;
        const std::string text = format == FileFormat::Text ? reportText(doc) : reportHtml(doc);
        bytes = QByteArray::fromStdString(text);
    }
    try {
        replaceFileWhole(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const WholeFileError& e) {
        // A write failure becomes a ReportError naming the path and the reason.
        throw ReportError("No se pudo guardar el reporte en \"" + path + "\": " + e.what() + ".");
    }
    return true;
}

}  // namespace tavro::report
