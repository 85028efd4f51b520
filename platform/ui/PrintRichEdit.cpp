#include "platform/ui/PrintRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace tavro::ui {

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
    doc->documentLayout()->setPaintDevice(printer);
    doc->setPageSize(text);
    doc->setDocumentMargin(0);
    const bool empty = source.isEmpty();
    const int pages = empty ? 0 : doc->pageCount();

    printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(printer)) return 0;
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer->newPage();
        painter.save();
        painter.translate(origin - page.topLeft());
        const QRectF clip(0, i * text.height(), text.width(), text.height());
        painter.translate(0, -clip.top());
        doc->drawContents(&painter, clip);
        painter.restore();
    }
    painter.end();
    return pages;
}

}  // namespace tavro::ui
