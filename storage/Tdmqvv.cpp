#include "storage/Tdmqvv.h"

#include "platform/db/Dataset.h"
#include "platform/fs/Folders.h"
#include "platform/ipc/WindowMessages.h"
#include "storage/CreateDB.h"
#include "storage/Schema.h"
#include "storage/Settings.h"
#include "storage/TdmEst.h"
#include "storage/WorkFileReplace.h"
#include "storage/archive/ArchiverErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

std::string WorkFileName;
std::string WorkDir;
UnsavedChanges DataChanged;
Tdmqvv* dmqvv = nullptr;

namespace {

using namespace WorkFileStatus;

// A failure of this module with the text the user sees.
class WorkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsFolder(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isDir(); }

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SetCurrentFolder(const std::string& folder) { QDir::setCurrent(QString::fromStdString(folder)); }

void ShowError(const std::string& text)
{
    prompts().message(text, {}, MessageKind::Error, mbOK);
}

// The extension of an extraction folder: at least three upper-case hex digits.
std::string FolderNumber(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, ".%03X", static_cast<unsigned>(i));
    return text;
}

// A folder this module made under Durez: only such a folder is ever removed
// with its contents.
bool IsExtractionFolder(const std::string& folder, const std::string& durez)
{
    if (folder.empty() || durez.empty()) return false;
    const QFileInfo info(QString::fromStdString(folder));
    if (info.isSymLink() || !info.isDir()) return false;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == QFileInfo(QString::fromStdString(durez)).canonicalFilePath();
}

// The name of an extraction folder: a base, a point and three or more
// upper-case hexadecimal digits (MakeWorkDir's numbers).
bool IsExtractionFolderName(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 < 3) return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isdigit(c) && !(c >= 'A' && c <= 'F')) return false;
    }
    return true;
}

