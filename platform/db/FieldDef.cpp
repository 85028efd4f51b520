/*
 * Helpers over field definitions: naming and classing Paradox field types, splitting
 * semicolon-separated field lists, comparing names without regard to case and reducing table names
 * to their stem.
 */
#include "platform/db/FieldDef.h"

#include <cctype>

namespace tavro::db {

std::string_view fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Alpha: return "Alpha";
    case FieldType::Short: return "Short";
    case FieldType::Long: return "Long";
    case FieldType::Number: return "Number";
    case FieldType::Money: return "Money";
    case FieldType::Logical: return "Logical";
    case FieldType::Date: return "Date";
    case FieldType::Timestamp: return "Timestamp";
    case FieldType::AutoInc: return "AutoInc";
    case FieldType::Time: return "Time";
    case FieldType::Memo: return "Memo";
    case FieldType::FmtMemo: return "FmtMemo";
    case FieldType::Blob: return "Blob";
    case FieldType::Graphic: return "Graphic";
    case FieldType::Ole: return "Ole";
    case FieldType::Bcd: return "BCD";
    case FieldType::Bytes: return "Bytes";
    }
    // Reached only for a value outside the enumerators, since each enumerator returns above.
    return "?";
}

// Logical and Time are read as integers here, alongside Short, Long and AutoInc.
bool isIntegerType(FieldType type) {
    return type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc ||
           type == FieldType::Logical || type == FieldType::Time;
}

// Every integer type is numeric too; Date, Timestamp, Number, Money and Bcd join them, while
// Alpha, memo, blob and byte types do not.
bool isNumericType(FieldType type) {
    return isIntegerType(type) || type == FieldType::Number || type == FieldType::Money ||
           type == FieldType::Date || type == FieldType::Timestamp || type == FieldType::Bcd;
}

std::vector<std::string> splitFieldList(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= bound lets the part after the last semicolon be read; start then passes the end and
    // ends the loop. Example: "Ins; ;Nut;" yields {"Ins", "Nut"}, with blank and empty parts
    // dropped, and an empty list yields nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view part = list.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// Texts of different lengths never match; otherwise each byte pair is compared after std::tolower.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string tableStem(std::string_view name) {
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    // The size > 3 test keeps a name that is only ".DB" unchanged; " Val.db " becomes "Val".
    if (name.size() > 3 && sameName(name.substr(name.size() - 3), ".db")) name.remove_suffix(3);
    return std::string(name);
}

}  // namespace tavro::db
