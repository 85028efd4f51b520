/*
 * Keeps a Dataset's rows in memory. all_ holds every row, each with an id taken from nextId_, and
 * readRows hands the dataset the rows that match the master link, stably sorted by the columns
 * named in indexFields_. The write hooks change all_ directly by id, so the next read sees the
 * change. readRows stores the sort columns in orderCols_, which positionFor and orderFields then
 * use. With no sort columns, rowPlaced moves an inserted row within all_ so that a reread keeps
 * the place it was given. Fields can change only while the table is closed, and a new order
 * refreshes an open table.
 */
#include "platform/db/MemTable.h"

#include <algorithm>

#include "platform/db/Collation.h"
#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

// Two texts are compared with compareDictionary; any other pair, mixed kinds included, goes to
// compareValues.
int compareForOrder(const Value& x, const Value& y) {
    if (x.kind() == Value::Kind::Text && y.kind() == Value::Kind::Text) return compareDictionary(x.text(), y.text());
    return compareValues(x, y);
}

}  // namespace

void MemTable::setFields(std::vector<FieldDef> fields) {
    if (active()) throw DbError(DbErrorCode::State, "No se pueden cambiar los campos de una tabla abierta");
    defs_ = std::move(fields);
}

// An open table is refreshed so that readRows applies the new order at once; a closed table uses
// it at its next read.
void MemTable::setIndexFieldNames(std::string fields) {
    indexFields_ = std::move(fields);
    if (active()) refresh();
}

// Each listed name maps to the index of the first field it matches by sameName. An unknown name
// throws NotFound, and an empty list gives no columns.
std::vector<int> MemTable::orderColumns() const {
    std::vector<int> cols;
    for (const std::string& n : splitFieldList(indexFields_)) {
        int c = -1;
        for (std::size_t i = 0; i < defs_.size() && c < 0; ++i)
            if (sameName(defs_[i].name, n)) c = static_cast<int>(i);
        if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + n);
        cols.push_back(c);
    }
    return cols;
}

void MemTable::emptyTable() {
    if (!active()) return;
    // Pending edits are cancelled before the rows go, then refresh() reads the now empty table.
    cancel();
    all_.clear();
    refresh();
}

void MemTable::readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) {
    if (!active()) all_.clear();  // opening starts empty
    fields = defs_;
    std::vector<int> order = orderColumns();
    std::vector<std::pair<int, Value>> link;
    // Each master-link field name is resolved to a column the same way as the order fields; an
    // unknown name throws NotFound.
    for (const auto& [name, v] : masterLink()) {
        int c = -1;
        for (std::size_t i = 0; i < defs_.size() && c < 0; ++i)
            if (sameName(defs_[i].name, name)) c = static_cast<int>(i);
        if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + name);
        link.emplace_back(c, v);
    }
    for (const Row& r : all_) {
        bool linked = true;
        // A row passes only when every linked column equals its link value. A null link value lets
        // no row through, so a null master key gives an empty detail.
        for (const auto& [c, v] : link) linked = linked && compareValues(r.values[c], v) == 0 && !v.isNull();
        if (linked) rows.push_back(r);
    }
    // With no order columns the comparator always answers false, and the stable sort keeps all_'s
    // order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        for (int c : order) {
            int r = compareForOrder(a.values[c], b.values[c]);
            if (r != 0) return r < 0;
        }
        return false;
    });
    orderCols_ = std::move(order);
}

std::int64_t MemTable::writeInsert(std::vector<Value>& values) {
    // Ids start at 1 and only grow, so a deleted row's id is never given out again.
    std::int64_t id = nextId_++;
    all_.push_back(Row{id, values});
    return id;
}

// The old values are ignored, and an id that is not found changes nothing.
void MemTable::writeUpdate(std::int64_t id, const std::vector<Value>&, const std::vector<Value>& values) {
    for (Row& r : all_)
        if (r.id == id) r.values = values;
}

void MemTable::writeDelete(std::int64_t id, const std::vector<Value>&) {
    all_.erase(std::remove_if(all_.begin(), all_.end(), [&](const Row& r) { return r.id == id; }), all_.end());
}

void MemTable::rowPlaced(std::int64_t id, int row) {
    // A row inserted in the middle keeps its place when the rows are read again.
    if (!orderCols_.empty() || row + 1 >= static_cast<int>(rows_.size())) return;
    std::int64_t before = rows_[row + 1].id;
    auto it = std::find_if(all_.begin(), all_.end(), [&](const Row& r) { return r.id == id; });
    if (it == all_.end()) return;
    Row moved = std::move(*it);
    all_.erase(it);
    auto at = std::find_if(all_.begin(), all_.end(), [&](const Row& r) { return r.id == before; });
    all_.insert(at, std::move(moved));
}

int MemTable::positionFor(const std::vector<Value>& values, int hint) const {
    // Unsorted tables keep Dataset's placement; sorted ones find the place among orderCols_ with
    // sortedPosition.
    if (orderCols_.empty()) return Dataset::positionFor(values, hint);
    return sortedPosition(values, orderCols_, false);
}

}  // namespace tavro::db
