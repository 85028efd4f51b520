#pragma once
// The statements that change a table's structure, recognised so that the
// catalogue learns of them: CREATE [UNIQUE] INDEX name ON table (fields) and
// ALTER TABLE table ADD [COLUMN] name type [, ADD [COLUMN] name type ...].

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldDef.h"

namespace tavro::db {

struct SchemaStatement {
    enum class Kind { CreateIndex, AddFields, DropTable, CreateTable };
    Kind kind;
    std::string table;
    IndexDef index;                // CreateIndex
    std::vector<FieldDef> fields;  // AddFields
};

// Empty for any other statement.  A recognised statement that is malformed
// (an unknown column type, a missing name) raises DbError Engine.
std::optional<SchemaStatement> parseSchemaStatement(std::string_view sql);

// "MONEY", "TIMESTAMP", "FLOAT", "INTEGER", "VARCHAR(25)"... as a field type.
bool fieldTypeFromSql(std::string_view type, int size, FieldDef& out);

}  // namespace tavro::db
