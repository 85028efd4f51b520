/*
 * Wraps SQLite prepared statements, keeping them in a per-connection cache keyed by their text,
 * and turns SQLite failures into DbErrors with Spanish messages for the user. A Statement's
 * constructor takes a handle out of the cache or prepares a new one, and its destructor hands it
 * to giveBack, which resets it and then stores or finalizes it. forgetStatements empties a
 * connection's share before that connection closes. Every failing SQLite call goes through
 * throwSqlite, which picks the DbErrorCode and gets its words from sqliteText.
 */
#include "platform/db/Statement.h"

#include "platform/db/DbError.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavro::db {

namespace {

// Prepared statements kept per connection by their text, so that a statement
// run again and again (a result write-back per restriction, the reads of each
// solve) is prepared once.  A statement in use is out of the cache; it goes
// back reset, with its values cleared.  One thread uses a connection.
constexpr std::size_t kMostCached = 256;
// One map serves every connection and is created on first use; the outer key is the connection
// pointer and the inner key the statement text, so one text on two connections gives two handles.
std::map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>>& statementCache() {
    static std::map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>> cache;
    return cache;
}

// The handle leaves the cache as it is returned, so two Statements alive at once never share one:
// the second finds nothing and prepares its own. Any miss returns null.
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
    // Reset and cleared here so whoever takes this handle next starts before the first row with
    // every parameter null.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto& forDb = statementCache()[db];
    const char* text = sqlite3_sql(stmt);
    // The handle is finalized instead when SQLite gives no text, when the connection already keeps
    // 256, or when that text is already cached because two Statements with it were alive together.
    if (!text || forDb.size() >= kMostCached || !forDb.emplace(text, stmt).second) sqlite3_finalize(stmt);
}

}  // namespace

// Only handles resting in the cache are finalized; one held by a live Statement goes into a new
// entry when that Statement ends. Because the key is the pointer, an entry left after closing
// could reach a later connection at the same address.
void forgetStatements(sqlite3* db) {
    auto& cache = statementCache();
    auto c = cache.find(db);
    if (c == cache.end()) return;
    for (auto& [sql, stmt] : c->second) sqlite3_finalize(stmt);
    cache.erase(c);
}

namespace {

bool startsWith(const std::string& text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

// The fields of "T.a, T.b" as "a y b", and the table T.
std::string fieldList(const std::string& list, std::string& table) {
    // Splits at each ", ", drops a "T." prefix from each item and leaves in table the last prefix
    // seen; the names are joined with commas and a final " y ". "VAL.Ins, VAL.Nut, VAL.Fec" gives
    // "Ins, Nut y Fec" with table "VAL", and a lone "a" gives "a".
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(", ", at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        const std::size_t dot = item.find('.');
        if (dot != std::string::npos) {
            table = item.substr(0, dot);
            item = item.substr(dot + 1);
        }
        fields.push_back(item);
        at = end + 2;
    }
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i == 0 ? "" : i + 1 == fields.size() ? " y " : ", ") + fields[i];
    return out;
}

// The text after "prefix" in msg, when msg starts with it.
bool after(const std::string& msg, std::string_view prefix, std::string& rest) {
    if (!startsWith(msg, prefix)) return false;
    rest = msg.substr(prefix.size());
    return true;
}

}  // namespace

