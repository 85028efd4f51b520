/*
 * Tests the main frame against fake child windows. SetUp registers a FakeChild factory for each
 * child window kind and a logging opener for each pair window, so every request the frame passes
 * on leaves a readable line in the fixture's log. Each test drives the frame in one of two ways:
 * through command directly, or through postMainCommand/postMainPair followed by a wait on
 * handledSince. It then compares the log, the MDI child count, the caption, the status panels and
 * which actions are enabled. Other tests cover closing all windows while events run, the
 * window-closed notice, the menus and toolbar, the prompts for unsaved changes, the key nutrient
 * lookup and the system options dialog.
 */
#include "WindowsTestSupport.h"

#include "storage/GenProcWork.h"
#include "storage/Tdm.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

namespace tavro::test {
namespace {

// A child window that records what the main window asked it.
class FakeChild : public QWidget, public MainChild {
public:
    // The "created" line lets a test tell a new window from one that was reused. log_ refers to
    // the fixture's vector, so that vector must outlive every FakeChild.
    FakeChild(std::string kind, std::vector<std::string>& log) : kind_(std::move(kind)), log_(log)
    {
        setWindowTitle(QString::fromStdString(kind_));
        log_.push_back(kind_ + " created");
    }
    void ActualizarInfo() override { log_.push_back(kind_ + " refresh"); }
    void SelectGroup(int g) override { log_.push_back(kind_ + " group " + std::to_string(g)); }
    void SelectNutrient(int n) override { log_.push_back(kind_ + " nutrient " + std::to_string(n)); }
    void LocateIngredient(int i) override { log_.push_back(kind_ + " ingredient " + std::to_string(i)); }
    std::function<void()> onClose;

protected:
    // onClose runs before the window-closed notice is posted, so a test can post commands or
    // delete other windows in the middle of a close, before the frame hears about this one.
    void closeEvent(QCloseEvent* e) override
    {
        if (onClose) onClose();
        postWindowClosed(this);
        QWidget::closeEvent(e);
    }

private:
    std::string kind_;
    std::vector<std::string>& log_;
};

class MainWindow : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Registers a factory for each of the seven child kinds; the parent widget passed to the
        // factory is ignored.
        for (const ChildWindow window : {ChildWindow::TfrmLRV, ChildWindow::TfrmMM, ChildWindow::TfrmVals,
                                         ChildWindow::TfrmIns, ChildWindow::TfrmNut, ChildWindow::TfrmValN,
                                         ChildWindow::TfrmCat}) {
            // The name is copied into the lambda because the factory is called long after this
            // loop iteration ends.
            const std::string k = nameOf(window);
            registerChildWindow(window, [this, k](QWidget*) { return new FakeChild(k, log); });
        }
        for (const auto& [window, name] : kPairWindows) {
            const std::string n = name;
            // The opener logs "name group item", for example "AbrirFormula 3 12", and that text is
            // what EveryCommandCode compares.
            registerPairOpener(window, [this, n](QWidget*, std::int32_t group, std::int32_t item) {
                log.push_back(n + " " + std::to_string(group) + " " + std::to_string(item));
            });
        }
    }
    // This counts every MDI sub window, including the formula list that opens at start.
    int childCount() const { return int(frmMain->mdiArea()->subWindowList().size()); }
    std::vector<std::string> log;
};

TEST_F(MainWindow, CaptionWithAndWithoutTitleAndReadOnly)
{
    const std::string other = makeWorkFile("Otra.qvv");
    startRunning("Granja.qvv");
    struct Case { const char* title; bool readOnly; std::string caption; };
    const std::string path = file("Granja");
    // A title replaces the path in the caption, and an empty title falls back to file("Granja").
    // Read-only appends " [Sólo lectura]". Panel 3 always shows the full work file name, and
    // panels 0 to 2 stay empty.
    for (const Case& c : {Case{"Establo Norte", false, "Tavro 1.1 uX - Establo Norte"},
                          Case{"", false, "Tavro 1.1 uX - " + path},
                          Case{"Establo Norte", true, "Tavro 1.1 uX - Establo Norte [Sólo lectura]"},
                          Case{"", true, "Tavro 1.1 uX - " + path + " [Sólo lectura]"}}) {
        DBDef.Nombre = c.title;
        SisOpc.RO = c.readOnly;
        command(MC_REFRESH_CAPTION);
        EXPECT_EQ(frmMain->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(frmMain->sb[3]->text().toStdString(), file("Granja.qvv"));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(frmMain->sb[std::size_t(i)]->text().isEmpty());
    }
    // Resets the flag so read-only does not carry into the second half of the test.
    SisOpc.RO = false;

    // Another work file: caption and panel follow it.
    dmVacas->OpenDatabaseFile(other);
    // The frame follows the newly opened file asynchronously, so the test waits for panel 3 before
    // it checks the caption.
    ASSERT_TRUE(WAIT_UNTIL(frmMain->sb[3]->text().toStdString() == other));
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "Tavro 1.1 uX - Otra.qvv");
}

