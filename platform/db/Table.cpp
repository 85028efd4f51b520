/*
 * Presents one SQLite table as a Dataset whose rows carry the table's rowid as their id. readRows
 * selects rowid and every catalogue field, filtered by the master link and sorted by orderClause.
 * orderClause also records the order columns and flags that positionFor and orderFields read
 * later, so these reflect the last read. Inserts, updates and deletes address rows by rowid and
 * rethrow failures with the table's name.
 */
#include "platform/db/Table.h"

#include <algorithm>

#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

namespace tavro::db {

Table::Table(Database& db, std::string tableName) : Dataset(db), name_(tableStem(tableName)) {}

void Table::setTableName(std::string name) {
    if (active()) throw DbError(DbErrorCode::State, "No se puede cambiar la tabla de un conjunto de datos abierto");
    name_ = tableStem(name);
}

// The field list and the index name exclude each other: setting one clears the other, and an open
// table is read again in the new order.
void Table::setIndexName(std::string name) {
    indexName_ = std::move(name);
    indexFields_.clear();
    if (active()) refresh();
}

void Table::setIndexFieldNames(std::string fields) {
    indexFields_ = std::move(fields);
    indexName_.clear();
    if (active()) refresh();
}

bool Table::modifiable() const { return !db_->readOnly(); }

// A field list comes first, then a named index with its descending and case-insensitive flags,
// else the first keyCount fields. Each name is matched with sameName, the last match winning; a
// missing one throws NotFound.
std::string Table::orderClause(const std::vector<FieldDef>& fields) {
    const TableInfo& info = db_->tableInfo(name_);
    std::vector<std::string> names;
    orderDescending_ = false;
    orderCaseInsensitive_ = false;
    if (!indexFields_.empty()) {
        names = splitFieldList(indexFields_);
    } else if (!indexName_.empty()) {
        const IndexDef* i = info.index(indexName_);
        if (!i) throw DbError(DbErrorCode::NotFound, "La tabla " + info.name + " no tiene el índice " + indexName_, info.name);
        names = i->fields;
        orderDescending_ = i->descending;
        orderCaseInsensitive_ = i->caseInsensitive;
    } else {
        for (int k = 0; k < info.keyCount; ++k) names.push_back(info.fields[k].name);
    }
    orderCols_.clear();
    std::string clause;
    for (const std::string& n : names) {
        int c = -1;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (sameName(fields[i].name, n)) c = static_cast<int>(i);
        if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + n, info.name);
        orderCols_.push_back(c);
        // An index over Cat, descending and case-insensitive, gives "Cat" COLLATE NOCASE DESC,
        // rowid; with no key and no index the order is rowid alone.
        clause += (clause.empty() ? "" : ", ") + quoteName(fields[c].name) +
                  (orderCaseInsensitive_ ? " COLLATE NOCASE" : "") + (orderDescending_ ? " DESC" : "");
    }
    // Equal keys keep the order of the file.
    clause += std::string(clause.empty() ? "" : ", ") + "rowid";
    if (orderDescending_) orderCols_.clear();  // searched linearly, inserted by the database's order
    return clause;
}

void Table::readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) {
    const TableInfo& info = db_->tableInfo(name_);
    fields = info.fields;
    std::string cols;
    for (const FieldDef& f : fields) cols += ", " + quoteName(f.name);
    // Column 0 is the rowid, so field i is read from column i + 1. Each master link pair adds an
    // "= ?" term bound in order: a link (Ins, 5) gives WHERE "Ins" = ? with 5 bound.
    std::string sql = "SELECT rowid" + cols + " FROM " + quoteName(info.name);
    auto link = masterLink();
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (info.fieldIndex(link[i].first) < 0)
            throw DbError(DbErrorCode::NotFound, "No existe el campo " + link[i].first, info.name);
        sql += (i ? " AND " : " WHERE ") + quoteName(link[i].first) + " = ?";
    }
    sql += " ORDER BY " + orderClause(fields);
    Statement st(db_->handle(), sql);
    for (std::size_t i = 0; i < link.size(); ++i) st.bind(static_cast<int>(i) + 1, link[i].second);
    while (st.step()) {
        Row r;
        r.id = st.column(0).asInteger();
        r.values.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) r.values.push_back(st.column(static_cast<int>(i) + 1));
        rows.push_back(std::move(r));
    }
}

// AutoInc fields may stay empty here because writeInsert fills them or leaves them to the
// database.
void Table::checkRow(const std::vector<Value>& values) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].required && values[i].isNull() && fields_[i].type != FieldType::AutoInc)
            throw DbError(DbErrorCode::RequiredField, "El campo " + fields_[i].name + " debe tener un valor", name_);
}

