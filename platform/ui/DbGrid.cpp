/*
 * Implements the data-aware grid. setDatasetModel registers the grid as an observer of the model's
 * dataset, so cursor moves and resets call followDataset, which puts the current cell on the
 * dataset's record. The other way runs through currentChanged, which posts or cancels the pending
 * row and moves the dataset. The following_ flag marks index changes the grid makes itself so they
 * do not feed back into the dataset. Title clicks sort through the handler or the model, and
 * keyPressEvent adds the Enter, Right and Escape rules.
 */
#include "platform/ui/DbGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/DatasetModel.h"

namespace tavro::ui {

DbGrid::DbGrid(QWidget* parent) : QTableView(parent) {
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(true);
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are at least 17 pixels, or the font height plus 4; the fixed mode means no row is
    // measured.
    rows->setDefaultSectionSize(std::max(17, fontMetrics().height() + 4));
    rows->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    // A title click goes to titleClicked rather than to Qt's own sorting.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { titleClicked(column); });
}

DbGrid::~DbGrid() {
    if (observed_) observed_->removeObserver(this);
}

void DbGrid::setDatasetModel(DatasetModel* model) {
    // Leave the old dataset first, so its notices stop reaching a grid that no longer shows it.
    if (observed_) observed_->removeObserver(this);
    observed_ = nullptr;
    model_ = model;
    setModel(model);
    if (model) {
        observed_ = &model->dataset();
        observed_->addObserver(this);
        // Put the current cell on the dataset's current record at once.
        followDataset();
    }
}

void DbGrid::setRowSelect(bool rows) {
    setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DbGrid::setReadOnly(bool readOnly) {
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

int DbGrid::titleWidth(int column) const {
    // Zero when there is no model or the column is past the model's columns; otherwise the
    // header's size hint for the title.
    return model() && column < model()->columnCount() ? horizontalHeader()->sectionSizeHint(column) : 0;
}

// Never narrower than the column's title (with room for the sort mark).
void DbGrid::setColumnWidthChars(int column, int chars) {
    // With an average character of 7 pixels, 10 characters give 78 pixels, unless the title needs
    // more.
    setColumnWidth(column, std::max(fontMetrics().averageCharWidth() * chars + 8, titleWidth(column)));
}

void DbGrid::setColumnWidthText(int column, const QString& widest) {
    setColumnWidth(column, std::max(fontMetrics().horizontalAdvance(widest) + 16, titleWidth(column)));
}

void DbGrid::setTitleSort(bool on) {
    titleSort_ = on;
    if (!on) horizontalHeader()->setSortIndicatorShown(false);
}

void DbGrid::titleClicked(int column) {
    if (!model_ || !titleSort_) return;
    // A second click on the sorted column while ascending sorts descending; any other click sorts
    // ascending. Sorted ascending on column 2, clicking 2 gives descending, then clicking 2 again
    // gives ascending.
    Qt::SortOrder order = column == model_->sortedColumn() && order_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                           : Qt::AscendingOrder;
    // The window's sort handler, when set, replaces the model's sort; on failure the remembered
    // order and the indicator stay as they were.
    if (!(sorter_ ? sorter_(column, order) : model_->sortByColumn(column, order))) return;
    order_ = order;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

void DbGrid::followDataset() {
    if (!model_) return;
    db::Dataset& ds = model_->dataset();
    // An inactive dataset gives -1, and the row is also checked against the model's rows, so
    // nothing moves.
    int row = ds.active() ? ds.recNo() : -1;
    if (row < 0 || row >= model_->rowCount()) return;
    // setCurrentIndex calls currentChanged; the flag stops it from moving the dataset back.
    following_ = true;
    // Keeps the column the user was in, clamped to the model's columns; 0 when there is no current
    // cell.
    int column = std::max(0, currentIndex().column());
    QModelIndex target = model_->index(row, std::min(column, model_->columnCount() - 1));
    setCurrentIndex(target);
    scrollTo(target);
    following_ = false;
}

void DbGrid::currentRowChanged(db::Dataset&, int) { followDataset(); }
void DbGrid::datasetReset(db::Dataset&) { followDataset(); }

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Rows shifting under the index (a cancelled insert going) are no move
    // of the user's: posting there would keep a row the user dropped.
    if (following_ || !model_ || !current.isValid() || model_->changingRows()) return;
    db::Dataset& ds = model_->dataset();
    // A move within the same row (another column) takes no dataset step.
    if (!ds.active() || current.row() == ds.recNo()) return;
    try {
        // Leaving a row posts its edit (or drops an untouched one) first.
        if (ds.state() != db::DatasetState::Browse) {
            if (ds.modified()) ds.post();
            else ds.cancel();
        }
        // A row at or past the dataset's row count is not moved to.
        if (current.row() < ds.rowCount()) ds.moveTo(current.row());
    } catch (const std::exception& e) {
        // After a failure, followDataset puts the selection back on the dataset's actual row, for
        // example the row whose post was refused.
        showError(e);
    }
    followDataset();
}

void DbGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The previous value is restored rather than cleared, as this may run while the flag is
    // already set.
    const bool was = following_;
    following_ = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    following_ = was;
}

void DbGrid::rowsInserted(const QModelIndex& parent, int start, int end) {
    const bool was = following_;
    following_ = true;
    QTableView::rowsInserted(parent, start, end);
    following_ = was;
}

// Moves to the first visible column at or after the given one; when there is none, it wraps to the
// first visible column of the next row, and on the last row it stays.
void DbGrid::moveToColumn(int row, int column) {
    if (!model_ || model_->columnCount() == 0) return;
    for (int c = column; c < model_->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        setCurrentIndex(model_->index(row, c));
        return;
    }
    if (row + 1 < model_->rowCount()) moveToColumn(row + 1, 0);
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    // The window's key handler is asked before any grid rule.
    if (keyHandler_ && keyHandler_(event)) {
        event->accept();
        return;
    }
    int row = currentIndex().row();
    int column = currentIndex().column();
    bool hasRows = model_ && model_->rowCount() > 0;
    switch (event->key()) {
    case Qt::Key_Return: case Qt::Key_Enter:
        // With a cell editor open, or Enter left to the default, Qt handles the key (the editor's
        // commit).
        if (state() == QAbstractItemView::EditingState || enterKey_ == EnterKey::Default) break;
        if (enterKey_ == EnterKey::Activate) {
            // The key is consumed even when there is no handler or no current row.
            if (hasRows && activated_ && row >= 0) activated_(row);
        } else if (hasRows && row >= 0) {
            moveToColumn(row, column + 1);
        }
        event->accept();
        return;
    case Qt::Key_Right:
        if (rightAsTab_ && hasRows && row >= 0 && state() != QAbstractItemView::EditingState) {
            moveToColumn(row, column + 1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Only without an open editor: Escape in an editor goes to Qt and closes the editor first,
        // and a second Escape cancels the row.
        if (model_ && state() != QAbstractItemView::EditingState &&
            model_->dataset().state() != db::DatasetState::Browse) {
            try {
                model_->dataset().cancel();
            } catch (const std::exception& e) {
                showError(e);
            }
            event->accept();
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex at = indexAt(event->position().toPoint());
    // With an activation handler set, a double click never opens the cell editor, and it is
    // consumed even on an empty area.
    if (activated_) {
        if (at.isValid() && model_ && model_->rowCount() > 0) activated_(at.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

}  // namespace tavro::ui
