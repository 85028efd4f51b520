/*
 * Keeps a folder of Paradox tables as an in-memory SQLite database. open reads every .DB file with
 * its index list or Paradox index files, creates a matching SQLite table, loads the rows and
 * installs hooks that note which tables change. The commit hook moves pending changes into the
 * dirty sets, and flush and flushTable write dirty tables back through temporary files that
 * replace the old ones together. createTable, dropTable, addField and createIndex change both the
 * catalogue kept in Impl and SQLite. setPath and setReadOnly work only while closed, and tables
 * are created or dropped only outside a transaction.
 */
#include "platform/db/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/db/Collation.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/db/FileOps.h"
#include "platform/db/ParadoxReader.h"
#include "platform/db/ParadoxWriter.h"
#include "platform/db/SchemaStatement.h"
#include "platform/db/Statement.h"
#include "platform/format/SystemError.h"

namespace fs = std::filesystem;

namespace tavro::db {

namespace {

// Process-wide list of the Databases built with an alias. The default constructor never adds
// itself, so findAlias and findOpenOn only ever see aliased databases.
std::vector<Database*>& registry() {
    static std::vector<Database*> all;
    return all;
}

// Lower-cases byte by byte. The catalogue keys and the change sets all use this form, so
// "Clientes" and "CLIENTES" meet under one key.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// SQLite collation callback for PXDICT. The user data is null because it is registered that way.
// The texts come with byte lengths and are not NUL-terminated, which is why they are wrapped with
// their lengths.
int dictionaryCompare(void*, int la, const void* a, int lb, const void* b) {
    return compareDictionary(std::string_view(static_cast<const char*>(a), la),
                             std::string_view(static_cast<const char*>(b), lb));
}

// Money and every other type not listed here are stored as REAL. flushTable converts Money values
// back before writing them.
std::string sqlType(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Alpha: case FieldType::Memo: case FieldType::FmtMemo: return "TEXT";
    case FieldType::Blob: case FieldType::Graphic: case FieldType::Ole: case FieldType::Bytes: return "BLOB";
    case FieldType::Short: case FieldType::Long: case FieldType::AutoInc: case FieldType::Logical:
        return "INTEGER";
    default: return "REAL";
    }
}

// True only when the key is the first field alone and it is AutoInc. Only then does SQLite's
// AUTOINCREMENT key take the key's role and keep its counter in sqlite_sequence.
bool singleAutoIncKey(const TableInfo& t) {
    return t.keyCount == 1 && t.fields[0].type == FieldType::AutoInc;
}

// The single AutoInc key column gets only its primary-key clause, with no collation and no NOT
// NULL. With a zero sort order, Alpha columns keep SQLite's default binary comparison.
std::string columnDef(const TableInfo& t, const FieldDef& f, bool first) {
    std::string s = quoteName(f.name) + " " + sqlType(f);
    if (first && singleAutoIncKey(t)) return s + " PRIMARY KEY AUTOINCREMENT";
    if (f.type == FieldType::Alpha && t.sortOrder != 0) s += " COLLATE PXDICT";
    if (f.required) s += " NOT NULL";
    return s;
}

// SQLite index names are shared by the whole database, so the table name is prefixed. For example,
// table Clientes and index Nombre give the quoted name Clientes$Nombre, and two tables may both
// have an index called Nombre.
std::string sqliteIndexName(const TableInfo& t, const IndexDef& i) {
    return quoteName(t.name + "$" + i.name);
}

// Example: fields Id (Long) and Name (Alpha, required), keyCount 1 and a nonzero sort order give
// CREATE TABLE T (Id INTEGER, Name TEXT COLLATE PXDICT NOT NULL, PRIMARY KEY (Id)), with names
// quoted by quoteName. A single AutoInc key gets no separate PRIMARY KEY clause.
std::string createTableSql(const TableInfo& t) {
    std::string create = "CREATE TABLE " + quoteName(t.name) + " (";
    for (std::size_t i = 0; i < t.fields.size(); ++i) create += (i ? ", " : "") + columnDef(t, t.fields[i], i == 0);
    if (t.keyCount > 0 && !singleAutoIncKey(t)) {
        create += ", PRIMARY KEY (";
        for (int k = 0; k < t.keyCount; ++k) create += (k ? ", " : "") + quoteName(t.fields[k].name);
        create += ")";
    }
    return create + ")";
}

// The caseInsensitive and descending flags apply to every column of the index. NOCASE is SQLite's
// own collation, which folds only ASCII letters, and it replaces the column's PXDICT order for
// this index.
std::string createIndexSql(const TableInfo& t, const IndexDef& i) {
    std::string sql = std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + sqliteIndexName(t, i) +
                      " ON " + quoteName(t.name) + " (";
    for (std::size_t k = 0; k < i.fields.size(); ++k)
        sql += (k ? ", " : "") + quoteName(i.fields[k]) + (i.caseInsensitive ? " COLLATE NOCASE" : "") +
               (i.descending ? " DESC" : "");
    return sql + ")";
}

// Marks the columns that insertRows binds as blobs, matching the BLOB storage chosen by sqlType.
bool blobField(FieldType t) {
    return t == FieldType::Blob || t == FieldType::Graphic || t == FieldType::Ole || t == FieldType::Bytes;
}

// Secondary index definitions are kept beside the table in a small text file
// of our own ("<table>.TVI": one index a line, tab-separated name, fields and
// flags), since the engine writes no Paradox secondary-index files.
std::string indexListText(const TableInfo& t) {
    // Example: a unique, case-insensitive index PorNombre on Name and City gives the line
    // "PorNombre\tName;City\tUC\r\n". Flags are written in the order U, D, C.
    std::string out;
    for (const IndexDef& i : t.indexes) {
        out += i.name + "\t";
        for (std::size_t k = 0; k < i.fields.size(); ++k) out += (k ? ";" : "") + i.fields[k];
        out += "\t";
        if (i.unique) out += "U";
        if (i.descending) out += "D";
        if (i.caseInsensitive) out += "C";
        out += "\r\n";
    }
    return out;
}

// Reads the format written by indexListText. getline splits at "\n", so the "\r" of each CRLF line
// is removed by hand. A line without two tabs is skipped. Flags are found anywhere in the third
// column, so their order does not matter.
std::vector<IndexDef> parseIndexList(const std::string& text, const TableInfo& t) {
    std::vector<IndexDef> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::size_t a = line.find('\t');
        std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        IndexDef i;
        i.name = line.substr(0, a);
        i.fields = splitFieldList(line.substr(a + 1, b - a - 1));
        std::string flags = line.substr(b + 1);
        i.unique = flags.find('U') != std::string::npos;
        i.descending = flags.find('D') != std::string::npos;
        i.caseInsensitive = flags.find('C') != std::string::npos;
        // A line with no name or no fields is dropped. Field names are checked through fieldIndex,
        // so they match the table's fields whatever their letter case.
        bool ok = !i.name.empty() && !i.fields.empty();
        for (const std::string& f : i.fields) ok = ok && t.fieldIndex(f) >= 0;
        if (ok) out.push_back(std::move(i));  // an index on a field that is gone is dropped
    }
    return out;
}

