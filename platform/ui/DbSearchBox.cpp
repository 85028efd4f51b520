/*
 * Incremental search box: each text the user types (textEdited, so not setText) moves the target
 * dataset to the first row whose field begins with that text, with the case option given to
 * setTarget.
 */
#include "platform/ui/DbSearchBox.h"

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"
#include "platform/db/Dataset.h"

namespace tavro::ui {

DbSearchBox::DbSearchBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { search(text); });
}

void DbSearchBox::setTarget(db::Dataset* dataset, std::string field, bool caseInsensitive) {
    ds_ = dataset;
    field_ = std::move(field);
    caseInsensitive_ = caseInsensitive;
}

bool DbSearchBox::search(const QString& text) {
    // No target or a closed dataset: nothing happens.
    if (!ds_ || !ds_->active()) return false;
    db::LocateOptions o;
    o.caseInsensitive = caseInsensitive_;
    o.match = db::LocateMatch::Prefix;
    try {
        // fromRow is left at the LocateOptions default; a failure is shown and reads as no match.
        return ds_->locate(field_, {db::Value(text.toStdString())}, o);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
}

}  // namespace tavro::ui
