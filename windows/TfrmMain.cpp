/*
 * The main MDI frame builds its menus, tool bar and status bar from the named actions in the
 * TdmVacas action list, and can listen both as the single instance and as a peer endpoint.
 * Window-message events arrive through event(), which runs MainCommand under a guard and
 * dispatches each WM_MAINCMD code to a handler or to the action module. Several handlers let
 * messages through partway, so they hold a QPointer to the frame and stop once it is gone. Closing
 * first asks the work file to close and keeps the frame open while that close is still under way.
 */
#include "windows/TfrmMain.h"

#include "platform/Prompts.h"
#include "platform/format/TextCodec.h"
#include "platform/ipc/PeerEndpoint.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "storage/GenProcWork.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmAcerca.h"
#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <QToolButton>

namespace tavro {

// The destructor clears this when it still points at the frame being destroyed.
TfrmMain* frmMain = nullptr;

namespace {

struct MenuItem {
    const char* action;   // "-" for a separator, "+Title" opens a submenu, "+" closes it
};

// "+Title" makes a new submenu the target until "+" returns to the top menu, and every submenu is
// added to the top menu, so submenus never nest. For example, {"a", "+Sub", "b", "+", "c"} puts a
// and c in the menu and b in Sub.
void fillMenu(QMenu* menu, ui::ActionList& al, std::initializer_list<const char*> items)
{
    QMenu* target = menu;
    for (const char* item : items) {
        const std::string name = item;
        if (name == "-")
            target->addSeparator();
        else if (name == "+")
            target = menu;
        else if (name[0] == '+')
            target = menu->addMenu(QString::fromUtf8(item + 1));
        else
            target->addAction(al.action(name));
    }
}

// The printable form of a name from a peer, for the question.
std::string shownName(const std::string& name)
{
    std::string out;
    // Only bytes below 0x20 change, so "a\nb" becomes "a?b" while UTF-8 bytes above 0x7F stay as
    // they are.
    for (char c : name) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
}

}  // namespace

TfrmMain::TfrmMain(TdmVacas& actions, bool listen) : actions_(actions)
{
    setObjectName("frmMain");
    setWindowTitle("Tavro");
    setWindowIcon(actions_.al.action("acLR")->icon());
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    actions_.setFrame(this);
    // Both endpoints take the same list, so from outside only the activate and import-done codes
    // of WM_MAINCMD are accepted.
    if (listen) {
        const std::vector<ipc::MessageListener::Accepted> accepted{{WM_MAINCMD, MC_ACTIVATE},
                                                                   {WM_MAINCMD, MC_IMPORT_DONE}};
        instance_ = std::make_unique<ipc::InstanceEndpoint>(this, accepted);
        instance_->listen(kMainWindowClass);
        peer_ = std::make_unique<ipc::PeerEndpoint>(this, accepted);
        peer_->listen();
    }
    // The frame gets three quarters of the available area and is centred. A 1920x1040 area gives
    // 1440x780, and rect() is read after the resize so the centring uses the new size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.size() * 3 / 4);
        move(area.center() - rect().center());
    }
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this) frmMain = nullptr;
    // The frame unregisters itself only if it is still the registered main window, so a newer main
    // window is not unset.
    if (mainWindow() == this) setMainWindow(nullptr);
}

