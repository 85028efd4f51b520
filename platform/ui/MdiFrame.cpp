/*
 * Runs the frame's child windows inside one QMdiArea. Activating a sub-window drives menu merging:
 * the previous child's menu actions leave the menu bar, and those of the new child, if it
 * implements MergedMenus, go in before the window menu. The window menu is rebuilt each time it
 * opens, keeping the actions it had when setWindowMenu was called. Cascading and tiling work on
 * the visible, non-minimised sub-windows in creation order.
 */
#include "platform/ui/MdiFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <algorithm>

namespace tavro::ui {

MdiFrame::MdiFrame(QWidget* parent) : QMainWindow(parent), area_(new QMdiArea(this))
{
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps activation cycling in creation order, the same order the window menu lists.
    area_->setActivationOrder(QMdiArea::CreationOrder);
    setCentralWidget(area_);
    connect(area_, &QMdiArea::subWindowActivated, this, &MdiFrame::mergeMenusOf);
}

MdiFrame::~MdiFrame()
{
    // The children go with the area; no more merging while they do.
    disconnect(area_, nullptr, this, nullptr);
}

void MdiFrame::setWindowMenu(QMenu* menu)
{
    windowMenu_ = menu;
    // A snapshot of the menu's own actions, so its fixed items must be in the menu before this
    // call; anything added later counts as a window entry.
    windowMenuFixed_ = menu->actions();
    connect(menu, &QMenu::aboutToShow, this, &MdiFrame::fillWindowMenu);
}

void MdiFrame::fillWindowMenu()
{
    if (!windowMenu_) return;
    // Window entries from the last opening are taken out and deleted; every action not in the
    // fixed snapshot counts as one.
    for (QAction* a : windowMenu_->actions())
        if (!windowMenuFixed_.contains(a)) {
            windowMenu_->removeAction(a);
            a->deleteLater();
        }
    const QList<QMdiSubWindow*> subs = area_->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty()) return;
    windowMenu_->addSeparator();
    int number = 1;
    for (QMdiSubWindow* sub : subs) {
        QString title = sub->windowTitle();
        // Only the first nine windows get a keyboard mnemonic, &1 to &9.
        if (number < 10) title = QStringLiteral("&%1 %2").arg(number).arg(title);
        QAction* a = windowMenu_->addAction(title);
        a->setCheckable(true);
        a->setChecked(sub == area_->activeSubWindow());
        // A guarded pointer, so an entry whose window has closed meanwhile does nothing.
        QPointer<QMdiSubWindow> target = sub;
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            area_->setActiveSubWindow(target);
        });
        ++number;
    }
}

void MdiFrame::mergeMenusOf(QMdiSubWindow* sub)
{
    // Removed only from the menu bar, so the menus stay with their child; a null pointer means the
    // action is already gone.
    for (const QPointer<QAction>& a : merged_)
        if (a) menuBar()->removeAction(a);
    merged_.clear();
    auto* child = sub ? dynamic_cast<MergedMenus*>(sub->widget()) : nullptr;
    if (!child) return;
    // Without a window menu, insertAction with a null position appends the child's menus at the
    // end of the bar.
    QAction* before = windowMenu_ ? windowMenu_->menuAction() : nullptr;
    for (QMenu* m : child->mergedMenus()) {
        menuBar()->insertAction(before, m->menuAction());
        merged_.push_back(m->menuAction());
    }
}

QMdiSubWindow* MdiFrame::addChild(QWidget* child)
{
    // Both the child and its sub-window delete themselves on close, which empties the QPointer
    // refs that showChild relies on.
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = area_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(child->windowIcon());
    const bool maximized = child->windowState() & Qt::WindowMaximized;
    // A normal child keeps the size it was given, its frame around it.
    const QSize wanted = child->testAttribute(Qt::WA_Resized) ? child->size() : QSize();
    child->show();
    if (maximized) {
        sub->showMaximized();
    } else {
        sub->show();
        // The frame's decoration is the difference between the sub-window and the child after
        // show. Adding it keeps the child at its given size: a 600x400 child in a sub-window 8
        // wider and 30 taller gets 608x430.
        if (wanted.isValid()) sub->resize(wanted + (sub->size() - child->size()));
    }
    return sub;
}

