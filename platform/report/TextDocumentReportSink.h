#pragma once
// The report sink of the windows: the lines of a report as paragraphs of a
// QTextDocument (the document a report editor shows), with colour, pixel
// height and font family set on selections.  Plain lines use the document's
// default font, which the window sets (a fixed-pitch font keeps the columns).

#include "platform/report/ReportSink.h"

#include <QTextCursor>

class QTextDocument;

namespace tavro {

class TextDocumentReportSink final : public ReportSink {
public:
    explicit TextDocumentReportSink(QTextDocument* document);   // not owned

    QTextDocument* document() const { return document_; }

    int addLine(std::string_view text) override;
    int lineCount() const override;
    void clear() override;
    void beginUpdate() override;
    void endUpdate() override;

    int textLength() const override;
    int selStart() const override;
    int selLength() const override;
    void setSelStart(int position) override;
    void setSelLength(int length) override;
    void setSelColor(ReportColor color) override;
    void setSelHeight(int pixels) override;
    void setSelFontName(std::string_view name) override;

private:
    QTextDocument* document_;
    QTextCursor selection_;
    QTextCursor editBlock_;
    bool holdsLine_ = false;   // a document always has one paragraph; tells an empty line from none
    int updateDepth_ = 0;
};

}  // namespace tavro
