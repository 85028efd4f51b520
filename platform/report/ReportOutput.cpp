/*
 * Fills page numbers into status texts and runs a report's delivery. The installed ReportOutput
 * picks a destination through chooseOutput, then deliverReport calls one of preview, print or
 * writeFile with that choice.
 */
#include "platform/report/ReportOutput.h"

namespace tavro::report {

std::string statusText(const char* text, int page)
{
    std::string t(text);
    // Only the first "%p" is replaced.
    const std::size_t at = t.find("%p");
    if (at != std::string::npos) t.replace(at, 2, std::to_string(page));
    return t;
}

bool deliverReport(ReportOutput* output, const ReportDocument& doc)
{
    if (!output) return false;
    OutputChoice choice;
    if (!output->chooseOutput(doc, choice)) return false;
    switch (choice.destination) {
    case OutputChoice::Destination::Preview: output->preview(doc); break;
    case OutputChoice::Destination::Printer: output->print(doc, choice); break;
    case OutputChoice::Destination::File:
        if (choice.fileName.empty()) throw ReportError("Falta el nombre del archivo del reporte.");
        output->writeFile(doc, choice);
        break;
    }
    return true;
}

}  // namespace tavro::report
