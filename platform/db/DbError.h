#pragma once
// Every failure of the database layer reaches the caller as a DbError that
// carries the engine's message (SQLite's text, or ours for Paradox files) and
// a code that callers may test instead of parsing the text.

#include <stdexcept>
#include <string>

namespace tavro::db {

enum class DbErrorCode {
    Engine,         // the SQL engine refused a statement (its message is kept)
    DamagedTable,   // a Paradox file that cannot be read as a table
    Io,             // reading or writing a file of the folder failed
    NotFound,       // no such table, field, index, parameter or alias
    ReadOnly,       // a write on a read-only database or dataset
    KeyViolation,   // a row with the same key exists
    RequiredField,  // a required field left empty
    State,          // an operation that the dataset's state does not allow
    Conversion,     // a value that cannot be read as the type asked for
};

class DbError : public std::runtime_error {
public:
    DbError(DbErrorCode code, const std::string& message, std::string table = {});
    DbErrorCode code() const { return code_; }
    // The table the failure concerns, when there is one.
    const std::string& table() const { return table_; }

private:
    DbErrorCode code_;
    std::string table_;
};

}  // namespace tavro::db
