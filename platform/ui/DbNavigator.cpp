#include "platform/ui/DbNavigator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>

#include "platform/Prompts.h"

namespace tavro::ui {

namespace {

struct ButtonText {
    const char* icon;  // standard icon name of the freedesktop themes
    QStyle::StandardPixmap fallback;
    const char* hint;
};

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
        button->setIcon(QIcon::fromTheme(t.icon, style()->standardIcon(t.fallback)));
        button->setToolTip(QString::fromUtf8(t.hint));
        button->setAutoRaise(true);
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
    for (QToolButton* b : buttons_) b->hide();
    for (Button b : buttons) buttons_[b]->show();
}

void DbNavigator::updateButtons() {
    bool active = ds_ && ds_->active();
    bool browsing = active && ds_->state() == db::DatasetState::Browse;
    bool editing = active && !browsing;
    bool modifiable = active && ds_->canModify();
    bool rows = active && !ds_->isEmpty();
    bool atFirst = !rows || (browsing && ds_->recNo() <= 0);
    bool atLast = !rows || (browsing && ds_->recNo() >= ds_->rowCount() - 1);
    buttons_[First]->setEnabled(active && !atFirst);
    buttons_[Prior]->setEnabled(active && !atFirst);
    buttons_[Next]->setEnabled(active && !atLast);
    buttons_[Last]->setEnabled(active && !atLast);
    buttons_[Insert]->setEnabled(modifiable);
    buttons_[Delete]->setEnabled(modifiable && rows);
    buttons_[Edit]->setEnabled(modifiable && rows && browsing);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
    buttons_[Refresh]->setEnabled(active);
}

void DbNavigator::run(Button b) {
    if (!ds_) return;
    try {
        switch (b) {
        case First: ds_->first(); break;
        case Prior: ds_->prior(); break;
        case Next: ds_->next(); break;
        case Last: ds_->last(); break;
        case Insert: ds_->insert(); break;
        case Delete:
            if (!deleteQuestion_.empty() &&
                prompts().message(deleteQuestion_, "", MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes)
                break;
            ds_->remove();
            break;
        case Edit: ds_->edit(); break;
        case Post: ds_->post(); break;
        case Cancel: ds_->cancel(); break;
        case Refresh: ds_->refresh(); break;
        }
    } catch (const std::exception& e) {
        prompts().message(e.what(), "", MessageKind::Error, mbOK);
    }
    updateButtons();
}

}  // namespace tavro::ui
