#pragma once
// Separators and money layout used by Format and the float texts.  The program
// is Spanish whatever the machine's locale: it takes them from the regional
// settings of the environment (LC_NUMERIC, LC_MONETARY) when those are a
// Spanish locale, else it writes numbers as its users do ("1,234.56" and "$",
// the defaults below); tests and tools fix them so that their texts do not
// depend on the machine.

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
    // Read from the user's locale (the environment) when it is a Spanish one,
    // without touching the process's global locale; the defaults above for
    // any other locale (C, English, ...) and where the locale says nothing.
    static FormatSettings fromSystemLocale();
};

// The settings Format uses when it is given none: read from the system locale
// the first time they are asked for.  Everything runs on the interface thread.
const FormatSettings& defaultFormatSettings();
// Replaces the default settings (tests, the bench tool); returns the old ones.
FormatSettings setDefaultFormatSettings(FormatSettings settings);

}  // namespace tavro
