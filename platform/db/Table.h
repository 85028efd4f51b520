#pragma once
// A table of the database as a dataset: every row (or, with a master, the
// rows linked to the master's current row) in the order of the primary key,
// of a named index or of a field list.  The name may be given in any letter
// case and with or without ".DB".

#include <string>
#include <string_view>

#include "platform/db/Dataset.h"

namespace tavro::db {

class Table : public Dataset {
public:
    Table(Database& db, std::string tableName);

    const std::string& tableName() const { return name_; }
    void setTableName(std::string name);  // only while inactive

    // Orders the rows by the named index (DbError NotFound when the table has
    // none of that name); an empty name means the primary key.
    void setIndexName(std::string name);
    const std::string& indexName() const { return indexName_; }
    // Orders the rows by the fields ("Cat;Nombre").
    void setIndexFieldNames(std::string fields);

protected:
    void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) override;
    bool modifiable() const override;
    std::int64_t writeInsert(std::vector<Value>& values) override;
    void writeUpdate(std::int64_t id, const std::vector<Value>& old, const std::vector<Value>& values) override;
    void writeDelete(std::int64_t id, const std::vector<Value>& old) override;
    void flushTarget() override;
    int positionFor(const std::vector<Value>& values, int hint) const override;
    std::vector<int> orderFields() const override { return orderCols_; }
    void checkRow(const std::vector<Value>& values) const override;

private:
    std::string orderClause(const std::vector<FieldDef>& fields);

    std::string name_;
    std::string indexName_;
    std::string indexFields_;
    std::vector<int> orderCols_;
    bool orderDescending_ = false;
    bool orderCaseInsensitive_ = false;
};

}  // namespace tavro::db
