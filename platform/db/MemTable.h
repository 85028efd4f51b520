#pragma once
// A table held in memory only, for the windows' working lists (a solution's
// nutrient contents, the picker's candidates): typed fields as a table has
// them (the fixed-point amount included), bookmarks, locate, an order by
// fields, and a master-detail link.  It belongs to no database: nothing of it
// reaches the work folder, a transaction or the archive.  Its rows live while
// it is open; close() empties it.

#include <string>
#include <vector>

#include "platform/db/Dataset.h"

namespace tavro::db {

class MemTable : public Dataset {
public:
    MemTable() = default;
    explicit MemTable(std::vector<FieldDef> fields) : defs_(std::move(fields)) {}

    // Only while closed (DbError State).
    void setFields(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& fieldDefs() const { return defs_; }

    // Orders the rows by the fields ("Nombre;Codigo"), texts in dictionary
    // order; empty keeps the order in which rows were added.
    void setIndexFieldNames(std::string fields);
    const std::string& indexFieldNames() const { return indexFields_; }

    // Drops every row (the table stays open).
    void emptyTable();

protected:
    void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) override;
    bool modifiable() const override { return true; }
    std::int64_t writeInsert(std::vector<Value>& values) override;
    void writeUpdate(std::int64_t id, const std::vector<Value>& old, const std::vector<Value>& values) override;
    void writeDelete(std::int64_t id, const std::vector<Value>& old) override;
    void rowPlaced(std::int64_t id, int row) override;
    int positionFor(const std::vector<Value>& values, int hint) const override;
    std::vector<int> orderFields() const override { return orderCols_; }

private:
    std::vector<int> orderColumns() const;

    std::vector<FieldDef> defs_;
    std::vector<Row> all_;  // every row, also those another master row links
    std::int64_t nextId_ = 1;
    std::string indexFields_;
    std::vector<int> orderCols_;
};

}  // namespace tavro::db
