#pragma once
// Where the engine and the general report procedures write their text reports:
// an editor of lines with colour and font, as the formulation window shows it.
// The windows use the rich-text document implementation (platform/report);
// tests use MemoryReportSink.
//
// Positions count characters of the whole text, a line break counting one;
// every position an implementation hands out is one it accepts back.  The
// selection is a start and a length; attributes set on it apply to its
// characters.  Appending a line leaves the caret at the end of the text with
// an empty selection, and the appended text has the plain attributes (default
// colour, size and font).

#include <cstdint>
#include <string_view>

namespace tavro {

// A colour as 0xRRGGBB.
struct ReportColor {
    std::uint32_t rgb = 0;
    constexpr bool operator==(const ReportColor&) const = default;

    static constexpr ReportColor black() { return {0x000000}; }
    static constexpr ReportColor blue() { return {0x0000FF}; }
    static constexpr ReportColor red() { return {0xFF0000}; }
};

class ReportSink {
public:
    virtual ~ReportSink() = default;

    // Appends the text as new lines ("\r\n", "\n" and "\r" inside it break
    // lines) and returns the position where the appended text starts.
    virtual int addLine(std::string_view text) = 0;
    // Appends the text in the colour; afterwards the caret is at the start of
    // the appended text with an empty selection (as after selecting it,
    // colouring the selection and clearing its length).  Returns that position.
    virtual int addColoredLine(std::string_view text, ReportColor color)
    {
        const int start = addLine(text);
        setSelStart(start);
        setSelLength(textLength() - start);
        setSelColor(color);
        setSelLength(0);
        return start;
    }
    virtual int lineCount() const = 0;
    virtual void clear() = 0;
    // Groups changes so that the view repaints once; calls nest.
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;

    virtual int textLength() const = 0;
    virtual int selStart() const = 0;
    virtual int selLength() const = 0;
    // Moves the caret (clamped to the text) and empties the selection.
    virtual void setSelStart(int position) = 0;
    // Extends the selection from its start (clamped to the text).
    virtual void setSelLength(int length) = 0;
    virtual void setSelColor(ReportColor color) = 0;
    virtual void setSelHeight(int pixels) = 0;
    virtual void setSelFontName(std::string_view name) = 0;
};

// Brackets a report's lines in one begin/end update, also when a line throws.
class ReportUpdate {
public:
    explicit ReportUpdate(ReportSink* sink) : sink_(sink)
    {
        if (sink_)
            sink_->beginUpdate();
    }
    ~ReportUpdate()
    {
        if (sink_)
            sink_->endUpdate();
    }
    ReportUpdate(const ReportUpdate&) = delete;
    ReportUpdate& operator=(const ReportUpdate&) = delete;

private:
    ReportSink* sink_;
};

}  // namespace tavro