QWidget* MdiFrame::showChild(QPointer<QWidget>& ref, const std::function<QWidget*()>& create)
{
    // A null QPointer means the child was never created or has been deleted, so a new one is made.
    if (!ref) {
        QWidget* w = create ? create() : nullptr;
        if (!w) return nullptr;
        ref = w;
        addChild(w);
        return w;
    }
    QWidget* w = ref.data();
    QWidget* frame = w->parentWidget();
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    if (sub) {
        if (sub->isMinimized())
            sub->showMaximized();
        else
            sub->show();
        area_->setActiveSubWindow(sub);
    } else {
        // A widget that is not inside a sub-window is just shown.
        w->show();
    }
    return w;
}

QList<QWidget*> MdiFrame::children() const
{
    QList<QWidget*> out;
    for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget()) out.push_back(sub->widget());
    return out;
}

QWidget* MdiFrame::activeChild() const
{
    QMdiSubWindow* sub = area_->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

namespace {
// The windows that arranging moves: visible and not minimised.
QList<QMdiSubWindow*> arrangedWindows(QMdiArea* area)
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized()) subs.push_back(s);
    return subs;
}
}  // namespace

void MdiFrame::cascade()
{
    QList<QMdiSubWindow*> subs = arrangedWindows(area_);
    if (subs.isEmpty()) return;
    // The active window ends on top, where its whole frame shows.
    if (QMdiSubWindow* active = area_->activeSubWindow(); active && subs.removeOne(active)) subs.push_back(active);
    const QRect r = area_->viewport()->rect();
    // Each window one title bar below and right of the one before, all of one
    // size, as large as the frame lets every title show; past two thirds of
    // the frame the steps start again at its corner.
    const int step = std::max(8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()) + 2);
    // With a 900x600 viewport and step 24, room is 600/3/24 = 8. Five windows give steps 4, each
    // 804x504, at offsets 0, 24, 48, 72 and 96. Twelve windows wrap back to the corner after nine.
    const int room = std::max(0, std::min(r.width(), r.height()) / 3 / step);
    const int steps = std::min(int(subs.size()) - 1, room);
    const QSize size(r.width() - steps * step, r.height() - steps * step);
    for (int i = 0; i < int(subs.size()); ++i) {
        QMdiSubWindow* s = subs[i];
        if (s->isMaximized()) s->showNormal();
        const int at = (i % (steps + 1)) * step;
        s->setGeometry(QRect(r.topLeft() + QPoint(at, at), size));
        s->raise();
    }
    // The last one raised, the former active window when there was one, ends active.
    area_->setActiveSubWindow(subs.back());
}

namespace {
// Lays the visible, not minimised windows in one row or one column.
void tile(QMdiArea* area, bool vertical)
{
    const QList<QMdiSubWindow*> subs = arrangedWindows(area);
    if (subs.isEmpty()) return;
    const QRect r = area->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = subs[i];
        if (s->isMaximized()) s->showNormal();
        if (vertical) {
            // Integer division leaves a remainder, and the last window takes it: a width of 1000
            // over 3 windows gives 333, 333 and 334.
            const int w = r.width() / n;
            s->setGeometry(r.left() + i * w, r.top(), i == n - 1 ? r.width() - i * w : w, r.height());
        } else {
            const int h = r.height() / n;
            s->setGeometry(r.left(), r.top() + i * h, r.width(), i == n - 1 ? r.height() - i * h : h);
        }
    }
}
}  // namespace

void MdiFrame::tileHorizontal() { tile(area_, false); }
void MdiFrame::tileVertical() { tile(area_, true); }

void MdiFrame::closeActiveChild() { area_->closeActiveSubWindow(); }

}  // namespace tavro::ui
