/*
 * Builds the navigator's tool buttons from a table indexed by Button and wires each one to run.
 * run asks before a delete, calls perform on the dataset and then recomputes the buttons through
 * enabledFor. The navigator observes its dataset, so resets, inserted and removed rows, cursor
 * moves and state changes also recompute every button's enabled state.
 */
#include "platform/ui/DbNavigator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"

namespace tavro::ui {

namespace {

struct ButtonText {
    const char* icon;  // standard icon name of the freedesktop themes
    QStyle::StandardPixmap fallback;
    const char* hint;
};

// Entries follow the order of the Button enum, since both the constructor and updateButtons index
// this table by the button's value.
const ButtonText kButtons[DbNavigator::ButtonCount] = {
    {"go-first", QStyle::SP_MediaSkipBackward, "Primero"},
    {"go-previous", QStyle::SP_ArrowLeft, "Anterior"},
    {"go-next", QStyle::SP_ArrowRight, "Siguiente"},
    {"go-last", QStyle::SP_MediaSkipForward, "Ultimo"},
    {"list-add", QStyle::SP_FileDialogNewFolder, "Insertar nuevo"},
    {"list-remove", QStyle::SP_TrashIcon, "Borrar"},
    {"document-properties", QStyle::SP_FileDialogDetailedView, "Editar"},
    {"document-save", QStyle::SP_DialogApplyButton, "Aceptar"},
    {"process-stop", QStyle::SP_DialogCancelButton, "Cancelar"},
    {"view-refresh", QStyle::SP_BrowserReload, "Releer"},
};

}  // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int b = 0; b < ButtonCount; ++b) {
        auto* button = new QToolButton(this);
        const ButtonText& t = kButtons[b];
        // The theme's icon is used when the theme has one, otherwise the style's standard pixmap.
        button->setIcon(QIcon::fromTheme(t.icon, style()->standardIcon(t.fallback)));
        button->setToolTip(QString::fromUtf8(t.hint));
        button->setAutoRaise(true);
        // The index is captured by value, so each button runs its own step.
        connect(button, &QToolButton::clicked, this, [this, b] { run(static_cast<Button>(b)); });
        layout->addWidget(button);
        buttons_[b] = button;
    }
    layout->addStretch();
    updateButtons();
}

DbNavigator::~DbNavigator() {
    if (ds_) ds_->removeObserver(this);
}

void DbNavigator::setDataset(db::Dataset* dataset) {
    if (ds_) ds_->removeObserver(this);
    ds_ = dataset;
    if (ds_) ds_->addObserver(this);
    updateButtons();
}

void DbNavigator::setVisibleButtons(std::initializer_list<Button> buttons) {
    // Every button is hidden first, so any button not listed ends up hidden.
    for (QToolButton* b : buttons_) b->hide();
    for (Button b : buttons) buttons_[b]->show();
}

bool DbNavigator::enabledFor(const db::Dataset* ds, Button b) {
    bool active = ds && ds->active();
    if (!active) return false;
    bool browsing = ds->state() == db::DatasetState::Browse;
    bool modifiable = ds->canModify();
    bool rows = !ds->isEmpty();
    // An empty dataset counts as being at both ends. While a row is edited, the moves stay
    // enabled. With 5 rows, browsing at record 4, Next and Last are off and First and Prior are
    // on.
    bool atFirst = !rows || (browsing && ds->recNo() <= 0);
    bool atLast = !rows || (browsing && ds->recNo() >= ds->rowCount() - 1);
    switch (b) {
    case First: case Prior: return !atFirst;
    case Next: case Last: return !atLast;
    case Insert: return modifiable;
    case Delete: return modifiable && rows;
    case Edit: return modifiable && rows && browsing;
    case Post: case Cancel: return !browsing;
    // Refresh only needs an active dataset.
    case Refresh: return true;
    }
    // Reached only for a value outside the enum.
    return false;
}

void DbNavigator::perform(db::Dataset& ds, Button b) {
    switch (b) {
    case First: ds.first(); break;
    case Prior: ds.prior(); break;
    case Next: ds.next(); break;
    case Last: ds.last(); break;
    case Insert: ds.insert(); break;
    case Delete: ds.remove(); break;
    case Edit: ds.edit(); break;
    case Post: ds.post(); break;
    case Cancel: ds.cancel(); break;
    case Refresh: ds.refresh(); break;
    }
}

void DbNavigator::updateButtons() {
    for (int b = 0; b < ButtonCount; ++b) buttons_[b]->setEnabled(enabledFor(ds_, static_cast<Button>(b)));
}

void DbNavigator::run(Button b) {
    if (!ds_) return;
    try {
        // The question is asked only when one is set; any answer but Yes leaves the dataset
        // untouched.
        if (b == Delete && !deleteQuestion_.empty() &&
            prompts().message(deleteQuestion_, "", MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes) {
            updateButtons();
            return;
        }
        perform(*ds_, b);
    } catch (const std::exception& e) {
        // Any failure of the step is shown, and the buttons are recomputed afterwards either way.
        showError(e);
    }
    updateButtons();
}

}  // namespace tavro::ui
