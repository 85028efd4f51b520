#pragma once
// What the report pages of the formulation and manual-mix windows do with
// their editor: print it page by page on the printer of the set-up, save it
// as rich or plain text, and apply a font chosen in the font dialog to the
// selected text.

class QTextEdit;
class QWidget;

namespace tavro {

// A report editor: "Courier New" 12 (Liberation Mono), no word wrap.
QTextEdit* NewReportEditor(QWidget* parent, const char* objectName = "re");

void PrintReport(QTextEdit& editor);
void SaveReportOf(QTextEdit& editor);
// The font dialog starts from the editor's font; OK applies the choice to
// the selection (or to what is typed next when nothing is selected).
void ChangeReportFont(QTextEdit& editor);

}  // namespace tavro
