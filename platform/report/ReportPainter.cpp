#include "platform/report/ReportPainter.h"

#include "platform/report/ReportText.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace tavro::report {

void registerReportFonts()
{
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

constexpr double kPadMm = 1.2;   // space kept at the right of a right-aligned cell

class PagePainter {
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
        units += p.header.empty() ? 0 : 1;
        for (const LayoutLine& l : p.body) units = line(l, units);
        int footer = 0;
        for (const LayoutLine& l : p.footer) footer += l.units;
        units = doc_.linesPerPage() - footer;
        for (const LayoutLine& l : p.footer) units = line(l, units);
    }

private:
    const QFont& font(double size, bool bold)
    {
        const int key = int(size * 10) * 2 + (bold ? 1 : 0);
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont f(family_);
            f.setPointSizeF(size);
            f.setBold(bold);
            it = fonts_.emplace(key, f).first;
            metrics_.emplace(key, QFontMetricsF(f, painter_.device()));
        }
        current_ = &metrics_.at(key);
        return it->second;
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
        painter_.setFont(font(size, bold));
        const QFontMetricsF* fm = current_;
        const double rowHeight = unit * (l.units - (l.rule ? 1 : 0));
        const double baseline = top + (rowHeight + fm->ascent() - fm->descent()) / 2;
        for (const LayoutCell& c : l.cells) {
            const double x = left + c.xMm * dpmm_;
            const double pad = (l.cells.size() > 1 || c.widthMm < doc_.page.bodyWidthMm()) ? kPadMm * dpmm_ : 0;
            double width = c.widthMm * dpmm_ - pad;
            double at = x;
            if (!c.label.empty()) {
                painter_.setFont(font(size, true));
                const QString label = q(c.label);
                painter_.drawText(QPointF(at, baseline), label);
                const double advance = current_->horizontalAdvance(label + QLatin1Char(' '));
                at += advance;
                width -= advance;
                painter_.setFont(font(size, bold));
                fm = current_;
            }
            QString t = q(c.text);
            double w = fm->horizontalAdvance(t);
            if (w > width) {
                t = fm->elidedText(t, Qt::ElideRight, width);
                w = fm->horizontalAdvance(t);
            }
            if (c.align == Align::Right) at = at + width - w;
            else if (c.align == Align::Center) at = at + (width - w) / 2;
            painter_.drawText(QPointF(at, baseline), t);
        }
        if (l.rule) {
            const double y = top + rowHeight + unit * 0.15;
            QPen pen(Qt::black);
            pen.setWidthF(0.25 * dpmm_);
            painter_.setPen(pen);
            if (l.cells.size() == 1 || l.kind != LineKind::ColumnTitles) {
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
    std::map<int, QFont> fonts_;
    std::map<int, QFontMetricsF> metrics_;
    const QFontMetricsF* current_ = nullptr;
};

}  // namespace

bool paintReport(const ReportDocument& doc, QPagedPaintDevice& device, const PageProgress& progress)
{
    registerReportFonts();
    // A page size is given upright; landscape turns it.
    const bool landscape = doc.page.widthMm > doc.page.heightMm;
    const QSizeF upright(std::min(doc.page.widthMm, doc.page.heightMm), std::max(doc.page.widthMm, doc.page.heightMm));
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
        if (progress && !progress(int(i) + 1)) {
            painter.end();
            return false;
        }
        if (i > 0) device.newPage();
        pages.page(doc.pages[i]);
    }
    painter.end();
    return true;
}

FileFormat fileFormatFor(const std::string& path)
{
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (suffix == QLatin1String("txt")) return FileFormat::Text;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return FileFormat::Html;
    return FileFormat::Pdf;
}

bool writeReportFile(const ReportDocument& doc, const std::string& path, FileFormat format,
                     const PageProgress& progress)
{
    QSaveFile file(QString::fromStdString(path));
    auto failed = [&](const QString& why) {
        return ReportError("No se pudo guardar el reporte en \"" + path + "\": " + why.toStdString() + ".");
    };
    if (!file.open(QIODevice::WriteOnly)) throw failed(file.errorString());
    if (format == FileFormat::Pdf) {
        QPdfWriter pdf(&file);
        pdf.setResolution(600);
        pdf.setTitle(q(doc.title));
        pdf.setCreator(QStringLiteral("Tavro 1.1"));
        if (!paintReport(doc, pdf, progress)) {
            file.cancelWriting();
            return false;
        }
    } else {
        if (progress && !progress(1)) {
            file.cancelWriting();
            return false;
        }
        const std::string text = format == FileFormat::Text ? reportText(doc) : reportHtml(doc);
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) throw failed(file.errorString());
    }
    if (!file.commit()) throw failed(file.errorString());
    return true;
}

}  // namespace tavro::report
