#pragma once
// A dataset: the rows of a table or of a query held in the dataset's own row
// buffer, a cursor over them, and the editing cycle (edit or insert, set
// fields, post or cancel).  A grid model sits on it without copying it:
// rowCount(), fieldCount(), field(), value(row, column) and setValue(row,
// column, value) read and edit by row, and a DatasetObserver hears of every
// change of the rows.
//
// With cached updates on, posted changes stay in the dataset (updatesPending)
// until applyUpdates() sends them to the database and commitUpdates() forgets
// them; cancelUpdates() drops them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldDef.h"
#include "platform/db/Value.h"

namespace tavro::db {

class Database;
class Dataset;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// A remembered row; valid while the row exists and the dataset stays open.
struct Bookmark {
    std::int64_t id = 0;
    bool valid = false;
};

class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetReset(Dataset&) {}            // opened, closed, reread
    virtual void rowInserted(Dataset&, int /*row*/) {}
    virtual void rowRemoved(Dataset&, int /*row*/) {}
    virtual void rowChanged(Dataset&, int /*row*/) {}
    virtual void currentRowChanged(Dataset&, int /*row*/) {}
};

// One field of the dataset's current row (or of the row being edited).
class Field {
public:
    Field(Dataset& ds, int column) : ds_(&ds), column_(column) {}
    const FieldDef& def() const;
    const std::string& name() const { return def().name; }
    int column() const { return column_; }

    Value value() const;
    bool isNull() const { return value().isNull(); }
    std::int64_t asInteger() const { return value().asInteger(); }
    double asFloat() const { return value().asFloat(); }
    std::string asString() const { return value().asString(); }
    Money asMoney() const { return value().asMoney(); }
    bool asBoolean() const { return value().asBoolean(); }
    double asDateTime() const { return value().asDateTime(); }

    // Only while the dataset is in Edit or Insert state (else DbError State).
    void setValue(const Value& v);
    void clear() { setValue(Value()); }

private:
    Dataset* ds_;
    int column_;
};

class Dataset {
public:
    explicit Dataset(Database& db);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    Database& database() const { return *db_; }

    void open();
    void close();
    bool active() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }
    // Reads the rows again, keeping the cursor on the same row when it exists.
    void refresh();

    // --- by row, for grid models -------------------------------------------
    int rowCount() const { return static_cast<int>(rows_.size()); }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& field(int column) const { return fields_.at(column); }
    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const;  // -1 when missing
    const Value& value(int row, int column) const;
    // Moves to the row, edits it, sets the value and posts.
    void setValue(int row, int column, const Value& v);

    // --- cursor ------------------------------------------------------------
    int recNo() const { return current_; }  // -1 when there is no row
    int recordCount() const { return rowCount(); }
    bool isEmpty() const { return rows_.empty(); }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // The field of that name (case-insensitive); DbError NotFound when missing.
    Field fieldByName(std::string_view name);
    Field fieldAt(int column) { return Field(*this, column); }
    const Value& currentValue(int column) const;

    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark& b) const;
    void gotoBookmark(const Bookmark& b);  // DbError NotFound when the row is gone

    // Moves to the first row whose fields ("Ins;Nut") equal the values;
    // false (cursor unmoved) when none.  caseInsensitive compares texts
    // without regard to letter case.
    bool locate(std::string_view fields, const std::vector<Value>& values,
                bool caseInsensitive = false);
    // The result field of the first such row, without moving; empty when none.
    Value lookup(std::string_view fields, const std::vector<Value>& values,
                 std::string_view resultField) const;

    // --- editing -----------------------------------------------------------
    bool canModify() const { return !readOnly_ && modifiable(); }
    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool readOnly() const { return readOnly_; }
    void edit();
    void insert();   // a new row before the current one
    void append();   // a new row at the end
    // insert/append followed by setting the first fields from the list and
    // posting; an empty value leaves the field to the table (autoincrement).
    void insertRecord(const std::vector<Value>& values);
    void appendRecord(const std::vector<Value>& values);
    void post();
    void cancel();
    void remove();  // deletes the current row
    // A field was set since edit() or insert().
    bool modified() const { return modified_; }

    // --- cached updates ----------------------------------------------------
    void setCachedUpdates(bool on);  // only while inactive
    bool cachedUpdates() const { return cached_; }
    // Changes held in the cache, counting an edit in progress that changed a
    // field (it would be lost otherwise).
    bool updatesPending() const {
        return !pending_.empty() ||
               (cached_ && modified_ && (state_ == DatasetState::Edit || state_ == DatasetState::Insert));
    }
    void applyUpdates();   // posts a pending edit first
    void commitUpdates();  // forgets the applied changes
    void cancelUpdates();  // drops them and rereads the rows

    // Posts a pending edit when it changed a field (else cancels it) and
    // writes the dataset's table to disk.
    void flush();

    // --- master-detail -----------------------------------------------------
    // The dataset shows only the rows whose detailFields equal masterFields
    // of the master's current row, and follows the master's cursor.
    void setMasterSource(Dataset* master, std::string_view masterFields,
                         std::string_view detailFields);

    void addObserver(DatasetObserver* o);
    void removeObserver(DatasetObserver* o);

