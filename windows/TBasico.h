#pragma once
// The base windows of the catalogue and list windows.  TBasico is the first
// of three: an MDI child, shown maximised, with the green title header `np`
// and its own menus `mm`, which the frame merges into the main menu while the
// window is active.  When it closes it is freed and tells the main window
// (WM_MAINCMD code 7), which forgets it, so the next request makes it anew.
//
// Deriving: build the window's widgets in the constructor, then make it with
// TBasico::Create<W>(...), which runs FormCreate() once the whole object
// exists (a constructor cannot reach the descendants' overrides).  Every
// handler below is virtual; a descendant that replaces one calls the base
// handler itself where it wants the base behaviour.  Register a catalogue
// window once at start with registerCatalogueWindow<W>(ChildWindow::TfrmNut): the
// actions module then shows at most one of it.

#include "platform/ui/MdiFrame.h"
#include "platform/ui/TitleHeader.h"
#include "windows/WindowRegistry.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <string>
#include <utility>

class QCloseEvent;
class QMdiSubWindow;
class QVBoxLayout;

namespace tavro {

class TBasico : public QWidget, public ui::MergedMenus {
public:
    explicit TBasico(QWidget* parent = nullptr);
    ~TBasico() override;

    // Makes the window and runs its creation handler; a creation that fails
    // frees the window and passes the failure on.
    template <class W, class... A>
    static W* Create(A&&... args)
    {
        W* w = new W(std::forward<A>(args)...);
        try {
            w->FormCreate();
        } catch (...) {
            delete w;
            throw;
        }
        return w;
    }

    // ---- handlers -------------------------------------------------------
    // At creation (after the constructor); nothing in this base.
    virtual void FormCreate() {}
    // The window closes: it will be freed, and the main window is told.
    virtual void FormClose(QCloseEvent* event);
    // The window became, or stopped being, the active MDI child.
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}

    // MergedMenus: the window's menus `mm`.
    QList<QMenu*> mergedMenus() const override { return mm; }
    // Whether the window is the frame's active child now.
    bool isActiveChild() const { return active_; }

    ui::TitleHeader* np;   // the title header
    QList<QMenu*> mm;      // the window's menus, in order

protected:
    // Where descendants lay out their contents, below the header.
    QVBoxLayout* body() const { return body_; }
    // A menu of the window, named as the menu bar shows it.
    QMenu* addMenu(const QString& title);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followActivation(QMdiSubWindow* activated);

    QVBoxLayout* body_;
    QPointer<QMdiSubWindow> sub_;
    bool active_ = false;
    bool closing_ = false;
};

// Registers W as the single-instance child window of that slot; a window
// registered there before (a test's stand-in) is kept.
template <class W>
void registerCatalogueWindow(ChildWindow window)
{
    if (!childWindowFactory(window))
        registerChildWindow(window, [](QWidget*) -> QWidget* { return TBasico::Create<W>(); });
}

}  // namespace tavro