// Each code of the command message, the ignored ones included; pairs travel
// whole in the process, above 65535 too.
TEST_F(MainWindow, EveryCommandCode)
{
    startRunning();
    // Startup opens the formula list and nothing else, so the log starts with that single
    // creation.
    ASSERT_EQ(log, std::vector<std::string>{"TfrmLRV created"}) << "the formula list opened first";
    log.clear();
    const QString caption = frmMain->windowTitle();
    struct Case {
        std::int32_t code;
        std::int64_t data;
        CodePair pair;
        std::vector<std::string> expected;
    };
    // Code 8 with -1 does nothing. Code 9 creates TfrmMM on first use and reuses it afterwards.
    // Code 17 picks its target from the low 16 bits, so 0x10004 gives 4 and refreshes the list.
    // Data 3 refreshes both lists. Data 1 names the ingredients window, which is not open, so
    // nothing is logged.
    const std::vector<Case> cases = {
        {8, -1, {}, {}},
        {8, 7, {}, {"TfrmLRV group 7"}},
        {9, 3, {}, {"TfrmMM created", "TfrmMM group 3"}},
        {9, 4, {}, {"TfrmMM group 4"}},
        {10, 12, {}, {"TfrmVals created", "TfrmVals ingredient 12"}},
        {17, 4, {}, {"TfrmLRV refresh"}},
        {17, 11, {}, {"TfrmMM refresh"}},
        {17, 1, {}, {}},   // no ingredients window open
        {17, 0x10004, {}, {"TfrmLRV refresh"}},   // the target is the low 16 bits
        {17, 3, {}, {"TfrmLRV refresh", "TfrmMM refresh"}},   // the group lookup: the lists of a group
        {16, 0, {3, 12}, {"AbrirFormula 3 12"}},
        {18, 0, {5, 9}, {"AbrirMezcla 5 9"}},
        {16, 0, {70000, 123456}, {"AbrirFormula 70000 123456"}},
        {18, 0, {65536, 65537}, {"AbrirMezcla 65536 65537"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        // before marks where this post starts, so handledSince ignores earlier handling of the
        // same code.
        const std::size_t before = handled.size();
        // Codes 16 and 18 carry a group and item pair, which travels whole even above 65535.
        if (c.code == 16 || c.code == 18)
            postMainPair(c.code, c.pair);
        else
            postMainCommand(c.code, c.data);
        // A queued post runs later, so the log is only read once the frame records the code as
        // handled.
        ASSERT_TRUE(WAIT_UNTIL(handledSince(before, c.code)));
        EXPECT_EQ(log, c.expected);
    }
    // Snapshots taken before the ignored codes, so the loop can prove each of them changed
    // nothing.
    const int children = childCount();
    const bool enabled[] = {dmVacas->al.action("acNut")->isEnabled(), dmVacas->al.action("acIns")->isEnabled(),
                            dmVacas->al.action("acCat")->isEnabled()};
    // Each of these codes is sent with data 3 and must log nothing, create no child and leave the
    // caption alone. 65536+1 and 65536+8 show that bits above 16 stop a code from being read as 1
    // or 8.
    for (std::int32_t code : {0, 5, 11, 12, 13, 14, 19, 20, 22, 25, 65536 + 1, 65536 + 8, -1}) {
        SCOPED_TRACE(code);
        log.clear();
        command(code, 3);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(childCount(), children);
        EXPECT_EQ(frmMain->windowTitle(), caption);
    }
    EXPECT_EQ(dmVacas->al.action("acNut")->isEnabled(), enabled[0]);
    EXPECT_EQ(dmVacas->al.action("acIns")->isEnabled(), enabled[1]);
    EXPECT_EQ(dmVacas->al.action("acCat")->isEnabled(), enabled[2]);

    // 15 closes every child and the catalogue's group and mix tables.
    command(MC_CLOSE_ALL);
    // Close-all also closes the catalogue's tabCat and clears the LRVWindow reference.
    EXPECT_EQ(childCount(), 0);
    EXPECT_FALSE(dm->tabCat.active());
    EXPECT_FALSE(dmVacas->LRVWindow);
    // 7 made the references forget their windows: the next request makes new ones.
    log.clear();
    // Because the reference was cleared, asking for the formulas builds a new list instead of
    // reusing one.
    command(MC_SHOW_FORMULAS, -1);
    EXPECT_EQ(log, std::vector<std::string>{"TfrmLRV created"});
}

TEST_F(MainWindow, ActivatingAWindowKindDisablesItsAction)
{
    startRunning();
    struct Case { int kind; const char* action; };
    // Kinds 0 and 2 both map to acNut, 1 to acIns and 3 to acCat; kinds 4, 8 and 10 disable
    // nothing.
    for (const Case& c : {Case{0, "acNut"}, Case{1, "acIns"}, Case{2, "acNut"}, Case{3, "acCat"}, Case{4, nullptr},
                          Case{8, nullptr}, Case{10, nullptr}}) {
        SCOPED_TRACE(c.kind);
        command(MC_WINDOW_ACTIVE, windowActiveArgument(c.kind, false));
        for (const char* a : {"acNut", "acIns", "acCat"})
            EXPECT_EQ(dmVacas->al.action(a)->isEnabled(), !(c.action && std::string(c.action) == a)) << a;
        // After the same kind plus 65536 is sent, all three actions must be enabled again.
        command(MC_WINDOW_ACTIVE, c.kind + 65536);
        for (const char* a : {"acNut", "acIns", "acCat"}) EXPECT_TRUE(dmVacas->al.action(a)->isEnabled()) << a;
    }
}

// A child window kind exists once: shown again, restored maximised when
// minimised, made anew after it closed.
TEST_F(MainWindow, OneWindowPerKind)
{
    startRunning();
    log.clear();
    dmVacas->al.action("acNut")->trigger();
    QPointer<QWidget> first = dmVacas->NutWindow;
    ASSERT_TRUE(first);
    dmVacas->al.action("acNut")->trigger();
    // A second trigger brings back the same window rather than making another.
    EXPECT_EQ(dmVacas->NutWindow, first);
    auto* sub = qobject_cast<QMdiSubWindow*>(first->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->showMinimized();
    dmVacas->al.action("acNut")->trigger();
    // Triggering the action for a minimised window restores it maximised.
    EXPECT_TRUE(sub->isMaximized());
    sub->close();
    // The reference clears only after the close notice runs, so the test waits for both pointers
    // to drop to null.
    ASSERT_TRUE(WAIT_UNTIL(!first && !dmVacas->NutWindow));
    dmVacas->al.action("acNut")->trigger();
    EXPECT_TRUE(dmVacas->NutWindow);
    // There are exactly two creations: the first window and the one made after the close.
    EXPECT_EQ(log, (std::vector<std::string>{"TfrmNut created", "TfrmNut created"}));

    // Without a price nutrient, acPrec says so and where to set it, and shows
    // no other nutrient's values as prices.
    const std::size_t windows = log.size();
    // A price nutrient of 0, or 6 before any Nut row 6 exists, counts as missing. The prompt names
    // where to set it, and no value window is made.
    for (const int missing : {0, 6}) {
        DBDef.Precio = missing;
        prompts.results = {DialogResult::Ok};
        dmVacas->al.action("acPrec")->trigger();
        ASSERT_EQ(prompts.asked.size(), 1u) << missing;
        EXPECT_NE(prompts.asked[0].text.find("no tiene definido el nutriente del precio"), std::string::npos);
        EXPECT_NE(prompts.asked[0].text.find("\"Propiedades de la base de datos\", página \"Valores\""),
                  std::string::npos);
        EXPECT_EQ(log.size(), windows) << "no value window for a missing price nutrient";
        prompts.asked.clear();
    }
    // acPrec moves the values window to the price nutrient.
    dm->database().execute("INSERT INTO Nut (Codigo, Nombre, Unidad, ItId, Tipo, Orden) VALUES "
                           "(6, 'Precio', '$/Kg', 0, 1, 1)");
    // Row 6 now exists, so the same trigger opens TfrmValN and selects nutrient 6 without asking
    // anything.
    DBDef.Precio = 6;
    dmVacas->al.action("acPrec")->trigger();
    EXPECT_EQ(log.back(), "TfrmValN nutrient 6");
    EXPECT_TRUE(prompts.asked.empty());
}

// Closing all while messages go through: a close that queues another close
// of all, and a child that frees another child as it closes.
TEST_F(MainWindow, CloseAllSurvivesCommandsRunWhileItPumps)
{
    startRunning();
    dmVacas->al.action("acNut")->trigger();
    dmVacas->al.action("acIns")->trigger();
    dmVacas->al.action("acCat")->trigger();
    // The three triggered windows plus the formula list give four children.
    ASSERT_EQ(childCount(), 4);
    // CatWindow was built by the FakeChild factory registered in SetUp, so the static cast matches
    // its real type.
    auto* cat = static_cast<FakeChild*>(dmVacas->CatWindow.data());
    QPointer<QWidget> ins = dmVacas->InsWindow;
    // Closing the catalogue queues a second close-all and deletes the ingredients sub window while
    // the first close-all is still running. ins is a guarded pointer, so the delete is skipped if
    // that window is already gone.
    cat->onClose = [ins] {
        postMainCommand(MC_CLOSE_ALL, 0);
        if (ins) delete ins->parentWidget();
    };
    command(MC_CLOSE_ALL);
    ASSERT_TRUE(WAIT_UNTIL(childCount() == 0));
    // All four references end null, even the one for the window deleted from outside.
    for (QPointer<QWidget>* ref : {&dmVacas->NutWindow, &dmVacas->InsWindow, &dmVacas->CatWindow, &dmVacas->LRVWindow})
        EXPECT_FALSE(*ref);
}

// A window-closed notice names the window by a guarded pointer: a new window
// of the same kind made before the notice arrives is not forgotten.
TEST_F(MainWindow, AClosedNoticeForgetsOnlyThatWindow)
{
    startRunning();
    QWidget stranger;
    const std::size_t before = handled.size();
    // A notice for a widget the frame does not reference is handled and changes nothing.
    postWindowClosed(&stranger);
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_WINDOW_CLOSED)));
    EXPECT_TRUE(dmVacas->LRVWindow) << "a window that is not referenced changes nothing";

    QPointer<QWidget> old = dmVacas->LRVWindow;
    old->parentWidget()->close();   // its notice is queued
    // Only deferred deletes are delivered here, so the old window is freed while its close notice
    // stays queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(old) << "freed before its notice runs";
    dmVacas->ShowFormulaList(-1);   // a new list, perhaps at the old address
    QPointer<QWidget> fresh = dmVacas->LRVWindow;
    ASSERT_TRUE(fresh);
    const std::size_t n = handled.size();
    // The stale notice runs after the new list exists. Because it names the freed window through a
    // guarded pointer, it must not clear fresh, even if fresh sits at the same address.
    ASSERT_TRUE(WAIT_UNTIL(handledSince(n, MC_WINDOW_CLOSED)));
    EXPECT_EQ(dmVacas->LRVWindow, fresh);
}

