/*
 * Implements ReportSink on a QTextDocument with two cursors: selection_ carries the sink's
 * selection and the formats set on it, while editBlock_ only opens and closes the edit block that
 * groups an update. holdsLine_ tells whether the single paragraph that even an empty document has
 * counts as a line.
 */
#include "platform/report/TextDocumentReportSink.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

namespace tavro {

TextDocumentReportSink::TextDocumentReportSink(QTextDocument* document)
    : document_(document), selection_(document), editBlock_(document)
{
    // A document that already holds text starts with its lines counted.
    holdsLine_ = !document_->isEmpty();
}

int TextDocumentReportSink::addLine(std::string_view text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList parts =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(lineBreak);
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    // With no lines yet, the first part fills the document's existing empty paragraph; otherwise
    // every part opens a new paragraph. "a\nb" in an empty sink starts at 0 and leaves length 3; a
    // following "c" starts at 4, after the separator.
    const bool first = lineCount() == 0;
    int start = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 || !first)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        if (start < 0)
            start = cursor.position();
        // An empty format gives the new text the plain attributes, whatever the preceding text
        // carried.
        cursor.insertText(parts[i], QTextCharFormat());
    }
    holdsLine_ = true;
    setSelStart(textLength());
    return start;
}

int TextDocumentReportSink::lineCount() const
{
    // blockCount is at least 1 even before anything is added, so 0 is reported until a line
    // exists.
    return holdsLine_ || !document_->isEmpty() ? document_->blockCount() : 0;
}

void TextDocumentReportSink::clear()
{
    // The open edit block is closed first: left open over the cleared
    // document it would never end, and the views would show nothing again.
    if (updateDepth_ > 0)
        editBlock_.endEditBlock();
    document_->clear();
    holdsLine_ = false;
    // Fresh cursors on the cleared document; the edit block is reopened while an update is open,
    // so that its endUpdate still has a block to close.
    selection_ = QTextCursor(document_);
    editBlock_ = QTextCursor(document_);
    if (updateDepth_ > 0)
        editBlock_.beginEditBlock();
}

void TextDocumentReportSink::beginUpdate()
{
    // Only the outermost begin and end touch the edit block; an end with no begin is ignored.
    if (updateDepth_++ == 0)
        editBlock_.beginEditBlock();
}

void TextDocumentReportSink::endUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        editBlock_.endEditBlock();
}

int TextDocumentReportSink::textLength() const
{
    return document_->characterCount() - 1;   // without the closing paragraph separator
}

int TextDocumentReportSink::selStart() const
{
    return selection_.selectionStart();
}

int TextDocumentReportSink::selLength() const
{
    return selection_.selectionEnd() - selection_.selectionStart();
}

void TextDocumentReportSink::setSelStart(int position)
{
    selection_.setPosition(std::clamp(position, 0, textLength()));
}

void TextDocumentReportSink::setSelLength(int length)
{
    const int start = selStart();
    selection_.setPosition(start);
    // The length is cut to the text left after the start, and a negative length becomes 0: with
    // text length 10, start 8 and length 5, the selection ends at 10.
    selection_.setPosition(start + std::clamp(length, 0, textLength() - start), QTextCursor::KeepAnchor);
}

void TextDocumentReportSink::setSelColor(ReportColor color)
{
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(color.rgb));
    selection_.mergeCharFormat(format);
}

void TextDocumentReportSink::setSelHeight(int pixels)
{
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontPixelSize, pixels);
    selection_.mergeCharFormat(format);
}

void TextDocumentReportSink::setSelFontName(std::string_view name)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
    selection_.mergeCharFormat(format);
}

}  // namespace tavro
