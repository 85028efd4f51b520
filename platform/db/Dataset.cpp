/*
 * Keeps a dataset's rows in memory (rows_, read through readRows) with a cursor (current_, bof_,
 * eof_), and drives the edit cycle on them. edit(), insert() and append() fill editBuffer_ and
 * enter Edit or Insert state; post() writes the buffer through writeInsert, writeUpdate and
 * writeDelete or, with cached updates, queues it in pending_ for applyUpdates() and then
 * commitUpdates(). Observers get paired about-to and done notices around every change of rows, and
 * each detail dataset linked through setMasterSource rereads when its master's current row moves.
 * The dataset must be open before it is navigated or edited, and cached updates can only be
 * switched while it is closed.
 */
#include "platform/db/Dataset.h"

#include <algorithm>
#include <cmath>

#include "platform/db/CodePage.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

namespace tavro::db {

struct Dataset::MasterHook {};

namespace {

// One shared default (null) Value, so that currentValue can return a reference even when there is
// no current row.
const Value& nullValue() {
    static const Value v;
    return v;
}

// Texts cut to a field's size count characters, not bytes.
std::string cutToChars(const std::string& s, int chars) {
    // Counts UTF-8 lead bytes (any byte not of the form 10xxxxxx) and stops at the lead byte of
    // character chars+1, so the last kept character keeps its continuation bytes. Example: "año"
    // (bytes a, C3, B1, o) cut to 2 stops at the o, i = 3, giving "añ". With chars 0 the result is
    // empty; a shorter text is returned whole.
    std::size_t n = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (static_cast<int>(n) == chars) break;
            ++n;
        }
    }
    return s.substr(0, i);
}

// A null and an empty text count as the same search value, and either matches only the other. A
// text against a number compares both as floats; a text that asFloat cannot convert throws
// DbError, which counts as no match.
bool sameSearchValue(const Value& a, const Value& b, bool caseInsensitive) {
    bool an = a.isNull() || (a.kind() == Value::Kind::Text && a.text().empty());
    bool bn = b.isNull() || (b.kind() == Value::Kind::Text && b.text().empty());
    if (an || bn) return an && bn;
    if (a.kind() == Value::Kind::Text || b.kind() == Value::Kind::Text) {
        if (a.kind() != Value::Kind::Text || b.kind() != Value::Kind::Text) {
            // A number against a text: compare as the engine would convert.
            try {
                return a.asFloat() == b.asFloat();
            } catch (const DbError&) {
                return false;
            }
        }
        return caseInsensitive ? equalIgnoringCase(a.text(), b.text()) : a.text() == b.text();
    }
    return compareValues(a, b) == 0;
}

// Both memo kinds count as text, so they take part in prefix and substring matching.
bool isTextField(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo || t == FieldType::FmtMemo; }

// Non-text fields and Whole matching use sameSearchValue. For prefix or substring matching, an
// empty key matches every row, null fields included, while a null field fails any non-empty key.
bool matchesKey(const Value& field, const Value& key, const LocateOptions& o, bool textField) {
    if (!textField || o.match == LocateMatch::Whole) return sameSearchValue(field, key, o.caseInsensitive);
    std::string k = key.asString();
    if (k.empty()) return true;
    if (field.isNull()) return false;
    std::string h = field.asString();
    return o.match == LocateMatch::Prefix ? textStartsWith(h, k, o.caseInsensitive)
                                          : textContains(h, k, o.caseInsensitive);
}

const char* const kReadOnlyText = "No se puede modificar un conjunto de datos de solo lectura";

}  // namespace

const FieldDef& Field::def() const { return ds_->field(column_); }

// While the dataset is editing, the buffer is read so unposted changes are visible. Otherwise the
// stored current row is read, which is null when there is no current row.
Value Field::value() const {
    const Dataset& d = *ds_;
    d.requireActive();
    if (d.state_ == DatasetState::Edit || d.state_ == DatasetState::Insert) return d.editBuffer_.at(column_);
    return d.currentValue(column_);
}

// The value is coerced before anything is stored, so a conversion error leaves the buffer as it
// was. An AutoInc field accepts only null or the value it already holds.
void Field::setValue(const Value& v) {
    ds_->requireEditing();
    Value c = ds_->coerce(column_, v);
    if (def().type == FieldType::AutoInc && !c.isNull() && !(c == ds_->editBuffer_.at(column_)))
        throw DbError(DbErrorCode::ReadOnly, "El campo " + def().name + " no se puede modificar");
    ds_->editBuffer_.at(column_) = std::move(c);
    ds_->modified_ = true;
    int row = ds_->recNo();
    ds_->notify([&](DatasetObserver& o) { o.rowChanged(*ds_, row); });
}

