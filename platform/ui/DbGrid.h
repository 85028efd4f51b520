#pragma once
// The data-aware grid: a table view set up for a DatasetModel.  It follows
// the dataset's cursor both ways (a click moves the dataset, which posts an
// edit of the row left; a move of the dataset moves the selection), sorts by
// a click on a column title through the model, and has the keys of the
// system's grids: Enter moves to the next column or activates the row, Right
// may act as Tab, Escape cancels the row's edit.  Rows are of one fixed
// height and drawn on demand, so the grid opens at once on any row count.

#include <QTableView>

#include <functional>

#include "platform/db/Dataset.h"

namespace tavro::ui {

class DatasetModel;

class DbGrid : public QTableView, private db::DatasetObserver {
public:
    enum class EnterKey { NextColumn, Activate, Default };

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    // Not owned; it (and its dataset) outlive the grid or are taken away first.
    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return model_; }

    // Whole rows selected (the restriction grids) or single cells.
    void setRowSelect(bool rows);
    // No editing in the cells: edits go through the window's dialogs.
    void setReadOnly(bool readOnly);
    // Width of a column in average characters of the grid's font.
    // Widths from a count of average characters, or from the widest text the
    // column shows; never narrower than the column's title.
    void setColumnWidthChars(int column, int chars);
    void setColumnWidthText(int column, const QString& widest);
    void setEnterKey(EnterKey key) { enterKey_ = key; }
    void setRightArrowAsTab(bool on) { rightAsTab_ = on; }
    // Sorting by a click on a column title (when the model can sort).
    void setTitleSort(bool on);
    // What a click on a title does in place of the model's sort (a window's
    // own sort handler); true when the rows are sorted by that column.
    void setSortHandler(std::function<bool(int column, Qt::SortOrder order)> handler) { sorter_ = std::move(handler); }

    // A double click on a row, or Enter set to Activate, while there are rows.
    void setOnActivated(std::function<void(int row)> handler) { activated_ = std::move(handler); }
    // Keys the window handles before the grid (Insert, Delete, arrows that
    // leave for another grid); true when handled, and the key is consumed.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The view moves its current cell when rows come or go; that move follows
    // the dataset and must not post or drop the row being entered.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    int titleWidth(int column) const;
    void currentRowChanged(db::Dataset&, int row) override;
    void datasetReset(db::Dataset&) override;
    void followDataset();
    void moveToColumn(int row, int column);
    void titleClicked(int column);

    DatasetModel* model_ = nullptr;
    db::Dataset* observed_ = nullptr;
    EnterKey enterKey_ = EnterKey::NextColumn;
    bool rightAsTab_ = false;
    bool following_ = false;
    bool titleSort_ = true;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    std::function<void(int)> activated_;
    std::function<bool(int, Qt::SortOrder)> sorter_;
    std::function<bool(QKeyEvent*)> keyHandler_;
};

}  // namespace tavro::ui
