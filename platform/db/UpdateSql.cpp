/*
 * Runs a live query's insert, modify or delete statement for one changed row, binding each named
 * parameter from the row's values before or after the change.
 */
#include "platform/db/UpdateSql.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"

namespace tavro::db {

const std::string& UpdateSql::sql(Kind kind) const {
    switch (kind) {
    case Kind::Insert: return insertSql;
    case Kind::Modify: return modifySql;
    case Kind::Delete: break;
    }
    return deleteSql;
}

std::int64_t UpdateSql::apply(Database& db, Kind kind, const std::vector<FieldDef>& fields,
                              const std::vector<Value>& old, const std::vector<Value>& values) const {
    const std::string& text = sql(kind);
    if (text.empty()) throw DbError(DbErrorCode::ReadOnly, "No se puede modificar un conjunto de datos de solo lectura");
    Params params;
    for (const std::string& name : parameterNames(text)) {
        // A name longer than four characters that starts with OLD_ reads the old row, so "OLD_Ins"
        // takes field Ins from old. A field past the end of its row, as with an empty old row,
        // binds null.
        bool before = name.size() > 4 && sameName(name.substr(0, 4), "OLD_");
        std::string field = before ? name.substr(4) : name;
        const std::vector<Value>& row = before ? old : values;
        int c = -1;
        for (std::size_t i = 0; i < fields.size() && c < 0; ++i)
            if (sameName(fields[i].name, field)) c = static_cast<int>(i);
        if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + field);
        params[name].setValue(static_cast<std::size_t>(c) < row.size() ? row[c] : Value());
    }
    return db.execute(text, params);
}

}  // namespace tavro::db