// Inserts the rows of one table into its new SQLite table, `batch` rows to
// a statement: running one statement a row costs SQLite more than storing
// the rows.  A row that breaks a constraint means a damaged file.
std::int64_t insertRows(sqlite3* db, const TableInfo& t, const std::vector<std::vector<Value>>& rows,
                        const std::string& display, std::size_t batch) {
    // For three fields the tuple is "(?, ?, ?)". A statement for two rows is "INSERT INTO T VALUES
    // (?, ?, ?), (?, ?, ?)", which needs count times width parameters. loadTable keeps that
    // product within SQLite's variable limit.
    const std::size_t width = t.fields.size();
    std::string tuple = "(";
    for (std::size_t i = 0; i < width; ++i) tuple += i ? ", ?" : "?";
    tuple += ")";
    auto prepare = [&](std::size_t count) {
        std::string sql = "INSERT INTO " + quoteName(t.name) + " VALUES ";
        sql.reserve(sql.size() + count * (tuple.size() + 2));
        for (std::size_t r = 0; r < count; ++r) (sql += r ? ", " : "") += tuple;
        return std::make_unique<Statement>(db, sql);
    };
    std::vector<char> asBlob(width);
    for (std::size_t i = 0; i < width; ++i) asBlob[i] = blobField(t.fields[i].type);
    std::int64_t maxAuto = 0;
    const int autoCol = t.autoIncField();
    std::unique_ptr<Statement> ins;
    std::size_t prepared = 0;
    // Only the last batch can be shorter, so the statement is prepared at most twice. Example: 150
    // rows with batch 64 gives batches of 64, 64 and 22. The first and third batches prepare a
    // statement; the second reuses the first.
    for (std::size_t first = 0; first < rows.size(); first += batch) {
        const std::size_t count = std::min(batch, rows.size() - first);
        if (count != prepared) {
            ins = prepare(count);
            prepared = count;
        }
        // Parameters are numbered from 1 across the whole multi-row statement. Field i of the r-th
        // row in the batch takes number (r - first) * width + i + 1.
        int param = 1;
        for (std::size_t r = first; r < first + count; ++r) {
            const std::vector<Value>& row = rows[r];
            for (std::size_t i = 0; i < width; ++i) ins->bind(param++, row[i], asBlob[i]);
            // The largest AutoInc value is tracked while binding, so no later query is needed to
            // learn it.
            if (autoCol >= 0) maxAuto = std::max(maxAuto, row[autoCol].asInteger());
        }
        // A constraint failure such as a duplicate key or an empty required field comes out of
        // step. It is rethrown as DamagedTable, naming the file and keeping SQLite's message.
        try {
            ins->step();
        } catch (const DbError& e) {
            throw DbError(DbErrorCode::DamagedTable, "La tabla \"" + display + "\" está dañada: " + e.what(), display);
        }
        ins->rewind();  // every parameter is bound again for the next batch
    }
    return maxAuto;
}

// Creates one loaded table with its rows and indexes; returns the largest
// autoincrement code among the rows.  The rows go in by batches and the
// secondary indexes are built once the rows are in, which costs far less
// than keeping them up to date row by row.  Should that fail, the table is
// loaded again row by row into its indexes, so that a damaged file is
// reported by the row that breaks it exactly as it always was.
std::int64_t loadTable(sqlite3* db, const TableInfo& t, const std::vector<std::vector<Value>>& rows,
                       const std::string& display) {
    // A limit value of -1 only reads the current limit and leaves it unchanged.
    const std::size_t maxParams = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    // Example: a limit of 32766 and 10 fields gives 3276, which is clamped to 64. If a row alone
    // has more fields than the limit, the quotient is 0 and the batch becomes 1.
    const std::size_t batch = std::clamp<std::size_t>(maxParams / t.fields.size(), 1, 64);
    // A savepoint lets the fast attempt be undone without ending the transaction that open began
    // around all tables.
    execSimple(db, "SAVEPOINT tavro_load");
    try {
        execSimple(db, createTableSql(t));
        std::int64_t maxAuto = insertRows(db, t, rows, display, batch);
        for (const IndexDef& i : t.indexes) execSimple(db, createIndexSql(t, i));
        execSimple(db, "RELEASE tavro_load");
        return maxAuto;
    } catch (const DbError&) {
        execSimple(db, "ROLLBACK TO tavro_load");
        execSimple(db, "RELEASE tavro_load");
    }
    // The retry builds the indexes before the rows and inserts one row per statement. The first
    // row that breaks a table or index constraint then raises DamagedTable.
    execSimple(db, createTableSql(t));
    for (const IndexDef& i : t.indexes) execSimple(db, createIndexSql(t, i));
    return insertRows(db, t, rows, display, 1);
}

bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// .Xnn / .Ynn / .XGn / .YGn: Paradox secondary-index files.
bool secondaryIndexExtension(const std::string& ext) {
    // Examples: ".X0A" and ".y1F" pass on two hex digits, ".XG1" passes through its G form, and
    // ".X1" fails on size.
    if (ext.size() != 4 || ext[0] != '.') return false;
    char k = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[1])));
    if (k != 'X' && k != 'Y') return false;
    char g = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[2])));
    return (hexDigit(ext[2]) && hexDigit(ext[3])) || (g == 'G' && hexDigit(ext[3]));
}

}  // namespace

// Returns the position of the first field whose name sameName matches, or -1 when no field
// matches.
int TableInfo::fieldIndex(std::string_view field) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, field)) return static_cast<int>(i);
    return -1;
}

// Returns the position of the first AutoInc field, or -1 when there is none.
int TableInfo::autoIncField() const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type == FieldType::AutoInc) return static_cast<int>(i);
    return -1;
}

// Returns a pointer into the indexes vector. It stops being valid once the vector grows.
const IndexDef* TableInfo::index(std::string_view n) const {
    for (const IndexDef& i : indexes)
        if (sameName(i.name, n)) return &i;
    return nullptr;
}

// Per-connection state. open, a failed open and closeDiscarding each replace it with a fresh Impl,
// which drops every change set that was not yet written.
struct Database::Impl {
    // Keyed by the lower-cased stem. Each TableInfo keeps the name's own letter case.
    std::map<std::string, TableInfo> tables;  // by lower-case name
    std::set<std::string> pending;            // changed in the open SQLite transaction
    std::set<std::string> dirty;              // committed, not yet written
    std::set<std::string> dirtyIndexes;       // index list changed, rows not
    // True while open loads the files, so the update hook ignores the rows being loaded.
    bool loading = false;
    bool dropping = false;  // a DROP TABLE of our own is being prepared
    // Set when a flush is asked for inside a transaction. Only commitWithoutWriteBack reads it,
    // because commit flushes anyway.
    bool flushAtCommit = false;
    bool explicitTransaction = false;
    // Counts only rows heard by the update hook and schema changes made through Database. Flushing
    // does not reset it.
    std::uint64_t changes = 0;  // rows, fields and indexes changed since the open
    // Restored by rollback, so catalogue changes made inside the transaction, such as addField,
    // are undone together with SQLite's.
    std::map<std::string, TableInfo> savedTables;  // catalogue at BEGIN

    // The name goes through tableStem and lower-casing, giving the same key that open and
    // createTable store under.
    TableInfo* find(std::string_view name) {
        auto it = tables.find(lower(tableStem(name)));
        return it == tables.end() ? nullptr : &it->second;
    }

    // Called for each row inserted, updated or deleted. Rows in attached databases and the counter
    // rows SQLite keeps in sqlite_sequence for AUTOINCREMENT tables are not counted as table
    // changes.
    static void onUpdate(void* self, int, const char* dbName, const char* table, sqlite3_int64) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->loading || std::string_view(dbName) != "main") return;
        std::string t = lower(table);
        if (t != "sqlite_sequence") {
            impl->pending.insert(t);
            ++impl->changes;
        }
    }
    // Returning 0 lets the commit go ahead. Tables changed in the transaction become dirty and
    // wait for flush.
    static int onCommit(void* self) {
        auto* impl = static_cast<Impl*>(self);
        impl->dirty.insert(impl->pending.begin(), impl->pending.end());
        impl->pending.clear();
        return 0;
    }
    // Only uncommitted marks are dropped. Tables made dirty by earlier commits stay dirty.
    static void onRollback(void* self) { static_cast<Impl*>(self)->pending.clear(); }
    // Keeps deletes of whole tables row by row, so that the update hook
    // hears of them.
    // (SQLite's own tables are left alone: a DROP TABLE deletes from them.)
    static int authorize(void* self, int action, const char* table, const char*, const char* dbName, const char*) {
        // While dropping is set, every action is allowed, so the drop's own deletes go through
        // unchanged.
        if (static_cast<Impl*>(self)->dropping) return SQLITE_OK;
        if (action != SQLITE_DELETE || !table || std::strncmp(table, "sqlite_", 7) == 0) return SQLITE_OK;
        if (dbName && std::strcmp(dbName, "main") != 0) return SQLITE_OK;
        // Only for SQLITE_DELETE on a user table of the main database. Every other action and
        // database is allowed.
        return SQLITE_IGNORE;
    }
};

// Made without an alias, so this Database never joins the registry.
Database::Database() : impl_(std::make_unique<Impl>()) {}

// The alias must be new under sameName. The State error is thrown before the object registers
// itself.
Database::Database(std::string aliasName) : alias_(std::move(aliasName)), impl_(std::make_unique<Impl>()) {
    if (findAlias(alias_))
        throw DbError(DbErrorCode::State, "Ya existe una base de datos con el alias " + alias_);
    registry().push_back(this);
}

