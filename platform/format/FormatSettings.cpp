#include "platform/format/FormatSettings.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <climits>
#include <locale.h>
#include <optional>

namespace tavro {

FormatSettings FormatSettings::fixed(std::string decimal, std::string thousand)
{
    FormatSettings s;
    s.decimalSeparator = std::move(decimal);
    s.thousandSeparator = std::move(thousand);
    return s;
}

namespace {

// The number of the positive money layout from the C locale description.
int positiveLayout(char precedes, char separated)
{
    const bool before = precedes == 1;
    const bool space = separated == 1;
    if (before)
        return space ? 2 : 0;
    return space ? 3 : 1;
}

// The number of the negative layout: sign position 0 is parentheses, 1 sign
// before all, 2 sign after all, 3 sign right before the currency string, 4
// sign right after it.
int negativeLayout(char precedes, char separated, char signPosition)
{
    const bool before = precedes == 1;
    const bool space = separated == 1;
    switch (signPosition) {
    case 0: return before ? (space ? 14 : 0) : (space ? 15 : 4);
    case 2: return before ? (space ? 11 : 3) : (space ? 10 : 7);
    case 3: return before ? (space ? 9 : 1) : (space ? 13 : 6);
    case 4: return before ? (space ? 12 : 2) : (space ? 10 : 7);
    default: return before ? (space ? 9 : 1) : (space ? 8 : 5);
    }
}

}  // namespace

namespace {

// The locale the environment names for a category, as the C library reads it.
std::string environmentLocale(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return {};
}

// "es", "es_MX", "es_ES.UTF-8@euro": a Spanish locale.
bool isSpanish(const std::string& locale)
{
    return locale.size() >= 2 && locale.compare(0, 2, "es") == 0 && (locale.size() == 2 || locale[2] == '_' ||
                                                                       locale[2] == '.' || locale[2] == '@');
}

}  // namespace

FormatSettings FormatSettings::fromSystemLocale()
{
    FormatSettings s;
    // Numbers and money of a machine in another language are written the
    // Spanish way all the same.
    if (!isSpanish(environmentLocale("LC_NUMERIC")) || !isSpanish(environmentLocale("LC_MONETARY"))) return s;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return s;   // an unknown locale in the environment: keep the defaults
    const locale_t previous = uselocale(loc);
    const lconv* lc = localeconv();
    if (lc->decimal_point && *lc->decimal_point)
        s.decimalSeparator = lc->decimal_point;
    s.thousandSeparator = lc->thousands_sep ? lc->thousands_sep : "";
    if (lc->currency_symbol && *lc->currency_symbol)
        s.currencyString = lc->currency_symbol;
    if (lc->frac_digits != CHAR_MAX && lc->frac_digits >= 0 && lc->frac_digits <= 18)
        s.currencyDecimals = lc->frac_digits;
    if (lc->p_cs_precedes != CHAR_MAX)
        s.currencyFormat = positiveLayout(lc->p_cs_precedes, lc->p_sep_by_space);
    if (lc->n_cs_precedes != CHAR_MAX)
        s.negCurrFormat = negativeLayout(lc->n_cs_precedes, lc->n_sep_by_space, lc->n_sign_posn);
    uselocale(previous);
    freelocale(loc);
    return s;
}

namespace {

std::optional<FormatSettings>& defaultSlot()
{
    static std::optional<FormatSettings> slot;
    return slot;
}

}  // namespace

const FormatSettings& defaultFormatSettings()
{
    auto& slot = defaultSlot();
    if (!slot)
        slot = FormatSettings::fromSystemLocale();
    return *slot;
}

FormatSettings setDefaultFormatSettings(FormatSettings settings)
{
    FormatSettings old = defaultFormatSettings();
    defaultSlot() = std::move(settings);
    return old;
}

}  // namespace tavro
