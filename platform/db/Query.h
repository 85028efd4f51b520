#pragma once
// A statement of SQLite's dialect with named parameters (":Ins").  open()
// runs a SELECT and holds its rows as a read-only dataset; execSql() runs any
// other statement.  Values are always bound, never formatted into the text.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/Dataset.h"
#include "platform/db/Params.h"

namespace tavro::db {

class Query : public Dataset {
public:
    explicit Query(Database& db, std::string sql = {});

    // Closes the query; the parameters named in the new text are kept with
    // their values when they were set before.
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }

    Param& param(std::string_view name);  // DbError NotFound when the text has none
    Params& params() { return params_; }

    // Runs the statement (not a SELECT); returns the number of rows changed.
    std::int64_t execSql();

protected:
    void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) override;

private:
    std::string sql_;
    Params params_;
};

// The parameter names of a statement in order of first appearance, skipping
// quoted texts and names ("::" is no parameter).
std::vector<std::string> parameterNames(std::string_view sql);

}  // namespace tavro::db
