#pragma once
// Formula files: a formula as UTF-8 text, one record per line, fields separated by
// blanks, '#' starting a comment:
//   ingredient CODE PRICE MIN MAX [NAME...]   (MIN and MAX in percent, '-' for empty)
//   nutrient CODE MIN MAX [UNIT [NAME...]]     (in the nutrient's unit, '-' for empty)
//   value INGREDIENT NUTRIENT VALUE
//   price UNIT                                 (unit of the price nutrient)
// A name is the rest of the line; the defaults are "I" or "N" and the code, the
// unit "%" and the price unit "$".
// Codes are positive integers; ingredients and nutrients keep their file order.
// Header-only so that the benchmark, the tests and other tools share one reader.

#include "engine/MemoryMixObject.h"
#include "platform/format/Money.h"

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::formulafile {

class FormulaFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Ingredient {
    std::int32_t code = 0;
    Money price;
    std::optional<Money> min, max;
    std::string name{};   // empty: "I" and the code
};
struct Nutrient {
    std::int32_t code = 0;
    std::optional<Money> min, max;
    std::string unit = "%";
    std::string name{};   // empty: "N" and the code
};
struct Value {
    std::int32_t ingredient = 0, nutrient = 0;
    Money value;
};
struct Formula {
    std::vector<Ingredient> ingredients;
    std::vector<Nutrient> nutrients;
    std::vector<Value> values;
    std::string priceUnit = "$";
};

// A decimal number with at most four decimals, read exactly.
inline std::optional<Money> parseAmount(const std::string& text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    std::int64_t whole = 0, fraction = 0;
    int digits = 0, decimals = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        if (whole > 900000000000000LL / 10)
            return std::nullopt;
        whole = whole * 10 + (text[at] - '0');
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++decimals) {
            if (decimals >= 4)
                return std::nullopt;
            fraction = fraction * 10 + (text[at] - '0');
        }
    }
    if (at != text.size() || digits + decimals == 0)
        return std::nullopt;
    for (int d = decimals; d < 4; ++d)
        fraction *= 10;
    const std::int64_t raw = whole * Money::Scale + fraction;
    return Money::fromRaw(negative ? -raw : raw);
}

inline Formula parseFormula(std::istream& in, const std::string& name)
{
    Formula f;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) -> void {
        throw FormulaFileError("Error: " + name + ", línea " + std::to_string(number) + ": " + what);
    };
    auto code = [&](const std::string& text) {
        const auto m = parseAmount(text);
        if (!m || m->raw() % Money::Scale != 0 || m->raw() <= 0 || m->raw() / Money::Scale > INT32_MAX)
            fail("código inválido \"" + text + "\"");
        return static_cast<std::int32_t>(m->raw() / Money::Scale);
    };
    auto amount = [&](const std::string& text) {
        const auto m = parseAmount(text);
        if (!m)
            fail("número inválido \"" + text + "\"");
        return *m;
    };
    auto optionalAmount = [&](const std::string& text) -> std::optional<Money> {
        if (text == "-")
            return std::nullopt;
        return amount(text);
    };
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        std::vector<std::size_t> ends;   // where each word ends in the line
        for (std::string s; words >> s;) {
            w.push_back(s);
            const auto at = words.tellg();   // -1 once the last word reached the end
            ends.push_back(at < 0 ? line.size() : static_cast<std::size_t>(at));
        }
        if (w.empty())
            continue;
        // The rest of the line after n words, without its surrounding blanks.
        auto rest = [&](std::size_t n) {
            const std::size_t from = line.find_first_not_of(" \t\r", ends[n - 1]);
            const std::size_t to = line.find_last_not_of(" \t\r");
            return from == std::string::npos ? std::string() : line.substr(from, to + 1 - from);
        };
        if (w[0] == "ingredient" && w.size() >= 5) {
            f.ingredients.push_back({code(w[1]), amount(w[2]), optionalAmount(w[3]), optionalAmount(w[4]), rest(5)});
        } else if (w[0] == "nutrient" && w.size() >= 4) {
            f.nutrients.push_back({code(w[1]), optionalAmount(w[2]), optionalAmount(w[3]), w.size() > 4 ? w[4] : "%",
                                   w.size() > 5 ? rest(5) : ""});
        } else if (w[0] == "price" && w.size() == 2)
            f.priceUnit = w[1];
        else if (w[0] == "value" && w.size() == 4)
            f.values.push_back({code(w[1]), code(w[2]), amount(w[3])});
        else
            fail("registro inválido \"" + w[0] + "\"");
    }
    if (in.bad())
        throw FormulaFileError("Error: no se pudo leer " + name);
    return f;
}

inline Formula parseFormula(const std::string& text)
{
    std::istringstream in(text);
    return parseFormula(in, "fórmula");
}

inline Formula readFormulaFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FormulaFileError("Error: no se pudo abrir " + path);
    return parseFormula(in, path);
}

inline std::string amountText(Money m)
{
    const std::int64_t raw = m.raw();
    std::string text = std::to_string(raw / Money::Scale);
    std::int64_t fraction = raw % Money::Scale;
    if (raw < 0 && raw / Money::Scale == 0)
        text = "-" + text;
    if (fraction != 0) {
        fraction = fraction < 0 ? -fraction : fraction;
        std::string digits = std::to_string(fraction + Money::Scale).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

inline void writeFormula(const Formula& f, std::ostream& out)
{
    auto optional = [](const std::optional<Money>& m) { return m ? amountText(*m) : std::string("-"); };
    for (const Ingredient& i : f.ingredients)
        out << "ingredient " << i.code << ' ' << amountText(i.price) << ' ' << optional(i.min) << ' '
            << optional(i.max) << '\n';
    for (const Nutrient& n : f.nutrients)
        out << "nutrient " << n.code << ' ' << optional(n.min) << ' ' << optional(n.max) << '\n';
    for (const Value& v : f.values)
        out << "value " << v.ingredient << ' ' << v.nutrient << ' ' << amountText(v.value) << '\n';
}

// The formula as an in-memory engine solves it.
inline std::shared_ptr<MemoryFormula> memoryFormula(const Formula& f)
{
    auto m = std::make_shared<MemoryFormula>();
    for (const Ingredient& i : f.ingredients) {
        MemoryFormula::Ingredient e;
        e.code = i.code;
        e.price = i.price;
        e.min = i.min.value_or(Money());
        e.max = i.max;
        m->ingredients.push_back(e);
        m->names[{1, i.code}] = i.name.empty() ? "I" + std::to_string(i.code) : i.name;
    }
    for (const Nutrient& n : f.nutrients) {
        m->nutrients.push_back({n.code, n.min.value_or(Money()), n.max.value_or(Money())});
        m->names[{2, n.code}] = n.name.empty() ? "N" + std::to_string(n.code) : n.name;
        m->units[n.code] = n.unit;
    }
    // Prices come with the ingredients here: the engine's price nutrient stays 0.
    m->units[0] = f.priceUnit;
    for (const Value& v : f.values)
        m->SetValue(v.ingredient, v.nutrient, v.value);
    return m;
}

// Puts the formula into an in-memory engine, ready for Mix.
inline void loadFormula(const Formula& f, MemoryMixObject& engine)
{
    engine.formula() = *memoryFormula(f);
}

}  // namespace tavro::formulafile
