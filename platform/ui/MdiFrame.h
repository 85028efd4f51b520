#pragma once
// The multiple-document frame: a QMainWindow around a QMdiArea, with the
// window menu (its fixed actions, then the list of open child windows), tiling
// in both directions, cascading, and the menus of the active child merged into
// the frame's menu bar before the window menu.

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace tavro::ui {

// A child window that brings menus of its own into the frame's menu bar
// while it is active.
class MergedMenus {
public:
    virtual ~MergedMenus() = default;
    virtual QList<QMenu*> mergedMenus() const = 0;
};

class MdiFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MdiFrame(QWidget* parent = nullptr);
    ~MdiFrame() override;

    QMdiArea* mdiArea() const { return area_; }

    // The menu under which the open child windows are listed after its own items.
    void setWindowMenu(QMenu* menu);

    // Shows a single-instance child: creates it through create when ref is
    // empty (and keeps it in ref), brings back a minimised one maximised,
    // otherwise shows and activates it.  Null when create gives none.
    QWidget* showChild(QPointer<QWidget>& ref, const std::function<QWidget*()>& create);
    // Adds a new child window to the frame and shows it (maximised when the
    // child asked for it with setWindowState).
    QMdiSubWindow* addChild(QWidget* child);

    // The child widgets, in the frame's order (creation order).
    QList<QWidget*> children() const;
    QWidget* activeChild() const;

    void cascade();
    void tileHorizontal();   // one above the other, each the full width
    void tileVertical();     // side by side, each the full height
    void closeActiveChild();

private:
    void fillWindowMenu();
    void mergeMenusOf(QMdiSubWindow* sub);

    QMdiArea* area_;
    QPointer<QMenu> windowMenu_;
    QList<QAction*> windowMenuFixed_;
    QList<QPointer<QAction>> merged_;   // a child's menus may go before the frame
};

}  // namespace tavro::ui
