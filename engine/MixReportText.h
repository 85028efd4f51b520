#pragma once
// Small pieces of text that the reports of the database binding and of the
// dairy-ration layer share.

#include "platform/report/ReportSink.h"
#include "platform/format/Money.h"
#include "platform/format/Utf8.h"
#include "storage/GenProcReport.h"

#include <string>
#include <string_view>

namespace tavro {

// 99999.9999 as an amount: "no limit".
inline constexpr Money NoLimit = Money::fromRaw(999999999);

// A plain line (default colour and size); nothing without an editor.
inline void PlainLine(ReportSink* editor, std::string_view text)
{
    if (editor)
        editor->addLine(text);
}

// "ÓPTIMA" when every restriction was met, else "ALTERNA".
inline const char* SolutionWord(bool feasible) { return feasible ? "ÓPTIMA" : "ALTERNA"; }

// A ruler of "=" as long as the title.
inline std::string TitleRuler(std::string_view title)
{
    return RepeatChar(static_cast<std::uint8_t>(utf8Length(title)), '=');
}

// x rounded to four decimals, as every amount of a report is.
inline Money Fixed(long double x) { return Money::fromDouble(x); }

}  // namespace tavro