// The full extended code is checked first, for constraint failures whose message names fields, and
// then the primary code alone. Only SQLITE_ERROR goes on to match SQLite's English message, and an
// uncovered code is shown by its number.
std::string sqliteText(int extendedCode, const std::string& msg) {
    std::string rest, table;
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        // The fields are read after the first ": ", so "UNIQUE constraint failed: VAL.Ins,
        // VAL.Nut" becomes "Ya existe un registro con los mismos valores de Ins y Nut en la tabla
        // VAL".
        if (const auto colon = msg.find(": "); colon != std::string::npos) {
            const std::string fields = fieldList(msg.substr(colon + 2), table);
            return "Ya existe un registro con los mismos valores de " + fields +
                   (table.empty() ? std::string() : " en la tabla " + table);
        }
        return "Ya existe un registro con la misma clave";
    case SQLITE_CONSTRAINT_NOTNULL:
        if (const auto colon = msg.find(": "); colon != std::string::npos) {
            const std::string field = fieldList(msg.substr(colon + 2), table);
            return "El campo " + field + (table.empty() ? std::string() : " de la tabla " + table) +
                   " debe tener un valor";
        }
        return "Un campo obligatorio quedó vacío";
    case SQLITE_CONSTRAINT_TRIGGER:
        return msg;   // a text of our own, raised by a rule of the database
    case SQLITE_CONSTRAINT_CHECK: return "Un valor no cumple las condiciones de su campo";
    case SQLITE_CONSTRAINT_FOREIGNKEY: return "El registro está referido desde otra tabla";
    default: break;
    }
    // The low byte is the primary code, so SQLITE_IOERR_READ lands on SQLITE_IOERR and a
    // constraint kind not listed above gets the generic constraint text.
    switch (extendedCode & 0xFF) {
    case SQLITE_CONSTRAINT: return "El cambio no cumple las reglas de la tabla";
    case SQLITE_READONLY: return "La base de datos es de sólo lectura: no se puede modificar";
    case SQLITE_NOMEM: return "No hay memoria suficiente para la base de datos";
    case SQLITE_FULL: return "No queda espacio para la base de datos";
    case SQLITE_TOOBIG: return "Un valor es demasiado grande para la base de datos";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "La base de datos está ocupada en otra operación";
    case SQLITE_INTERRUPT: return "Se interrumpió la operación con la base de datos";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "La base de datos en memoria está dañada";
    case SQLITE_MISMATCH: return "Un valor no es del tipo de su campo";
    case SQLITE_RANGE: return "Un parámetro de la consulta está fuera de rango";
    case SQLITE_MISUSE: return "Uso indebido de la base de datos";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: return "Error de lectura o escritura de la base de datos";
    case SQLITE_ABORT: return "Se canceló la operación con la base de datos";
    case SQLITE_ERROR: break;
    default: return "Error de la base de datos (código " + std::to_string(extendedCode) + ")";
    }
    if (after(msg, "no such table: ", rest)) return "No existe la tabla " + rest;
    if (after(msg, "no such column: ", rest)) return "No existe el campo " + rest;
    if (after(msg, "no such index: ", rest)) return "No existe el índice " + rest;
    if (after(msg, "no such function: ", rest)) return "No existe la función " + rest;
    if (after(msg, "ambiguous column name: ", rest)) return "El nombre de campo " + rest + " es ambiguo";
    if (after(msg, "duplicate column name: ", rest)) return "El campo " + rest + " ya existe";
    if (after(msg, "table ", rest)) {
        // 21 is the length of " has no column named ": "table VAL has no column named X" gives "La
        // tabla VAL no tiene el campo X".
        if (const auto at = rest.find(" has no column named "); at != std::string::npos)
            return "La tabla " + rest.substr(0, at) + " no tiene el campo " + rest.substr(at + 21);
        if (const auto at = rest.find(" already exists"); at != std::string::npos)
            return "Ya existe la tabla " + rest.substr(0, at);
    }
    if (after(msg, "index ", rest))
        if (const auto at = rest.find(" already exists"); at != std::string::npos)
            return "Ya existe el índice " + rest.substr(0, at);
    if (after(msg, "near ", rest))
        if (const auto at = rest.find(": syntax error"); at != std::string::npos)
            return "Error de sintaxis en la consulta, cerca de " + rest.substr(0, at);
    if (msg == "incomplete input") return "La consulta está incompleta";
    if (msg == "integer overflow") return "Un número entero es demasiado grande";
    if (msg.find("values for") != std::string::npos && msg.find("columns") != std::string::npos)
        return "El número de valores no coincide con el de campos";
    if (startsWith(msg, "wrong number of arguments to function "))
        return "Número de argumentos incorrecto en una función de la consulta";
    if (startsWith(msg, "misuse of aggregate")) return "Uso indebido de una función de grupo en la consulta";
    if (startsWith(msg, "cannot start a transaction within a transaction")) return "Ya hay una transacción activa";
    if (msg.find("no transaction is active") != std::string::npos) return "No hay una transacción activa";
    return "Error en la consulta a la base de datos";
}

// With a connection, its extended code and last message are used; without one, rc and SQLite's
// generic text for it. KeyViolation and RequiredField come from the extended code and ReadOnly
// from rc's primary part; anything else is Engine. A context "Guardar" gives "Guardar: ...".
void throwSqlite(sqlite3* db, int rc, std::string_view context) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = sqliteText(ext, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    DbErrorCode code = DbErrorCode::Engine;
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE) code = DbErrorCode::KeyViolation;
    else if (ext == SQLITE_CONSTRAINT_NOTNULL) code = DbErrorCode::RequiredField;
    else if ((rc & 0xFF) == SQLITE_READONLY) code = DbErrorCode::ReadOnly;
    if (!context.empty()) msg = std::string(context) + ": " + msg;
    throw DbError(code, msg);
}

// sqlite3_exec runs every statement in the text, unlike Statement; the message it allocates is
// freed and the connection's error is reported through throwSqlite.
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
    // A cached handle is reused as it is, already reset and cleared, and skips the
    // single-statement check it passed when first prepared.
    stmt_ = takeCached(db, sql);
    if (stmt_) return;
    const char* tail = nullptr;
    // The length is passed, so sql need not end in a NUL; SQLITE_PREPARE_PERSISTENT tells SQLite
    // the statement will be kept and reused.
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) throwSqlite(db, rc);
    if (!stmt_) throw DbError(DbErrorCode::Engine, "Sentencia vacía");
    // Only whitespace and semicolons may follow: "SELECT 1;" passes and "SELECT 1; SELECT 2" is
    // refused. The handle is finalized here because a throwing constructor gets no destructor
    // call.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw DbError(DbErrorCode::Engine, "Solo se admite una sentencia a la vez");
        }
    }
}

Statement::~Statement() { giveBack(db_, stmt_); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away right after the call; parameter
// indexes start at 1.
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
    // Every parameter must be named, so an unnamed "?" throws; name + 1 drops the leading prefix
    // character, so ":Ins" is looked up as "Ins".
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
    // Reset before throwing so the handle is not left mid-run when it goes back to the cache.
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
    // Copies by storage class. A blob also comes back as a Text value, and an SQL NULL gives an
    // empty Value.
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // The text is fetched before its byte count so the count matches the text form; the length
        // keeps embedded NUL bytes.
        return Value(std::string(t, sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        // A zero-length blob can come back as a null pointer; it then reads as an empty string.
        return Value(std::string(b ? b : "", sqlite3_column_bytes(stmt_, i)));
    }
    default: return Value();
    }
}

bool Statement::readOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

}  // namespace tavro::db