protected:
    struct Row {
        std::int64_t id = 0;  // SQLite rowid of a table row; the position in a query
        std::vector<Value> values;
    };
    enum class ChangeKind { Insert, Modify, Delete };
    struct PendingChange {
        ChangeKind kind;
        std::int64_t id;            // row id (temporary and negative for an insert)
        std::vector<Value> values;  // the row after the change
        bool applied = false;       // sent to the database, not yet committed
        std::int64_t realId = 0;    // the row id an applied insert received
    };

    // The statement that reads the rows, with the master's link values bound.
    virtual void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) = 0;
    virtual bool modifiable() const { return false; }
    // Writing a row to the database; the table fills these in.
    virtual std::int64_t writeInsert(std::vector<Value>& values);
    virtual void writeUpdate(std::int64_t id, const std::vector<Value>& values);
    virtual void writeDelete(std::int64_t id);
    virtual void flushTarget() {}
    // Where a new or changed row belongs in the order of the rows.
    virtual int positionFor(const std::vector<Value>& values, int hint) const;
    // The order of the rows: leading fields sorted ascending (for fast search).
    virtual std::vector<int> orderFields() const { return {}; }
    virtual void checkRow(const std::vector<Value>& values) const;

    // The master's values that link the detail rows (empty without master).
    std::vector<std::pair<std::string, Value>> masterLink() const;
    void reread(std::optional<std::int64_t> keepId);
    void notifyReset();

    Database* db_;
    std::vector<FieldDef> fields_;
    std::vector<Row> rows_;

private:
    friend class Field;
    friend class Database;
    void requireActive() const;
    void checkBrowseMode();
    void forgetApplied();  // the transaction that held the applied changes rolled back
    Value coerce(int column, const Value& v) const;
    std::int64_t resolveId(std::int64_t id) const;
    void requireEditing() const;
    void setCurrent(int row);
    void beginNewRow(int at);
    void fillAndPost(const std::vector<Value>& values);
    void masterMoved();
    int findRow(std::int64_t id) const;
    int findFirst(const std::vector<int>& cols, const std::vector<Value>& values,
                  bool caseInsensitive) const;

    DatasetState state_ = DatasetState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool readOnly_ = false;
    bool modified_ = false;
    bool cached_ = false;
    int insertAt_ = -1;
    std::vector<Value> editBuffer_;
    std::vector<PendingChange> pending_;
    std::int64_t nextTempId_ = -1;
    std::vector<DatasetObserver*> observers_;

    Dataset* master_ = nullptr;
    std::vector<std::string> masterFields_;
    std::vector<std::string> detailFields_;
    struct MasterHook;
    std::unique_ptr<MasterHook> masterHook_;
    std::vector<Dataset*> details_;
};

}  // namespace tavro::db