// close can throw when writing back fails. The error is printed, and the connection is still
// closed, without writing, before the object leaves the registry.
Database::~Database() {
    try {
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavro: la base de datos %s no se pudo guardar al cerrar: %s\n", path_.c_str(), e.what());
        closeDiscarding();
    }
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// A database with an empty alias is never matched.
Database* Database::findAlias(std::string_view name) {
    for (Database* d : registry())
        if (!d->alias_.empty() && sameName(d->alias_, name)) return d;
    return nullptr;
}

Database& Database::alias(std::string_view name) {
    if (Database* d = findAlias(name)) return *d;
    throw DbError(DbErrorCode::NotFound, "No existe la base de datos " + std::string(name));
}

// Compares weakly canonical paths, so "data/./x" and "data/x" find the same open database. Only
// connected, registered databases are considered.
Database* Database::findOpenOn(std::string_view folder) {
    std::error_code ec;
    fs::path wanted = fs::weakly_canonical(fs::path(folder), ec);
    for (Database* d : registry())
        if (d->connected() && fs::weakly_canonical(fs::path(d->path_), ec) == wanted) return d;
    return nullptr;
}

void Database::setPath(std::string folder) {
    if (connected()) throw DbError(DbErrorCode::State, "No se puede cambiar la carpeta de una base de datos abierta");
    path_ = std::move(folder);
}

void Database::setReadOnly(bool ro) {
    if (connected()) throw DbError(DbErrorCode::State, "No se puede cambiar el modo de una base de datos abierta");
    readOnly_ = ro;
}

sqlite3* Database::handle() const {
    requireOpen();
    return sqlite_;
}

void Database::requireOpen() const {
    if (!sqlite_) throw DbError(DbErrorCode::State, "La base de datos no está abierta");
}

// On a connected database, setPath throws State. This form therefore only opens a closed database.
void Database::open(std::string folder, bool ro) {
    setPath(std::move(folder));
    setReadOnly(ro);
    open();
}

void Database::open() {
    // An already open database is left as it is, even if its folder was meant to change.
    if (connected()) return;
    std::error_code ec;
    if (path_.empty() || !fs::is_directory(path_, ec))
        throw DbError(DbErrorCode::NotFound, "No existe la carpeta de la base de datos: " + path_);

    // The tables of the folder, whatever the letter case of their files.
    std::map<std::string, fs::path> files;
    std::map<std::string, std::vector<fs::path>> indexFiles;
    std::map<std::string, fs::path> indexLists;
    // Keys are lower-cased stems, so "CLIENTES.DB" and "clientes.db" in one folder are refused as
    // two files for one table. Of two .TVI files differing only in case, the one listed last is
    // kept.
    for (const auto& e : fs::directory_iterator(path_, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::string ext = lower(e.path().extension().string());
        std::string stem = lower(e.path().stem().string());
        if (ext == ".db") {
            if (files.count(stem))
                throw DbError(DbErrorCode::DamagedTable,
                              "Hay dos archivos para la tabla \"" + e.path().filename().string() + "\"");
            files[stem] = e.path();
        } else if (ext == ".tvi") {
            indexLists[stem] = e.path();
        } else if (secondaryIndexExtension(ext)) {
            indexFiles[stem].push_back(e.path());
        }
    }
    if (ec) throw DbError(DbErrorCode::Io, "No se puede leer la carpeta " + path_ + ": " + SystemErrorText(ec.value()));

    // The database lives in memory: the folder's files are read only here and written only by
    // flushTable.
    sqlite3* db = nullptr;
    // The connection is only ever used by the thread that opened it: SQLite need
    // not lock it for every call.
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(DbErrorCode::Engine, sqliteText(rc, sqlite3_errstr(rc)));
    }
    sqlite_ = db;
    // The fresh Impl is made before the hooks are installed, so every hook receives this Impl's
    // pointer.
    impl_ = std::make_unique<Impl>();
    try {
        // The collation must exist before any CREATE TABLE that names PXDICT.
        sqlite3_create_collation(db, "PXDICT", SQLITE_UTF8, nullptr, dictionaryCompare);
        sqlite3_update_hook(db, &Impl::onUpdate, impl_.get());
        sqlite3_commit_hook(db, &Impl::onCommit, impl_.get());
        sqlite3_rollback_hook(db, &Impl::onRollback, impl_.get());
        sqlite3_set_authorizer(db, &Impl::authorize, impl_.get());
        impl_->loading = true;
        // One transaction covers every table. Its COMMIT reaches onCommit while loading is still
        // set, so it finds nothing pending.
        execSimple(db, "BEGIN");
        for (const auto& [stem, file] : files) {
            std::string display = file.filename().string();
            ParadoxImage img = readParadoxTable(file.string(), display);
            TableInfo& info = img.info;
            // The table name keeps the file's letter case; only the catalogue key is lower-cased.
            info.name = file.stem().string();
            info.fileName = display;
            // A .TVI list takes precedence over Paradox index files, and those files are then
            // ignored.
            if (auto it = indexLists.find(stem); it != indexLists.end()) {
                std::ifstream in(it->second, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                info.indexes = parseIndexList(text.str(), info);
            } else {
                // A folder written by the Paradox engine itself: its single-field
                // indexes are named after their field, in the .Xnn number.
                for (const fs::path& x : indexFiles[stem]) {
                    std::string ext = x.extension().string();
                    if (std::toupper(static_cast<unsigned char>(ext[1])) != 'X' || !hexDigit(ext[2])) continue;
                    // Example: "CLIENTES.X02" gives n = 2, an index named after the second field
                    // and on that field alone. .Y files and .XGn files fail the check just above
                    // and are skipped. Numbers outside the field count, and fields that already
                    // have an index of that name, are skipped too.
                    int n = std::stoi(ext.substr(2), nullptr, 16);
                    if (n >= 1 && n <= static_cast<int>(info.fields.size()) && !info.index(info.fields[n - 1].name))
                        info.indexes.push_back(IndexDef{info.fields[n - 1].name, {info.fields[n - 1].name}});
                }
            }
            impl_->tables[stem] = info;
            // std::map nodes never move, so this reference stays valid while later tables are
            // added.
            TableInfo& stored = impl_->tables[stem];
            std::int64_t maxAuto = loadTable(db, stored, img.rows, display);
            // The counter read from the file is raised to the largest code found among the rows.
            stored.autoIncrement = std::max<std::int64_t>(stored.autoIncrement, maxAuto);
            if (singleAutoIncKey(stored) && stored.autoIncrement > 0) {
                // The rows loaded made SQLite's own counter row; raise it to the file's.
                Statement upd(db, "UPDATE sqlite_sequence SET seq = ? WHERE name = ?");
                upd.bind(1, Value(stored.autoIncrement));
                upd.bind(2, Value(stored.name));
                upd.step();
                if (sqlite3_changes(db) == 0) {
                    Statement seq(db, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
                    seq.bind(1, Value(stored.name));
                    seq.bind(2, Value(stored.autoIncrement));
                    seq.step();
                }
            }
        }
        execSimple(db, "COMMIT");
        impl_->loading = false;
        // In read-only mode, query_only makes every later SQL write fail.
        if (readOnly_) execSimple(db, "PRAGMA query_only = 1");
    } catch (...) {
        forgetStatements(db);
        sqlite3_close(db);
        sqlite_ = nullptr;
        impl_ = std::make_unique<Impl>();
        throw;
    }
    // A newly opened database reports no table as changed.
    impl_->pending.clear();
    impl_->dirty.clear();
}

void Database::close() {
    if (!connected()) return;
    // An open transaction is rolled back first, so only committed changes are written.
    if (inTransaction()) rollback();
    // If flush throws, the connection stays open; the destructor then closes it without writing.
    if (!readOnly_) flush();
    closeDiscarding();
}

void Database::closeDiscarding() {
    if (!connected()) return;
    // Datasets are closed over a copy of the list, newest first, because closing may change the
    // list. The fresh Impl at the end drops any change not yet written.
    std::vector<Dataset*> open = datasets_;
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->close();
    datasets_.clear();
    forgetStatements(sqlite_);
    sqlite3_close_v2(sqlite_);
    sqlite_ = nullptr;
    impl_ = std::make_unique<Impl>();
}

// Also true for a transaction begun by plain SQL through execute, since SQLite's autocommit state
// is read directly.
bool Database::inTransaction() const { return sqlite_ && !sqlite3_get_autocommit(sqlite_); }

void Database::startTransaction() {
    requireOpen();
    if (inTransaction()) throw DbError(DbErrorCode::State, "Ya hay una transacción activa");
    execSimple(sqlite_, "BEGIN");
    // The catalogue snapshot that rollback restores.
    impl_->savedTables = impl_->tables;
    impl_->flushAtCommit = false;
}

void Database::commit() {
    requireOpen();
    if (!inTransaction()) throw DbError(DbErrorCode::State, "No hay una transacción activa");
    // COMMIT runs onCommit, which moves the transaction's tables into dirty, so the flush that
    // follows writes them.
    execSimple(sqlite_, "COMMIT");
    impl_->savedTables.clear();
    if (!readOnly_) flush();
}

void Database::commitWithoutWriteBack() {
    requireOpen();
    if (!inTransaction()) throw DbError(DbErrorCode::State, "No hay una transacción activa");
    execSimple(sqlite_, "COMMIT");
    // The dirty sets are kept, so a later flush still writes these changes.
    impl_->savedTables.clear();
    // A flush asked for inside the transaction still happens.
    const bool asked = impl_->flushAtCommit;
    impl_->flushAtCommit = false;
    if (asked && !readOnly_) flush();
}

void Database::rollback() {
    requireOpen();
    if (!inTransaction()) throw DbError(DbErrorCode::State, "No hay una transacción activa");
    execSimple(sqlite_, "ROLLBACK");
    // SQLite undoes the rows, and the catalogue returns to the snapshot taken by startTransaction.
    impl_->tables = impl_->savedTables;
    impl_->savedTables.clear();
    impl_->flushAtCommit = false;
    // Rows posted during the transaction are gone: datasets read again,
    // except those still holding cached changes of their own.
    for (Dataset* d : datasets_) {
        if (d->cachedUpdates()) d->forgetApplied();
        else d->refresh();
    }
}

void Database::attach(Dataset* ds) {
    // Attaching a dataset twice keeps a single entry.
    if (std::find(datasets_.begin(), datasets_.end(), ds) == datasets_.end()) datasets_.push_back(ds);
}

void Database::detach(Dataset* ds) { datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), ds), datasets_.end()); }

