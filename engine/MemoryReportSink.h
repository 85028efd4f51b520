#pragma once
// A report sink that keeps its lines in memory with the attributes of every
// character: what tests read back to check a report's text and colours.

#include "platform/report/ReportSink.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro {

class MemoryReportSink final : public ReportSink {
public:
    // Attributes of one character; height 0 and an empty font name are the
    // editor's defaults.
    struct CharStyle {
        ReportColor color = ReportColor::black();
        int height = 0;
        std::string fontName;
        bool operator==(const CharStyle&) const = default;
    };
    struct Line {
        std::u32string text;
        std::vector<CharStyle> styles;   // one per character
    };

    int addLine(std::string_view text) override;
    int lineCount() const override { return static_cast<int>(lines_.size()); }
    void clear() override;
    void beginUpdate() override;
    void endUpdate() override;

    int textLength() const override;
    int selStart() const override { return selStart_; }
    int selLength() const override { return selLength_; }
    void setSelStart(int position) override;
    void setSelLength(int length) override;
    void setSelColor(ReportColor color) override;
    void setSelHeight(int pixels) override;
    void setSelFontName(std::string_view name) override;

    // The text of line i in UTF-8, and all lines joined with "\n".
    std::string line(int i) const;
    std::string text() const;
    const CharStyle& styleAt(int line, int character) const;
    // The style shared by every character of the line (the plain style for an
    // empty line); none when the line mixes styles.
    std::optional<CharStyle> lineStyle(int line) const;

    int updateDepth() const { return updateDepth_; }
    int updateCount() const { return updateCount_; }   // completed begin/end pairs

private:
    template <class F>
    void forSelection(F apply);

    std::vector<Line> lines_;
    int selStart_ = 0;
    int selLength_ = 0;
    int updateDepth_ = 0;
    int updateCount_ = 0;
};

}  // namespace tavro