void TfrmMain::BuildMenus()
{
    ui::ActionList& al = actions_.al;
    QMenuBar* bar = menuBar();
    fillMenu(bar->addMenu("&Sistema"), al,
             {"acAbrir", "acGuardar", "acGuardarcomo", "acNuevo", "-", "acImport", "-", "acProp", "-", "acPrtSetup",
              "acSisOpc", "-", "acSalir"});
    fillMenu(bar->addMenu("&Editar"), al,
             {"acNut", "acIns", "acCat", "-", "acNutCla", "-", "acPrec", "acCxN", "acCN", "-", "acLR", "acMM"});
    fillMenu(bar->addMenu("&Reportes"), al,
             {"acRepNut", "acRepNC", "-", "acRepIns", "-", "acRepPx", "acRepMS", "+Contenido nutricional", "acRep1Ins",
              "acRepInsT", "-", "acRep1NxI", "acRepIxN", "+", "-", "acRepGr", "acRep1Gr", "-", "acRepFor", "-",
              "acListDB"});
    fillMenu(bar->addMenu("&Herramientas"), al, {"acLote", "-", "acBE"});
    windowMenu = bar->addMenu("&Ventana");
    fillMenu(windowMenu, al,
             {"WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "-", "WindowClose1"});
    // The Window menu has to exist before it is registered as the MDI window menu.
    setWindowMenu(windowMenu);
    fillMenu(bar->addMenu("A&yuda"), al, {"HelpContents1", "HelpOnHelp1", "HelpTopicSearch1", "-", "acAcerca"});
}

void TfrmMain::BuildToolBar()
{
    tb = addToolBar("Herramientas");
    tb->setObjectName("tb");
    tb->setMovable(false);
    tb->setIconSize(QSize(32, 32));
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont bold = tb->font();
    bold.setBold(true);
    tb->setFont(bold);
    ui::ActionList& al = actions_.al;
    // "-" adds a separator. Each other name adds its action and, when the tool bar made a
    // QToolButton for it, enlarges and bolds that button.
    for (const char* name : {"acSalir", "-", "acGuardar", "WindowClose1", "acLR", "acPrec"}) {
        if (std::string(name) == "-") {
            tb->addSeparator();
            continue;
        }
        tb->addAction(al.action(name));
        if (auto* button = qobject_cast<QToolButton*>(tb->widgetForAction(al.action(name)))) {
            button->setMinimumSize(122, 38);
            button->setFont(bold);
        }
    }
}

void TfrmMain::BuildStatusBar()
{
    // The first three panels keep their widths whatever they show (the
    // first one wide enough for the main menu's hints); the last one, the
    // work file, takes the rest.
    int hints = 150;
    // The first panel is as wide as the longest status tip plus 16, with a floor of 150. The cap
    // of 400 below means a 500-pixel tip gives a 400-pixel panel.
    for (const auto& [name, action] : actions_.al.actions())
        hints = std::max(hints, fontMetrics().horizontalAdvance(action->statusTip()) + 16);
    const int widths[4] = {std::min(hints, 400), 200, 100, 50};
    for (int i = 0; i < 4; ++i) {
        sb[std::size_t(i)] = new QLabel(this);
        if (i < 3)
            sb[std::size_t(i)]->setFixedWidth(widths[i]);
        else
            sb[std::size_t(i)]->setMinimumWidth(widths[i]);
        sb[std::size_t(i)]->setFrameShape(QFrame::StyledPanel);
        // Only the fourth panel gets a stretch of 1, so it alone takes the width left over.
        statusBar()->addPermanentWidget(sb[std::size_t(i)], i == 3 ? 1 : 0);
    }
    // The hints of the menus and the tool bar show in the first panel; a
    // longer one is cut with "…" and shown whole as the panel's tip.
    connect(statusBar(), &QStatusBar::messageChanged, sb[0], [panel = sb[0]](const QString& hint) {
        // The text room is the contents width less both margins and 4 more pixels.
        const int room = panel->contentsRect().width() - 2 * panel->margin() - 4;
        const QString shown = panel->fontMetrics().elidedText(hint, Qt::ElideRight, room);
        panel->setText(shown);
        // A tip is set only when the hint had to be cut, and a hint that fits clears it.
        panel->setToolTip(shown == hint ? QString() : hint);
    });
}

// Zero when the frame was built without listening.
std::uint32_t TfrmMain::peerHandle() const { return peer_ ? peer_->handle() : 0; }

bool TfrmMain::listeningAsInstance() const { return instance_ && instance_->listening(); }

bool TfrmMain::event(QEvent* e)
{
    if (e->type() == WindowMessageEvent::eventType()) {
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        if (m.message() == WM_MAINCMD) {
            const int code = m.code();
            // The code is read first and the signal is sent only if the command did not destroy
            // the frame.
            QPointer<TfrmMain> self(this);
            ui::runGuarded([&] { MainCommand(m); });
            if (self) emit commandHandled(code);
        }
        return true;
    }
    if (e->type() == WindowClosedEvent::eventType()) {
        const auto& m = static_cast<const WindowClosedEvent&>(*e);
        // A window already freed is never looked up by its old address: a new
        // window may live there now.
        ui::runGuarded([&] { actions_.ForgetWindow(m.window()); });
        emit commandHandled(MC_WINDOW_CLOSED);
        return true;
    }
    // Any other event goes to the MDI frame.
    return ui::MdiFrame::event(e);
}

void TfrmMain::MainCommand(const WindowMessageEvent& m)
{
    switch (m.code()) {
    case MC_REFRESH_CAPTION: RefreshCaption(); break;
    case MC_STARTUP_DONE: StartupDone(); break;
    case MC_ACTIVATE: ActivateInstance(); break;
    case MC_IMPORT_DONE: ImportNotice(); break;
    // The low 16 bits of data are the kind and the high 16 bits the flag. For example, 0x10001
    // gives kind 1 and flag 1, which enables acIns.
    case MC_WINDOW_ACTIVE: SetActionEnabled(int(m.data() & 0xFFFF), ((m.data() >> 16) & 0xFFFF) != 0); break;
    case MC_SHOW_FORMULAS: actions_.ShowFormulaList(m.data()); break;
    case MC_SHOW_MIXES: actions_.ShowManualMixList(m.data()); break;
    case MC_SHOW_CONTENTS: actions_.ShowIngredientContents(m.data()); break;
    case MC_CLOSE_ALL: CloseAllChildren(); break;
    case MC_OPEN_FORMULA:
    case MC_OPEN_MIX: {
        const CodePair pair = m.pair();
        // Nothing happens when no opener is registered for the window kind.
        if (const PairOpener open = pairOpener(m.code() == MC_OPEN_FORMULA ? PairWindow::AbrirFormula : PairWindow::AbrirMezcla))
            open(this, pair.first, pair.second);
        break;
    }
    case MC_REFRESH_WINDOW: actions_.RefreshWindow(int(m.data() & 0xFFFF)); break;
    default: break;   // every other code is ignored
    }
}

void TfrmMain::RefreshCaption()
{
    std::string caption = std::string(kApplicationTitle) + " - " + DatabaseTitle();
    // The read-only mark follows the database title.
    if (SisOpc.RO) caption += " [Sólo lectura]";
    setWindowTitle(QString::fromStdString(caption));
    sb[3]->setText(QString::fromStdString(WorkFileName));
    actions_.PassReportInfo();
}

void TfrmMain::StartupDone()
{
    CloseSplash();
    QPointer<TfrmMain> self(this);
    ui::letMessagesThrough();
    // Letting messages through may have closed the frame.
    if (!self) return;
    if (dmVacas) {
        // The caption refresh is queued before the formula list, which gets -1 as its data.
        postMainCommand(MC_REFRESH_CAPTION, 0);
        postMainCommand(MC_SHOW_FORMULAS, -1);
    }
}

void TfrmMain::ActivateInstance()
{
    // A minimized frame comes back maximized rather than at its old size.
    if (isMinimized())
        showMaximized();
    else
        show();
    raise();
    activateWindow();
}

void TfrmMain::ImportNotice()
{
    ActivateInstance();
    if (!dm) return;
    const std::string raw = dm->ImportedFileName();
    // Whatever the answer, the block goes.
    dm->ImportShare.release();
    // An empty name ends here, after the block has already been released.
    if (raw.empty()) return;
    // A name that is not valid UTF-8 is read as code page 1252.
    const std::string name = isValidUtf8(raw) ? raw : cp1252ToUtf8(raw);
    if (prompts().message("Se ha importado el archivo '" + shownName(name) + "'. ¿Desea abrir este archivo?", {},
                          MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes)
        return;
    std::string error;
    const std::string file = ResolveImportedFile(name, SisOpc.QVWPath, &error);
    // An empty path means the file could not be resolved, and the returned error text is shown
    // instead.
    if (file.empty()) {
        prompts().message(error, {}, MessageKind::Error, mbOK);
        return;
    }
    actions_.OpenDatabaseFile(file);
}

void TfrmMain::SetActionEnabled(int kind, bool deactivated)
{
    // Kinds 0 and 2 map to acNut, 1 to acIns and 3 to acCat. Any other kind changes nothing.
    const char* action = kind == 0 || kind == 2 ? "acNut" : kind == 1 ? "acIns" : kind == 3 ? "acCat" : nullptr;
    if (action) actions_.al.action(action)->setEnabled(deactivated);
}

void TfrmMain::CloseAllChildren()
{
    // The catalog is closed before any subwindow.
    if (dm) dm->CloseCatalog();
    QPointer<TfrmMain> self(this);
    QList<QPointer<QMdiSubWindow>> subs;
    // The subwindows are held as QPointers in creation order and closed newest first. A pointer
    // reads null once a command run during an earlier close has freed that window.
    for (QMdiSubWindow* s : mdiArea()->subWindowList(QMdiArea::CreationOrder)) subs.push_back(s);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (!*it) continue;   // freed by a command run while messages went through
        (*it)->close();
        ui::letMessagesThrough();
        if (!self) return;
    }
}

void TfrmMain::closeWithoutAsking()
{
    // The flag makes closeEvent skip the work-file close.
    closeAsked_ = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (!closeAsked_ && dmVacas && dmqvv) {
        dmqvv->CloseWorkFile();
        QPointer<TfrmMain> self(this);
        ui::letMessagesThrough();
        if (!self) return;
        // The close of the work file stopped: the window stays, nothing is lost.
        if (dmqvv->Status == WorkFileStatus::Closing) {
            e->ignore();
            return;
        }
    }
    e->accept();
    ui::MdiFrame::closeEvent(e);
}

}  // namespace tavro