// Returns false on a closed database instead of throwing.
bool Database::tableExists(std::string_view table) const { return sqlite_ && impl_->find(table); }

// Names keep the files' letter case and come out in the order of their lower-case keys.
std::vector<std::string> Database::tableNames() const {
    std::vector<std::string> out;
    for (const auto& [k, t] : impl_->tables) out.push_back(t.name);
    return out;
}

const TableInfo& Database::tableInfo(std::string_view table) const {
    requireOpen();
    if (const TableInfo* t = impl_->find(table)) return *t;
    throw DbError(DbErrorCode::NotFound, "No existe la tabla \"" + std::string(table) + "\"", std::string(table));
}

std::uint64_t Database::changeCount() const { return impl_->changes; }

// Pending marks count as well, so changes not yet committed also report the table as changed.
bool Database::tableChanged(std::string_view table) const {
    std::string k = lower(tableStem(table));
    return impl_->dirty.count(k) || impl_->pending.count(k) || impl_->dirtyIndexes.count(k);
}

namespace {

// Files of the folder that belong to a table, found without regard to case.
std::vector<fs::path> tableFiles(const std::string& folder, const std::string& stem) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && sameName(e.path().stem().string(), stem)) out.push_back(e.path());
    return out;
}

// Reuses the letter case of an existing file, such as "clientes.px", so that a second file
// differing only in case is not created beside it.
fs::path existingOr(const std::vector<fs::path>& files, const std::string& ext, const fs::path& fallback) {
    for (const fs::path& f : files)
        if (sameName(f.extension().string(), ext)) return f;
    return fallback;
}

