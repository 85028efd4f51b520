#pragma once
// A prepared SQLite statement with its values bound, and the reading of its
// result columns as Values.  Failures become DbErrors with SQLite's message.
// Statements are kept per connection by their text and reused, so running
// the same text again does not prepare it again.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/Params.h"
#include "platform/db/Value.h"

namespace tavro::db {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds every parameter of the statement by name; a name that params
    // lacks binds as empty.
    void bindAll(const Params& params);
    void bind(int index, const Value& v, bool asBlob = false);
    // True while a row is there; false when done.
    bool step();
    void reset();
    // Back to the first row with the bound values kept.
    void rewind();
    int columnCount() const;
    std::string columnName(int i) const;
    Value column(int i) const;
    sqlite3_stmt* get() const { return stmt_; }
    bool readOnly() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Finalizes the statements kept for a connection; before it closes.
void forgetStatements(sqlite3* db);

// SQLite's failure (its extended code and English text) in the user's words.
std::string sqliteText(int extendedCode, const std::string& message);
// A DbError from the connection's last failure (code chosen from SQLite's),
// with sqliteText's words.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, std::string_view context = {});
void execSimple(sqlite3* db, const std::string& sql);
// "name" with embedded quotes doubled: for names from the catalogue only.
std::string quoteName(std::string_view name);

}  // namespace tavro::db