Dataset::Dataset(Database& db) : db_(&db) {}
Dataset::Dataset() : db_(nullptr) {}

// Unlinks both directions of master-detail links so no dataset keeps a pointer to this one. It
// detaches from the database only when active, since close() has already detached an inactive one.
Dataset::~Dataset() {
    for (Dataset* d : details_) d->master_ = nullptr;
    if (master_) {
        auto& v = master_->details_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    if (active() && db_) db_->detach(this);
}

Database& Dataset::database() const {
    if (!db_) throw DbError(DbErrorCode::State, "El conjunto de datos no pertenece a una base de datos");
    return *db_;
}

void Dataset::requireActive() const {
    if (!active()) throw DbError(DbErrorCode::State, "El conjunto de datos está cerrado");
}

void Dataset::requireEditing() const {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DbError(DbErrorCode::State, "El conjunto de datos no está en edición");
}

void Dataset::notifyState() {
    notify([&](DatasetObserver& o) { o.stateChanged(*this); });
    fire(events_.stateChanged);
}

// A dataset without a database (db_ null) may still open; only a database that exists but is not
// connected is refused.
void Dataset::open() {
    if (active()) return;
    if (db_ && !db_->connected()) throw DbError(DbErrorCode::State, "La base de datos no está abierta");
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
    readRows(fields, rows);
    takeRows(std::move(fields), std::move(rows), std::nullopt, true);
}

// Fields and rows are swapped between the about-to-reset and reset notices. The row with keepId
// becomes current when found; otherwise the first row does, or -1 when there are none. bof_ is set
// unless keepId was found, and eof_ only when rows_ is empty. Only an open clears pending_ and
// attaches to the database. Details reread in every case.
void Dataset::takeRows(std::vector<FieldDef> fields, std::vector<Row> rows, std::optional<std::int64_t> keepId,
                       bool opening) {
    notify([&](DatasetObserver& o) { o.datasetAboutToReset(*this); });
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    if (opening) {
        state_ = DatasetState::Browse;
        pending_.clear();
        if (db_) db_->attach(this);
    }
    int row = keepId ? findRow(*keepId) : -1;
    current_ = row >= 0 ? row : (rows_.empty() ? -1 : 0);
    bof_ = row < 0;
    eof_ = rows_.empty();
    notify([&](DatasetObserver& o) { o.datasetReset(*this); });
    if (opening) notifyState();
    for (Dataset* d : details_) d->masterMoved();
}

// Details are told last. Each detail rereads with null master values, because masterLink yields
// nulls while the master is inactive.
void Dataset::close() {
    if (!active()) return;
    notify([&](DatasetObserver& o) { o.datasetAboutToReset(*this); });
    state_ = DatasetState::Inactive;
    rows_.clear();
    pending_.clear();
    editBuffer_.clear();
    modified_ = false;
    current_ = -1;
    bof_ = eof_ = true;
    if (db_) db_->detach(this);
    notify([&](DatasetObserver& o) { o.datasetReset(*this); });
    notifyState();
    for (Dataset* d : details_) d->masterMoved();
}

// Any unposted edit or new row is dropped, not posted. The current row is kept by its id, so it
// survives reordering.
void Dataset::refresh() {
    requireActive();
    if (state_ != DatasetState::Browse) cancel();
    reread(current_ >= 0 ? std::optional<std::int64_t>(rows_[current_].id) : std::nullopt);
}

void Dataset::reread(std::optional<std::int64_t> keepId) {
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) cancel();
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
    readRows(fields, rows);
    takeRows(std::move(fields), std::move(rows), keepId, false);
}