// Any old file at the path is removed before a new one is created. syncAndClose finishes the
// write.
void writeSmallFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::remove(path, ec);
    std::FILE* f = createWriteFile(path);
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        closeQuietly(f);
        throw DbError(DbErrorCode::Io, "No se puede escribir \"" + path + "\"");
    }
    syncAndClose(f, path);
}

}  // namespace

void Database::flush() {
    requireOpen();
    if (readOnly_) return;
    // Inside a transaction the write is only deferred; commit or commitWithoutWriteBack carries it
    // out.
    if (inTransaction()) {
        impl_->flushAtCommit = true;
        return;
    }
    // Works on a copy, because flushTable erases each table from the sets it writes.
    std::set<std::string> names = impl_->dirty;
    names.insert(impl_->dirtyIndexes.begin(), impl_->dirtyIndexes.end());
    for (const std::string& n : names) flushTable(n);
}

void Database::flushTable(std::string_view table) {
    requireOpen();
    // Read-only databases never write. Inside a transaction the write waits for the commit.
    if (readOnly_ || inTransaction()) {
        if (!readOnly_) impl_->flushAtCommit = true;
        return;
    }
    std::string key = lower(tableStem(table));
    TableInfo* info = impl_->find(key);
    bool rows = impl_->dirty.count(key) > 0;
    bool indexes = impl_->dirtyIndexes.count(key) > 0;
    if (!info || (!rows && !indexes)) return;

    std::vector<fs::path> files = tableFiles(path_, info->name);
    fs::path folder(path_);
    // A table that never had a file is written as "<name>.DB".
    if (info->fileName.empty()) info->fileName = info->name + ".DB";
    fs::path dbFile = existingOr(files, ".db", folder / info->fileName);
    fs::path pxFile = existingOr(files, ".px", folder / (info->name + ".PX"));
    fs::path listFile = existingOr(files, ".tvi", folder / (info->name + ".TVI"));

    std::error_code ec;
    // Pairs of temporary file and target. All temporary files are written before replaceFiles
    // runs, so a failure while writing them leaves the table's files unchanged. The handler
    // removes the temporary files.
    std::vector<std::pair<std::string, std::string>> replace;
    auto cleanTemps = [&] {
        for (const auto& [tmp, target] : replace) fs::remove(tmp, ec);
    };
    try {
        // The index list goes first: a table never stands beside the index
        // list of another version of itself.
        if (!info->indexes.empty()) {
            std::string tmp = listFile.string() + ".tmp";
            replace.emplace_back(tmp, listFile.string());
            writeSmallFile(tmp, indexListText(*info));
        }
        if (rows) {
            std::string dbTmp = dbFile.string() + ".tmp";
            // A table without a key gets no .PX file.
            std::string pxTmp = info->keyCount > 0 ? pxFile.string() + ".tmp" : std::string();
            // Temporary files left by an earlier failed flush are removed before writing.
            fs::remove(dbTmp, ec);
            if (!pxTmp.empty()) fs::remove(pxTmp, ec);
            // The counter of codes: what SQLite handed out, at least the largest code.
            int autoCol = info->autoIncField();
            if (autoCol >= 0) {
                // Example: the file's counter is 120, MAX gives 95 and sqlite_sequence holds 130,
                // so the written counter is 130.
                Statement mx(sqlite_, "SELECT MAX(" + quoteName(info->fields[autoCol].name) + ") FROM " + quoteName(info->name));
                if (mx.step()) info->autoIncrement = std::max(info->autoIncrement, mx.column(0).asInteger());
                if (singleAutoIncKey(*info)) {
                    Statement seq(sqlite_, "SELECT seq FROM sqlite_sequence WHERE name = ?");
                    seq.bind(1, Value(info->name));
                    if (seq.step()) info->autoIncrement = std::max(info->autoIncrement, seq.column(0).asInteger());
                }
            }
            ParadoxWriter writer(*info, dbTmp, pxTmp);
            // Rows are written in key order, or in rowid order, which is insertion order, when the
            // table has no key.
            std::string order;
            for (int k = 0; k < info->keyCount; ++k) order += (k ? ", " : "") + quoteName(info->fields[k].name);
            std::string cols;
            for (std::size_t i = 0; i < info->fields.size(); ++i) cols += (i ? ", " : "") + quoteName(info->fields[i].name);
            Statement rowsStmt(sqlite_, "SELECT " + cols + " FROM " + quoteName(info->name) + " ORDER BY " +
                                            (order.empty() ? std::string("rowid") : order));
            std::vector<Value> row(info->fields.size());
            while (rowsStmt.step()) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    row[i] = rowsStmt.column(static_cast<int>(i));
                    // Money values read back from the REAL column are converted by asMoney before
                    // being written.
                    if (info->fields[i].type == FieldType::Money && !row[i].isNull()) row[i] = Value(row[i].asMoney());
                }
                writer.put(row);
            }
            // The file is finished before its temporary file joins the replace list, so an
            // unfinished file is never swapped in.
            writer.finish();
            if (!pxTmp.empty()) replace.emplace_back(pxTmp, pxFile.string());
            replace.emplace_back(dbTmp, dbFile.string());
        }
        replaceFiles(replace);
    } catch (...) {
        cleanTemps();
        throw;
    }
    if (rows) {
        // After the rows are rewritten, a keyless table's old .PX file and every Paradox
        // secondary-index file are removed. From here on the index definitions live only in the
        // .TVI list.
        if (info->keyCount == 0) fs::remove(pxFile, ec);
        for (const fs::path& f : files)
            if (secondaryIndexExtension(f.extension().string())) fs::remove(f, ec);
        info->fileName = dbFile.filename().string();
    }
    if (info->indexes.empty()) fs::remove(listFile, ec);
    syncFolder(path_);
    // The marks are cleared only after success. After a failure they remain, so the next flush
    // tries again.
    impl_->dirty.erase(key);
    impl_->dirtyIndexes.erase(key);
}

