#pragma once
// Drawing a laid-out report on paged devices: a PDF file (QPdfWriter), a
// printer or a print preview (QPrinter, on the windows' side), and writing
// any of the file outputs.  Needs a GUI application (fonts).

#include "platform/report/ReportLayout.h"

#include <functional>
#include <string>

class QPagedPaintDevice;

namespace tavro::report {

// Called before each page is drawn with its number (from 1); returning false
// stops the output.
using PageProgress = std::function<bool(int page)>;

// "Arial", "Courier New" and "Times New Roman" resolve to the Liberation
// fonts, which have the same metrics.  Done once; safe to call again.
void registerReportFonts();

// Draws every page (the device's page size is set to the report's).  False
// when the progress callback stopped it.
bool paintReport(const ReportDocument& doc, QPagedPaintDevice& device, const PageProgress& progress = {});

enum class FileFormat { Pdf, Text, Html };

// The format a file name's extension asks for (".pdf", ".txt", ".html" or
// ".htm", any case); Pdf for any other.
FileFormat fileFormatFor(const std::string& path);

// Writes the report into the file through a temporary file beside it, so
// that an old file of that name stays whole when writing fails.  Throws
// ReportError with the reason; false when the progress callback stopped it.
bool writeReportFile(const ReportDocument& doc, const std::string& path, FileFormat format,
                     const PageProgress& progress = {});

}  // namespace tavro::report
