/*
 * Keeps a report as lines of UTF-32 text with one style per character. addLine decodes UTF-8 and
 * splits at breaks. The selection setters style characters by position, where each break between
 * lines counts as one position. line() and text() encode back to UTF-8, and a byte that is not
 * valid UTF-8 reads back unchanged.
 */
#include "engine/MemoryReportSink.h"

#include <algorithm>
#include <stdexcept>

namespace tavro {

namespace {

std::u32string decode(std::string_view text)
{
    // Stray bytes become one character each (U+FFFD would lose the byte).
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // n is the length the lead byte announces; a continuation byte, 0xC0, 0xC1 or 0xF5 and
        // above gives 0 and counts as stray.
        std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                 : (b >= 0xF0 && b <= 0xF4)     ? 4
                                                                : 0;
        bool valid = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            // A stray byte b is always 0x80 or above and becomes U+DC00 + b: a lone 0xE9 becomes
            // U+DCE9, which encode turns back into 0xE9.
            out += static_cast<char32_t>(0xDC00 + b);   // kept distinct, re-encoded below
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

std::string encode(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

int MemoryReportSink::addLine(std::string_view text)
{
    // Returns where the first added line starts: after "ab" and "c" the text is 4 long, so the
    // next line starts at 5, past the break.
    const int start = lines_.empty() ? 0 : textLength() + 1;
    const std::u32string all = decode(text);
    std::size_t from = 0;
    while (true) {
        // \r, \n and \r\n each end a line, so "x\r\ny" adds two lines and a trailing break adds an
        // empty line.
        const std::size_t br = all.find_first_of(U"\r\n", from);
        Line line;
        line.text = all.substr(from, br == std::u32string::npos ? std::u32string::npos : br - from);
        line.styles.assign(line.text.size(), CharStyle{});
        lines_.push_back(std::move(line));
        if (br == std::u32string::npos)
            break;
        from = br + 1;
        if (all[br] == U'\r' && from < all.size() && all[from] == U'\n')
            ++from;
    }
    selStart_ = textLength();
    selLength_ = 0;
    return start;
}

void MemoryReportSink::clear()
{
    lines_.clear();
    selStart_ = 0;
    selLength_ = 0;
}

void MemoryReportSink::beginUpdate()
{
    ++updateDepth_;
}

void MemoryReportSink::endUpdate()
{
    // An unbalanced end throws; each end that succeeds, nested ones included, adds one to
    // updateCount.
    if (updateDepth_ == 0)
        throw std::logic_error("endUpdate without beginUpdate");
    --updateDepth_;
    ++updateCount_;
}

int MemoryReportSink::textLength() const
{
    if (lines_.empty())
        return 0;
    // The characters plus one per break between lines.
    std::size_t n = lines_.size() - 1;
    for (const auto& l : lines_)
        n += l.text.size();
    return static_cast<int>(n);
}

void MemoryReportSink::setSelStart(int position)
{
    selStart_ = std::clamp(position, 0, textLength());
    selLength_ = 0;
}

void MemoryReportSink::setSelLength(int length)
{
    selLength_ = std::clamp(length, 0, textLength() - selStart_);
}

template <class F>
void MemoryReportSink::forSelection(F apply)
{
    // pos counts breaks though they carry no style: with lines "ab" and "cd", start 1 and length 3
    // style 'b' and 'c', since position 2 is the break.
    int pos = 0;
    const int end = selStart_ + selLength_;
    for (auto& l : lines_) {
        for (std::size_t c = 0; c < l.text.size(); ++c, ++pos)
            if (pos >= selStart_ && pos < end)
                apply(l.styles[c]);
        ++pos;   // the line break
        if (pos >= end)
            break;
    }
}

void MemoryReportSink::setSelColor(ReportColor color)
{
    forSelection([color](CharStyle& s) { s.color = color; });
}

void MemoryReportSink::setSelHeight(int pixels)
{
    forSelection([pixels](CharStyle& s) { s.height = pixels; });
}

void MemoryReportSink::setSelFontName(std::string_view name)
{
    forSelection([name](CharStyle& s) { s.fontName = std::string(name); });
}

std::string MemoryReportSink::line(int i) const
{
    // at() throws std::out_of_range for a bad index, here and in styleAt.
    return encode(lines_.at(static_cast<std::size_t>(i)).text);
}

std::string MemoryReportSink::text() const
{
    std::string out;
    // Joined with \n whatever break the added text used.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            out += '\n';
        out += encode(lines_[i].text);
    }
    return out;
}

const MemoryReportSink::CharStyle& MemoryReportSink::styleAt(int line, int character) const
{
    return lines_.at(static_cast<std::size_t>(line)).styles.at(static_cast<std::size_t>(character));
}

std::optional<MemoryReportSink::CharStyle> MemoryReportSink::lineStyle(int line) const
{
    const Line& l = lines_.at(static_cast<std::size_t>(line));
    if (l.styles.empty())
        return CharStyle{};
    for (const auto& s : l.styles)
        if (!(s == l.styles.front()))
            return std::nullopt;
    return l.styles.front();
}

}  // namespace tavro