namespace {

// A name of 1 to 64 bytes made of letters, digits, "_" or any byte of 0x80 or more, which admits
// UTF-8 letters. "Código" passes; "Nombre cliente" fails on its space.
void checkName(const std::string& name, const char* what) {
    bool ok = !name.empty() && name.size() <= 64;
    for (unsigned char c : name) ok = ok && (std::isalnum(c) || c == '_' || c >= 0x80);
    if (!ok) throw DbError(DbErrorCode::Engine, std::string("Nombre de ") + what + " no válido: \"" + name + "\"");
}

// Only Alpha fields have their size checked, and it must be 1 to 255.
void checkField(const FieldDef& f) {
    checkName(f.name, "campo");
    if (f.type == FieldType::Alpha && (f.size < 1 || f.size > 255))
        throw DbError(DbErrorCode::Engine, "Tamaño no válido para el campo " + f.name);
}

}  // namespace

// Refused inside a transaction because it writes the table file at once and may drop a table of
// the same name.
void Database::createTable(const TableDef& def) {
    requireOpen();
    if (readOnly_) throw DbError(DbErrorCode::ReadOnly, "La base de datos es de solo lectura");
    if (inTransaction()) throw DbError(DbErrorCode::State, "No se pueden crear tablas dentro de una transacción");
    TableInfo info;
    info.name = tableStem(def.name);
    checkName(info.name, "tabla");
    if (def.fields.empty()) throw DbError(DbErrorCode::Engine, "La tabla " + info.name + " no tiene campos");
    info.fields = def.fields;
    for (const FieldDef& f : info.fields) {
        checkField(f);
        // Names are compared with sameName, so "Nombre" and "NOMBRE" count as the same field.
        if (std::count_if(info.fields.begin(), info.fields.end(), [&](const FieldDef& g) { return sameName(g.name, f.name); }) > 1)
            throw DbError(DbErrorCode::Engine, "Campo repetido: " + f.name);
    }
    info.sortOrder = 0x62;  // the international order, as tables written by the Paradox engine use
    for (const IndexDef& i : def.indexes) {
        for (const std::string& f : i.fields)
            if (info.fieldIndex(f) < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + f + " del índice " + i.name);
        // The key must be the leading fields in order. Example: with fields A, B, C, the key (A,
        // B) gives keyCount 2, while the key (B) is refused. The primary index is not kept in
        // indexes.
        if (i.primary) {
            for (std::size_t k = 0; k < i.fields.size(); ++k)
                if (info.fieldIndex(i.fields[k]) != static_cast<int>(k))
                    throw DbError(DbErrorCode::Engine, "La clave de " + info.name + " debe formarse con los primeros campos");
            info.keyCount = static_cast<int>(i.fields.size());
        } else {
            checkName(i.name, "índice");
            info.indexes.push_back(i);
        }
    }
    std::string oldFile;
    // A table of the same name is replaced, keeping its file name and letter case. Dropping it
    // closes every attached dataset and removes its files.
    if (TableInfo* old = impl_->find(info.name)) {
        oldFile = old->fileName;
        info.name = old->name;
        dropTable(old->name);
    }
    info.fileName = oldFile.empty() ? info.name + ".DB" : oldFile;
    std::string key = lower(info.name);
    impl_->tables[key] = info;
    const TableInfo& stored = impl_->tables[key];
    try {
        execSimple(sqlite_, createTableSql(stored));
        // The indexes are created again through createIndex, which checks them, uses each field's
        // declared letter case and marks the index list as changed.
        std::vector<IndexDef> indexes = stored.indexes;
        impl_->tables[key].indexes.clear();
        for (const IndexDef& i : indexes) createIndex(stored.name, i);
    } catch (...) {
        // The catalogue entry and the SQLite table are removed. Errors from the DROP are ignored,
        // so the original exception is the one that propagates.
        impl_->tables.erase(key);
        sqlite3_exec(sqlite_, ("DROP TABLE IF EXISTS " + quoteName(info.name)).c_str(), nullptr, nullptr, nullptr);
        throw;
    }
    // The table is marked dirty and written at once, so its file exists as soon as createTable
    // returns.
    impl_->dirty.insert(key);
    ++impl_->changes;
    flushTable(key);
}

