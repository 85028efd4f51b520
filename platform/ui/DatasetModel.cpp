/*
 * Presents a db::Dataset as a Qt table model whose columns are dataset fields, calculated values
 * or lookups into other datasets. Observer notices from the main dataset become Qt resets and row
 * insert/remove signals. Notices from a lookup source only drop that lookup's cache and repaint
 * its columns. Columns start as one per field and become a hand-made list on the first add call,
 * and resolveFields remaps them after each reset. setData writes converted input into the
 * dataset's edited row, and sorting rewrites one SQL line of a Query and reopens it.
 */
#include "platform/ui/DatasetModel.h"

#include "platform/ui/Guard.h"

#include <QDate>
#include <QDateTime>
#include <QFont>

#include <algorithm>

#include "platform/Prompts.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Statement.h"
#include "platform/format/FormatFloat.h"
#include "platform/format/DateForms.h"
#include "platform/format/FormatSettings.h"

namespace tavro::ui {

// Cache of one lookup column: keys are main-dataset fields matched by position with sourceKeys,
// keyColumns holds their resolved indexes (-1 when missing), and values maps a joined key text to
// the source's result, filled lazily while built is false.
struct DatasetModel::Lookup {
    std::vector<std::string> keys;
    std::vector<int> keyColumns;
    db::Dataset* source = nullptr;
    std::vector<std::string> sourceKeys;
    std::string result;
    bool built = false;
    std::unordered_map<std::string, db::Value> values;
};

namespace {

// Logical counts as numeric to db::isNumericType but is shown as a check box, so it is kept out of
// right alignment and number parsing.
bool numericType(db::FieldType t) { return db::isNumericType(t) && t != db::FieldType::Logical; }

// Text and other kinds go through asString, so the text "2" and the number 2 give different keys
// ("2" against "2.000000").
std::string keyText(const db::Value& v) {
    if (v.kind() == db::Value::Kind::Real || v.kind() == db::Value::Kind::Integer) {
        // 2 and 2.0 are the same key.
        double d = v.asFloat();
        return std::to_string(d);
    }
    return v.asString();
}

// Passing the size keeps embedded NUL bytes and needs no terminator.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Days since 1899-12-30 with the time of day as the fraction.
QDateTime fromDays(double days) {
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    // Rounds half a millisecond away from zero; 1.5 days gives 129600000 ms, which is 1899-12-31
    // 12:00.
    return origin.addMSecs(static_cast<qint64>(days * 86400000.0 + (days < 0 ? -0.5 : 0.5)));
}

// Typed variants pass through by their Qt type, so an int stays an integer even for a real field;
// text is read by the field's type, and empty or blank text becomes null.
db::Value toValue(const QVariant& in, db::FieldType type) {
    if (!in.isValid() || in.isNull()) return {};
    switch (in.typeId()) {
    case QMetaType::Bool: return db::Value(in.toBool());
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return db::Value(static_cast<std::int64_t>(in.toLongLong()));
    case QMetaType::Double: case QMetaType::Float: return db::Value(in.toDouble());
    default: break;
    }
    QString text = in.toString().trimmed();
    if (text.isEmpty()) return {};
    if (type == db::FieldType::Logical) return db::Value(text == "1" || text.compare("true", Qt::CaseInsensitive) == 0);
    if (!numericType(type)) return db::Value(text.toStdString());
    const FormatSettings& fs = defaultFormatSettings();
    QString plain = text;
    // The thousand separator is removed before the decimal separator becomes '.', so with '.' and
    // ',' the text "1.234,5" becomes "1234.5"; the other order would also remove the decimal
    // point.
    if (!fs.thousandSeparator.empty()) plain.remove(fromUtf8(fs.thousandSeparator));
    plain.replace(fromUtf8(fs.decimalSeparator), ".");
    bool ok = false;
    double d = plain.toDouble(&ok);
    if (!ok) throw db::DbError(db::DbErrorCode::Conversion, "'" + text.toStdString() + "' no es un valor numérico válido");
    // A whole number in an integer field is stored as an integer; 2.5 in such a field stays a real
    // value.
    if (db::isIntegerType(type) && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return db::Value(static_cast<std::int64_t>(d));
    return db::Value(d);
}

}  // namespace

// In automatic-column mode resolveFields builds one column per field if the dataset is already
// open.
DatasetModel::DatasetModel(db::Dataset& dataset, QObject* parent) : QAbstractTableModel(parent), ds_(&dataset) {
    ds_->addObserver(this);
    resolveFields();
}

DatasetModel::~DatasetModel() {
    ds_->removeObserver(this);
    // addLookup registers each source once, so each removal here pairs with one registration.
    for (db::Dataset* s : sources_) s->removeObserver(this);
}

// The first explicit column discards the automatic per-field columns for good. The reset covers
// the column shift and any retyping by resolveFields. Returns the new column's index.
int DatasetModel::addColumnOf(Column c) {
    beginResetModel();
    if (autoColumns_) {
        autoColumns_ = false;
        columns_.clear();
    }
    columns_.push_back(std::move(c));
    resolveFields();
    endResetModel();
    return static_cast<int>(columns_.size()) - 1;
}

int DatasetModel::addColumn(std::string_view field, const QString& title) {
    Column c;
    c.field = std::string(field);
    // An empty title falls back to the field name.
    c.title = title.isEmpty() ? fromUtf8(c.field) : title;
    return addColumnOf(std::move(c));
}

int DatasetModel::addCalculated(const QString& title, Calculation calculation, db::FieldType type) {
    Column c;
    c.kind = Kind::Calculated;
    // Calculated and lookup columns use their title as field name, so columnOf finds them by title
    // while columnField still returns empty for them.
    c.field = title.toStdString();
    c.title = title;
    c.type = type;
    c.readOnly = true;
    c.calculation = std::move(calculation);
    return addColumnOf(std::move(c));
}

int DatasetModel::addLookup(const QString& title, std::string_view keys, db::Dataset& source,
                            std::string_view sourceKeys, std::string_view resultField) {
    auto l = std::make_shared<Lookup>();
    l->keys = db::splitFieldList(keys);
    l->sourceKeys = db::splitFieldList(sourceKeys);
    // At least one key is needed and both lists must be the same length; two keys against one
    // source key throw before anything is registered.
    if (l->keys.empty() || l->keys.size() != l->sourceKeys.size())
        throw db::DbError(db::DbErrorCode::NotFound, "Campos de búsqueda no válidos: " + std::string(keys));
    l->source = &source;
    l->result = std::string(resultField);
    // Each source is observed once however many lookups read it, so its notices reach
    // sourceChanged once.
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) {
        sources_.push_back(&source);
        source.addObserver(this);
    }
    Column c;
    c.kind = Kind::Lookup;
    c.field = title.toStdString();
    c.title = title;
    c.readOnly = true;
    c.lookup = std::move(l);
    return addColumnOf(std::move(c));
}

void DatasetModel::setTitle(int column, const QString& title) {
    columns_.at(column).title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetModel::setDisplayFormat(int column, std::string format) {
    columns_.at(column).format = std::move(format);
    // With no rows there is no valid range to signal.
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// No signal is needed because flags() reads readOnly on each request.
void DatasetModel::setColumnReadOnly(int column, bool readOnly) { columns_.at(column).readOnly = readOnly; }

void DatasetModel::setColumnStyle(int column, CellStyle style) {
    columns_.at(column).style = style;
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

std::string DatasetModel::columnField(int column) const {
    const Column& c = columns_.at(column);
    if (c.kind != Kind::Field) return {};
    // Gives the dataset's own spelling of the field once resolved, otherwise the name as given.
    return c.fieldIndex >= 0 && c.fieldIndex < ds_->fieldCount() ? ds_->field(c.fieldIndex).name : c.field;
}

void DatasetModel::setSortText(int column, std::string text) {
    columns_.at(column).sortText = std::move(text);
    // The flag separates an explicitly empty sort text, which turns sorting off for the column,
    // from no text set, which sorts by the field name.
    columns_.at(column).sortTextSet = true;
}

int DatasetModel::columnOf(std::string_view name) const {
    // The first match by db::sameName wins; for calculated and lookup columns the name compared is
    // the title.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (db::sameName(columns_[i].field, name)) return static_cast<int>(i);
    return -1;
}

// In automatic mode the column list is rebuilt from the fields and left empty while the dataset is
// closed. Each field column then gets its index (-1 while closed), and an unresolved field keeps
// its previous type. Lookups re-resolve their key columns and drop their cache, since field
// positions and rows may have changed.
void DatasetModel::resolveFields() {
    if (autoColumns_) {
        columns_.clear();
        if (!ds_->active()) return;
        for (const db::FieldDef& f : ds_->fields()) {
            Column c;
            c.field = f.name;
            c.title = fromUtf8(f.name);
            columns_.push_back(std::move(c));
        }
    }
    for (Column& c : columns_) {
        if (c.kind == Kind::Field) {
            c.fieldIndex = ds_->active() ? ds_->fieldIndex(c.field) : -1;
            if (c.fieldIndex >= 0) c.type = ds_->field(c.fieldIndex).type;
        } else if (c.kind == Kind::Lookup) {
            c.lookup->keyColumns.clear();
            for (const std::string& k : c.lookup->keys) c.lookup->keyColumns.push_back(ds_->active() ? ds_->fieldIndex(k) : -1);
            c.lookup->built = false;
            c.lookup->values.clear();
            db::Dataset& s = *c.lookup->source;
            int r = s.active() ? s.fieldIndex(c.lookup->result) : -1;
            if (r >= 0) c.type = s.field(r).type;
        }
    }
}

// --- notices ----------------------------------------------------------------

void DatasetModel::datasetAboutToReset(db::Dataset& d) {
    // Ends in datasetReset; source datasets do not change this model's shape, so their notice is
    // ignored.
    if (&d != ds_) return;
    beginResetModel();
}

void DatasetModel::datasetReset(db::Dataset& d) {
    if (&d != ds_) {
        sourceChanged(d);
        return;
    }
    resolveFields();
    endResetModel();
}

void DatasetModel::rowAboutToBeInserted(db::Dataset& d, int row) {
    if (&d != ds_) return;
    // rowChangeDepth_ is raised while a Qt insert is open and lowered when it ends.
    ++rowChangeDepth_;
    beginInsertRows({}, row, row);
}

void DatasetModel::rowInserted(db::Dataset& d, int) {
    if (&d != ds_) {
        sourceChanged(d);
        return;
    }
    endInsertRows();
    --rowChangeDepth_;
}

void DatasetModel::rowAboutToBeRemoved(db::Dataset& d, int row) {
    if (&d != ds_) return;
    ++rowChangeDepth_;
    beginRemoveRows({}, row, row);
}

void DatasetModel::rowRemoved(db::Dataset& d, int) {
    if (&d != ds_) {
        sourceChanged(d);
        return;
    }
    endRemoveRows();
    --rowChangeDepth_;
}

void DatasetModel::rowChanged(db::Dataset& d, int row) {
    if (&d != ds_) {
        sourceChanged(d);
        return;
    }
    // Rows outside the model's current count are ignored.
    if (row >= 0 && row < rowCount() && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// A change in a source drops the cache of every lookup reading it, retakes the column type from
// the result field, and repaints the whole column, since any row's key may now match differently.
void DatasetModel::sourceChanged(db::Dataset& source) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (c.kind != Kind::Lookup || c.lookup->source != &source) continue;
        c.lookup->built = false;
        c.lookup->values.clear();
        int r = source.active() ? source.fieldIndex(c.lookup->result) : -1;
        if (r >= 0) c.type = source.field(r).type;
        int col = static_cast<int>(i);
        if (rowCount() > 0) emit dataChanged(index(0, col), index(rowCount() - 1, col));
    }
}

// --- cells ------------------------------------------------------------------

db::Value DatasetModel::lookupValue(int row, const Column& c) const {
    // The cache is built by one pass over the source and then answers each cell with one hash
    // lookup. Each key part is followed by '\x1f', so keys 1 and 2 join to
    // "1.000000\x1f2.000000\x1f".
    Lookup& l = *c.lookup;
    db::Dataset& s = *l.source;
    if (!s.active()) return {};
    if (!l.built) {
        // One pass over the source; the first row of a key wins.
        std::vector<int> keys;
        for (const std::string& k : l.sourceKeys) keys.push_back(s.fieldIndex(k));
        int result = s.fieldIndex(l.result);
        // With a missing key or result field the cache stays unbuilt, so the scan is tried again
        // for the next cell.
        if (result < 0 || std::find(keys.begin(), keys.end(), -1) != keys.end()) return {};
        for (int r = 0; r < s.rowCount(); ++r) {
            std::string k;
            for (int kc : keys) k += keyText(s.value(r, kc)) + '\x1f';
            l.values.emplace(std::move(k), s.value(r, result));
        }
        l.built = true;
    }
    std::string k;
    for (int kc : l.keyColumns) {
        // A key field missing from the main dataset makes every cell of the column null.
        if (kc < 0) return {};
        k += keyText(ds_->value(row, kc)) + '\x1f';
    }
    auto it = l.values.find(k);
    return it == l.values.end() ? db::Value() : it->second;
}

db::Value DatasetModel::cellValue(int row, const Column& c) const {
    switch (c.kind) {
    case Kind::Field: return c.fieldIndex >= 0 ? ds_->value(row, c.fieldIndex) : db::Value();
    case Kind::Calculated: return c.calculation ? c.calculation(*ds_, row) : db::Value();
    case Kind::Lookup: return lookupValue(row, c);
    }
    return {};
}

db::Value DatasetModel::value(int row, int column) const {
    // Exceptions from a calculation, a lookup, a dataset read or a bad column index give null
    // here.
    try {
        return cellValue(row, columns_.at(column));
    } catch (const std::exception&) {
        return {};
    }
}

// Formats by the column's type, not the value's kind. Logical columns show no text because the
// check box carries it. Amounts and reals go through FormatFloat with the column format, integers
// print plainly unless a format is set, and date and time values are day counts read by fromDays.
QString DatasetModel::displayText(int row, int column) const {
    const Column& c = columns_.at(column);
    db::Value v;
    try {
        v = cellValue(row, c);
        if (v.isNull()) return {};
        switch (c.type) {
        case db::FieldType::Logical: return {};
        case db::FieldType::Money: return fromUtf8(FormatFloat(c.format, v.asMoney()));
        case db::FieldType::Number: case db::FieldType::Bcd: return fromUtf8(FormatFloat(c.format, v.asFloat()));
        case db::FieldType::Short: case db::FieldType::Long: case db::FieldType::AutoInc:
            if (c.format.empty()) return QString::number(v.asInteger());
            return fromUtf8(FormatFloat(c.format, static_cast<long double>(v.asInteger())));
        case db::FieldType::Date: return fromDays(v.asFloat()).date().toString(QLatin1String(kShortDatePattern));
        case db::FieldType::Time: return fromDays(v.asFloat()).time().toString(QLatin1String(kLongTimePattern));
        case db::FieldType::Timestamp: return fromDays(v.asFloat()).toString(QLatin1String(kDateTimePattern));
        default: break;
        }
    } catch (const std::exception&) {
        // A value of another kind than its column's (an expression's text):
        // shown as it is.
    }
    return fromUtf8(v.asString());
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // A closed dataset shows no rows, though its columns may remain.
    if (parent.isValid() || !ds_->active()) return 0;
    return ds_->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // Indexes beyond the current counts give nothing, so indexes left over from before a change
    // are harmless.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Column& c = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole: return displayText(index.row(), index.column());
    case Qt::EditRole: {
        // The stored value, not the formatted text, so an editor starts from the plain number.
        const db::Value v = value(index.row(), index.column());
        switch (v.kind()) {
        case db::Value::Kind::Null: return {};
        case db::Value::Kind::Integer: return QVariant::fromValue<qlonglong>(v.integer());
        case db::Value::Kind::Real: return v.real();
        case db::Value::Kind::Text: return fromUtf8(v.text());
        }
        return {};
    }
    case Qt::CheckStateRole:
        if (c.type != db::FieldType::Logical) return {};
        try {
            // A value that cannot be read as a boolean gives no check state.
            return cellValue(index.row(), c).asBoolean() ? Qt::Checked : Qt::Unchecked;
        } catch (const std::exception&) {
            return {};
        }
    case Qt::TextAlignmentRole:
        if (numericType(c.type)) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole: case Qt::BackgroundRole: case Qt::FontRole: {
        // The column style is copied so the styler can change it per cell. The styler runs again
        // for each of the three roles.
        CellStyle s = c.style;
        if (styler_) {
            try {
                styler_(*ds_, index.row(), index.column(), s);
            } catch (const std::exception&) {
                // A cell the styler cannot judge keeps its column's style.
            }
        }
        if (role == Qt::ForegroundRole) return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        if (role == Qt::BackgroundRole) return s.background.isValid() ? QVariant(s.background) : QVariant();
        // Only bold is set; otherwise null keeps the view's default font.
        if (!s.bold) return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    default: return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole) return columns_[section].title;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
}

bool DatasetModel::editable(const Column& c) const {
    // Only plain field columns can be edited, and only when they are not read-only, are resolved
    // and are not auto-increment, while the dataset is open and can be modified.
    return c.kind == Kind::Field && !c.readOnly && c.fieldIndex >= 0 && c.type != db::FieldType::AutoInc &&
           ds_->active() && ds_->canModify();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column& c = columns_.at(index.column());
    // Logical fields get a check box instead of a text editor.
    if (editable(c)) f |= c.type == db::FieldType::Logical ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

void DatasetModel::report(const std::exception& e) {
    showError(e);
    // Every error is shown; the failed_ callback receives the text of all but Abort.
    if (failed_ && !dynamic_cast<const Abort*>(&e)) failed_(fromUtf8(e.what()));
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return false;
    const Column& c = columns_[index.column()];
    if (!editable(c)) return false;
    // Writes are taken in the edit role, and in the check-state role only on logical columns.
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && c.type == db::FieldType::Logical)) return false;
    try {
        db::Value v = role == Qt::CheckStateRole ? db::Value(value.toInt() == Qt::Checked) : toValue(value, c.type);
        int row = index.row();
        // If the dataset is already editing this row the value goes into the open edit, so changes
        // to one row collect until the cursor leaves it.
        bool onRow = ds_->recNo() == row && ds_->state() != db::DatasetState::Browse;
        if (!onRow) {
            ds_->moveTo(row);  // posts the edit of another row first
            ds_->edit();
        }
        ds_->fieldAt(c.fieldIndex).setValue(v);
        return true;
    } catch (const std::exception& e) {
        // Conversion and dataset errors are reported, and false makes the view keep the old value.
        report(e);
        return false;
    }
}

// Works only on a Query with a positive sortLine_. The column's sort text, or else its quoted
// field name, replaces that SQL line, with " DESC" added for descending order, and the query is
// reopened. A pending edit is posted first, or cancelled when nothing was modified.
bool DatasetModel::sortByColumn(int column, Qt::SortOrder order) {
    auto* query = dynamic_cast<db::Query*>(ds_);
    if (!query || sortLine_ <= 0 || column < 0 || column >= columnCount()) return false;
    const Column& c = columns_[column];
    std::string text = c.sortTextSet ? c.sortText
                       : c.kind == Kind::Field ? db::quoteName(c.fieldIndex >= 0 ? ds_->field(c.fieldIndex).name : c.field)
                                               : std::string();
    if (text.empty()) return false;
    try {
        if (ds_->state() == db::DatasetState::Edit || ds_->state() == db::DatasetState::Insert) {
            if (ds_->modified()) ds_->post();
            else ds_->cancel();
        }
        std::vector<std::string> lines = query->sqlLines();
        // A line index past the SQL gives false with the SQL unchanged.
        if (sortLine_ >= static_cast<int>(lines.size())) return false;
        std::string old = lines[sortLine_];
        query->setSqlLine(sortLine_, text + (order == Qt::DescendingOrder ? " DESC" : ""));
        try {
            query->open();
        } catch (const std::exception& e) {
            // The old line is restored and reopened so the grid keeps showing data.
            query->setSqlLine(sortLine_, old);
            try {
                query->open();
            } catch (const std::exception&) {
                // The error of the sort is the one the user hears of.
            }
            report(e);
            return false;
        }
        // The column is recorded only after a successful open; the result says whether the query
        // is open.
        sortedColumn_ = column;
        return query->active();
    } catch (const std::exception& e) {
        report(e);
        return false;
    }
}

// Qt's sort entry; the result is dropped, so a failed sort leaves the model as it was.
void DatasetModel::sort(int column, Qt::SortOrder order) { sortByColumn(column, order); }

}  // namespace tavro::ui
