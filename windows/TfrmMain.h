#pragma once
// The main window: the MDI frame with the main menu, the tool bar and the
// status bar bound to the actions module, and the one receiver of WM_MAINCMD.
// Peers (a second start, the import program) reach it through its window
// handle and the single-instance socket of the class "Tavro 1.1"; from them it
// accepts only MC_ACTIVATE and MC_IMPORT_DONE.

#include "platform/ui/MdiFrame.h"

#include <QLabel>
#include <QPointer>
#include <QToolBar>

#include <array>
#include <cstdint>
#include <memory>

namespace tavro {

namespace ipc {
class InstanceEndpoint;
class PeerEndpoint;
}  // namespace ipc

class TdmVacas;
class WindowMessageEvent;

inline constexpr const char* kMainWindowClass = "Tavro 1.1";
inline constexpr const char* kApplicationTitle = "Tavro 1.1 uX";

class TfrmMain : public ui::MdiFrame {
    Q_OBJECT
public:
    // listen: take the single-instance socket and a peer handle (tests of
    // the window alone may leave it off).
    explicit TfrmMain(TdmVacas& actions, bool listen = true);
    ~TfrmMain() override;

    QToolBar* tb;
    std::array<QLabel*, 4> sb{};   // the status panels
    QMenu* windowMenu = nullptr;

    // ---- the commands ----
    void RefreshCaption();
    void StartupDone();
    void ActivateInstance();
    void ImportNotice();
    void SetActionEnabled(int kind, bool deactivated);
    void CloseAllChildren();
    // Handles one WM_MAINCMD; unknown codes are ignored.
    void MainCommand(const WindowMessageEvent& message);

    // The handle peers post to (0 when not listening).
    std::uint32_t peerHandle() const;
    bool listeningAsInstance() const;

    // Closes the frame after the exit action already closed the work file.
    void closeWithoutAsking();

signals:
    // A WM_MAINCMD code was handled (also the ignored ones).
    void commandHandled(int code);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();

    TdmVacas& actions_;
    std::unique_ptr<ipc::InstanceEndpoint> instance_;
    std::unique_ptr<ipc::PeerEndpoint> peer_;
    bool closeAsked_ = false;
};

extern TfrmMain* frmMain;

}  // namespace tavro
