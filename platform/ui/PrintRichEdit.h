#pragma once
// Prints a rich-text document page by page: the text rectangle is the page
// less one inch in each direction, shifted by the printer's offset plus 700
// twips (about half an inch) from the top left corner.

class QPrinter;
class QTextDocument;

namespace tavro::ui {

// Prints on printer (the default printer when null); answers the number of
// pages drawn.  An empty document starts and ends the job with no page drawn.
int PrintRichEdit(const QTextDocument& document, QPrinter* printer = nullptr);

}  // namespace tavro::ui
