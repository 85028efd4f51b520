#pragma once
// The shared resources of the windows: the image lists of the menus and tool
// bars (icons of the program's icon theme by standard name, in a fixed order
// that the windows index), the report save dialog, the report editors' font
// and the printer set-up; SaveReport saves a report as rich text or plain text.
// MaxCode of the same module lives in storage/TdmEst.h (it needs no widgets).

#include "platform/Prompts.h"
#include "storage/TdmEst.h"

#include <QFont>
#include <QIcon>

#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QTextDocument;

namespace tavro {

// A list of images by index.
class ImageList {
public:
    explicit ImageList(std::vector<std::string> names, bool disabled = false);
    int count() const { return int(names_.size()); }
    QIcon icon(int index) const;   // an empty icon outside the list
    int indexOf(const std::string& name) const;   // -1 when not in the list
    const std::string& name(int index) const { return names_.at(std::size_t(index)); }

private:
    std::vector<std::string> names_;
    bool disabled_;
};

class TdmEst {
public:
    TdmEst();
    ~TdmEst();

    ImageList il32;    // the images of menus, tool bars and action lists
    ImageList il32n;   // the same, as disabled
    FileDialogRequest SaveDlg;
    QFont FontDlg;     // the report editors' font
    QPrinter& printer();   // the printer of the set-up and of printing

    // Save dialog, then the report as RTF (first and third filter) or plain
    // text (second); then asks "¿Desea abrir el reporte?".  false when the
    // dialog was cancelled.  A failure to write throws with the Spanish text.
    // A name typed without extension takes the chosen filter's.
    bool SaveReport(const QTextDocument& report);
    // Where the save dialogs open: the folder of the last report saved (kept
    // in the settings from one start to the next) while it exists, else the
    // report folder of the settings, made when missing.
    std::string ReportSaveFolder();
    // Prints the report on the printer of the set-up.  With no printer the
    // user is told so and offered the report as a PDF file (then asked
    // whether to open it).  false when nothing was printed or written; a
    // printer or file that refuses the job throws with the Spanish text.
    bool PrintReport(const QTextDocument& report);
    // The printer set-up (psd): the printer and its paper; with no printer
    // installed it says so and offers the paper of the PDF files.
    void RunPrinterSetup();

    // The image names in il32 order.
    static const std::vector<std::string>& imageNames();

private:
    bool PrintToPdf(const QTextDocument& report);
    // Remembers the folder of a file just written and offers to open it.
    void Written(const std::string& path);

    std::unique_ptr<QPrinter> printer_;
};

// Writes the report file: RTF or plain text (UTF-8).  Throws std::runtime_error.
void WriteReportFile(const QTextDocument& report, const std::string& path, bool plainText);
// Writes the report as a PDF of the printer's paper, through a temporary
// file beside it (an old file of that name stays whole when writing fails).
// Throws std::runtime_error.
void WriteReportPdf(const QTextDocument& report, const std::string& path, const QPrinter& paper);

extern TdmEst* dmEst;

}  // namespace tavro
