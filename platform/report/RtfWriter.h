#pragma once
// Our own small RTF writer: a QTextDocument as rich text (fonts, sizes,
// colours, bold, italic, underline, paragraphs), readable by word processors.
// Qt itself reads and writes no RTF.

#include <string>

class QTextDocument;

namespace tavro {

// The whole document as RTF 1.x, 7-bit clean: Latin-1 letters as \'xx of code
// page 1252, other characters as \uN.
std::string documentToRtf(const QTextDocument& document);

}  // namespace tavro
