#pragma once
// How a report writes one value: through a format with one conversion
// ("%.2f", "%8.3n", "%d", "%s", the conversions of tavro::Format) or, with no
// format, in the value's own text.

#include "platform/report/ReportData.h"

#include <string>

namespace tavro::report {

// A format with exactly one conversion of d, x, f, n, m or s.
bool validValueFormat(const std::string& format);
// True when the format writes a number (the column aligns right).
bool numericValueFormat(const std::string& format);

// The value in the format; an empty value gives "".  Numbers without a
// format are written with up to four decimals, no trailing zeros.
std::string formatValue(const ReportValue& value, const std::string& format);

// The text a value is matched with: whole numbers as integers ("3", also for
// 3.0), other numbers in their shortest form, texts as they are.
std::string valueKey(const ReportValue& value);

}  // namespace tavro::report
