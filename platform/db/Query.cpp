/*
 * Runs SQLite statements as a Dataset. setSql finds the parameter names in the text and carries
 * over values already set. readRows binds those values plus the master link's values, refuses
 * statements that write, and types each column from the catalogue, its declared type or its first
 * value. Inserts, changes and deletes go through the update object, and a change by key that
 * reaches no row throws; execSql runs statements that are not a SELECT.
 */
#include "platform/db/Query.h"

#include <cctype>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

namespace tavro::db {

// For "WHERE a = :Ins AND b = ':x' AND c::int AND d = :ins" the result is just "Ins". The quoted
// text is skipped, "::" is no parameter, and the later ":ins" is the same name. An unclosed quote
// ends the scan.
std::vector<std::string> parameterNames(std::string_view sql) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t end = sql.find(c, i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c != ':') continue;
        if (i + 1 < sql.size() && sql[i + 1] == ':') { ++i; continue; }
        std::size_t j = i + 1;
        while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
        if (j == i + 1) continue;
        std::string name(sql.substr(i + 1, j - i - 1));
        bool seen = false;
        for (const std::string& n : out) seen = seen || sameName(n, name);
        if (!seen) out.push_back(name);
        // Moves i to the name's last character so the loop resumes right after the name.
        i = j - 1;
    }
    return out;
}

Query::Query(Database& db, std::string sql) : Dataset(db) { setSql(std::move(sql)); }

// Names that are no longer in the text are dropped. An old value is copied as a whole Param, so it
// also keeps the old spelling of the name.
void Query::setSql(std::string sql) {
    close();
    sql_ = std::move(sql);
    Params next;
    for (const std::string& n : parameterNames(sql_)) {
        Param& p = next[n];
        if (const Param* old = params_.find(n)) p = *old;
    }
    params_ = std::move(next);
}

// Checks with find first, because at() would not tell a name missing from the text apart from one
// that exists.
Param& Query::param(std::string_view name) {
    if (!params_.find(name))
        throw DbError(DbErrorCode::NotFound, "La consulta no tiene el parámetro " + std::string(name));
    return params_.at(name);
}

// A trailing "\r" is removed from each line. For example, "a\r\nb" gives "a" and "b", an empty
// text gives one empty line, and a final newline gives an empty last line.
std::vector<std::string> Query::sqlLines() const {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t end = sql_.find('\n', from);
        std::string line = sql_.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

void Query::setSqlLine(int index, std::string line) {
    std::vector<std::string> lines = sqlLines();
    if (index < 0 || index >= static_cast<int>(lines.size()))
        throw DbError(DbErrorCode::NotFound, "La consulta no tiene la línea " + std::to_string(index));
    lines[index] = std::move(line);
    std::string text;
    // The lines are joined again with "\n" only, so CRLF endings become LF before setSql reparses
    // the names.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    setSql(std::move(text));
}

bool Query::modifiable() const { return update_ != nullptr && !db_->readOnly(); }

namespace {

// A change by key that reached no row failed: the row is gone or its key
// changed behind the query.
void requireRowReached(std::int64_t changed) {
    if (changed == 0) throw DbError(DbErrorCode::NotFound, "El registro ya no existe");
}

}  // namespace

const UpdateSql& Query::update() const {
    if (!update_) throw DbError(DbErrorCode::ReadOnly, "No se puede modificar un conjunto de datos de solo lectura");
    return *update_;
}

// The new row's id continues after the ids that readRows gave, and old values are empty for an
// insert.
std::int64_t Query::writeInsert(std::vector<Value>& values) {
    update().apply(*db_, UpdateSql::Kind::Insert, fields_, {}, values);
    return nextId_++;
}

void Query::writeUpdate(std::int64_t, const std::vector<Value>& old, const std::vector<Value>& values) {
    requireRowReached(update().apply(*db_, UpdateSql::Kind::Modify, fields_, old, values));
}

void Query::writeDelete(std::int64_t, const std::vector<Value>& old) {
    // The old values serve as both old and new values, since a delete has no new ones.
    requireRowReached(update().apply(*db_, UpdateSql::Kind::Delete, fields_, old, old));
}

void Query::flushTarget() {
    if (update_) db_->flush();
}

std::int64_t Query::execSql() {
    close();
    return db_->execute(sql_, params_);
}

void Query::readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) {
    // A copy, so that master link values never change the query's own parameters; a link name that
    // is not in the text is added to the copy.
    Params bound = params_;
    for (const auto& [name, v] : masterLink()) bound[name].setValue(v);
    Statement st(db_->handle(), sql_);
    // The check comes before binding and stepping, so a statement that writes never runs from
    // open().
    if (!st.readOnly()) throw DbError(DbErrorCode::State, "Una consulta que modifica datos se ejecuta con execSql");
    st.bindAll(bound);
    int n = st.columnCount();
    fields.clear();
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.name = st.columnName(i);
        // A column stays Number when neither the catalogue nor its declared type says otherwise.
        f.type = FieldType::Number;
        // The catalogue knows the type of a column taken straight from a table.
        const char* table = sqlite3_column_table_name(st.get(), i);
        const char* origin = sqlite3_column_origin_name(st.get(), i);
        bool known = false;
        // The table's field type and size are used only when that table is in the catalogue and
        // has a field with the origin name.
        if (table && origin && db_->tableExists(table)) {
            const TableInfo& info = db_->tableInfo(table);
            int c = info.fieldIndex(origin);
            if (c >= 0) {
                f.type = info.fields[c].type;
                f.size = info.fields[c].size;
                known = true;
            }
        }
        // Only "TEXT" and "INTEGER" are matched exactly. An empty declared type means the column
        // is an expression, and Memo marks it to be typed from its rows.
        if (!known) {
            const char* decl = sqlite3_column_decltype(st.get(), i);
            std::string d = decl ? decl : "";
            if (d == "TEXT") f.type = FieldType::Alpha;
            else if (d == "INTEGER") f.type = FieldType::Long;
            else if (d.empty()) f.type = FieldType::Memo;  // an expression: its rows tell
        }
        fields.push_back(std::move(f));
    }
    // typed records which Memo columns have already been retyped.
    std::vector<bool> typed(n, false);
    std::int64_t index = 0;
    while (st.step()) {
        Row r;
        // Row ids are read positions starting at 0; nextId_ then continues from the count.
        r.id = index++;
        r.values.reserve(n);
        for (int i = 0; i < n; ++i) {
            Value v = st.column(i);
            // Any column still typed Memo takes its type from its first non-null value: Integer
            // gives Long, Real gives Number, and anything else gives Alpha. A column whose values
            // are all null stays Memo.
            if (fields[i].type == FieldType::Memo && !typed[i] && !v.isNull()) {
                // The first value of an expression column fixes its type.
                fields[i].type = v.kind() == Value::Kind::Integer ? FieldType::Long
                                 : v.kind() == Value::Kind::Real  ? FieldType::Number
                                                                  : FieldType::Alpha;
                typed[i] = true;
            }
            r.values.push_back(std::move(v));
        }
        rows.push_back(std::move(r));
    }
    nextId_ = index;
}

}  // namespace tavro::db
