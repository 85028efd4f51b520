#pragma once
// The report text procedures every report shares: lines and coloured lines in
// a report editor, the heading with the user's names, rulers, and weights in
// g., Kg or TM.  An operation given no editor does nothing.

#include "platform/report/ReportSink.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tavro {

// Appends the text as a new line and selects it, so that attributes set next
// apply to that line.
void AddReportLine(ReportSink* editor, std::string_view text);
// AddReportLine, the selection coloured, then the selection length cleared.
void AddColoredLine(ReportSink* editor, std::string_view text, ReportColor colour);

// The names of the settings that a report heading prints (the user, company
// and farm names of the system settings).
struct ReportHeadingNames {
    std::string Usuario;
    std::string Compania;
    std::string Granja;
};
// The title (cut to 60 characters) in blue, 16 pixels high, in Arial; an empty
// line; the user, company and farm lines that are not empty; an empty line.
// Without names, those of the system settings (SisOpc) at the time of the call.
void ReportHeading(ReportSink* editor, std::string_view title);
void ReportHeading(ReportSink* editor, std::string_view title, const ReportHeadingNames& names);

// count copies of the character (count 0 to 255).
std::string RepeatChar(std::uint8_t count, char character);
// Runs of "=" and of blanks in turn: [25, 1, 4] gives 25 "=", a blank, 4 "=".
std::string RulerLine(std::span<const std::uint8_t> widths);
std::string RulerLine(std::initializer_list<std::uint8_t> widths);

// A weight in kilograms in its unit: 1 "g." below 1 kg, 2 "Kg" below 1000 kg,
// 3 "TM" from 1000 kg on.
int WeightUnit(float x);
float WeightInUnit(float x);
// "%10.4f %s" with the weight in its unit and the unit's name, cut to 20
// characters: 0.5 gives "  500.0000 g.".
std::string WeightText(float x);

}  // namespace tavro
