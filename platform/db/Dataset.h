#pragma once
// A dataset: the rows of a table, a query or a memory table held in the
// dataset's own row buffer, a cursor over them, and the editing cycle (edit or
// insert, set fields, post or cancel).  A grid model sits on it without
// copying it: rowCount(), fieldCount(), field(), value(row, column) and
// setValue(row, column, value) read and edit by row, and a DatasetObserver
// hears of every change of the rows, announced before it happens and
// confirmed after, so that a Qt model can turn each pair into its begin/end
// calls.  While a row is inserted it is one of the rows (at recNo(), showing
// the values being entered); while a row is edited it shows the edited values.
//
// The handlers of DatasetEvents run around each step of the cycle.  A
// before-handler that throws refuses the step and leaves the dataset as it
// was: a refused post stays in edit (or insert) with the values entered, a
// refused delete keeps the row.
//
// With cached updates on, posted changes stay in the dataset (updatesPending)
// until applyUpdates() sends them to the database and commitUpdates() forgets
// them; cancelUpdates() drops them.

#include <cstdint>
#include <functional>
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

class DbError;

// Notices of the changes of the rows.  Every about-notice is followed by its
// confirmation before any other notice; row numbers are those of rowCount().
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetAboutToReset(Dataset&) {}
    virtual void datasetReset(Dataset&) {}            // opened, closed, reread
    virtual void rowAboutToBeInserted(Dataset&, int /*row*/) {}
    virtual void rowInserted(Dataset&, int /*row*/) {}
    virtual void rowAboutToBeRemoved(Dataset&, int /*row*/) {}
    virtual void rowRemoved(Dataset&, int /*row*/) {}
    virtual void rowChanged(Dataset&, int /*row*/) {}
    virtual void currentRowChanged(Dataset&, int /*row*/) {}
    virtual void stateChanged(Dataset&) {}
};

// The handlers a window hangs on its dataset; any may stay empty.
struct DatasetEvents {
    using Handler = std::function<void(Dataset&)>;
    Handler beforeInsert, afterInsert;
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler stateChanged;  // after every change of state()
    // A change of the cache that the database refused while applying: true
    // counts it as applied (it is no longer pending), false lets the apply
    // fail with the error.  Without a handler the apply fails.
    std::function<bool(Dataset&, const DbError&)> updateError;
};

// How locate() compares texts.
enum class LocateMatch { Whole, Prefix, AnyPart };
struct LocateOptions {
    bool caseInsensitive = false;
    LocateMatch match = LocateMatch::Whole;  // applies to text fields only
    int fromRow = 0;                         // the first row searched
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

    // DbError State for a dataset of no database (a memory table).
    Database& database() const;
    bool hasDatabase() const { return db_ != nullptr; }

    DatasetEvents& events() { return events_; }

    void open();
    void close();
    bool active() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }
    // Reads the rows again, keeping the cursor on the same row when it exists.
    void refresh();

    // --- by row, for grid models -------------------------------------------
    // The rows, counting a row being inserted.
    int rowCount() const { return static_cast<int>(rows_.size()) + (state_ == DatasetState::Insert ? 1 : 0); }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& field(int column) const { return fields_.at(column); }
    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const;  // -1 when missing
    // The value shown in that cell: the edited value on the row being edited
    // or inserted.
    const Value& value(int row, int column) const;
    // Moves to the row, edits it, sets the value and posts.
    void setValue(int row, int column, const Value& v);
    // The row being inserted (insert state), -1 otherwise.
    int insertRow() const { return state_ == DatasetState::Insert ? insertAt_ : -1; }

    // --- cursor ------------------------------------------------------------
    // The current row (the row being inserted in insert state); -1 when none.
    int recNo() const { return state_ == DatasetState::Insert ? insertAt_ : current_; }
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
    // The same with a way of matching texts: a prefix search moves to the
    // first row whose text begins with the value.
    bool locate(std::string_view fields, const std::vector<Value>& values, const LocateOptions& options);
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
    // A dataset of no database: its rows live in the dataset alone.
    Dataset();

    struct Row {
        std::int64_t id = 0;  // SQLite rowid of a table row; the position in a query
        std::vector<Value> values;
    };
    enum class ChangeKind { Insert, Modify, Delete };
    struct PendingChange {
        ChangeKind kind;
        std::int64_t id;            // row id (temporary and negative for an insert)
        std::vector<Value> values;  // the row after the change
        std::vector<Value> old;     // the row before it (modify and delete)
        bool applied = false;       // sent to the database, not yet committed
        std::int64_t realId = 0;    // the row id an applied insert received
    };

    // The statement that reads the rows, with the master's link values bound.
    virtual void readRows(std::vector<FieldDef>& fields, std::vector<Row>& rows) = 0;
    virtual bool modifiable() const { return false; }
    // Writing a row to the database; the table fills these in.  old is the
    // row as the database holds it before the change.
    virtual std::int64_t writeInsert(std::vector<Value>& values);
    virtual void writeUpdate(std::int64_t id, const std::vector<Value>& old, const std::vector<Value>& values);
    virtual void writeDelete(std::int64_t id, const std::vector<Value>& old);
    virtual void flushTarget() {}
    // A posted new row took its place among the rows.
    virtual void rowPlaced(std::int64_t /*id*/, int /*row*/) {}
    // Where a new or changed row belongs in the order of the rows.
    virtual int positionFor(const std::vector<Value>& values, int hint) const;
    // Where the row belongs among rows sorted ascending on the columns (after
    // its equals); texts in dictionary order.
    int sortedPosition(const std::vector<Value>& values, const std::vector<int>& columns,
                       bool caseInsensitive) const;
    // The order of the rows: leading fields sorted ascending (for fast search).
    virtual std::vector<int> orderFields() const { return {}; }
    virtual void checkRow(const std::vector<Value>& values) const;

    // The master's values that link the detail rows (empty without master).
    std::vector<std::pair<std::string, Value>> masterLink() const;
    void reread(std::optional<std::int64_t> keepId);
    template <class F> void notify(F f) {
        for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) f(*o);
    }
    void notifyState();
    void fire(const DatasetEvents::Handler& h) {
        if (h) h(*this);
    }

    Database* db_;
    std::vector<FieldDef> fields_;
    std::vector<Row> rows_;

private:
    friend class Field;
    friend class Database;
    void requireActive() const;
    void checkBrowseMode();
    // The rows read, in place of the old ones, with the cursor on keepId.
    void takeRows(std::vector<FieldDef> fields, std::vector<Row> rows, std::optional<std::int64_t> keepId,
                  bool opening);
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
                  const LocateOptions& options) const;
    std::vector<int> searchKey(std::string_view fields, const std::vector<Value>& values,
                               std::vector<Value>& key, bool& matchesNothing) const;
    int storedCount() const { return static_cast<int>(rows_.size()); }
    void finishPost(std::int64_t id, std::vector<Value> values, bool inserted);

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
    DatasetEvents events_;

    Dataset* master_ = nullptr;
    std::vector<std::string> masterFields_;
    std::vector<std::string> detailFields_;
    struct MasterHook;
    std::unique_ptr<MasterHook> masterHook_;
    std::vector<Dataset*> details_;
};

}  // namespace tavro::db
