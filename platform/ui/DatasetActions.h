#pragma once
// Actions bound to the steps of one dataset (edit, post, cancel, insert,
// delete, the moves, refresh): each is enabled exactly when its step can be
// taken, as the record buttons are, and follows every change of the
// dataset's state and cursor.  What an action does stays the window's
// handler; perform() takes the step.

#include <QAction>
#include <QPointer>

#include <utility>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/ui/DbNavigator.h"

namespace tavro::ui {

class DatasetActions : private db::DatasetObserver {
public:
    using Step = DbNavigator::Button;

    DatasetActions() = default;
    ~DatasetActions() override;
    DatasetActions(const DatasetActions&) = delete;
    DatasetActions& operator=(const DatasetActions&) = delete;

    // Not owned; it outlives the binding or is taken away first.
    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return ds_; }

    void bind(QAction* action, Step step);
    // Takes the step on the dataset (nothing without one); failures thrown.
    void perform(Step step);
    void update();

private:
    void datasetReset(db::Dataset&) override { update(); }
    void rowInserted(db::Dataset&, int) override { update(); }
    void rowRemoved(db::Dataset&, int) override { update(); }
    void currentRowChanged(db::Dataset&, int) override { update(); }
    void stateChanged(db::Dataset&) override { update(); }

    db::Dataset* ds_ = nullptr;
    std::vector<std::pair<QPointer<QAction>, Step>> bound_;
};

}  // namespace tavro::ui