TEST_F(MainWindow, MenusToolBarAndStatusBar)
{
    startRunning();
    std::vector<std::string> menus;
    for (QAction* a : frmMain->menuBar()->actions()) menus.push_back(a->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&Sistema", "&Editar", "&Reportes", "&Herramientas", "&Ventana",
                                               "A&yuda"}));
    std::vector<std::string> tools;
    for (QAction* a : frmMain->tb->actions()) tools.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    // Toolbar entries are listed by object name, with "-" standing for a separator.
    EXPECT_EQ(tools, (std::vector<std::string>{"acSalir", "-", "acGuardar", "WindowClose1", "acLR", "acPrec"}));
    EXPECT_EQ(dmVacas->al.action("acSalir")->shortcut().toString().toStdString(), "Ctrl+S");
    EXPECT_EQ(dmVacas->al.action("acCat")->statusTip().toStdString(), "Ver grupos de fórmulas y mezclas");
    // acNuevo must carry tag 17 in the action list.
    EXPECT_EQ(ui::ActionList::tag(dmVacas->al.action("acNuevo")), 17);
    for (const char* help : {"HelpContents1", "HelpTopicSearch1", "HelpOnHelp1"})
        EXPECT_FALSE(dmVacas->al.action(help)->isEnabled());
    EXPECT_FALSE(dmVacas->al.action("acAbrir")->icon().isNull());
    frmMain->statusBar()->showMessage(dmVacas->al.action("acSalir")->statusTip());
    // Status bar messages are routed into panel 0.
    EXPECT_EQ(frmMain->sb[0]->text().toStdString(), "Terminar la sesión y salir");
    // Every hint of the main menu shows whole; a longer one is cut in its
    // panel, and no panel moves.
    for (const auto& [name, a] : dmVacas->al.actions()) {
        frmMain->statusBar()->showMessage(a->statusTip());
        EXPECT_EQ(frmMain->sb[0]->text(), a->statusTip()) << name;
    }
    std::array<int, 4> widths{};
    for (std::size_t i = 0; i < 4; ++i) widths[i] = frmMain->sb[i]->width();
    // Twelve repeats of a 20-character phrase make a 240-character hint, too long for the panel.
    const QString longHint = QString("Una ayuda muy larga ").repeated(12);
    frmMain->statusBar()->showMessage(longHint);
    // Draining the posted events lets the layout run before widths and text are read.
    ASSERT_TRUE(drainPostedEvents());   // the layout that follows
    // The cut hint ends in an ellipsis, the full text moves to the tooltip, and panels 0 to 2 keep
    // the widths recorded above.
    EXPECT_TRUE(frmMain->sb[0]->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(frmMain->sb[0]->toolTip(), longHint);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(frmMain->sb[i]->width(), widths[i]) << i;
}

