#pragma once
// The work-file module: a work file (".qvv", or the older ".qvw") is one
// archive of a folder of Paradox tables and its "DB.def".  Opening extracts it
// into a fresh private folder under Durez and opens the database alias
// "dbQuor" there; saving archives the folder back; closing deletes the folder.
// Callers never receive its exceptions: every request ends with Status (0 on
// success, else the code of the step where it stopped) and its own messages.

#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "storage/DBDefinition.h"
#include "platform/Prompts.h"
#include "storage/archive/Archiver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

// The open work file, as the user or caller named it.
extern std::string WorkFileName;
// The folder it was extracted into; holds "DB.def" and the tables.
extern std::string WorkDir;
// The unsaved-changes flag of the open database.  It reads as a bool; the
// editing windows set it (DataChanged = true) whenever they change data, and
// this module clears it when a database opens or closes, after the save
// question, and after a save -- there only when nothing marked it and the
// database counted no change since the save took the tables it wrote, so an
// edit that arrives during a save stays unsaved.
class UnsavedChanges {
public:
    UnsavedChanges& operator=(bool changed) noexcept
    {
        if (changed) ++marks_;
        changed_ = changed;
        return *this;
    }
    operator bool() const noexcept { return changed_; }
    // How often it was set so far.
    std::uint64_t marks() const noexcept { return marks_; }
    // Clears it unless it was set again after marks() was seen.
    void clearUnlessMarkedSince(std::uint64_t seen) noexcept
    {
        if (marks_ == seen) changed_ = false;
    }

private:
    bool changed_ = false;
    std::uint64_t marks_ = 0;
};
extern UnsavedChanges DataChanged;

// Codes of Status: the step at which the last request stopped.
namespace WorkFileStatus {
inline constexpr std::int32_t NoFileNamed = -1;      // set by the start-up
inline constexpr std::int32_t Done = 0;
inline constexpr std::int32_t NamingArchive = 11;
inline constexpr std::int32_t OpeningArchive = 12;   // also a missing file
inline constexpr std::int32_t Extracting = 13;
inline constexpr std::int32_t ReadingDefinition = 21;
inline constexpr std::int32_t UnknownVersion = 31;
inline constexpr std::int32_t Closing = 41;
inline constexpr std::int32_t OpeningDatabase = 61;
inline constexpr std::int32_t ApplyingEdits = 101;
inline constexpr std::int32_t WritingDefinition = 102;
inline constexpr std::int32_t KeepingBackup = 103;
inline constexpr std::int32_t CreatingArchive = 110;
inline constexpr std::int32_t AddingFiles = 111;
inline constexpr std::int32_t NoExtractionFolder = 150;
}  // namespace WorkFileStatus

// Where AddDatabaseLine writes: the lines of a rich-text editor.
class LineEditor {
public:
    virtual ~LineEditor() = default;
    virtual void beginUpdate() = 0;
    virtual void addLine(const std::string& line) = 0;
    virtual void endUpdate() = 0;
};

class Tdmqvw {
public:
    // Makes the folders Durez, QVV (the current folder from then on) and the
    // engine's private folder under the application-data folder.
    Tdmqvw();
    // Closes the open work file (with the save question) and deletes the
    // engine's temporary tables of the private folder.
    virtual ~Tdmqvw();
    Tdmqvw(const Tdmqvw&) = delete;
    Tdmqvw& operator=(const Tdmqvw&) = delete;

    // ---- requests (each refused with a message while another one runs) ----
    // Closes the open work file and opens the named one.
    void OpenWorkFile(const std::string& fileName);
    // The open dialog in SisOpc.QVWPath; true when a file was chosen.
    bool OpenWithDialog();
    // Closes the open work file, asking whether to save it.  When the answer
    // is Yes and the save fails, or the question is dismissed, the close stops
    // (Status 41) and the work file stays open with its changes.
    void CloseWorkFile();
    // The save question alone.
    void AskSave();
    // Saves the open work file under WorkFileName, keeping the previous file
    // as ".bkp".  A failure is shown, names its step and leaves the work
    // file, its ".bkp" and DataChanged as they were.
    void SaveWorkFile();
    // Save dialog, then a save under the chosen name, which becomes
    // WorkFileName when the save succeeds.
    void SaveAsWithDialog();
    // Save dialog for a new work file, creation, then open.
    void NewWithDialog(const std::string& initialFolder);
    // Builds a new empty work file under that name (does not open it).
    void CreateWorkFile(const std::string& fileName);
    // Appends "Base de datos: <title> - [<file>]"; nothing without an editor.
    void AddDatabaseLine(LineEditor* richEdit);
    // The text of that line.
    static std::string DatabaseLineText();

