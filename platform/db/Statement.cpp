#include "platform/db/Statement.h"

#include "platform/db/DbError.h"

#include <map>
#include <string>
#include <unordered_map>

namespace tavro::db {

namespace {

// Prepared statements kept per connection by their text, so that a statement
// run again and again (a result write-back per restriction, the reads of each
// solve) is prepared once.  A statement in use is out of the cache; it goes
// back reset, with its values cleared.  One thread uses a connection.
constexpr std::size_t kMostCached = 256;
std::map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>>& statementCache() {
    static std::map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>> cache;
    return cache;
}

sqlite3_stmt* takeCached(sqlite3* db, std::string_view sql) {
    auto& cache = statementCache();
    auto c = cache.find(db);
    if (c == cache.end()) return nullptr;
    auto s = c->second.find(std::string(sql));
    if (s == c->second.end()) return nullptr;
    sqlite3_stmt* stmt = s->second;
    c->second.erase(s);
    return stmt;
}

// Keeps stmt for the next use, or finalizes it.
void giveBack(sqlite3* db, sqlite3_stmt* stmt) {
    if (!stmt) return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto& forDb = statementCache()[db];
    const char* text = sqlite3_sql(stmt);
    if (!text || forDb.size() >= kMostCached || !forDb.emplace(text, stmt).second) sqlite3_finalize(stmt);
}

}  // namespace

void forgetStatements(sqlite3* db) {
    auto& cache = statementCache();
    auto c = cache.find(db);
    if (c == cache.end()) return;
    for (auto& [sql, stmt] : c->second) sqlite3_finalize(stmt);
    cache.erase(c);
}

void throwSqlite(sqlite3* db, int rc, std::string_view context) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    DbErrorCode code = DbErrorCode::Engine;
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE) code = DbErrorCode::KeyViolation;
    else if (ext == SQLITE_CONSTRAINT_NOTNULL) code = DbErrorCode::RequiredField;
    else if ((rc & 0xFF) == SQLITE_READONLY) code = DbErrorCode::ReadOnly;
    if (!context.empty()) msg = std::string(context) + ": " + msg;
    throw DbError(code, msg);
}

void execSimple(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        sqlite3_free(err);
        throwSqlite(db, rc);
    }
}

std::string quoteName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    stmt_ = takeCached(db, sql);
    if (stmt_) return;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) throwSqlite(db, rc);
    if (!stmt_) throw DbError(DbErrorCode::Engine, "Sentencia vacía");
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw DbError(DbErrorCode::Engine, "Solo se admite una sentencia a la vez");
        }
    }
}

Statement::~Statement() { giveBack(db_, stmt_); }

void Statement::bind(int index, const Value& v, bool asBlob) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case Value::Kind::Integer: rc = sqlite3_bind_int64(stmt_, index, v.integer()); break;
    case Value::Kind::Real: rc = sqlite3_bind_double(stmt_, index, v.real()); break;
    case Value::Kind::Text:
        rc = asBlob ? sqlite3_bind_blob(stmt_, index, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT)
                    : sqlite3_bind_text(stmt_, index, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
}

void Statement::bindAll(const Params& params) {
    int n = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= n; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        if (!name) throw DbError(DbErrorCode::Engine, "Parámetro sin nombre en la sentencia");
        const Param* p = params.find(name + 1);
        // Paradox keeps no empty texts: an empty string is an empty field.
        if (p && p->value().kind() == Value::Kind::Text && p->value().text().empty()) bind(i, Value());
        else bind(i, p ? p->value() : Value());
    }
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    throwSqlite(db_, rc);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int i) const {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

Value Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return Value(std::string(t, sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return Value(std::string(b ? b : "", sqlite3_column_bytes(stmt_, i)));
    }
    default: return Value();
    }
}

bool Statement::readOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

}  // namespace tavro::db