void Database::dropTable(std::string_view table) {
    requireOpen();
    if (readOnly_) throw DbError(DbErrorCode::ReadOnly, "La base de datos es de solo lectura");
    if (inTransaction()) throw DbError(DbErrorCode::State, "No se pueden borrar tablas dentro de una transacción");
    TableInfo* info = impl_->find(table);
    if (!info) throw DbError(DbErrorCode::NotFound, "No existe la tabla \"" + std::string(table) + "\"");
    std::string name = info->name;
    // Every attached dataset is closed, not only those on this table.
    for (Dataset* d : std::vector<Dataset*>(datasets_)) d->close();  // their table is going
    // The flag lets the drop's own deletes past the authorizer, and it is reset on both paths.
    impl_->dropping = true;
    try {
        execSimple(sqlite_, "DROP TABLE " + quoteName(name));
    } catch (...) {
        impl_->dropping = false;
        throw;
    }
    impl_->dropping = false;
    std::string key = lower(name);
    impl_->tables.erase(key);
    impl_->dirty.erase(key);
    impl_->dirtyIndexes.erase(key);
    impl_->pending.erase(key);
    ++impl_->changes;
    std::error_code ec;
    // All files of the table are removed, whatever their letter case: data, key, memo (.MB), index
    // list and Paradox index files.
    for (const fs::path& f : tableFiles(path_, name)) {
        std::string ext = lower(f.extension().string());
        if (ext == ".db" || ext == ".px" || ext == ".mb" || ext == ".tvi" || secondaryIndexExtension(ext)) fs::remove(f, ec);
    }
}

// Allowed inside a transaction. There the table is marked pending, so it becomes dirty at commit;
// rollback drops the mark and restores the field list from the snapshot.
void Database::addField(std::string_view table, const FieldDef& field) {
    requireOpen();
    if (readOnly_) throw DbError(DbErrorCode::ReadOnly, "La base de datos es de solo lectura");
    TableInfo* info = impl_->find(table);
    if (!info) throw DbError(DbErrorCode::NotFound, "No existe la tabla \"" + std::string(table) + "\"");
    checkField(field);
    if (field.type == FieldType::AutoInc) throw DbError(DbErrorCode::Engine, "No se puede añadir un campo autoincremental");
    if (info->fieldIndex(field.name) >= 0)
        throw DbError(DbErrorCode::Engine, "El campo " + field.name + " ya existe en la tabla " + info->name, info->name);
    FieldDef f = field;
    f.required = false;  // existing rows have it empty
    // Passing first as false means the new column never becomes a primary key.
    std::string sql = "ALTER TABLE " + quoteName(info->name) + " ADD COLUMN " + columnDef(*info, f, false);
    execSimple(sqlite_, sql);
    info->fields.push_back(f);
    std::string key = lower(info->name);
    (inTransaction() ? impl_->pending : impl_->dirty).insert(key);
    ++impl_->changes;
}

void Database::createIndex(std::string_view table, const IndexDef& index) {
    requireOpen();
    if (readOnly_) throw DbError(DbErrorCode::ReadOnly, "La base de datos es de solo lectura");
    TableInfo* info = impl_->find(table);
    if (!info) throw DbError(DbErrorCode::NotFound, "No existe la tabla \"" + std::string(table) + "\"");
    checkName(index.name, "índice");
    if (info->index(index.name))
        throw DbError(DbErrorCode::Engine, "Ya existe el índice " + index.name + " de la tabla " + info->name, info->name);
    if (index.fields.empty()) throw DbError(DbErrorCode::Engine, "El índice " + index.name + " no tiene campos");
    IndexDef i = index;
    for (std::string& f : i.fields) {
        int col = info->fieldIndex(f);
        if (col < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + f + " del índice " + index.name);
        // Each field name is stored in its declared letter case; for example, "nombre" becomes
        // "Nombre".
        f = info->fields[col].name;
    }
    i.primary = false;
    execSimple(sqlite_, createIndexSql(*info, i));
    info->indexes.push_back(i);
    // Marked in dirtyIndexes directly, not through the pending set, so the list is written at the
    // next flush.
    impl_->dirtyIndexes.insert(lower(info->name));
    ++impl_->changes;
}

std::int64_t Database::execute(std::string_view sql, const Params& params) {
    requireOpen();
    // Recognised schema statements are routed to the catalogue methods, so that the catalogue and
    // SQLite stay in step. CREATE TABLE through SQL is refused.
    if (auto schema = parseSchemaStatement(sql)) {
        switch (schema->kind) {
        case SchemaStatement::Kind::CreateIndex: createIndex(schema->table, schema->index); return 0;
        case SchemaStatement::Kind::AddFields:
            // Fields are added one at a time. A failure part-way leaves the earlier fields added.
            for (const FieldDef& f : schema->fields) addField(schema->table, f);
            return 0;
        case SchemaStatement::Kind::DropTable: dropTable(schema->table); return 0;
        case SchemaStatement::Kind::CreateTable:
            throw DbError(DbErrorCode::Engine, "Las tablas se crean a partir de sus definiciones de campos");
        }
    }
    Statement st(sqlite_, sql);
    st.bindAll(params);
    // Every result row is stepped through and discarded.
    while (st.step()) {
    }
    // sqlite3_changes64 reports the rows changed by the most recent completed INSERT, UPDATE or
    // DELETE. After a SELECT it repeats the count of an earlier statement.
    return sqlite3_changes64(sqlite_);
}

// The folder string is first tried as the alias of a connected database, then as the path of an
// open registered one. Otherwise a Database of its own is opened; made without an alias, it never
// joins the registry.
FolderDatabase::FolderDatabase(const std::string& folder) {
    db_ = Database::findAlias(folder);
    if (!db_ || !db_->connected()) db_ = Database::findOpenOn(folder);
    if (!db_) {
        own_ = std::make_unique<Database>();
        own_->open(folder);
        db_ = own_.get();
    }
}

FolderDatabase::~FolderDatabase() {
    // A database of its own is closed without writing. Only finish keeps its changes.
    if (own_) own_->closeDiscarding();
}

// A database of its own is closed and written. A borrowed one is flushed only when no transaction
// is open, leaving an open transaction to its commit.
void FolderDatabase::finish() {
    if (own_) own_->close();
    else if (!db_->inTransaction()) db_->flush();
}

}  // namespace tavro::db
