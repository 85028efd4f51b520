#pragma once
// A statement of SQLite's dialect with named parameters (":Ins").  open()
// runs a SELECT and holds its rows as a dataset; execSql() runs any other
// statement.  Values are always bound, never formatted into the text.
//
// A query is read-only unless it has an update object: then it is live, and
// every posted insert, change and delete (at once, or when the cached updates
// are applied) runs the update object's statement for that row, so that a
// query over joins is edited through the statements that address its table
// by key.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/Dataset.h"
#include "platform/db/Params.h"
#include "platform/db/UpdateSql.h"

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

    // The text by lines ("\n"), as the windows address the line that holds
    // the order of the rows.  setSqlLine closes the query; DbError NotFound
    // for a line the text lacks.
    std::vector<std::string> sqlLines() const;
    void setSqlLine(int index, std::string line);

    // The statements that write the changes (not owned; nullptr: read-only).
    void setUpdateObject(const UpdateSql* update) { update_ = update; }
    const UpdateSql* updateObject() const { return update_; }

    // Runs the statement (not a SELECT); returns the number of rows changed.
    std::int64_t execSql();

protected:
    void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) override;
    bool modifiable() const override;
    std::int64_t writeInsert(std::vector<Value>& values) override;
    void writeUpdate(std::int64_t id, const std::vector<Value>& old, const std::vector<Value>& values) override;
    void writeDelete(std::int64_t id, const std::vector<Value>& old) override;
    void flushTarget() override;

private:
    const UpdateSql& update() const;

    std::string sql_;
    Params params_;
    const UpdateSql* update_ = nullptr;
    std::int64_t nextId_ = 0;  // row ids for rows inserted after the read
};

// The parameter names of a statement in order of first appearance, skipping
// quoted texts and names ("::" is no parameter).
std::vector<std::string> parameterNames(std::string_view sql);

}  // namespace tavro::db
