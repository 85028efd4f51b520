#pragma once
// Separators and money layout used by Format and the float texts.  The program
// takes them from the system's regional settings (the process locale of
// LC_NUMERIC and LC_MONETARY); tests and tools fix them so that their texts do
// not depend on the machine.

#include <string>

namespace tavro {

struct FormatSettings {
    std::string decimalSeparator = ".";
    std::string thousandSeparator = ",";   // empty: no grouping
    std::string currencyString = "$";
    // Placement of the currency string, by number.  Positive: 0 "$1", 1 "1$", 2 "$ 1",
    // 3 "1 $".  Negative: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)",
    // 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-",
    // 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int currencyFormat = 0;
    int negCurrFormat = 1;
    int currencyDecimals = 2;

    // Fixed separators and the default money layout: what tests and tools use.
    static FormatSettings fixed(std::string decimal = ".", std::string thousand = ",");
    // Read from the user's locale (the environment), without touching the
    // process's global locale.  Falls back to the defaults above where the
    // locale says nothing.
    static FormatSettings fromSystemLocale();
};

// The settings Format uses when it is given none: read from the system locale
// the first time they are asked for.  Everything runs on the interface thread.
const FormatSettings& defaultFormatSettings();
// Replaces the default settings (tests, the bench tool); returns the old ones.
FormatSettings setDefaultFormatSettings(FormatSettings settings);

}  // namespace tavro