int Dataset::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (sameName(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Indexes rows as observers see them. In Insert state the new row occupies insertAt_ and the
// stored rows after it shift down by one; for example, with insertAt_ 2, row 3 reads stored row 2.
// In Edit state the current row reads from the buffer.
const Value& Dataset::value(int row, int column) const {
    if (state_ == DatasetState::Insert) {
        if (row == insertAt_) return editBuffer_.at(static_cast<std::size_t>(column));
        if (row > insertAt_) --row;
    } else if (state_ == DatasetState::Edit && row == current_) {
        return editBuffer_.at(static_cast<std::size_t>(column));
    }
    return rows_.at(static_cast<std::size_t>(row)).values.at(static_cast<std::size_t>(column));
}

// The column is still checked with at() when there is no current row, so a bad column throws even
// then.
const Value& Dataset::currentValue(int column) const {
    if (current_ < 0 || current_ >= storedCount()) {
        (void)fields_.at(static_cast<std::size_t>(column));
        return nullValue();
    }
    return rows_[current_].values.at(static_cast<std::size_t>(column));
}

// Edits one cell in a single step: move, edit, set, post. Any failure cancels, so the dataset is
// back in Browse state with the stored row unchanged.
void Dataset::setValue(int row, int column, const Value& v) {
    moveTo(row);
    edit();
    try {
        fieldAt(column).setValue(v);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

Field Dataset::fieldByName(std::string_view name) {
    int i = fieldIndex(name);
    if (i < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + std::string(name));
    return Field(*this, i);
}

// Leaves Edit or Insert state before the cursor moves: a modified buffer is posted, an unmodified
// one dropped. A refused post throws and the dataset stays in edit.
void Dataset::checkBrowseMode() {
    requireActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (modified_) post();
        else cancel();
    }
}

// Notices and detail rereads happen only when the index actually changes; callers set current_ to
// -2 first to force them for a row now at the same index.
void Dataset::setCurrent(int row) {
    bool moved = row != current_;
    current_ = row;
    if (moved) {
        notify([&](DatasetObserver& o) { o.currentRowChanged(*this, row); });
        for (Dataset* d : details_) d->masterMoved();
    }
}

// On an empty dataset current_ becomes -1 and both bof_ and eof_ are set.
void Dataset::first() {
    checkBrowseMode();
    setCurrent(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
}

// storedCount() - 1 gives -1 when there are no rows.
void Dataset::last() {
    checkBrowseMode();
    setCurrent(storedCount() - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

// At the last row the cursor stays and only eof_ is set; bof_ is cleared either way.
void Dataset::next() {
    checkBrowseMode();
    if (current_ + 1 < storedCount()) {
        setCurrent(current_ + 1);
        eof_ = false;
    } else {
        eof_ = true;
    }
    bof_ = false;
}

// At the first row the cursor stays and only bof_ is set; eof_ is cleared either way.
void Dataset::prior() {
    checkBrowseMode();
    if (current_ > 0) {
        setCurrent(current_ - 1);
        bof_ = false;
    } else {
        bof_ = true;
    }
    eof_ = false;
}

// Unlike first() and last(), an index outside the stored rows throws NotFound instead of moving
// the cursor.
void Dataset::moveTo(int row) {
    checkBrowseMode();
    if (row < 0 || row >= storedCount())
        throw DbError(DbErrorCode::NotFound, "Registro fuera de rango: " + std::to_string(row));
    setCurrent(row);
    bof_ = eof_ = false;
}

// Linear search by row id, -1 when absent. In cached mode, inserted rows carry negative temporary
// ids until commitUpdates.
int Dataset::findRow(std::int64_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

// A bookmark holds the row id rather than its index, so it stays valid when rows are reordered. It
// is invalid when the dataset is closed or has no current row.
Bookmark Dataset::bookmark() const {
    if (!active() || current_ < 0) return {};
    return {rows_[current_].id, true};
}

bool Dataset::bookmarkValid(const Bookmark& b) const { return b.valid && active() && findRow(b.id) >= 0; }

void Dataset::gotoBookmark(const Bookmark& b) {
    checkBrowseMode();
    int row = b.valid ? findRow(b.id) : -1;
    if (row < 0) throw DbError(DbErrorCode::NotFound, "El registro ya no existe");
    setCurrent(row);
    bof_ = eof_ = false;
}

// Null passes through for every type. Alpha text is cut to size characters, and an empty result
// becomes null, as do empty memos. Short accepts -32767..32767 and Long/AutoInc accept
// -2147483647..2147483647, so -32768 and -2147483648 are refused. Number, date, time and Bcd
// values become doubles, and NaN or infinity is refused. Other types are returned unchanged.
Value Dataset::coerce(int column, const Value& v) const {
    const FieldDef& f = fields_.at(static_cast<std::size_t>(column));
    if (v.isNull()) return v;
    switch (f.type) {
    case FieldType::Alpha: {
        std::string s = v.asString();
        if (f.size > 0) s = cutToChars(s, f.size);
        return s.empty() ? Value() : Value(std::move(s));
    }
    case FieldType::Memo: case FieldType::FmtMemo: {
        std::string s = v.asString();
        return s.empty() ? Value() : Value(std::move(s));
    }
    case FieldType::Short: {
        std::int64_t i = v.asInteger();
        if (i < -32767 || i > 32767)
            throw DbError(DbErrorCode::Conversion, std::to_string(i) + " no cabe en el campo " + f.name);
        return Value(i);
    }
    case FieldType::Long: case FieldType::AutoInc: {
        std::int64_t i = v.asInteger();
        if (i < -2147483647 || i > 2147483647)
            throw DbError(DbErrorCode::Conversion, std::to_string(i) + " no cabe en el campo " + f.name);
        return Value(i);
    }
    case FieldType::Logical: return Value(v.asBoolean());
    case FieldType::Money: return Value(v.asMoney());
    case FieldType::Number: case FieldType::Date: case FieldType::Time: case FieldType::Timestamp:
    case FieldType::Bcd: {
        double d = v.asFloat();
        if (!std::isfinite(d)) throw DbError(DbErrorCode::Conversion, "Valor no válido para el campo " + f.name);
        return Value(d);
    }
    default: return v;
    }
}

// The binary search needs all of the following: a case-sensitive Whole match starting at row 0;
// searched columns that are a leading run of orderFields() in the same order; all of them numeric;
// and no null key. It relies on rows_ being sorted by those columns. Otherwise rows are scanned
// from fromRow, and a negative fromRow counts as 0.
int Dataset::findFirst(const std::vector<int>& cols, const std::vector<Value>& values, const LocateOptions& o) const {
    // Rows ordered by the searched fields (numbers) are searched by halves.
    std::vector<int> order = orderFields();
    bool sorted = !o.caseInsensitive && o.match == LocateMatch::Whole && o.fromRow <= 0 &&
                  cols.size() <= order.size() && std::equal(cols.begin(), cols.end(), order.begin());
    for (int c : cols) sorted = sorted && isNumericType(fields_[c].type);
    for (const Value& v : values) sorted = sorted && !v.isNull();
    if (sorted) {
        auto less = [&](const Row& r, const std::vector<Value>& key) {
            for (std::size_t i = 0; i < cols.size(); ++i) {
                int c = compareValues(r.values[cols[i]], key[i]);
                if (c != 0) return c < 0;
            }
            return false;
        };
        // lower_bound gives the first row not below the key; the loop then moves forward until a
        // row matches or one compares greater.
        auto it = std::lower_bound(rows_.begin(), rows_.end(), values, less);
        for (; it != rows_.end(); ++it) {
            bool eq = true;
            for (std::size_t i = 0; i < cols.size() && eq; ++i) eq = sameSearchValue(it->values[cols[i]], values[i], false);
            if (eq) return static_cast<int>(it - rows_.begin());
            // A row that is not below the key and does not match stops the search only when its
            // first differing column compares greater.
            if (less(*it, values) == false) {
                // Past the place where the key would be.
                bool greater = false;
                for (std::size_t i = 0; i < cols.size(); ++i) {
                    int c = compareValues(it->values[cols[i]], values[i]);
                    if (c != 0) { greater = c > 0; break; }
                }
                if (greater) break;
            }
        }
        return -1;
    }
    std::vector<bool> text;
    for (int c : cols) text.push_back(isTextField(fields_[c].type));
    for (std::size_t r = static_cast<std::size_t>(std::max(0, o.fromRow)); r < rows_.size(); ++r) {
        bool eq = true;
        for (std::size_t i = 0; i < cols.size() && eq; ++i) eq = matchesKey(rows_[r].values[cols[i]], values[i], o, text[i]);
        if (eq) return static_cast<int>(r);
    }
    return -1;
}

// The field list and the values must have the same, non-zero count. Text keys go in unconverted,
// so partial matching sees them as given, while other keys are coerced to their field's type. A
// key that fails conversion is not pushed, so key is then shorter than cols; callers must test
// matchesNothing before using it.
std::vector<int> Dataset::searchKey(std::string_view fields, const std::vector<Value>& values, std::vector<Value>& key,
                                    bool& matchesNothing) const {
    std::vector<std::string> names = splitFieldList(fields);
    if (names.empty() || names.size() != values.size())
        throw DbError(DbErrorCode::NotFound, "Campos de búsqueda no válidos: " + std::string(fields));
    std::vector<int> cols;
    matchesNothing = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        int c = fieldIndex(names[i]);
        if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + names[i]);
        cols.push_back(c);
        try {
            key.push_back(isTextField(fields_[c].type) ? values[i] : coerce(c, values[i]));
        } catch (const DbError&) {
            matchesNothing = true;  // a key that the field cannot hold matches no row
        }
    }
    return cols;
}

bool Dataset::locate(std::string_view fields, const std::vector<Value>& values, bool caseInsensitive) {
    LocateOptions o;
    o.caseInsensitive = caseInsensitive;
    return locate(fields, values, o);
}

// Any pending edit is settled first. When nothing matches, the cursor and flags are left
// unchanged.
bool Dataset::locate(std::string_view fields, const std::vector<Value>& values, const LocateOptions& options) {
    checkBrowseMode();
    std::vector<Value> key;
    bool none = false;
    std::vector<int> cols = searchKey(fields, values, key, none);
    if (none) return false;
    int row = findFirst(cols, key, options);
    if (row < 0) return false;
    setCurrent(row);
    bof_ = eof_ = false;
    return true;
}

// Does not move the cursor and reads stored rows only, never the edit buffer, using case-sensitive
// whole matching. Bad search fields are reported before a missing result field. A key of the wrong
// type, or no match, yields null.
Value Dataset::lookup(std::string_view fields, const std::vector<Value>& values, std::string_view resultField) const {
    requireActive();
    int result = fieldIndex(resultField);
    std::vector<Value> key;
    bool none = false;
    std::vector<int> cols = searchKey(fields, values, key, none);
    if (result < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + std::string(resultField));
    if (none) return Value();
    int row = findFirst(cols, key, LocateOptions{});
    return row < 0 ? Value() : rows_[row].values[result];
}

// beforeEdit fires before the state changes, so a handler that throws leaves the dataset in
// Browse. The buffer starts as a copy of the stored row.
void Dataset::edit() {
    requireActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
    if (!canModify()) throw DbError(DbErrorCode::ReadOnly, kReadOnlyText);
    if (current_ < 0) throw DbError(DbErrorCode::State, "No hay registro que editar");
    fire(events_.beforeEdit);
    editBuffer_ = rows_[current_].values;
    state_ = DatasetState::Edit;
    modified_ = false;
    notifyState();
    fire(events_.afterEdit);
}

// The new row starts all null except for detail link fields, which take the master's current
// values after coercion. Link fields missing from this dataset are skipped. Observers see a row
// appear at `at`; current_ itself is not changed until the post.
void Dataset::beginNewRow(int at) {
    checkBrowseMode();
    if (!canModify()) throw DbError(DbErrorCode::ReadOnly, kReadOnlyText);
    fire(events_.beforeInsert);
    std::vector<Value> buffer(fields_.size());
    for (const auto& [name, v] : masterLink()) {
        int c = fieldIndex(name);
        if (c >= 0) buffer[c] = coerce(c, v);
    }
    notify([&](DatasetObserver& o) { o.rowAboutToBeInserted(*this, at); });
    editBuffer_ = std::move(buffer);
    insertAt_ = at;
    state_ = DatasetState::Insert;
    modified_ = false;
    notify([&](DatasetObserver& o) { o.rowInserted(*this, at); });
    notify([&](DatasetObserver& o) { o.currentRowChanged(*this, at); });
    notifyState();
    fire(events_.afterInsert);
}

// Inserts before the current row, or at 0 when there is none; append() places the new row after
// the last one.
void Dataset::insert() { beginNewRow(current_ < 0 ? 0 : current_); }
void Dataset::append() { beginNewRow(storedCount()); }

void Dataset::insertRecord(const std::vector<Value>& values) {
    insert();
    fillAndPost(values);
}

void Dataset::appendRecord(const std::vector<Value>& values) {
    append();
    fillAndPost(values);
}

// Null entries are skipped so master link defaults stay, and values beyond the field count are
// ignored. modified_ is forced so that a row of all nulls is still posted. Any failure cancels the
// new row.
void Dataset::fillAndPost(const std::vector<Value>& values) {
    try {
        for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
            if (!values[i].isNull()) fieldAt(static_cast<int>(i)).setValue(values[i]);
        modified_ = true;
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

// Throws RequiredField naming the first required field that is null.
void Dataset::checkRow(const std::vector<Value>& values) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].required && values[i].isNull())
            throw DbError(DbErrorCode::RequiredField, "El campo " + fields_[i].name + " debe tener un valor");
}

// Negative ids are temporary ids of cached inserts. They map to the insert's realId, which is 0
// until applied; an id with no queued insert also gives 0.
std::int64_t Dataset::resolveId(std::int64_t id) const {
    if (id >= 0) return id;
    for (const PendingChange& p : pending_)
        if (p.kind == ChangeKind::Insert && p.id == id) return p.realId;
    return 0;
}

// beforePost and checkRow run before anything changes, so a refusal leaves the row in edit. A
// cached insert takes the next temporary id, counting down through negative numbers. An uncached
// insert's values may be changed by writeInsert, and the row is stored with those values.
void Dataset::post() {
    requireEditing();
    // A handler or check that refuses leaves the row in edit as it was.
    fire(events_.beforePost);
    checkRow(editBuffer_);
    std::vector<Value> values = editBuffer_;
    if (state_ == DatasetState::Insert) {
        std::int64_t id;
        if (cached_) {
            id = nextTempId_--;
            pending_.push_back({ChangeKind::Insert, id, values, {}});
        } else {
            id = writeInsert(values);
        }
        finishPost(id, std::move(values), true);
        return;
    }
    std::int64_t id = rows_[current_].id;
    const std::vector<Value>& old = rows_[current_].values;
    // Only changes not yet applied are merged; once a change has been applied, a later edit queues
    // a new Modify. The queued old values are the stored row as it was before this edit.
    if (cached_) {
        auto ins = std::find_if(pending_.begin(), pending_.end(), [&](const PendingChange& p) {
            return p.kind == ChangeKind::Insert && p.id == id && !p.applied;
        });
        // A change not yet sent (also one the database refused) takes the
        // new values, so a correction replaces it instead of queuing behind it.
        auto mod = std::find_if(pending_.begin(), pending_.end(), [&](const PendingChange& p) {
            return p.kind == ChangeKind::Modify && p.id == id && !p.applied;
        });
        if (ins != pending_.end()) ins->values = values;
        else if (mod != pending_.end()) mod->values = values;
        else pending_.push_back({ChangeKind::Modify, id, values, old});
    } else {
        writeUpdate(id, old, values);
    }
    finishPost(id, std::move(values), false);
}

// positionFor chooses where the posted row goes; the base version keeps the position it was shown
// at.
void Dataset::finishPost(std::int64_t id, std::vector<Value> values, bool inserted) {
    auto leaveEditing = [&] {
        state_ = DatasetState::Browse;
        modified_ = false;
        editBuffer_.clear();
    };
    if (inserted) {
        int at = insertAt_;
        int pos = positionFor(values, at);
        // When the place is unchanged, the virtual row shown during the insert simply becomes a
        // stored row, and one rowChanged notice is enough. Otherwise observers see it removed from
        // `at` and inserted at pos.
        if (pos == at) {
            leaveEditing();
            rows_.insert(rows_.begin() + pos, Row{id, std::move(values)});
            notify([&](DatasetObserver& o) { o.rowChanged(*this, pos); });
        } else {
            notify([&](DatasetObserver& o) { o.rowAboutToBeRemoved(*this, at); });
            leaveEditing();
            notify([&](DatasetObserver& o) { o.rowRemoved(*this, at); });
            notify([&](DatasetObserver& o) { o.rowAboutToBeInserted(*this, pos); });
            rows_.insert(rows_.begin() + pos, Row{id, std::move(values)});
            notify([&](DatasetObserver& o) { o.rowInserted(*this, pos); });
        }
        rowPlaced(id, pos);
        if (pos == at) {
            // The row shown as current stays so; the details follow its values.
            current_ = pos;
            for (Dataset* d : details_) d->masterMoved();
        } else {
            current_ = -2;  // forces the notice of the new current row
            setCurrent(pos);
        }
        bof_ = eof_ = false;
    } else {
        int old = current_;
        // Where the row goes among the others, found without it.
        Row kept = std::move(rows_[old]);
        rows_.erase(rows_.begin() + old);
        int pos = positionFor(values, old);
        rows_.insert(rows_.begin() + old, std::move(kept));
        if (pos == old) {
            leaveEditing();
            rows_[old].values = std::move(values);
            notify([&](DatasetObserver& o) { o.rowChanged(*this, old); });
            for (Dataset* d : details_) d->masterMoved();
        } else {
            notify([&](DatasetObserver& o) { o.rowAboutToBeRemoved(*this, old); });
            leaveEditing();
            rows_.erase(rows_.begin() + old);
            notify([&](DatasetObserver& o) { o.rowRemoved(*this, old); });
            notify([&](DatasetObserver& o) { o.rowAboutToBeInserted(*this, pos); });
            rows_.insert(rows_.begin() + pos, Row{id, std::move(values)});
            notify([&](DatasetObserver& o) { o.rowInserted(*this, pos); });
            current_ = -2;
            setCurrent(pos);
        }
    }
    notifyState();
    fire(events_.afterPost);
}

// In Insert state the virtual row disappears; current_ was never changed by the insert, so it is
// announced again as it stands. After an edit, rowChanged makes views show the stored values
// again.
void Dataset::cancel() {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    fire(events_.beforeCancel);
    if (state_ == DatasetState::Insert) {
        int at = insertAt_;
        notify([&](DatasetObserver& o) { o.rowAboutToBeRemoved(*this, at); });
        state_ = DatasetState::Browse;
        editBuffer_.clear();
        modified_ = false;
        notify([&](DatasetObserver& o) { o.rowRemoved(*this, at); });
        notify([&](DatasetObserver& o) { o.currentRowChanged(*this, current_); });
    } else {
        state_ = DatasetState::Browse;
        editBuffer_.clear();
        modified_ = false;
        notify([&](DatasetObserver& o) { o.rowChanged(*this, current_); });
    }
    notifyState();
    fire(events_.afterCancel);
}

// During an insert, removing means discarding the new row. An edit in progress is dropped, not
// posted, before the current row is deleted.
void Dataset::remove() {
    requireActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!canModify()) throw DbError(DbErrorCode::ReadOnly, kReadOnlyText);
    if (current_ < 0) throw DbError(DbErrorCode::State, "No hay registro que borrar");
    fire(events_.beforeDelete);
    std::int64_t id = rows_[current_].id;
    if (cached_) {
        auto ins = std::find_if(pending_.begin(), pending_.end(), [&](const PendingChange& p) {
            return p.kind == ChangeKind::Insert && p.id == id && !p.applied;
        });
        if (ins != pending_.end()) {
            // A row never sent: forget it and every change made to it.
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const PendingChange& p) { return p.id == id; }),
                           pending_.end());
        } else {
            // The delete addresses the row as the database holds it: a change
            // of it not yet sent goes, and its old values stand.
            std::vector<Value> old = rows_[current_].values;
            auto mod = std::find_if(pending_.begin(), pending_.end(), [&](const PendingChange& p) {
                return p.kind == ChangeKind::Modify && p.id == id && !p.applied;
            });
            if (mod != pending_.end()) {
                old = mod->old;
                pending_.erase(mod);
            }
            pending_.push_back({ChangeKind::Delete, id, {}, std::move(old)});
        }
    } else {
        writeDelete(id, rows_[current_].values);
    }
    // The row after the deleted one becomes current, or the new last row. For example, deleting
    // index 2 of 3 rows leaves index 1 current with eof_ set; deleting the only row leaves -1 with
    // both flags set.
    int row = current_;
    notify([&](DatasetObserver& o) { o.rowAboutToBeRemoved(*this, row); });
    rows_.erase(rows_.begin() + row);
    notify([&](DatasetObserver& o) { o.rowRemoved(*this, row); });
    current_ = -2;
    setCurrent(std::min(row, storedCount() - 1));
    eof_ = rows_.empty() || row >= storedCount();
    bof_ = rows_.empty();
    fire(events_.afterDelete);
}

