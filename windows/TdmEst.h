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
    bool SaveReport(const QTextDocument& report);
    // The printer set-up dialog (psd).
    void RunPrinterSetup();

    // The image names in il32 order.
    static const std::vector<std::string>& imageNames();

private:
    std::unique_ptr<QPrinter> printer_;
};

// Writes the report file: RTF or plain text (UTF-8).  Throws std::runtime_error.
void WriteReportFile(const QTextDocument& report, const std::string& path, bool plainText);

extern TdmEst* dmEst;

}  // namespace tavro
