/*
 * Report text helpers that write into a ReportSink; given no editor, each one returns without
 * effect. ReportHeading without names asks a process-wide source that SetReportHeadingSource
 * replaces, and prints only non-empty name lines. Rulers and weight texts build fixed-width
 * strings, the weights through a three-entry unit table chosen by WeightUnit.
 */
#include "storage/GenProcReport.h"

#include "platform/format/Format.h"
#include "platform/format/Utf8.h"

namespace tavro {

void AddReportLine(ReportSink* editor, std::string_view text)
{
    if (!editor)
        return;
    // The selection is exactly the appended text, wherever the caret was left.
    const int start = editor->addLine(text);
    editor->setSelStart(start);
    // The selection runs from that offset to the end of the text.
    editor->setSelLength(editor->textLength() - start);
}

void AddColoredLine(ReportSink* editor, std::string_view text, ReportColor colour)
{
    if (editor)
        editor->addColoredLine(text, colour);
}

namespace {

ReportHeadingSource& headingSource()
{
    // A function-local static, built on first use.
    static ReportHeadingSource source;
    return source;
}

}  // namespace

void SetReportHeadingSource(ReportHeadingSource source)
{
    headingSource() = std::move(source);
}

void ReportHeading(ReportSink* editor, std::string_view title)
{
    const ReportHeadingSource& source = headingSource();
    // When no source was set the names are empty, so only the title and two blank lines are
    // written.
    ReportHeading(editor, title, source ? source() : ReportHeadingNames{});
}

void ReportHeading(ReportSink* editor, std::string_view title, const ReportHeadingNames& names)
{
    const std::string cut = utf8Left(title, 60);
    if (!editor)
        return;
    ReportUpdate update(editor);
    AddReportLine(editor, cut);
    editor->setSelColor(ReportColor::blue());
    editor->setSelHeight(16);
    editor->setSelFontName("Arial");
    editor->setSelLength(0);
    editor->addLine("");
    if (!names.Usuario.empty())
        editor->addLine(Format(" Formulador/Productor: %s", {names.Usuario}));
    if (!names.Compania.empty())
        editor->addLine(Format("Compañia/Razón social: %s", {names.Compania}));
    if (!names.Granja.empty())
        editor->addLine(Format("       Granja/Establo: %s", {names.Granja}));
    editor->addLine("");
}

std::string RepeatChar(std::uint8_t count, char character)
{
    return std::string(count, character);
}

std::string RulerLine(std::span<const std::uint8_t> widths)
{
    std::string line;
    bool rule = true;
    for (const std::uint8_t w : widths) {
        line += RepeatChar(w, rule ? '=' : ' ');
        // Widths alternate between rule and blank, starting with rule: [3, 2] gives "===" and two
        // blanks.
        rule = !rule;
    }
    return line;
}

std::string RulerLine(std::initializer_list<std::uint8_t> widths)
{
    return RulerLine(std::span<const std::uint8_t>(widths.begin(), widths.size()));
}

namespace {

struct WeightUnitInfo {
    const char* name;
    float factor;
};

// Indexed by WeightUnit - 1.
constexpr WeightUnitInfo WeightUnits[3] = {{"g.", 1000.0f}, {"Kg", 1.0f}, {"TM", 0.001f}};

}  // namespace

int WeightUnit(float x)
{
    // Example: 0.5 gives 1, 999.9 gives 2, 1000 gives 3; any negative weight also gives 1.
    if (x < 1.0f)
        return 1;
    return x < 1000.0f ? 2 : 3;
}

float WeightInUnit(float x)
{
    // The unit number minus one indexes WeightUnits: 2500 kg is unit 3, times 0.001, so 2.5 TM.
    return x * WeightUnits[WeightUnit(x) - 1].factor;
}

std::string WeightText(float x)
{
    const WeightUnitInfo& unit = WeightUnits[WeightUnit(x) - 1];
    const long double inUnit = static_cast<long double>(x) * static_cast<long double>(unit.factor);
    // Example: 1500 gives "    1.5000 TM".
    return utf8Left(Format("%10.4f %s", {inUnit, unit.name}), 20);
}

}  // namespace tavro