// Throws State while the dataset is open, so pending_ never holds changes from the other mode.
void Dataset::setCachedUpdates(bool on) {
    if (active()) throw DbError(DbErrorCode::State, "Las actualizaciones en caché se fijan con el conjunto de datos cerrado");
    cached_ = on;
}

// Every unsent change is written inside one SQLite savepoint, which also nests inside an open
// transaction. The work is done on a copy, so a failure rolls back to the savepoint and leaves
// pending_, including the applied flags, exactly as it was. Without a database no savepoint is
// taken.
void Dataset::applyUpdates() {
    checkBrowseMode();
    bool any = std::any_of(pending_.begin(), pending_.end(), [](const PendingChange& p) { return !p.applied; });
    if (!any) return;
    sqlite3* db = db_ ? db_->handle() : nullptr;
    if (db) execSimple(db, "SAVEPOINT tavro_apply");
    std::vector<PendingChange> work = pending_;
    try {
        for (PendingChange& p : work) {
            if (p.applied) continue;
            // Maps a temporary id to the real id of its insert. That insert comes earlier in the
            // queue, whether it was applied in this pass or in an earlier one.
            auto realOf = [&](std::int64_t id) {
                if (id >= 0) return id;
                for (const PendingChange& q : work)
                    if (q.kind == ChangeKind::Insert && q.id == id) return q.realId;
                return std::int64_t{0};
            };
            try {
                switch (p.kind) {
                case ChangeKind::Insert: {
                    std::vector<Value> values = p.values;
                    p.realId = writeInsert(values);
                    p.values = values;
                    break;
                }
                case ChangeKind::Modify: writeUpdate(realOf(p.id), p.old, p.values); break;
                case ChangeKind::Delete: writeDelete(realOf(p.id), p.old); break;
                }
            } catch (const DbError& e) {
                // The window may count a refused change as done.
                if (!events_.updateError || !events_.updateError(*this, e)) throw;
            }
            // A change that the updateError handler accepted is marked applied even though it was
            // refused.
            p.applied = true;
        }
        if (db) execSimple(db, "RELEASE tavro_apply");
    } catch (...) {
        if (db) sqlite3_exec(db, "ROLLBACK TO tavro_apply; RELEASE tavro_apply", nullptr, nullptr, nullptr);
        throw;
    }
    pending_ = std::move(work);
    // Rows inserted show what the table assigned (autoincrement codes).
    for (const PendingChange& p : pending_) {
        if (p.kind != ChangeKind::Insert) continue;
        int row = findRow(p.id);
        if (row >= 0) {
            rows_[row].values = p.values;
            notify([&](DatasetObserver& o) { o.rowChanged(*this, row); });
        }
    }
}

