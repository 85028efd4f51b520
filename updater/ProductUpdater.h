#pragma once
// The work of the Update wizard without its widgets: for one of the maker's
// products it finds the folders where the product is installed, reads the
// suite description "UPDATE.INI" there, reads the installed version of every
// program the suite lists, checks the update site for newer versions,
// downloads and unpacks them, and replaces the updater when an update has
// delivered a new copy of it.  Every step is written to the log sink; the
// window shows the log, the pages and the progress that the sinks report.
//
// Locations are folder paths ending in '/'.  Two paths that lead to the same
// folder are one location.

#include "updater/UpdaterSettings.h"
#include "updater/WebUpdate.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavro::updater {

// The maker's products, by the Tag of the check button that was pressed.
struct Product {
    const char* name;
    const char* installFolder;
};
inline constexpr std::array<Product, 2> kProducts{{{"Quor", "Quor/"}, {"Tavro", "Tavro/"}}};

// The wizard's pages.
enum WizardPage : int { pgCheckQuor = 0, pgUpdateQuor = 1, pgCheckTavro = 2, pgUpdateTavro = 3, pgDone = 4 };

// One application of the suite, as "UPDATE.INI" describes it.
struct SuiteApplication {
    std::string URL;               // the version page's name, without ".htm"
    std::string DownloadedFile;    // name of the downloaded archive (at most 30 characters)
    std::string Nombre;
    std::string ZIP;
    std::string EXE;               // the program's name, without ".EXE"
    std::string InstalledVersion;  // empty when none was found: the application is not checked
    bool Unpack = false;           // a download of this run succeeded
    std::string DownloadedPath;    // the file that was written, which is what gets unpacked
};

// What the start of the updater found about its own replacement.
enum class SelfReplacement {
    None,           // no "UPDATE1.EXE": go on
    Started,        // "ACT.BAT" is running: the updater ends
    ScriptMissing,  // "UPDATE1.EXE" without a runnable "ACT.BAT": go on
    StartFailed,    // "ACT.BAT" could not be started: go on
};

class ProductUpdater {
public:
    struct Options {
        UpdaterSettings settings;
        std::string ownFolder;              // the updater's folder; empty: that of the executable
        std::string shell = "/bin/sh";      // runs "ACT.BAT"
        int runDelayMs = 1000;              // from "&Proceder" to the start of the run
    };

    static constexpr std::size_t kMaxApplications = 10;
    // Environment variable that names the Program Files folder in place of the setting.
    static constexpr const char* kProgramFilesVariable = "TAVRO_PROGRAM_FILES";

    explicit ProductUpdater(Options options);
    ~ProductUpdater();
    ProductUpdater(const ProductUpdater&) = delete;
    ProductUpdater& operator=(const ProductUpdater&) = delete;

    // Sinks.  A log text is one or more lines joined by "\r\n", as the log
    // shows them.
    std::function<void(const std::string& text)> OnLog;
    std::function<void()> OnClearLog;
    std::function<void(int page)> OnShowPage;
    // The download's progress; a maximum below 0 leaves the maximum as it was.
    std::function<void(std::int64_t maximum, std::int64_t position)> OnProgress;
    // The abort buttons: enabled only while a download runs.
    std::function<void(bool enabled)> OnAbortEnabled;
    // A run is pending or in progress: navigation and "&Proceder" do nothing meanwhile.
    std::function<void(bool running)> OnRunning;

    // At start: with "UPDATE1.EXE" in the updater's folder, starts "ACT.BAT"
    // from there; the caller ends the program only on Started.
    SelfReplacement CheckSelfReplacement();

    // Navigation.
    int ActivePage() const { return page_; }
    void ShowWizardPage(int page);
    void Skip();                    // "&Omitir"
    void Previous(int page);        // "&Anterior", with its Tag
    // "&Comprobar", with its Tag: the product's locations and suite, then its update page or the next product.
    void CheckProduct(int product);
    // "&Proceder": false when a run is pending or running, which starts nothing.
    bool Proceed();
    // The run itself, which the timer starts; tests may call it directly after Proceed.
    void RunUpdate();
    void AbortTransfer();           // "Abortar"
    // The window closes: the running download stops and the run goes no further.
    void Stop();
    bool Running() const { return running_; }

    // The state of the last check.
    int SelectedProduct() const { return product_; }
    const std::string& ProgramFilesFolder() const { return programFiles_; }
    const std::string& PrimaryLocation() const { return primary_; }
    const std::string& SecondaryLocation() const { return secondary_; }
    const std::string& CurrentLocation() const { return current_; }
    const std::string& SuiteName() const { return suite_; }
    bool Dudu() const { return dudu_; }
    const std::vector<SuiteApplication>& Applications() const { return apps_; }

    // The component that talks to the site (tests set its proxy and TLS settings).
    TWebUpdate& Web() { return wu_; }
    const Options& Settings() const { return options_; }

private:
    void log(const std::string& text);
    void setRunning(bool running);
    bool LocateSpecialFolders();
    void FindProductLocations();
    bool ReadSuite();
    std::string ReadExeVersion(SuiteApplication& app);
    void UpdateApplications();
    void UnpackApplication(SuiteApplication& app);
    void connectEvents();
    SuiteApplication* currentApp();

    Options options_;
    TWebUpdate wu_;
    QTimer timer_;
    int page_ = pgCheckQuor;
    int product_ = 0;
    std::string programFiles_;
    std::string primary_, secondary_, current_;
    std::string suite_;
    bool dudu_ = false;
    std::vector<SuiteApplication> apps_;
    std::size_t currentApp_ = 0;      // 1-based; 0: none
    std::string unzipFolder_;
    std::string lastReason_;          // the cause of a web failure already logged for this application
    bool running_ = false;
    bool stopping_ = false;
};

// The folders that a check compares: a and b name the same folder (through
// links, "." and ".." or a trailing separator); folders that do not exist
// are compared by their cleaned absolute paths.
bool sameFolder(const std::string& a, const std::string& b);

// The texts of the log split into the lines the window shows.
std::vector<std::string> logLines(const std::vector<std::string>& texts);

}  // namespace tavro::updater
