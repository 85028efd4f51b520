#pragma once
// Where a laid-out report goes once it is run: the output dialog "Opciones
// de salida" (preview, printer or file), then the preview, the printer or
// the file.  The windows install an implementation with real dialogs
// (platform/ui/ReportOutputDialog.h); tests script one.  Files are written
// here, without widgets.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPainter.h"

#include <string>

namespace tavro::report {

// The report system's own texts.
inline constexpr const char* kOutputDialogTitle = "Opciones de salida";
inline constexpr const char* kStatusTitle = "Estado del reporte";
inline constexpr const char* kPreviewTitle = "Vista preliminar del reporte";
inline constexpr const char* kFileStatus = "Generando la página %p";
inline constexpr const char* kPrinterStatus = "Imprimiendo página %p";
inline constexpr const char* kPrintJobTitle = "Impresión de reporte";

struct FileRenderer {
    FileFormat format;
    const char* name;      // as the output dialog lists it
    const char* filter;    // file-dialog patterns
    const char* extension; // given to a file name typed without one
};
inline constexpr FileRenderer kFileRenderers[] = {
    {FileFormat::Pdf, "Adobe Acrobat (PDF)", "*.pdf", "pdf"},
    {FileFormat::Text, "Texto Plano (*.TXT)", "*.txt", "txt"},
    {FileFormat::Html, "Página Web (*.HTML)", "*.html;*.htm", "html"},
};

// A status text with its page number ("Imprimiendo página 3").
std::string statusText(const char* text, int page);

struct OutputChoice {
    enum class Destination { Preview, Printer, File };
    Destination destination = Destination::Preview;
    FileFormat format = FileFormat::Pdf;
    std::string fileName;
    int copies = 1;
    bool collate = false;
    bool duplex = false;
};

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // The output dialog; false when the user cancels it.
    virtual bool chooseOutput(const ReportDocument& doc, OutputChoice& choice) = 0;
    virtual void preview(const ReportDocument& doc) = 0;
    virtual void print(const ReportDocument& doc, const OutputChoice& choice) = 0;
    // Writes the file; the windows show the status of each page.
    virtual void writeFile(const ReportDocument& doc, const OutputChoice& choice)
    {
        writeReportFile(doc, choice.fileName, choice.format);
    }
};

// Asks where the report goes and sends it there; false when the dialog was
// cancelled.  Without an output (nothing installed) the report goes nowhere.
bool deliverReport(ReportOutput* output, const ReportDocument& doc);

}  // namespace tavro::report
