/*
 * Tests the report helpers against a MemoryReportSink, which records the text, per-line character
 * styles, the selection and update nesting. The tests cover appending plain and coloured lines,
 * the heading made from a title and the names that are set, ruler and repeated-character text, and
 * weights written in g., Kg or TM. Tests that install a heading source or default format settings
 * clear or restore them before ending.
 */
#include "storage/GenProcReport.h"

#include "engine/MemoryReportSink.h"
#include "platform/format/FormatSettings.h"

#include <gtest/gtest.h>

#include <vector>

using tavro::MemoryReportSink;
using tavro::ReportColor;

TEST(ReportLines, AddReportLineSelectsJustTheAppendedText)
{
    MemoryReportSink sink;
    tavro::AddReportLine(&sink, "uno");
    // After a plain line, just that line's text is selected: start 0, length 3 for "uno".
    EXPECT_EQ(sink.selStart(), 0);
    EXPECT_EQ(sink.selLength(), 3);
    tavro::AddColoredLine(&sink, "Título", ReportColor::blue());
    // The colour stays on the title; the caret rests at its start, nothing selected.
    EXPECT_EQ(sink.selStart(), 4);
    EXPECT_EQ(sink.selLength(), 0);
    tavro::AddColoredLine(&sink, "Rojo", ReportColor::red());
    tavro::AddReportLine(&sink, "dos\r\ntres");
    // Positions count characters: "uno\n" (4), "Título\n" (7) and "Rojo\n" (5) put the new text at
    // 16, and "dos\r\ntres" is 8 long because the CRLF is kept as one "\n".
    EXPECT_EQ(sink.selStart(), 16);
    EXPECT_EQ(sink.selLength(), 8);
    EXPECT_EQ(sink.text(), "uno\nTítulo\nRojo\ndos\ntres");
    // Lines added without a colour are black.
    EXPECT_EQ(sink.lineStyle(0)->color, ReportColor::black());
    EXPECT_EQ(sink.lineStyle(1)->color, ReportColor::blue());
    EXPECT_EQ(sink.lineStyle(2)->color, ReportColor::red());
    EXPECT_EQ(sink.lineStyle(3)->color, ReportColor::black());

    // No editor: nothing happens.
    tavro::AddReportLine(nullptr, "x");
    tavro::AddColoredLine(nullptr, "x", ReportColor::blue());
    // A null sink must be accepted by all three helpers.
    tavro::ReportHeading(nullptr, "x");
}

TEST(ReportHeading, WritesTheTitleAndTheNamesThatAreSet)
{
    struct Case {
        tavro::ReportHeadingNames names;
        std::vector<std::string> lines;
    };
    const std::string title = "Tavro 1.1 Edición Lechería";
    const Case cases[] = {
        {{}, {title, "", ""}},
        {{"José Núñez", "Lácteos del Norte", "El Álamo"},
         {title, "", " Formulador/Productor: José Núñez", "Compañia/Razón social: Lácteos del Norte",
          "       Granja/Establo: El Álamo", ""}},
        {{"", "", "San Ó"}, {title, "", "       Granja/Establo: San Ó", ""}},
    };
    // Each case expects the title, a blank line, one right-aligned line per non-empty name and a
    // closing blank; with no names it is the title and two blanks.
    for (const auto& c : cases) {
        MemoryReportSink sink;
        tavro::ReportHeading(&sink, title, c.names);
        ASSERT_EQ(sink.lineCount(), static_cast<int>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(sink.line(static_cast<int>(i)), c.lines[i]) << i;
        // Only the title is styled, blue 16-point Arial; every other line keeps the default style.
        const MemoryReportSink::CharStyle titleStyle{ReportColor::blue(), 16, "Arial"};
        EXPECT_EQ(sink.lineStyle(0), titleStyle);
        for (int i = 1; i < sink.lineCount(); ++i)
            EXPECT_EQ(sink.lineStyle(i), MemoryReportSink::CharStyle{}) << i;
        // The whole heading is written inside one update bracket, which is closed by the end.
        EXPECT_EQ(sink.updateCount(), 1);
        EXPECT_EQ(sink.updateDepth(), 0);
    }
}

TEST(ReportHeading, CutsTheTitleToSixtyCharactersAndReadsTheInstalledNames)
{
    // With no names passed, ReportHeading takes them from the installed source.
    tavro::SetReportHeadingSource([] { return tavro::ReportHeadingNames{"Ana", "", ""}; });
    MemoryReportSink sink;
    // 30 'a', 3 'ñ' and 40 'n' make 73 characters; cut to 60 characters (not bytes) this leaves
    // 30, 3 and 27.
    tavro::ReportHeading(&sink, std::string(30, 'a') + std::string(40, 'n').replace(0, 0, "ñññ"));
    // Clears the source so later tests do not see "Ana".
    tavro::SetReportHeadingSource({});
    EXPECT_EQ(sink.line(0), std::string(30, 'a') + "ñññ" + std::string(27, 'n'));
    EXPECT_EQ(sink.line(2), " Formulador/Productor: Ana");

    MemoryReportSink plain;
    tavro::ReportHeading(&plain, "T");
    // With the source cleared no names are written, only the title and two blanks.
    EXPECT_EQ(plain.lineCount(), 3);
}

TEST(ReportText, RulersAndRepeatedCharacters)
{
    EXPECT_EQ(tavro::RepeatChar(0, '='), "");
    EXPECT_EQ(tavro::RepeatChar(255, '=').size(), 255u);
    EXPECT_EQ(tavro::RulerLine({}), "");
    // Widths alternate between runs of "=" and runs of blanks: 25 "=", 1 blank, 4 "=".
    EXPECT_EQ(tavro::RulerLine({25, 1, 4}), std::string(25, '=') + " ====");
    // A width of 0 adds nothing but still switches between "=" and blank.
    EXPECT_EQ(tavro::RulerLine({2, 0, 3, 2, 1}), "=====  =");
}

TEST(ReportText, WeightsInTheirUnits)
{
    struct Case {
        float kg;
        int unit;
        std::string text;
    };
    const Case cases[] = {
        {0.5f, 1, "  500.0000 g."},
        {0.999f, 1, "  999.0000 g."},
        {1.0f, 2, "    1.0000 Kg"},
        {999.9f, 2, "  999.9000 Kg"},
        {1000.0f, 3, "    1.0000 TM"},
        {2500.0f, 3, "    2.5000 TM"},
        {0.0f, 1, "    0.0000 g."},
    };
    // Fixed settings keep the expected text independent of the machine's format; the old ones are
    // restored at the end.
    tavro::FormatSettings old = tavro::setDefaultFormatSettings(tavro::FormatSettings::fixed());
    for (const auto& c : cases) {
        // Weights below 1 kg are in g. (unit 1), those below 1000 kg in Kg (2), and 1000 kg or
        // more in TM (3).
        EXPECT_EQ(tavro::WeightUnit(c.kg), c.unit) << c.kg;
        EXPECT_EQ(tavro::WeightText(c.kg), c.text) << c.kg;
    }
    EXPECT_FLOAT_EQ(tavro::WeightInUnit(2500.0f), 2.5f);
    // The factors are single precision: 0.001 is 0.00100000004749745...
    EXPECT_EQ(tavro::WeightText(5e11f), "500000021.7007 TM");
    // Cut to 20 characters: the unit's name goes first.
    EXPECT_EQ(tavro::WeightText(5e14f).size(), 20u);
    tavro::setDefaultFormatSettings(old);
}
