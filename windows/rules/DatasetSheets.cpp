/*
 * Turns dataset values into typed sheet cells and writes a dataset's rows as one workbook sheet.
 * shownCell decides, value by value, whether to apply a display format and read the result back as
 * a number, or to let cellOf map the stored value by its kind and field type. AddDatasetSheet
 * resolves the columns, sets each date column's format and adds one row for each dataset row.
 */
#include "windows/rules/DatasetSheets.h"

#include "platform/db/DbError.h"
#include "platform/format/FormatFloat.h"
#include "platform/format/FormatSettings.h"

#include <charconv>

namespace tavro {

namespace {

// For a Logical field stored as an integer the cell is "Sí" or "No". A Money field stored as an
// integer is read as units through fromUnits; one stored as real goes through asMoney.
sheet::Cell cellOf(const db::Value& v, db::FieldType type)
{
    using db::FieldType;
    switch (v.kind()) {
    case db::Value::Kind::Null: return {};
    case db::Value::Kind::Text: return v.text();
    case db::Value::Kind::Integer:
        if (type == FieldType::Logical) return std::string(v.integer() ? "Sí" : "No");
        if (type == FieldType::Money) return Money::fromUnits(v.integer());
        return v.integer();
    case db::Value::Kind::Real:
        if (type == FieldType::Money) return v.asMoney();
        return v.real();
    }
    return {};
}

}  // namespace

const char* dateFormatOf(db::FieldType type)
{
    switch (type) {
    case db::FieldType::Date: return "dd/mm/yyyy";
    case db::FieldType::Timestamp: return "dd/mm/yyyy hh:mm";
    case db::FieldType::Time: return "hh:mm:ss";
    default: return nullptr;
    }
}

sheet::Cell shownCell(const db::Value& v, db::FieldType type, const std::string& format)
{
    using db::FieldType;
    const bool amount = type == FieldType::Money;
    const bool whole = type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc;
    const bool number = amount || whole || type == FieldType::Number || type == FieldType::Bcd;
    // Nulls, non-numeric fields and numbers stored as text skip formatting and go straight to
    // cellOf.
    if (v.isNull() || !number || v.kind() == db::Value::Kind::Text) return cellOf(v, type);
    // With an empty format, an amount or a whole number is written as stored; only Number and Bcd
    // go on to FormatFloat.
    if (format.empty() && (amount || whole)) return cellOf(v, type);
    try {
        // The text of the grid, with a point and no grouping, read back.
        static const FormatSettings plain = FormatSettings::fixed(".", "");
        const std::string text = amount ? FormatFloat(format, v.asMoney(), plain)
                                        : FormatFloat(format, static_cast<long double>(v.asFloat()), plain);
        double shown = 0;
        // The cell becomes a number only when the whole text parses. For example, format "0.00"
        // turns 3.14159 into "3.14" and the cell 3.14. A format that adds text, such as "0.0 kg",
        // leaves trailing characters, so the value falls back to cellOf.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), shown);
        if (ec == std::errc() && end == text.data() + text.size()) return shown;
    } catch (const std::exception&) {
        // Out of the amount's range: the value as it is.
    }
    return cellOf(v, type);   // a format with literal text
}

void AddDatasetSheet(sheet::Workbook& book, const std::string& name, const db::Dataset& dataset,
                     const std::vector<GridColumn>& columns)
{
    std::vector<GridColumn> cols = columns;
    // With no columns given, every field is written under its own name.
    if (cols.empty())
        for (const db::FieldDef& f : dataset.fields()) cols.push_back({f.name, f.name});
    std::vector<int> fields;
    std::vector<std::string> titles;
    for (const GridColumn& c : cols) {
        const int f = dataset.fieldIndex(c.field);
        // An unknown field stops the export before any sheet is added, so no partial sheet is left
        // in the book.
        if (f < 0) throw db::DbError(db::DbErrorCode::NotFound, "No existe el campo \"" + c.field + "\".");
        fields.push_back(f);
        titles.push_back(c.title.empty() ? dataset.field(f).name : c.title);
    }
    sheet::Sheet& s = book.addSheet(name);
    s.setHeader(titles);
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (const char* format = dateFormatOf(dataset.field(fields[c]).type)) s.setNumberFormat(int(c), format);
    for (int row = 0; row < dataset.rowCount(); ++row) {
        std::vector<sheet::Cell> cells;
        cells.reserve(fields.size());
        // No format argument is passed here, so Money and integer fields keep their stored values
        // and only Number and Bcd pass through FormatFloat.
        for (int f : fields) cells.push_back(shownCell(dataset.value(row, f), dataset.field(f).type));
        s.addRow(std::move(cells));
    }
}

}  // namespace tavro