namespace {

// Text values of these field types are bound as blobs.
bool blobType(FieldType t) {
    return t == FieldType::Blob || t == FieldType::Graphic || t == FieldType::Ole || t == FieldType::Bytes;
}

}  // namespace

// An empty AutoInc field that is the single key field at position 0 is left out so the database
// gives it a value; any other empty AutoInc field gets one above both the stored counter and the
// column's maximum.
std::int64_t Table::writeInsert(std::vector<Value>& values) {
    const TableInfo& info = db_->tableInfo(name_);
    sqlite3* db = db_->handle();
    int autoCol = info.autoIncField();
    bool keyAuto = info.keyCount == 1 && autoCol == 0;
    if (autoCol >= 0 && values[autoCol].isNull() && !keyAuto) {
        // An autoincrement field outside the key: the next code by hand.
        Statement mx(db, "SELECT MAX(" + quoteName(info.fields[autoCol].name) + ") FROM " + quoteName(info.name));
        // MAX over no rows is NULL, which reads 0. With autoIncrement 10 and MAX 7 the code is 11;
        // on an empty table with counter 0 it is 1.
        std::int64_t next = std::max<std::int64_t>(info.autoIncrement, mx.step() ? mx.column(0).asInteger() : 0) + 1;
        values[autoCol] = Value(next);
    }
    std::string cols, marks;
    std::vector<int> bound;
    for (std::size_t i = 0; i < info.fields.size(); ++i) {
        if (static_cast<int>(i) == autoCol && keyAuto && values[i].isNull()) continue;
        cols += (cols.empty() ? "" : ", ") + quoteName(info.fields[i].name);
        marks += marks.empty() ? "?" : ", ?";
        bound.push_back(static_cast<int>(i));
    }
    std::string sql = "INSERT INTO " + quoteName(info.name) +
                      (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
    Statement st(db, sql);
    for (std::size_t k = 0; k < bound.size(); ++k)
        st.bind(static_cast<int>(k) + 1, values[bound[k]], blobType(info.fields[bound[k]].type));
    // The code and message are kept; only the table name is added.
    try {
        st.step();
    } catch (const DbError& e) {
        throw DbError(e.code(), e.what(), info.name);
    }
    // The row is read back by its new rowid, so values gets defaults and the assigned code. SELECT
    // * columns are taken by position as the fields in order.
    std::int64_t id = sqlite3_last_insert_rowid(db);
    Statement back(db, "SELECT * FROM " + quoteName(info.name) + " WHERE rowid = ?");
    back.bind(1, Value(id));
    if (back.step())
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = back.column(static_cast<int>(i));
    return id;
}

// Every field is written and the old values are ignored. Parameters 1 to n are the fields and n +
// 1 is the rowid. If no row changed, the rowid is gone and NotFound is thrown.
void Table::writeUpdate(std::int64_t id, const std::vector<Value>&, const std::vector<Value>& values) {
    const TableInfo& info = db_->tableInfo(name_);
    std::string sets;
    for (std::size_t i = 0; i < info.fields.size(); ++i) sets += (i ? ", " : "") + quoteName(info.fields[i].name) + " = ?";
    Statement st(db_->handle(), "UPDATE " + quoteName(info.name) + " SET " + sets + " WHERE rowid = ?");
    for (std::size_t i = 0; i < info.fields.size(); ++i)
        st.bind(static_cast<int>(i) + 1, values[i], blobType(info.fields[i].type));
    st.bind(static_cast<int>(info.fields.size()) + 1, Value(id));
    try {
        st.step();
    } catch (const DbError& e) {
        throw DbError(e.code(), e.what(), info.name);
    }
    if (sqlite3_changes(db_->handle()) == 0)
        throw DbError(DbErrorCode::NotFound, "El registro ya no existe en la tabla " + info.name, info.name);
}

void Table::writeDelete(std::int64_t id, const std::vector<Value>&) {
    const TableInfo& info = db_->tableInfo(name_);
    Statement st(db_->handle(), "DELETE FROM " + quoteName(info.name) + " WHERE rowid = ?");
    st.bind(1, Value(id));
    st.step();
    if (sqlite3_changes(db_->handle()) == 0)
        throw DbError(DbErrorCode::NotFound, "El registro ya no existe en la tabla " + info.name, info.name);
}

void Table::flushTarget() { db_->flushTable(name_); }

// orderCols_ is empty for a descending order, so the Dataset's placing with the hint is used.
// Otherwise the place is found among rows sorted by the order columns.
int Table::positionFor(const std::vector<Value>& values, int hint) const {
    if (orderCols_.empty()) return Dataset::positionFor(values, hint);
    return sortedPosition(values, orderCols_, orderCaseInsensitive_);
}

}  // namespace tavro::db
