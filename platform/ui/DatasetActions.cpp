/*
 * Keeps each bound action's enabled state matching DbNavigator for the current dataset; swapping
 * datasets, binding, performing a step and every observer notice end in update().
 */
#include "platform/ui/DatasetActions.h"

namespace tavro::ui {

DatasetActions::~DatasetActions()
{
    if (ds_) ds_->removeObserver(this);
}

void DatasetActions::setDataset(db::Dataset* dataset)
{
    if (ds_) ds_->removeObserver(this);
    ds_ = dataset;
    if (ds_) ds_->addObserver(this);
    update();
}

void DatasetActions::bind(QAction* action, Step step)
{
    bound_.emplace_back(action, step);
    update();
}

void DatasetActions::perform(Step step)
{
    if (ds_) DbNavigator::perform(*ds_, step);
    update();
}

void DatasetActions::update()
{
    // QPointer turns a deleted action into null, which is skipped.
    for (const auto& [action, step] : bound_)
        if (action) action->setEnabled(DbNavigator::enabledFor(ds_, step));
}

}  // namespace tavro::ui
