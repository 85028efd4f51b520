#pragma once
// Parts the formulation and manual-mix windows share, and what their report
// pages do with
// their editor: print it page by page on the printer of the set-up, save it
// as rich or plain text, and apply a font chosen in the font dialog to the
// selected text.

#include "platform/ui/ActionList.h"

#include <initializer_list>

class QBoxLayout;
class QLineEdit;
class QSplitter;
class QString;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace tavro {

// Adds the actions to the list and to the window, their keys acting in that
// window only (each formulation or mix window has its own).
void AddWindowActions(ui::ActionList& list, QWidget& window, std::initializer_list<ui::ActionSpec> specs);

// The name line at the head of the formulation and manual-mix windows: a
// big bold label and the name's edit (in the same font), added to header.
QLineEdit* AddNameHeader(QBoxLayout* header, QWidget* parent, const QString& label, const char* objectName);

// The window's pages ("pages", tabs in document mode), taking what the
// header leaves of the layout.
QTabWidget* AddPages(QBoxLayout* layout, QWidget* parent);
// The two panels of a page's splitter share its width equally (none: nothing).
void ShareWidthEqually(QSplitter* split);

// A report editor: "Courier New" 12 (Liberation Mono), no word wrap.
QTextEdit* NewReportEditor(QWidget* parent, const char* objectName = "re");

// Printing without a printer offers a PDF file instead (TdmEst::PrintReport).
void PrintReport(QTextEdit& editor);
void SaveReportOf(QTextEdit& editor);
// After "Guardar insumo": the open ingredient window shows the new
// ingredient at once, the value windows' lists when next activated.
void NoticeNewIngredient();
// The font dialog starts from the editor's font; OK applies the choice to
// the selection (or to what is typed next when nothing is selected).
void ChangeReportFont(QTextEdit& editor);

}  // namespace tavro
