#pragma once
// Definitions of fields, indexes and whole tables: what a table is created
// from and what the catalogue remembers of each table beyond SQLite's own
// schema (the Paradox type and size of each field, the key, the indexes).

#include <string>
#include <string_view>
#include <vector>

namespace tavro::db {

// The Paradox field types.  The work database uses Alpha to AutoInc; the
// others are read (and kept) when a table holds them.
enum class FieldType {
    Alpha, Short, Long, Number, Money, Logical, Date, Timestamp, AutoInc,
    Time, Memo, FmtMemo, Blob, Graphic, Ole, Bcd, Bytes,
};

std::string_view fieldTypeName(FieldType type);
// True for the types read as numbers (integer or floating point).
bool isNumericType(FieldType type);
bool isIntegerType(FieldType type);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Long;
    int size = 0;           // characters for Alpha, bytes kept in the table for memos
    bool required = false;  // the field must not be empty
};

struct IndexDef {
    std::string name;                 // empty for the primary index
    std::vector<std::string> fields;  // in key order
    bool primary = false;
    bool unique = false;
    bool descending = false;
    bool caseInsensitive = false;
};

struct TableDef {
    std::string name;  // the file stem: "Val" for Val.DB
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;  // at most one primary, on leading fields
};

// "Ins;Nut" -> {"Ins", "Nut"}; blanks around names are dropped.
std::vector<std::string> splitFieldList(std::string_view list);

// The table name used everywhere inside the layer: the extension ".DB" (any
// case) and surrounding blanks removed.
std::string tableStem(std::string_view name);

// Case-insensitive comparison of names (ASCII, as the engine compares them).
bool sameName(std::string_view a, std::string_view b);

}  // namespace tavro::db
