#pragma once
// The actions module: the action list behind the main menu and the tool bar,
// the first work file at start (argument, default file, first use, open
// dialog, new database), one reference per single-instance window kind, the
// routines the main window's commands call, and the exchange with the import
// program through the shared block "ShareImport".

#include "platform/ui/ActionList.h"
#include "windows/WindowRegistry.h"
#include "windows/rules/Complements.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace tavro {

class TfrmMain;

// Name of the import program beside TavroWeb.
inline constexpr const char* kImportProgram = "kel2dbv.Exe";

// The list of complement programs beside the program.
inline constexpr const char* kComplementList = "Aplicativos.ini";

// Where a name that the import program left may be opened: the file it names
// (relative names in baseFolder), with no "." or ".." part and not leading out
// of its folder through a link.  Empty and *error set when refused.
std::string ResolveImportedFile(const std::string& name, const std::string& baseFolder, std::string* error);

class TdmVacas : public QObject {
    Q_OBJECT
public:
    // Creation: reads the settings, opens the first work file (arguments are
    // the program's, without the program name).  Tag is 1 when none opened.
    explicit TdmVacas(QStringList arguments, QObject* parent = nullptr);
    ~TdmVacas() override;

    ui::ActionList al;
    int Tag = 0;
    // The complement programs, loaded from "Aplicativos.ini" beside the program.
    TAplicativo Aplicativo;

    // The window references: each holds the one open window of its kind.
    QPointer<QWidget> NutWindow, InsWindow, ValsWindow, CatWindow, ValNWindow, LRVWindow, MMWindow, frmNutClave;

    // ---- routines of the main window's commands ----
    void ForgetWindow(const QObject* window);
    void ShowFormulaList(std::int64_t group);
    void ShowManualMixList(std::int64_t group);
    void ShowIngredientContents(std::int64_t ingredient);
    void RefreshWindow(int target);
    // The open nutrient and value windows read their rows again: values were
    // written for every ingredient (the electrolyte balance).
    void RefreshValueWindows();
    void PassReportInfo();
    void NewDatabase();
    void OpenDatabaseFile(const std::string& fileName);
    // Key-nutrient code -> nutrient code; 0 when none.
    std::int32_t KeyNutrientId(std::int32_t keyCode);
    // The stop of the exit action; false when the close of the work file stopped.
    bool Stop();
    // Starts the import program (acImport).
    void StartImport();

    // The single-instance child of a class: shown through the frame, created
    // by the registered factory when ref is empty; null when none is registered.
    QWidget* ShowChild(QPointer<QWidget>& ref, ChildWindow window);

    // The frame the child windows open in (set by the main window).
    void setFrame(TfrmMain* frame) { frame_ = frame; }
    // The main window's handle for peers (written into the import block).
    std::uint32_t mainHandle() const;

    // The program's folder, where the import program lies (tests change it).
    std::string programDir;
    // True when this start found no settings file: the first use.
    bool firstUse = false;

private:
    void CreateActions();
    void WireActions();
    void OpenInitialDatabase(const QStringList& arguments);
    void OpenFirstUseWorkFile();
    void RunHook(DialogAction action);

    QPointer<TfrmMain> frame_;
};

extern TdmVacas* dmVacas;

}  // namespace tavro