// The exit action with unsaved changes asks before the program ends; a
// dismissed question keeps everything open.
TEST_F(MainWindow, ExitAsksAboutUnsavedChanges)
{
    startRunning();
    DataChanged = true;
    prompts.results = {DialogResult::None};
    // A dismissed question makes Stop return false and leaves the database connected.
    EXPECT_FALSE(dmVacas->Stop());
    EXPECT_TRUE(dmqvv->db.connected());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "¿Desea guardar la base de datos actual?");
    prompts.results = {DialogResult::No};
    // Answering No skips the save and lets Stop close the database.
    EXPECT_TRUE(dmVacas->Stop());
    EXPECT_FALSE(dmqvv->db.connected());
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

TEST_F(MainWindow, KeyNutrientIdReadsTheKeyNutrientTable)
{
    startRunning();
    db::Table& nc = dmqvv->tabNC;
    // The first lookup, with a key that matches no row, returns 0 and also opens tabNC as a side
    // effect.
    EXPECT_EQ(dmVacas->KeyNutrientId(99), 0);
    ASSERT_TRUE(nc.active()) << "opened on demand";
    ASSERT_TRUE(nc.locate("Codigo", {db::Value(9)}));
    nc.edit();
    nc.fieldByName("IdNut").setValue(db::Value(42));
    nc.post();
    ASSERT_TRUE(nc.locate("Codigo", {db::Value(10)}));
    nc.edit();
    // A cleared IdNut makes the lookup return 0, the same as a missing key or -1.
    nc.fieldByName("IdNut").clear();
    nc.post();
    struct Case { std::int32_t key; std::int32_t nutrient; };
    for (const Case& c : {Case{9, 42}, Case{10, 0}, Case{99, 0}, Case{-1, 0}})
        EXPECT_EQ(dmVacas->KeyNutrientId(c.key), c.nutrient) << c.key;
    nc.close();
    // After the table is closed, the lookup opens it again and still finds 42.
    EXPECT_EQ(dmVacas->KeyNutrientId(9), 42) << "reopened when closed";
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// Closing the frame with unsaved changes asks first; a dismissed question
// keeps the window and the work file.
TEST_F(MainWindow, ClosingTheFrameAsksAboutUnsavedChanges)
{
    startRunning();
    // The guarded pointer shows whether the frame was deleted by a refused close.
    QPointer<TfrmMain> main = frmMain;
    main->show();
    DataChanged = true;
    prompts.results = {DialogResult::None};
    // A dismissed question refuses the close and keeps the work file connected.
    EXPECT_FALSE(main->close());
    ASSERT_TRUE(main);
    EXPECT_TRUE(dmqvv->db.connected());
    prompts.results = {DialogResult::No};
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(dmqvv->db.connected());
    // Each close attempt asks once, which gives two identical questions.
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>(2, "¿Desea guardar la base de datos actual?")));
}

// The system options write the settings only when their dialog ends with OK.
TEST_F(MainWindow, SystemOptionsSaveOnlyOnOk)
{
    startRunning();
    bool answer = false;
    // The hook returns answer as the dialog's result, so the test decides whether the dialog ends
    // with OK.
    registerActionHook(DialogAction::acSisOpc, [&] { return answer; });
    SisOpc.Granja = "La Loma";
    dmVacas->al.action("acSisOpc")->trigger();
    QuorSisOpc read;
    // Reloading from the stored settings, not SisOpc in memory, shows whether the first trigger
    // wrote anything; the empty Granja shows it did not.
    LoadSettings(read, settings, root + "/data/Tavro");
    EXPECT_EQ(read.Granja, "");
    answer = true;
    dmVacas->al.action("acSisOpc")->trigger();
    // read is loaded again, so this second load shows the value written once the dialog ended with
    // OK.
    LoadSettings(read, settings, root + "/data/Tavro");
    EXPECT_EQ(read.Granja, "La Loma");
}

}  // namespace
}  // namespace tavro::test
