#pragma once
// The work database: a folder of Paradox tables held in one in-memory SQLite
// connection.  Opening reads every table of the folder; changes go to SQLite
// at once and reach the files only when the database flushes (after a
// transaction commits, on flush(), and on close).  Each table that a
// committed change touched is rewritten as a whole through a temporary file
// in the same folder, synced and renamed over the old one; untouched tables
// stay byte-identical.
//
// A database may carry an alias name ("dbQuor"); datasets and helpers find it
// by that name.  A folder path may stand in for a database: FolderDatabase
// below uses the open database when the folder is its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldDef.h"
#include "platform/db/Params.h"

struct sqlite3;

namespace tavro::db {

class Dataset;

// The alias under which the open work database is registered.
inline constexpr std::string_view kWorkDatabaseAlias = "dbQuor";

// What the catalogue keeps of one table (see FieldDef.h).
struct TableInfo {
    std::string name;      // the SQLite table name: the file stem as found or created
    std::string fileName;  // the file's own name in the folder ("Val.DB", "lr.db")
    std::vector<FieldDef> fields;
    int keyCount = 0;  // the first keyCount fields form the primary key
    std::vector<IndexDef> indexes;  // secondary indexes
    std::int64_t autoIncrement = 0;  // the last code an autoincrement field assigned
    int codePage = 1252;
    int sortOrder = 0;  // as in the file's header; 0 is plain byte order
    int fileVersion = 0;  // header's version id; 0 for tables created here

    int fieldIndex(std::string_view field) const;  // -1 when missing
    int autoIncField() const;                      // -1 when none
    const IndexDef* index(std::string_view name) const;
};

class Database {
public:
    // A database without alias, or one registered under aliasName (two
    // databases may not share an alias: DbError State).
    Database();
    explicit Database(std::string aliasName);
    ~Database();  // closes; a failing write-back is reported on stderr
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The database registered under the alias (case-insensitive);
    // DbError NotFound when none.
    static Database& alias(std::string_view name);
    static Database* findAlias(std::string_view name);
    // The open database on that folder, or nullptr.
    static Database* findOpenOn(std::string_view folder);

    const std::string& aliasName() const { return alias_; }

    void setPath(std::string folder);
    const std::string& path() const { return path_; }
    // Read-only: nothing is ever written, not even on close.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }

    // Reads every Paradox table of the folder.  A damaged table fails the
    // whole open (DbError DamagedTable naming it); no file is changed.
    void open();
    void open(std::string folder, bool readOnly = false);
    // Closes every dataset, writes back the changed tables and drops the
    // connection.  When the write-back fails the database stays open.
    void close();
    bool connected() const { return sqlite_ != nullptr; }
    // Closes and forgets every change not yet written back.
    void closeDiscarding();

    // BEGIN / COMMIT / ROLLBACK on the one connection.  A commit writes the
    // changed tables back; a rollback leaves the files as they were.
    void startTransaction();
    void commit();
    // Commits like commit() but leaves the changed tables to the next flush,
    // as changes made outside a transaction are: for small frequent writes
    // that nothing outside the program reads at once.
    void commitWithoutWriteBack();
    void rollback();
    bool inTransaction() const;

    // The active datasets on this database, in the order they opened.
    std::vector<Dataset*> datasets() const { return datasets_; }

    // Counts every change of rows, fields or indexes of the tables since the
    // database opened (a change rolled back counts too): two equal counts
    // mean nothing changed in between.
    std::uint64_t changeCount() const;

    // Writes back every changed table now (inside a transaction: at commit).
    void flush();
    void flushTable(std::string_view table);
    bool tableChanged(std::string_view table) const;

    // Runs one statement of SQLite's dialect with its values bound; returns
    // the number of rows it changed.  CREATE INDEX and ALTER TABLE ... ADD
    // are taken by the layer so that the catalogue learns of them.
    std::int64_t execute(std::string_view sql, const Params& params = {});

    // Creates the table's files (empty) and its SQLite table; an existing
    // table of that name is replaced.
    void createTable(const TableDef& def);
    void dropTable(std::string_view table);
    void addField(std::string_view table, const FieldDef& field);
    void createIndex(std::string_view table, const IndexDef& index);

    bool tableExists(std::string_view table) const;
    std::vector<std::string> tableNames() const;
    // DbError NotFound when there is no such table.
    const TableInfo& tableInfo(std::string_view table) const;

    // The connection, for the layer's own classes.
    sqlite3* handle() const;

private:
    friend class Dataset;
    struct Impl;
    void attach(Dataset* ds);
    void detach(Dataset* ds);
    void requireOpen() const;

    std::string alias_;
    std::string path_;
    bool readOnly_ = false;
    sqlite3* sqlite_ = nullptr;
    std::unique_ptr<Impl> impl_;
    std::vector<Dataset*> datasets_;
};

// A folder path standing as database name: the open database on that folder
// when there is one, else a database opened on the folder for this object's
// life.  finish() writes back what changed; the destructor closes a database
// of its own without writing when finish() was not reached (a failure).
class FolderDatabase {
public:
    explicit FolderDatabase(const std::string& folder);
    ~FolderDatabase();
    Database& operator*() { return *db_; }
    Database* operator->() { return db_; }
    void finish();

private:
    std::unique_ptr<Database> own_;
    Database* db_ = nullptr;
};

}  // namespace tavro::db
