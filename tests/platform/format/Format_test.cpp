/*
 * Checks Format, a printf-like formatter that takes a list of FormatArg values and a
 * FormatSettings that supplies separators and currency text. Widths and precisions count UTF-8
 * characters, not bytes, and an index such as %1: picks an argument and sets where the following
 * unindexed specifiers continue. Floats round from an 18-digit decimal form with halves away from
 * zero, Money rounds from its exact decimals, and a specifier that does not fit its argument
 * throws FormatError naming that specifier. The UTF-8 helpers and the settings read from the
 * locale are also covered.
 */
#include "platform/format/Format.h"
#include "platform/format/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

using tavro::Format;
using tavro::FormatArg;
using tavro::FormatSettings;
using tavro::Money;

namespace {

// money("1.235") holds exactly raw 12350, so later rounding works on an exact decimal.
Money money(const char* text)
{
    // Amounts are written as decimal literals in the table for readability.
    return Money::fromDouble(std::stold(text));
}

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    std::string expected;
};

// Each case is formatted with the given settings, passing its arguments as a span over the case's
// vector; a failure reports the format string.
void run(const FormatSettings& settings, const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(Format(settings, c.format, std::span<const FormatArg>(c.args)), c.expected)
            << "format \"" << c.format << "\"";
}

}  // namespace

TEST(Format, TextWidthsAndCutsCountCharacters)
{
    // ÓPTIMA is 6 characters but 7 bytes, so 4 spaces pad it to 10; %.9s cuts Proteína cruda after
    // its ninth character, the space.
    run(FormatSettings::fixed(), {
        {"%s", {"abc"}, "abc"},
        {"[%-10s]", {"ÓPTIMA"}, "[ÓPTIMA    ]"},
        {"[%10s]", {"Ñandú"}, "[     Ñandú]"},
        {"[%-9.9s]", {"Proteína cruda"}, "[Proteína ]"},
        {"[%-9.9s]", {"Ca"}, "[Ca       ]"},
        {"[%3s]", {"longer"}, "[longer]"},
        {"[%.2s]", {"ÍÓñ"}, "[ÍÓ]"},
        {"100%% %s", {"ok"}, "100% ok"},
        {"%s", {std::string()}, ""},
    });
}

TEST(Format, Integers)
{
    // %x shows -1 as the 32-bit FFFFFFFF, a precision pads digits after the sign (-005), and %*d
    // takes its width, 5, from the argument before the value.
    run(FormatSettings::fixed(), {
        {"%d", {42}, "42"},
        {"[%5d]", {-42}, "[  -42]"},
        {"[%-5d]", {7}, "[7    ]"},
        {"%.3d", {5}, "005"},
        {"%.3d", {-5}, "-005"},
        {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.4x", {10}, "000A"},
        {"[%*d]", {5, 42}, "[   42]"},
    });
}

TEST(Format, ArgumentIndexesRestartTheSequence)
{
    // %1: prints b, %0: prints a, and the plain %s that follows continues at index 1, so it prints
    // b again.
    run(FormatSettings::fixed(), {
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%-25s  %8.4f%%    %1:8.4f%%", {"TOTAL", 100.0},
         "TOTAL" + std::string(22, ' ') + "100.0000%    100.0000%"},
        {"%2:9.4f|%4:12m", {0, 0, 100.0, 0, money("12.5")}, " 100.0000|      $12.50"},
    });
}