// Returns without doing anything unless every change has been applied, so unsent changes are kept.
// It then gives inserted rows their real ids and empties the queue.
void Dataset::commitUpdates() {
    requireActive();
    for (const PendingChange& p : pending_) {
        if (!p.applied) return;  // nothing is forgotten that did not reach the database
    }
    for (const PendingChange& p : pending_) {
        if (p.kind != ChangeKind::Insert) continue;
        int row = findRow(p.id);
        if (row >= 0) rows_[row].id = p.realId;
    }
    pending_.clear();
}

// Marks every queued change as unsent and clears the real ids, so the next applyUpdates sends the
// whole queue again.
void Dataset::forgetApplied() {
    for (PendingChange& p : pending_) {
        p.applied = false;
        p.realId = 0;
    }
}

// The current row is kept only when it has a real (non-negative) id; rows added in cached mode
// vanish on the reread.
void Dataset::cancelUpdates() {
    requireActive();
    cancel();
    pending_.clear();
    std::optional<std::int64_t> keep;
    if (current_ >= 0 && rows_[current_].id >= 0) keep = rows_[current_].id;
    reread(keep);
}

void Dataset::flush() {
    checkBrowseMode();
    flushTarget();
}

// The dataset is removed from its old master's detail list before relinking. A null master clears
// the link; an active dataset rereads in either case.
void Dataset::setMasterSource(Dataset* master, std::string_view masterFields, std::string_view detailFields) {
    if (master_) {
        auto& v = master_->details_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    master_ = master;
    masterFields_ = splitFieldList(masterFields);
    detailFields_ = splitFieldList(detailFields);
    if (master_ && masterFields_.size() != detailFields_.size())
        throw DbError(DbErrorCode::NotFound, "Los campos del enlace maestro-detalle no corresponden");
    if (master_) master_->details_.push_back(this);
    if (active()) reread(std::nullopt);
}

// Pairs each detail field name with the master's current value. The values are null while the
// master is inactive or has no current row, and a missing master field throws NotFound.
std::vector<std::pair<std::string, Value>> Dataset::masterLink() const {
    std::vector<std::pair<std::string, Value>> out;
    if (!master_) return out;
    for (std::size_t i = 0; i < masterFields_.size(); ++i) {
        Value v;
        if (master_->active()) {
            int c = master_->fieldIndex(masterFields_[i]);
            if (c < 0) throw DbError(DbErrorCode::NotFound, "No existe el campo " + masterFields_[i]);
            v = master_->currentValue(c);
        }
        out.emplace_back(detailFields_[i], v);
    }
    return out;
}

// Drops any edit in progress. A cached dataset with queued changes keeps its rows instead of
// rereading, so those changes are not lost.
void Dataset::masterMoved() {
    if (!active()) return;
    cancel();
    if (cached_ && !pending_.empty()) return;  // keeps its own unsent changes
    reread(std::nullopt);
}

// The base version ignores the values and clamps the hint into 0..storedCount().
int Dataset::positionFor(const std::vector<Value>&, int hint) const {
    return std::clamp(hint, 0, storedCount());
}

// Assumes rows_ is already sorted by this same rule. upper_bound places the new row after all
// equal ones. Two texts are compared with compareDictionary, except that texts equal apart from
// case count as equal when ci is set.
int Dataset::sortedPosition(const std::vector<Value>& values, const std::vector<int>& columns, bool ci) const {
    auto less = [&](const std::vector<Value>& a, const std::vector<Value>& b) {
        for (int c : columns) {
            int r;
            const Value& x = a[c];
            const Value& y = b[c];
            if (x.kind() == Value::Kind::Text && y.kind() == Value::Kind::Text) {
                r = ci && equalIgnoringCase(x.text(), y.text()) ? 0 : compareDictionary(x.text(), y.text());
            } else {
                r = compareValues(x, y);
            }
            if (r != 0) return r < 0;
        }
        return false;
    };
    auto it = std::upper_bound(rows_.begin(), rows_.end(), values,
                               [&](const std::vector<Value>& v, const Row& r) { return less(v, r.values); });
    return static_cast<int>(it - rows_.begin());
}

// The base writers refuse every write with ReadOnly, so with these versions every uncached post
// and every applyUpdates fails.
std::int64_t Dataset::writeInsert(std::vector<Value>&) { throw DbError(DbErrorCode::ReadOnly, kReadOnlyText); }
void Dataset::writeUpdate(std::int64_t, const std::vector<Value>&, const std::vector<Value>&) {
    throw DbError(DbErrorCode::ReadOnly, kReadOnlyText);
}
void Dataset::writeDelete(std::int64_t, const std::vector<Value>&) { throw DbError(DbErrorCode::ReadOnly, kReadOnlyText); }

// Observers are kept by pointer, and each one only once.
void Dataset::addObserver(DatasetObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Dataset::removeObserver(DatasetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace tavro::db
