/*
 * Prints a rich-text document page by page onto a QPrinter, either the one given or a
 * high-resolution one made here. The document is cloned, its pixel-sized fonts are turned into
 * point sizes, and it is laid out on the printer at the text rectangle's size. Each page is drawn
 * by clipping its slice of the long layout and shifting that slice onto the paper. printerReady
 * tells whether a printer has somewhere to send output.
 */
#include "platform/ui/PrintRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>
#include <stdexcept>

namespace tavro::ui {

namespace {

// Text sized in screen pixels (the report headings) keeps its size on paper:
// a pixel of the screen's 96 per inch, not one of the printer's 1200.
void keepScreenSizes(QTextDocument& doc)
{
    QFont base = doc.defaultFont();
    if (base.pixelSize() > 0) {
        // Converts pixels at 96 per inch to points at 72 per inch: 16 px becomes 12 pt.
        base.setPointSizeF(base.pixelSize() * 72.0 / 96.0);
        doc.setDefaultFont(base);
    }
    struct Run {
        int start, length;
        QTextCharFormat format;
    };
    // The new formats are applied after the walk, so the fragment iteration runs over an unchanged
    // document.
    std::vector<Run> runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontPixelSize)) continue;
            format.setFontPointSize(format.intProperty(QTextFormat::FontPixelSize) * 72.0 / 96.0);
            format.clearProperty(QTextFormat::FontPixelSize);
            runs.push_back({fragment.position(), fragment.length(), format});
        }
    for (const Run& run : runs) {
        QTextCursor cursor(&doc);
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
}

}  // namespace

int PrintRichEdit(const QTextDocument& source, QPrinter* given)
{
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = given;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    const double dpiX = printer->logicalDpiX(), dpiY = printer->logicalDpiY();
    const QRectF page = printer->paperRect(QPrinter::DevicePixel);
    // The text rectangle: the page less one inch each way, 700 twips in.
    const QSizeF text(page.width() - dpiX, page.height() - dpiY);
    const QPointF origin(700.0 / 1440.0 * dpiX, 700.0 / 1440.0 * dpiY);

    std::unique_ptr<QTextDocument> doc(source.clone());
    keepScreenSizes(*doc);
    doc->documentLayout()->setPaintDevice(printer);
    doc->setPageSize(text);
    doc->setDocumentMargin(0);
    // An empty source prints no pages at all.
    const bool empty = source.isEmpty();
    const int pages = empty ? 0 : doc->pageCount();

    // Full-page mode makes device coordinates start at the paper's corner, which the origin and
    // paper offsets assume.
    printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(printer)) {
        const QString where = printer->outputFileName();
        throw std::runtime_error(
            where.isEmpty()
                ? "No se pudo imprimir el reporte en la impresora \"" + printer->printerName().toStdString() + "\"."
                : "No se pudo escribir el reporte en el archivo \"" + where.toStdString() + "\".");
    }
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer->newPage();
        painter.save();
        // Moves the text origin to its place on the paper, then shifts the document up so page i's
        // slice lands there. With a text height of 9000, the second page draws y 9000 to 18000.
        painter.translate(origin - page.topLeft());
        const QRectF clip(0, i * text.height(), text.width(), text.height());
        painter.translate(0, -clip.top());
        doc->drawContents(&painter, clip);
        painter.restore();
    }
    painter.end();
    // The number of pages printed, 0 for an empty document.
    return pages;
}

bool printerReady(const QPrinter& printer)
{
    // File output needs no printer; otherwise only a native-format printer with a name counts.
    if (!printer.outputFileName().isEmpty()) return true;
    return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

}  // namespace tavro::ui