// The first bytes of a UTF-8 text, no more than most, never cutting a letter.
std::string CutUtf8(const std::string& text, std::size_t most)
{
    if (text.size() <= most) return text;
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// Takes the lock on a folder's descriptor without waiting: 0, or the cause.
int TryLockFolder(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// The longest name part a folder takes, less the room of ".FFFF".
constexpr std::size_t kMostFolderBase = 255 - 5;

// A name typed without extension gets the dialog's default one.
std::string WithDefaultExtension(std::string name)
{
    if (fileNamePart(name).find('.') == std::string::npos) name += ".qvv";
    return name;
}

const char* kSaveQuestion = "¿Desea guardar la base de datos actual?";

}  // namespace

// ---------------------------------------------------------------- creation

void RemoveAbandonedWorkDirs(const std::string& durez)
{
    const QDir dir(QString::fromStdString(durez));
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const std::string name = entry.toStdString();
        if (!IsExtractionFolderName(name)) continue;
        const std::string path = joinPath(durez, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Held: a live program works there.  A file system without locks
        // cannot tell, and the folder stays.
        if (TryLockFolder(fd) == 0) removeFolderTree(path);
        ::close(fd);
    }
}

bool Tdmqvw::HoldFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {}, named {};
    // Taken by another start that is removing it, or already gone: not ours.
    if (TryLockFolder(fd) == EWOULDBLOCK || ::fstat(fd, &held) != 0 || held.st_nlink == 0 ||
        ::stat(folder.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        ::close(fd);
        return false;
    }
    fHeldFolders.push_back({std::uint64_t(held.st_dev), std::uint64_t(held.st_ino), fd});
    return true;
}

void Tdmqvw::ReleaseFolder(std::uint64_t device, std::uint64_t inode)
{
    for (auto it = fHeldFolders.begin(); it != fHeldFolders.end(); ++it)
        if (it->device == device && it->inode == inode) {
            ::close(it->fd);
            fHeldFolders.erase(it);
            return;
        }
}

Tdmqvw::Tdmqvw()
{
    const std::string appData = appDataFolder();
    DurezDir = joinPath(appData, "Durez");
    createFolders(DurezDir);
    // What a killed program left there; folders a live one holds stay.
    RemoveAbandonedWorkDirs(DurezDir);
    SisOpc.QVWPath = joinPath(appData, "QVV");
    createFolders(SisOpc.QVWPath);
    SetCurrentFolder(SisOpc.QVWPath);
    CheckVer = true;
    UpgradeStep1 = UpgradeStep2 = UpgradeStep3 = false;
    // A folder of our own: the engine's temporary tables are deleted from it
    // at the end, which must never reach another program's files.
    PrivateDir = joinPath(joinPath(appData, "Temp"), "Tavro");
    createFolders(PrivateDir);
    PrivateDir = shortPath(PrivateDir);

    ArcQVW.SetBlockSize(100000);
    ArcQVW.SetErrorAction(eaAsk);
    ArcQVW.SetFilter("*.*");
    ArcQVW.SetLanguage(lgSpanish);
    ArcQVW.SetOptions({oCreateSolidArchives, oCompress, oEraseNewDisk, oRestorePath, oNoSpanning,
                       oShowBusyMessage});
    ArcQVW.SetRestoreAction(raOverwrite);
    ArcQVW.SetAddMode(amAdd);
    ArcQVW.SetCompressionLevel(clNormal);
    ArcQVW.SetMaxSegmentSize(0);
    ArcQVW.SetMinFreeSpace(1048576);
    ArcQVW.SetPathStorage(psRelative);
    ArcQVW.OnError = [this](TArchiverRoot&, const std::exception& e, const TFileEntry&, TErrorAction&) {
        ArcQVWError(e);
    };

    odQVW.title = "Abrir base de datos de Tavro";
    odQVW.defaultExtension = "qvv";
    odQVW.filters = {"Archivo Tavro (*.qvv)", "Archivo Quor 3.0 (*.qvw)", "Todos los archivos (*.*)"};
    sdQVW.defaultExtension = "qvv";
    sdQVW.filters = {"Archivo Tavro(*.qvv)", "Todos los archivos (*.*)"};
}

Tdmqvw::~Tdmqvw()
{
    fBusy = true;   // nothing may start while the module goes away
    if (!CloseCore() && db.connected()) {
        // The changes could not be saved: they stay in the extraction folder,
        // written back there, and the user learns where.
        try {
            db.close();
        } catch (const std::exception&) {
            db.closeDiscarding();
        }
        // Under a name of its own, which no later start takes for a folder
        // a killed program left.
        std::string kept = WorkDir + " (sin guardar)";
        for (int n = 2; QFileInfo::exists(QString::fromStdString(kept)); ++n)
            kept = WorkDir + " (sin guardar " + std::to_string(n) + ")";
        if (::rename(WorkDir.c_str(), kept.c_str()) != 0) kept = WorkDir;
        ShowError("Los cambios no guardados quedan en la carpeta " + kept);
    }
    for (const HeldFolder& h : fHeldFolders) ::close(h.fd);
    fHeldFolders.clear();
    DeletePrivateTempTables(PrivateDir);
}

Tdmqvv::Tdmqvv()
{
    tabNC.setIndexFieldNames("Codigo");
    dmqvv = this;
}

Tdmqvv::~Tdmqvv()
{
    if (dmqvv == this) dmqvv = nullptr;
}

// ---------------------------------------------------------------- guard

template <class F>
bool Tdmqvw::Request(F&& body)
{
    if (fBusy) {
        prompts().message("Hay otra operación en curso con la base de datos. Espere a que termine y vuelva a "
                          "intentarlo.",
                          {}, MessageKind::Warning, mbOK);
        return false;
    }
    fBusy = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{fBusy};
    const BusyScope hourglass;
    body();
    return true;
}

void Tdmqvw::OpenWorkFile(const std::string& fileName) { Request([&] { OpenCore(fileName); }); }

void Tdmqvw::CloseWorkFile() { Request([&] { CloseCore(); }); }

void Tdmqvw::AskSave() { Request([&] { AskSaveCore(); }); }

void Tdmqvw::SaveWorkFile() { Request([&] { SaveCore(); }); }

void Tdmqvw::CreateWorkFile(const std::string& fileName) { Request([&] { CreateCore(fileName); }); }

bool Tdmqvw::OpenWithDialog()
{
    bool chosen = false;
    Request([&] {
        FileDialogRequest request = odQVW;
        request.folder = SisOpc.QVWPath;
        std::string name;
        if (!prompts().openFile(request, name) || name.empty()) return;
        chosen = true;
        OpenCore(name);
    });
    return chosen;
}

void Tdmqvw::SaveAsWithDialog()
{
    Request([&] {
        sdQVW.title = "Guardar base de datos";
        FileDialogRequest request = sdQVW;
        request.folder = SisOpc.QVWPath;
        std::string name;
        if (!prompts().saveFile(request, name) || name.empty()) return;
        // Until the new file stands, the work file is the one that exists.
        const std::string previous = WorkFileName;
        WorkFileName = WithDefaultExtension(name);
        if (!SaveCore()) WorkFileName = previous;
    });
}

void Tdmqvw::NewWithDialog(const std::string& initialFolder)
{
    Request([&] {
        sdQVW.title = "Nueva base de datos";
        FileDialogRequest request = sdQVW;
        request.folder = initialFolder;
        std::string name;
        if (!prompts().saveFile(request, name) || name.empty()) return;
        name = WithDefaultExtension(name);
        // A failed creation has said why; opening would only find the old
        // file of that name, or none.
        if (CreateCore(name)) OpenCore(name);
    });
}

std::string Tdmqvw::DatabaseLineText()
{
    return "Base de datos: " + DBDef.Nombre + " - [" + WorkFileName + "]";
}

void Tdmqvw::AddDatabaseLine(LineEditor* richEdit)
{
    if (!richEdit) return;
    richEdit->beginUpdate();
    richEdit->addLine(DatabaseLineText());
    richEdit->endUpdate();
}

// ---------------------------------------------------------------- folders

std::string Tdmqvw::MakeWorkDir(const std::string& fileName)
{
    DurezDir = joinPath(appDataFolder(), "Durez");
    createFolders(DurezDir);
    // A name the work file's folder takes may be too long with a number.
    const std::string base = joinPath(DurezDir, CutUtf8(WithoutExtension(fileNamePart(fileName)), kMostFolderBase));
    std::string candidate;
    for (int i = 0, lost = 0;; ++i) {
        candidate = base + FolderNumber(i);
        if (QFileInfo::exists(QString::fromStdString(candidate))) continue;
        if (QDir().mkdir(QString::fromStdString(candidate))) {
            if (HoldFolder(candidate)) break;
            // Another start took it away meanwhile: the next number.
            if (++lost > 9) break;
            continue;
        }
        if (i > 9) break;
    }
    if (!IsFolder(candidate)) Status = NoExtractionFolder;
    return candidate;
}

void Tdmqvw::DeleteWorkDir(const std::string& folder)
{
    // Everything below it was extracted or written by this module, in any
    // sub-folder; links in it are removed, never followed.
    if (!IsExtractionFolder(folder, DurezDir)) return;
    SetCurrentFolder(IsFolder(SisOpc.QVWPath) ? SisOpc.QVWPath : appDataFolder());
    processPendingMessages();
    // The lock goes with the folder, never before it.
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    removeFolderTree(folder);
    if (known) ReleaseFolder(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
    processPendingMessages();
}

void Tdmqvw::DeletePrivateTempTables(const std::string& folder)
{
    if (folder.empty()) return;
    const QDir dir(QString::fromStdString(folder));
    for (const QFileInfo& f : dir.entryInfoList({"_*.db"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        QFile::remove(f.absoluteFilePath());
        processPendingMessages();
    }
}

// ---------------------------------------------------------------- open

void Tdmqvw::OpenCore(const std::string& fileName)
{
    std::string folder;
    std::string extracted;
    try {
        folder = MakeWorkDir(fileName);
        ExtractDir = shortPath(folder);
        if (!CloseCore()) {
            // The open work file keeps its changes; the close has said why.
            DeleteWorkDir(folder);
            return;
        }
        extracted = ExtractArchive(fileName);
        const DBDefinition definition = ReadDefinition(extracted);
        CheckVersion(definition);
        WorkDir = extracted;
        WorkFileName = fileName;
        DBDef = definition;
        OpenWorkDatabase(extracted);
        try {
            UpgradeDatabase();
        } catch (const std::exception& e) {
            // The database is open and usable; the upgrade tries again next time.
            ShowError(e.what());
        }
        Status = Done;
        return;
    } catch (const EAbort&) {
        // A cancelled prompt: no message.
    } catch (const std::bad_alloc&) {
        ShowError("No hay memoria suficiente para abrir el archivo " + fileName);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    if (Status >= OpeningDatabase) CloseWorkDatabase();
    // The folder made for this open goes, with whatever reached it.
    DeleteWorkDir(folder);
}

std::string Tdmqvw::ExtractArchive(const std::string& fileName)
{
    try {
        Status = NamingArchive;
        ArcQVW.SetFileName(fileName);
        ArcQVW.SetExtractPath(ExtractDir);
        Status = OpeningArchive;
        // Never create a file the user named: a missing one is only reported.
        if (!IsFile(fileName)) throw WorkFileError("No existe el archivo " + fileName);
        RecoverInterruptedSave(LinkedFile(fileName));
        ArcQVW.OpenExistingArchive();
        if (ArcQVW.ArchiveIsEmpty())
            throw WorkFileError("El archivo " + fileName + " no contiene ninguna base de datos");
        Status = Extracting;
        // A table passed over would be missing from the next save.
        if (!ArcQVW.ExtractAllFiles())
            throw WorkFileError("No se pudieron extraer todos los archivos de " + fileName);
        processPendingMessages();
        Status = Done;
        ArcQVW.CloseArchive();
        processPendingMessages();
        return ArcQVW.ExtractPath();
    } catch (...) {
        DeleteWorkDir(ArcQVW.ExtractPath());
        try {
            ArcQVW.CloseArchive();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

DBDefinition Tdmqvw::ReadDefinition(const std::string& folder)
{
    Status = ReadingDefinition;
    return tavro::ReadDefinition(folder);
}

void Tdmqvw::CheckVersion(const DBDefinition& definition)
{
    if (!CheckVer) return;
    try {
        const UpgradeSteps steps = tavro::CheckVersion(definition);
        UpgradeStep1 = steps.step1;
        UpgradeStep2 = steps.step2;
        UpgradeStep3 = steps.step3;
    } catch (...) {
        Status = UnknownVersion;
        throw;
    }
}

void Tdmqvw::OpenWorkDatabase(const std::string& folder)
{
    Status = OpeningDatabase;
    db.setPath(shortPath(folder));
    db.setReadOnly(SisOpc.RO);
    db.open();
    postMainCommand(MC_REFRESH_CAPTION, 0);
    postMainCommand(MC_SHOW_FORMULAS, -1);
    DataChanged = false;
    Status = Done;
}

void Tdmqvw::UpgradeDatabase()
{
    if (db.readOnly()) return;   // nothing may be written; the version stays true
    if (UpgradeStep1) UpgradeResultColumns(db);
    if (UpgradeStep2) UpgradeLrIndex(db);
    if (UpgradeStep3) UpgradeLrColumns(db);
    db.flush();
    DBDef.Ver = CurrentSchemaVersion;
}

void Tdmqvv::UpgradeDatabase()
{
    if (!db.readOnly()) {
        const int largest = MaxKeyNutrientCode();
        if (largest < KeyNutrientCount) AddKeyNutrients(largest, db);
    }
    Tdmqvw::UpgradeDatabase();
}

int Tdmqvv::MaxKeyNutrientCode() { return MaxCode("NUTCLA", "CODIGO"); }

// ---------------------------------------------------------------- create

bool Tdmqvw::CreateCore(const std::string& fileName)
{
    if (!CloseCore()) return false;
    DBDef = DBDefinition{};
    DBDef.Ver = CurrentSchemaVersion;
    WorkFileName = fileName;
    const std::string folder = MakeWorkDir(fileName);
    try {
        if (Status == NoExtractionFolder) throw WorkFileError("No se pudo crear la carpeta " + folder);
        Status = OpeningDatabase;
        CreateDatabase(folder);
        Status = WritingDefinition;
        WriteNewDefinition(folder, fileName, SisOpc.Usuario);
        processPendingMessages();
        WriteWorkFile(folder, fileName);
        DeleteWorkDir(folder);
        Status = Done;
        return true;
    } catch (const EAbort&) {
        // A cancelled prompt: no message.
    } catch (const std::exception& e) {
        ShowStepFailure("No se pudo crear la base de datos", fileName, e);
    }
    // Everything in the folder was made by this creation.
    if (Status != NoExtractionFolder) DeleteWorkDir(folder);
    return false;
}

// ---------------------------------------------------------------- close

void Tdmqvw::CloseWorkDatabase()
{
    try {
        db.close();
    } catch (const std::exception&) {
        // Only reached once the changes were saved or declined: the folder
        // goes away, so what could not be written back there is not needed.
        db.closeDiscarding();
    }
    DataChanged = false;
}

bool Tdmqvw::CloseCore()
{
    Status = Closing;
    postMainCommand(MC_CLOSE_ALL, 0);
    if (AskSaveCore() == SaveAnswer::Stopped) {
        Status = Closing;
        return false;
    }
    CloseWorkDatabase();
    processPendingMessages();
    DeleteWorkDir(WorkDir);
    processPendingMessages();
    Status = Done;
    return true;
}

Tdmqvw::SaveAnswer Tdmqvw::AskSaveCore()
{
    if (!db.connected() || !DataChanged) return SaveAnswer::NotAsked;
    for (;;) {
        const DialogResult answer =
            prompts().message(kSaveQuestion, "Confirmación", MessageKind::Confirmation, mbYes | mbNo);
        if (answer == DialogResult::Yes) {
            if (!SaveCore()) return SaveAnswer::Stopped;
            // A change made while the save ran is not in the file: asked again.
            if (DataChanged) continue;
            return SaveAnswer::Saved;
        }
        if (answer == DialogResult::No) {
            DataChanged = false;
            return SaveAnswer::Declined;
        }
        // The box was closed without an answer: nothing is thrown away.
        return SaveAnswer::Stopped;
    }
}

void Tdmqvw::ArcQVWError(const std::exception& e)
{
    // The answer is not used: the component's continue question follows.
    prompts().message(e.what(), {}, MessageKind::Error, mbYes | mbNo);
}

// ---------------------------------------------------------------- definition

void ChangeDefinition(const DBDefinition& definition)
{
    if (DBDef == definition) return;
    DBDef = definition;
    DataChanged = true;
}

}  // namespace tavro
