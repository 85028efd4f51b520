/*
 * Writes a QTextDocument as RTF by walking each paragraph and its fragments. Each fragment becomes
 * one group that names its font and colour by index and gives its size in half-points, its bold,
 * italic and underline, and its escaped text. Fonts and colours are collected in order of first
 * use while the body is built, and are then written as the header's font and colour tables ahead
 * of it.
 */
#include "platform/report/RtfWriter.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <vector>

namespace tavro {

namespace {

// Printable ASCII passes through and RTF's special characters are escaped; other control
// characters below 0x20 are dropped, a line separator becomes \line and a no-break space \~.
void appendEscaped(std::string& out, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\t': out += "\\tab "; break;
        case 0x2028: out += "\\line "; break;
        case 0x00A0: out += "\\~"; break;
        default:
            if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u >= 0xA0 && u <= 0xFF) {
                // The same code in the document's code page 1252.
                static const char hex[] = "0123456789abcdef";
                out += "\\'";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else if (u >= 0x80) {
                // \uN takes a signed 16-bit number, then one fallback character.
                out += "\\u" + std::to_string(int(std::int16_t(u))) + "?";
            }
        }
    }
}

// Linear search; a value not yet in the table is appended and gets the next index.
template <class T>
int indexOf(std::vector<T>& list, const T& value)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return int(i);
    list.push_back(value);
    return int(list.size() - 1);
}

}  // namespace

std::string documentToRtf(const QTextDocument& document)
{
    // Index 0 of each table is fixed up front: the document's default font, which \deff0 names,
    // and black.
    std::vector<QString> fonts{document.defaultFont().family()};
    std::vector<QRgb> colours{qRgb(0, 0, 0)};
    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // \par goes between paragraphs, never after the last one.
        if (block != document.begin()) body += "\\par\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat f = fragment.charFormat();
            QFont font = f.font();
            // The first listed family is used, else the font's own family; an empty family maps to
            // the default font at index 0.
            const QString family = f.fontFamilies().toStringList().value(0, font.family());
            const int fontIndex = indexOf(fonts, family.isEmpty() ? fonts.front() : family);
            // A fragment without a foreground brush is written in black.
            const QColor colour = f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color();
            const int colourIndex = indexOf(colours, colour.rgb());
            double points = font.pointSizeF();
            // A pixel size counts 0.75 points per pixel (96 pixels per inch); with neither size,
            // the document default's point size is used, or 10.
            if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 0.75;
            if (points <= 0) points = document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 10;
            // \fs is in half-points, so 9 points gives \fs18; \cf is the index + 1 because the
            // colour table starts with an empty entry for the reader's default colour.
            body += "{\\f" + std::to_string(fontIndex) + "\\fs" + std::to_string(int(std::lround(points * 2))) +
                    "\\cf" + std::to_string(colourIndex + 1);
            if (font.bold()) body += "\\b";
            if (font.italic()) body += "\\i";
            if (font.underline()) body += "\\ul";
            body += ' ';
            appendEscaped(body, fragment.text());
            body += '}';
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    // The leading ";" is that empty first colour entry.
    out += "}\n{\\colortbl;";
    for (QRgb c : colours)
        out += "\\red" + std::to_string(qRed(c)) + "\\green" + std::to_string(qGreen(c)) + "\\blue" +
               std::to_string(qBlue(c)) + ";";
    out += "}\n\\pard\\plain\n" + body + "\n}\n";
    return out;
}

}  // namespace tavro
