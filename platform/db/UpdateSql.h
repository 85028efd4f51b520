#pragma once
// The statements that write the changes of a live query back to its tables:
// one to insert a row, one to modify it and one to delete it, each addressing
// its table by key.  In them ":Name" stands for the field's value after the
// change and ":OLD_Name" for its value before (the key the row had), so
//   UPDATE VAL SET Valor = :Valor WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut
// changes the row the query read.  An empty statement refuses that kind of
// change.

#include <string>
#include <vector>

#include "platform/db/FieldDef.h"
#include "platform/db/Value.h"

namespace tavro::db {

class Database;

class UpdateSql {
public:
    enum class Kind { Insert, Modify, Delete };

    UpdateSql() = default;
    UpdateSql(std::string insertSql, std::string modifySql, std::string deleteSql)
        : insertSql(std::move(insertSql)), modifySql(std::move(modifySql)), deleteSql(std::move(deleteSql)) {}

    std::string insertSql;
    std::string modifySql;
    std::string deleteSql;

    const std::string& sql(Kind kind) const;
    // Runs the statement of that kind with the row's values bound; returns the
    // rows it changed.  A name that is no field of the row: DbError NotFound.
    std::int64_t apply(Database& db, Kind kind, const std::vector<FieldDef>& fields,
                       const std::vector<Value>& old, const std::vector<Value>& values) const;
};

}  // namespace tavro::db
