/*
 * Returns the largest value of one field in a table of the work database, checking the field
 * against the table's catalogue first.
 */
#include "storage/TdmEst.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace tavro {

int MaxCode(std::string table, std::string field) {
    // Both names are cut to at most 20 characters before lookup.
    table = table.substr(0, 20);
    field = field.substr(0, 20);
    db::Database& work = db::Database::alias(db::kWorkDatabaseAlias);
    // The names go into the statement only as the catalogue spells them.
    const db::TableInfo& info = work.tableInfo(table);
    int column = info.fieldIndex(field);
    // An unknown field raises a NotFound database error that names the field and table.
    if (column < 0)
        throw db::DbError(db::DbErrorCode::NotFound, "No existe el campo " + field + " en la tabla " + info.name, info.name);
    auto quote = [](const std::string& n) { return "\"" + n + "\""; };
    db::Query q(work, "SELECT MAX(" + quote(info.fields[column].name) + ") FROM " + quote(info.name));
    q.open();
    // Returns 0 when the query returns no row.
    return q.isEmpty() ? 0 : static_cast<int>(q.value(0, 0).asInteger());
}

}  // namespace tavro
