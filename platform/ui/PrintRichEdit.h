#pragma once
// Prints a rich-text document page by page: the text rectangle is the page
// less one inch in each direction, shifted by the printer's offset plus 700
// twips (about half an inch) from the top left corner.

class QPrinter;
class QTextDocument;

namespace tavro::ui {

// Prints on printer (the default printer when null); answers the number of
// pages drawn.  An empty document starts and ends the job with no page drawn.
// A printer or file that refuses the job throws std::runtime_error with the
// Spanish text.
int PrintRichEdit(const QTextDocument& document, QPrinter* printer = nullptr);

// Whether a job on printer reaches anything: an installed printer, or a file
// the printer was pointed at.  With no printer installed Qt's printer is a
// PDF writer without a file, on which nothing would come out.
bool printerReady(const QPrinter& printer);

// What to tell the user when there is no printer.
inline constexpr const char* kNoPrinterText = "No hay ninguna impresora instalada en este equipo.";

}  // namespace tavro::ui
