#pragma once
// The record buttons of a dataset: first, prior, next, last, insert, delete,
// edit, post, cancel and refresh, each enabled by the dataset's state as the
// standard dataset actions are (moves while there is somewhere to go, edits
// while the dataset is modifiable, post and cancel while a row is edited).
// Failures are shown through the installed prompts.

#include <QToolButton>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <string>

#include "platform/db/Dataset.h"

namespace tavro::ui {

class DbNavigator : public QWidget, private db::DatasetObserver {
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = Refresh + 1;

    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    // Not owned; it outlives the navigator or is taken away first.
    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return ds_; }

    void setVisibleButtons(std::initializer_list<Button> buttons);
    QToolButton* button(Button b) const { return buttons_[b]; }
    // Asked (Yes/No) before a delete; empty: no question.
    void setDeleteQuestion(std::string question) { deleteQuestion_ = std::move(question); }

    // What a click on the button does.
    void run(Button b);
    void updateButtons();

    // The rule both the buttons and the dataset actions of the windows
    // follow: whether the button's step can be taken now, and taking it
    // (failures thrown).
    static bool enabledFor(const db::Dataset* dataset, Button b);
    static void perform(db::Dataset& dataset, Button b);

private:
    void datasetReset(db::Dataset&) override { updateButtons(); }
    void rowInserted(db::Dataset&, int) override { updateButtons(); }
    void rowRemoved(db::Dataset&, int) override { updateButtons(); }
    void currentRowChanged(db::Dataset&, int) override { updateButtons(); }
    void stateChanged(db::Dataset&) override { updateButtons(); }

    db::Dataset* ds_ = nullptr;
    std::array<QToolButton*, ButtonCount> buttons_{};
    std::string deleteQuestion_;
};

}  // namespace tavro::ui