    // A request is running; a second one is refused.
    bool Busy() const { return fBusy; }

    // ---- steps, also used by one another ----
    std::string MakeWorkDir(const std::string& fileName);
    void DeleteWorkDir(const std::string& folder);
    std::string ExtractArchive(const std::string& fileName);
    // Writes folder's files as the new archive fileName, which must not exist.
    void WriteArchive(const std::string& folder, const std::string& fileName);
    void OpenWorkDatabase(const std::string& folder);
    void CloseWorkDatabase();
    void ApplyPendingEdits();
    void DeletePrivateTempTables(const std::string& folder);
    virtual DBDefinition ReadDefinition(const std::string& folder);
    void CheckVersion(const DBDefinition& definition);
    virtual void UpgradeDatabase();

    // ---- components and fields ----
    TArchiver ArcQVW;
    FileDialogRequest odQVW;
    FileDialogRequest sdQVW;
    db::Database db{std::string(db::kWorkDatabaseAlias)};

    std::string ExtractDir;   // short path of the folder made for the file being opened
    std::string DurezDir;     // parent of every extraction folder
    std::string PrivateDir;   // the engine's private folder, ours alone
    bool UpgradeStep1 = false;
    bool UpgradeStep2 = false;
    bool UpgradeStep3 = false;
    bool CheckVer = true;
    std::int32_t Status = 0;

protected:
    // Answer of the save question as the close sees it.
    enum class SaveAnswer { NotAsked, Saved, Declined, Stopped };

    void OpenCore(const std::string& fileName);
    bool CloseCore();
    SaveAnswer AskSaveCore();
    bool SaveCore();
    bool CreateCore(const std::string& fileName);
    // Writes folder as fileName through a temporary file beside it, then
    // keeps the previous file as ".bkp" and renames the new one into place.
    void WriteWorkFile(const std::string& folder, const std::string& fileName);
    // Every table of the open database has its file in WorkDir, and what the
    // archive would take from there are regular files (never a link).
    void RequireTableFiles();
    // A message box naming the request, the file, the step (by Status) and the cause.
    void ShowStepFailure(const std::string& what, const std::string& fileName, const std::exception& cause);
    void ArcQVWError(const std::exception& e);
    // Runs a request under the busy guard; false when refused.
    template <class F>
    bool Request(F&& body);

private:
    // Every extraction folder this module made and still uses is held by a
    // lock on the folder, so that another start of the program tells it from
    // one a killed program left.
    struct HeldFolder {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        int fd = -1;
    };
    bool HoldFolder(const std::string& folder);
    void ReleaseFolder(std::uint64_t device, std::uint64_t inode);

    bool fBusy = false;
    std::vector<HeldFolder> fHeldFolders;
};

// Removes the extraction folders under durez that no live program holds
// (what a killed program left); one held, or named otherwise, stays.
void RemoveAbandonedWorkDirs(const std::string& durez);

class Tdmqvv : public Tdmqvw {
public:
    Tdmqvv();
    ~Tdmqvv() override;

    // Adds the key nutrients an older database lacks, then the upgrade steps.
    void UpgradeDatabase() override;
    // The largest code of NUTCLA; 0 when the table is empty.
    int MaxKeyNutrientCode();

    // Key nutrients (NUTCLA by Codigo); opened on demand by the actions.
    tavro::db::Table tabNC{db, "NUTCLA"};
};

// The one work-file module, once it exists.
extern Tdmqvv* dmqvv;

// The database properties changed by the user (the options window): DBDef
// becomes the definition given.  "DB.def" is written by the next save, so a
// change marks DataChanged.
void ChangeDefinition(const DBDefinition& definition);

}  // namespace tavro
