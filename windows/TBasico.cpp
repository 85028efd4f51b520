#include "windows/TBasico.h"

#include "platform/ui/Guard.h"
#include "windows/MainCommands.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace tavro {

TBasico::TBasico(QWidget* parent) : QWidget(parent), np(new ui::TitleHeader(this)), body_(new QVBoxLayout)
{
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(np);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    layout->addLayout(body_, 1);
}

TBasico::~TBasico()
{
    // What the descendants were is gone: no handler runs any more.
    closing_ = true;
    if (sub_ && sub_->mdiArea()) disconnect(sub_->mdiArea(), nullptr, this, nullptr);
    for (QMenu* m : mm) delete m;
}

QMenu* TBasico::addMenu(const QString& title)
{
    auto* m = new QMenu(title);
    mm.push_back(m);
    return m;
}

void TBasico::closeEvent(QCloseEvent* event)
{
    event->accept();
    FormClose(event);
    if (event->isAccepted()) closing_ = true;
}

void TBasico::FormClose(QCloseEvent*)
{
    setAttribute(Qt::WA_DeleteOnClose);
    postWindowClosed(this);
}

void TBasico::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || sub == sub_ || !sub->mdiArea()) return;
    sub_ = sub;
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, &TBasico::followActivation);
    followActivation(sub->mdiArea()->activeSubWindow());
}

void TBasico::followActivation(QMdiSubWindow*)
{
    // The area's active window, not the signal's argument: the frame losing
    // the focus to another program deactivates no child.
    if (closing_ || !sub_ || !sub_->mdiArea()) return;
    const bool now = sub_->mdiArea()->activeSubWindow() == sub_;
    if (now == active_) return;
    active_ = now;
    if (!now) {
        ui::runGuarded([this] { FormDeactivate(); });
        return;
    }
    // The window left tells its deactivation first (in its own handler of
    // this signal), whichever was connected first: two kinds share an action.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closing_ && active_) ui::runGuarded([this] { FormActivate(); });
        },
        Qt::QueuedConnection);
}

}  // namespace tavro