TEST(Format, FloatsRoundHalvesAwayFromZeroAfterEighteenDigits)
{
    // %f with no precision prints two decimals; the long double literals reach the half and round
    // up, while the doubles fall short; 1e20 switches to E notation while 123456789012.3456 stays
    // fixed.
    run(FormatSettings::fixed(), {
        {"[%8.4f]", {3.14159}, "[  3.1416]"},
        {"%f", {2.5}, "2.50"},
        {"%.0f", {0.5}, "1"},
        {"%.0f", {1.5}, "2"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.2f", {0.125}, "0.13"},           // exact in binary: a true half
        {"%.2f", {2.675}, "2.67"},           // the double is 2.67499999999999982...
        {"%.2f", {2.675L}, "2.68"},          // the long double reads 2.675 at 18 digits
        {"%.2f", {0.285}, "0.28"},
        {"%.2f", {0.285L}, "0.29"},
        {"%.2f", {1.005}, "1.00"},
        {"%.18f", {0.1}, "0.100000000000000006"},
        {"%.2f", {-0.001}, "0.00"},          // no sign on a zero
        {"%.2f", {1e-30}, "0.00"},
        {"%.4f", {123456789012.3456}, "123456789012.3456"},
        {"%.4f", {33.3333}, "33.3333"},
        {"%.0f", {999.5}, "1000"},
        {"%.2f", {1e20}, "1E20"},
        {"%.2f", {-1.5e25L}, "-1.5E25"},
        {"%.2f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
        {"%.2f", {-std::numeric_limits<double>::infinity()}, "-INF"},
        {"%.2f", {3}, "3.00"},
        {"%.4f", {1.0f / 3.0f}, "0.3333"},
    });
}

TEST(Format, AmountsAreExactDecimals)
{
    // Halves go away from zero on both signs: -1234.565 gives -1,234.57, and -0.4 gives 0 with no
    // sign.
    run(FormatSettings::fixed(), {
        {"%.4f", {money("1.85")}, "1.8500"},
        {"%.2f", {money("1.235")}, "1.24"},
        {"%.2f", {money("-1.235")}, "-1.24"},
        {"%.2f", {money("1.2349")}, "1.23"},
        {"%.0f", {money("-0.4")}, "0"},
        {"%.2n", {money("1234567.895")}, "1,234,567.90"},
        {"%.2n", {money("-1234.565")}, "-1,234.57"},
        {"%.4f", {Money::fromRaw(std::numeric_limits<std::int64_t>::min())}, "-922337203685477.5808"},
    });
}

TEST(Format, ThousandsSeparatorsAndMoney)
{
    run(FormatSettings::fixed(), {
        {"[%10.2n]", {1234.5}, "[  1,234.50]"},
        {"%.0n", {999999.5}, "1,000,000"},
        {"%.2n", {123.0}, "123.00"},
        {"%n", {1000}, "1,000.00"},
        {"%.2n", {-123456.0}, "-123,456.00"},
        {"%m", {1234.5}, "$1,234.50"},
        {"%m", {-1234.5}, "-$1,234.50"},
        {"[%12m]", {money("12.5")}, "[      $12.50]"},
        {"%.0m", {2.5}, "$3"},
    });

    FormatSettings comma = FormatSettings::fixed(",", ".");
    comma.currencyString = "€";
    comma.currencyFormat = 3;
    comma.negCurrFormat = 8;
    run(comma, {
        {"%.2n", {1234.5}, "1.234,50"},
        {"[%8.4f]", {2.5}, "[  2,5000]"},
        {"[%10m]", {1234.5}, "[1.234,50 €]"},
        {"%m", {-3.0}, "-3,00 €"},
    });

    run(FormatSettings::fixed(".", ""), {{"%n", {1234567}, "1234567.00"}});
    // A multi-byte separator still counts as one column.
    run(FormatSettings::fixed(",", "\u202F"), {{"[%10.0n]", {1234567}, "[ 1\u202F234\u202F567]"}});
}

TEST(Format, RefusesBrokenSpecifiersAndWrongArguments)
{
    // Each call mismatches a type, lacks an argument, ends inside a specifier or uses an unknown
    // conversion.
    const FormatSettings s = FormatSettings::fixed();
    EXPECT_THROW(Format(s, "%d", {1.5}), tavro::FormatError);
    EXPECT_THROW(Format(s, "%s", {3}), tavro::FormatError);
    EXPECT_THROW(Format(s, "%d", {"12"}), tavro::FormatError);
    EXPECT_THROW(Format(s, "%d %d", {1}), tavro::FormatError);
    EXPECT_THROW(Format(s, "abc %", {}), tavro::FormatError);
    EXPECT_THROW(Format(s, "%8.2q", {1}), tavro::FormatError);
    try {
        Format(s, "x %8.4d y", {"a"});
        FAIL();
    } catch (const tavro::FormatError& e) {
        EXPECT_STREQ(e.what(), "Formato '%8.4d' no válido o incompatible con el argumento");
    }
}

TEST(Format, FixedNotationWithPrecision)
{
    // With 10 significant digits, 1234567.123456789 keeps 1234567.123 and is padded to four
    // decimals; 12345678901.5 needs 11 integer digits, so it turns to E notation with its trailing
    // zero dropped.
    const FormatSettings s = FormatSettings::fixed();
    EXPECT_EQ(tavro::FormatFixed(money("12.5"), 18, 4, s), "12.5000");
    EXPECT_EQ(tavro::FormatFixed(money("100001.2345"), 18, 4, s), "100001.2345");
    EXPECT_EQ(tavro::FormatFixed(1234567.123456789L, 10, 4, s), "1234567.1230");
    EXPECT_EQ(tavro::FormatFixed(12345678901.5L, 10, 4, s), "1.23456789E10");
}

TEST(Format, DefaultSettingsCanBeFixed)
{
    // The replaced settings come back and are restored afterward; EXPECT_EQ does not return on
    // failure, so the restore always runs.
    const FormatSettings old = tavro::setDefaultFormatSettings(FormatSettings::fixed(",", "."));
    EXPECT_EQ(Format("%.2n", {1234.5}), "1.234,50");
    tavro::setDefaultFormatSettings(old);
}

TEST(Utf8, CountsAndCutsCharacters)
{
    // Accented letters take two bytes but count once; utf8DropRight returns an empty string when
    // asked to drop more characters than there are.
    EXPECT_EQ(tavro::utf8Length("SOLUCIÓN ÓPTIMA AL MÍNIMO COSTO"), 31u);
    EXPECT_EQ(tavro::utf8Left("Añejo", 2), "Añ");
    EXPECT_EQ(tavro::utf8DropRight("mg/Kg", 3), "mg");
    EXPECT_EQ(tavro::utf8DropRight("ñ", 3), "");
    // A stray byte is one character and is never split from the text around it.
    EXPECT_EQ(tavro::utf8Length("a\xC3z"), 3u);
    EXPECT_EQ(tavro::utf8Left("a\xC3z", 2), "a\xC3");
}

TEST(FormatSettings, NumbersAreSpanishWhateverTheLocale)
{
    // A machine in another language, or one whose Spanish locale the C
    // library lacks, writes numbers as the program's users do: a point, a
    // comma between thousands, "$".
    const char* old = std::getenv("LC_ALL");
    // LC_ALL is restored at the end, or unset if it was absent, because setenv changes it for the
    // whole process.
    const std::string saved = old ? old : "";
    for (const char* locale : {"C", "POSIX", "en_US.UTF-8", "de_DE.UTF-8", "es_XX.UTF-8", "estonian"}) {
        setenv("LC_ALL", locale, 1);
        const FormatSettings s = FormatSettings::fromSystemLocale();
        EXPECT_EQ(s.decimalSeparator, ".") << locale;
        EXPECT_EQ(s.thousandSeparator, ",") << locale;
        EXPECT_EQ(s.currencyString, "$") << locale;
        EXPECT_EQ(s.currencyDecimals, 2) << locale;
        EXPECT_EQ(tavro::Format(s, "%8.2n", {1234567.891}), "1,234,567.89") << locale;
    }
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
