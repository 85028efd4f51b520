#include "windows/Startup.h"

#include "platform/ipc/SingleInstance.h"
#include "platform/ui/Guard.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/SpanishLocale.h"
#include "platform/ui/WidgetPrompts.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "storage/archive/ArchiverDialogs.h"
#include "windows/MainCommands.h"
#include "windows/ReportPickerWidgets.h"
#include "windows/modules/TdmEst.h"
#include "windows/modules/TdmRep.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmAcerca.h"
#include "windows/TfrmMain.h"
#include "windows/RegisterWindows.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace tavro {

namespace {

ui::ArchiveDialogTexts archiveTexts()
{
    const TDialogTexts& t = DialogTexts();
    return {t.Yes, t.YesToAll, t.No, t.Cancel, t.ReplaceFile, t.WithFile, t.ConfirmFileOverwrite, t.File,
            t.CanContinue, t.Confirmation};
}

}  // namespace

TavroApplication::TavroApplication() : TavroApplication(Options{}) {}

TavroApplication::TavroApplication(Options options) : options_(options) {}

TavroApplication::~TavroApplication()
{
    delete frmMain;
    frmMain = nullptr;
    setMainWindow(nullptr);
    FreeModules();
    delete frmAcerca;
    frmAcerca = nullptr;
    ui::letMessagesThrough();
    // The dialogs go only after the last module: its clean-up may still ask.
    if (installedPrompts_) installPrompts(nullptr);
}

void TavroApplication::FreeModules()
{
    // Reverse order of creation; the work-file module closes what is still open.
    delete dmVacas;
    dmVacas = nullptr;
    delete dm;
    dm = nullptr;
    if (dmRep) removeReportDialogs(*dmRep);
    delete dmRep;
    dmRep = nullptr;
    delete dmEst;
    dmEst = nullptr;
    delete dmqvv;
    dmqvv = nullptr;
}

TavroApplication::Outcome TavroApplication::Start(const QStringList& arguments)
{
    // One instance: the rule holds once a main window listens.
    if (options_.singleInstance && ipc::postToInstance(kMainWindowClass, WM_MAINCMD, MC_ACTIVATE, 0))
        return Outcome::SecondInstance;

    // The dialogs exist before any module that may ask something.
    if (options_.prompts) {
        installPrompts(options_.prompts);
    } else {
        auto own = std::make_unique<ui::WidgetPrompts>(archiveTexts);
        installPrompts(own.get());
        ownPrompts_ = std::move(own);
    }
    installedPrompts_ = true;

    frmAcerca = new TfrmAcerca(nullptr, true);
    // The dialogs of the start (open, new database) open over the splash, which stays on top.
    if (auto* widgets = dynamic_cast<ui::WidgetPrompts*>(ownPrompts_.get())) widgets->setParent(frmAcerca);
    if (options_.showWindows) {
        frmAcerca->show();
        QCoreApplication::processEvents();
    }
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(kApplicationTitle);

    // A work file named relative to the folder the program was started in: the
    // work-file module moves to the work-file folder as it is made.
    QStringList files = arguments;
    if (!files.isEmpty() && !files.front().isEmpty()) files.front() = QFileInfo(files.front()).absoluteFilePath();

    registerWindows();
    dmqvv = new Tdmqvv();
    order_.push_back("dmqvv");
    dmEst = new TdmEst();
    order_.push_back("dmEst");
    dmRep = new TdmRep();
    // Scripted dialogs (the tests) come with report dialogs of their own, if any.
    if (!options_.prompts) installReportDialogs(*dmRep);
    order_.push_back("dmRep");
    dm = new Tdm(dmqvv->db);
    dm->dmCreate();
    order_.push_back("dm");
    dmVacas = new TdmVacas(files);
    order_.push_back("dmVacas");

    if (dmVacas->Tag > 0) {
        FreeModules();
        return Outcome::NoWorkFile;
    }

    frmMain = new TfrmMain(*dmVacas, options_.singleInstance);
    setMainWindow(frmMain);
    if (auto* widgets = dynamic_cast<ui::WidgetPrompts*>(ownPrompts_.get())) widgets->setParent(frmMain);
    widgetReportPickers().setParent(frmMain);
    postMainCommand(MC_STARTUP_DONE, 0);
    if (options_.showWindows) {
        // Without a window manager (a bare X server) maximising does nothing: fill the screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) frmMain->setGeometry(screen->availableGeometry());
        frmMain->showMaximized();
    }
    return Outcome::Running;
}

int RunTavroWeb(int argc, char** argv)
{
    // Every event runs in the application's error handler.
    ui::GuardedApplication app(argc, argv);
    // Qt's own dialogs (file dialogs, page set-up) speak Spanish as the program does.
    ui::useSpanish(app);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    int rc = 0;
    {
        TavroApplication tavro;
        switch (tavro.Start(arguments)) {
        case TavroApplication::Outcome::SecondInstance: return 0;
        case TavroApplication::Outcome::NoWorkFile: return 0;
        case TavroApplication::Outcome::Running: break;
        }
        rc = QApplication::exec();
    }
    return rc;
}

}  // namespace tavro
