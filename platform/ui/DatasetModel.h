#pragma once
// A table model over one dataset of the database layer: the grids of every
// window sit on it.  It copies nothing: each cell is read from the dataset's
// row buffer when a view paints it, so a grid over tens of thousands of rows
// opens as fast as the dataset does.  The dataset's notices become the
// model's begin/end pairs, so a row being inserted shows at once.
//
// Columns are fields of the dataset (with a display format), calculated
// fields (computed for each row when shown) or lookup fields (a value of
// another dataset found by key).  A styler may colour a cell or make it bold.
// Edits go through the dataset: a cell edit puts the row in edit, and moving
// to another row posts it.  Sorting by a column title replaces the line of
// the query text that follows ORDER BY with the column's sort text, which only
// the program sets (never a text from the grid).  Failures do not escape into
// the event loop: they are shown through the installed prompts.

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/Dataset.h"

namespace tavro::ui {

struct CellStyle {
    QColor foreground;  // invalid: the view's colour
    QColor background;
    bool bold = false;
};

// The dataset (and every lookup source) outlives the model.
class DatasetModel : public QAbstractTableModel, private db::DatasetObserver {
public:
    using Calculation = std::function<db::Value(const db::Dataset&, int row)>;
    using Styler = std::function<void(const db::Dataset&, int row, int column, CellStyle&)>;

    explicit DatasetModel(db::Dataset& dataset, QObject* parent = nullptr);
    ~DatasetModel() override;

    db::Dataset& dataset() const { return *ds_; }

    // --- columns (without any, every field of the dataset, titled by name) --
    // Field names are matched without regard to case when the dataset opens.
    int addColumn(std::string_view field, const QString& title = {});
    int addCalculated(const QString& title, Calculation calculation, db::FieldType type = db::FieldType::Number);
    // The value of resultField in the first row of source whose sourceKeys
    // ("Ins" or "Ins;Nut") equal this row's keys; empty when none.
    int addLookup(const QString& title, std::string_view keys, db::Dataset& source, std::string_view sourceKeys,
                  std::string_view resultField);
    void setTitle(int column, const QString& title);
    // Float display formats ("#.0000"; FormatFloat.h), also for amounts.
    void setDisplayFormat(int column, std::string format);
    void setColumnReadOnly(int column, bool readOnly);
    void setColumnStyle(int column, CellStyle style);
    // Asked for every cell after its column's style.
    void setStyler(Styler styler) { styler_ = std::move(styler); }
    // The column of a field (or of a calculated or lookup column by title); -1.
    int columnOf(std::string_view name) const;
    // The field a column shows; empty for calculated and lookup columns.
    std::string columnField(int column) const;
    // The text the grid shows in the cell.
    QString displayText(int row, int column) const;
    // What a column holds, as the grid shows it: the cell's value (of a
    // field, a calculation or a lookup; a failing one reads empty), its type
    // and its display format.
    db::Value value(int row, int column) const;
    db::FieldType columnType(int column) const { return columns_.at(column).type; }
    const std::string& displayFormat(int column) const { return columns_.at(column).format; }
    // Between the notices of a row that comes or goes: a view's current index
    // moves then because the rows shift, not because the user moved.
    bool changingRows() const { return rowChangeDepth_ > 0; }

    // --- sorting ------------------------------------------------------------
    // The line of the query text that holds the order (the one after
    // "ORDER BY"); 0 switches sorting by title off.
    void setSortLine(int line) { sortLine_ = line; }
    int sortLine() const { return sortLine_; }
    // What ORDER BY gets for the column ("N.Orden", "\"Min\""); by default a
    // field column sorts by its quoted field name and other columns do not
    // sort.  An empty text: the column does not sort.
    void setSortText(int column, std::string text);
    // Finishes a pending edit, puts the column's text (and DESC) in the sort
    // line and reopens the query; true when the query is open afterwards.  A
    // reopen that fails puts the old line back.
    bool sortByColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int sortedColumn() const { return sortedColumn_; }

    // --- QAbstractItemModel ---------------------------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Told of every failure after it was shown (a refused edit, a failed sort).
    void setFailureHandler(std::function<void(const QString&)> handler) { failed_ = std::move(handler); }

private:
    enum class Kind { Field, Calculated, Lookup };
    struct Lookup;
    struct Column {
        Kind kind = Kind::Field;
        std::string field;  // the field, or the title of other columns
        QString title;
        int fieldIndex = -1;
        db::FieldType type = db::FieldType::Alpha;
        std::string format;
        bool readOnly = false;
        CellStyle style;
        std::string sortText;
        bool sortTextSet = false;
        Calculation calculation;
        std::shared_ptr<Lookup> lookup;
    };

    // DatasetObserver
    void datasetAboutToReset(db::Dataset&) override;
    void datasetReset(db::Dataset&) override;
    void rowAboutToBeInserted(db::Dataset&, int row) override;
    void rowInserted(db::Dataset&, int row) override;
    void rowAboutToBeRemoved(db::Dataset&, int row) override;
    void rowRemoved(db::Dataset&, int row) override;
    void rowChanged(db::Dataset&, int row) override;

    int addColumnOf(Column c);
    void resolveFields();
    void sourceChanged(db::Dataset& source);
    db::Value cellValue(int row, const Column& c) const;
    db::Value lookupValue(int row, const Column& c) const;
    bool editable(const Column& c) const;
    void report(const std::exception& e);

    db::Dataset* ds_;
    std::vector<Column> columns_;
    bool autoColumns_ = true;
    int resetDepth_ = 0;
    int rowChangeDepth_ = 0;
    Styler styler_;
    int sortLine_ = 0;
    int sortedColumn_ = -1;
    std::vector<db::Dataset*> sources_;
    std::function<void(const QString&)> failed_;
};

}  // namespace tavro::ui
