#pragma once
// The text outputs of a laid-out report: plain text (10 characters per inch,
// 6 lines per inch, pages separated by form feeds) and HTML (one section per
// page, columns as tables).

#include "platform/report/ReportLayout.h"

#include <string>

namespace tavro::report {

std::string reportText(const ReportDocument& doc);
std::string reportHtml(const ReportDocument& doc);

}  // namespace tavro::report
