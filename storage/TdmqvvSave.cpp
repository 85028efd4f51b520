// Saving the open work file: pending edits, "DB.def", then the archive,
// written beside the work file and only then put in its place.

#include "storage/Tdmqvv.h"

#include "platform/db/Dataset.h"
#include "platform/fs/Folders.h"
#include "platform/ipc/WindowMessages.h"
#include "storage/WorkFileReplace.h"
#include "storage/archive/ArchiverErrors.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

using namespace WorkFileStatus;

const char* StepText(std::int32_t status)
{
    switch (status) {
    case OpeningDatabase: return "crear las tablas de la base de datos";
    case ApplyingEdits: return "aplicar los cambios pendientes";
    case WritingDefinition: return "escribir el archivo DB.def";
    case KeepingBackup: return "conservar el archivo anterior como copia .bkp";
    case CreatingArchive: return "crear el archivo nuevo";
    case AddingFiles: return "escribir los archivos de la base de datos";
    default: return "preparar el archivo";
    }
}

}  // namespace

bool Tdmqvw::SaveCore()
{
    const std::string target = WorkFileName;
    try {
        Status = ApplyingEdits;
        StepFaults::step("aplicar los cambios");
        // The last events are let through before the tables are written:
        // from here to the end of the save none is, so no edit reaches the
        // tables while they are written and packed.
        ApplyPendingEdits();
        const std::uint64_t marks = DataChanged.marks();
        const std::uint64_t changes = db.changeCount();
        // What the archive takes is checked before anything is written there.
        Status = AddingFiles;
        RequireTableFiles();
        Status = WritingDefinition;
        StepFaults::step("escribir DB.def");
        tavro::WriteDefinition(WorkDir, DBDef);
        Status = AddingFiles;
        WriteWorkFile(WorkDir, target);
        // What changed after the tables were taken is not in the file.
        if (db.changeCount() == changes) DataChanged.clearUnlessMarkedSince(marks);
        Status = Done;
        return true;
    } catch (const EAbort&) {
        // The user ended it at the continue question: no further message.
    } catch (const std::exception& e) {
        ShowStepFailure("No se pudo guardar la base de datos", target, e);
    }
    processPendingMessages();
    return false;
}

void Tdmqvw::RequireTableFiles()
{
    // The archive takes what is on disk: a table whose file went away from
    // the folder would be missing from the saved work file.
    for (const std::string& name : db.tableNames()) {
        const db::TableInfo& info = db.tableInfo(name);
        const std::string fileName = info.fileName.empty() ? info.name + ".DB" : info.fileName;
        struct stat st {};
        if (::lstat(fileInFolder(WorkDir, fileName).c_str(), &st) != 0)
            throw std::runtime_error("Falta el archivo " + fileName + " de la tabla " + info.name + " en la carpeta " +
                                     WorkDir);
    }
    // Only regular files are read or written there: a link would lead the
    // save to write another file, or the archive to take another's bytes.
    const QDir dir(QString::fromStdString(WorkDir));
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const std::string name = entry.toStdString();
        struct stat st {};
        if (::lstat(fileInFolder(WorkDir, name).c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            continue;
        throw std::runtime_error("\"" + name + "\" en la carpeta " + WorkDir +
                                 " no es un archivo normal (es un enlace u otro tipo de archivo). La base de datos no "
                                 "se guardó; el archivo de trabajo queda como estaba.");
    }
}

void Tdmqvw::ShowStepFailure(const std::string& what, const std::string& fileName, const std::exception& cause)
{
    prompts().message(what + " \"" + fileName + "\" al " + StepText(Status) + ":\n" + cause.what(), {},
                      MessageKind::Error, mbOK);
}

void Tdmqvw::ApplyPendingEdits()
{
    processPendingMessages();
    db.startTransaction();
    try {
        for (tavro::db::Dataset* ds : db.datasets()) {
            if (!ds->active()) continue;
            if (ds->cachedUpdates()) ds->applyUpdates();
            ds->flush();
        }
        db.commit();
    } catch (...) {
        if (db.inTransaction()) db.rollback();
        throw;
    }
    for (tavro::db::Dataset* ds : db.datasets())
        if (ds->cachedUpdates()) ds->commitUpdates();
    // Changes made outside a transaction reach the folder before it is archived.
    db.flush();
}

void Tdmqvw::WriteArchive(const std::string& folder, const std::string& fileName)
{
    try {
        ArcQVW.CloseArchive();
        ArcQVW.SetFileName(fileName);
        Status = CreatingArchive;
        StepFaults::step("crear el archivo");
        ArcQVW.CreateArchive();
        Status = AddingFiles;
        StepFaults::step("añadir los archivos");
        if (!ArcQVW.AddFolderFiles(folder))
            throw std::runtime_error("No se pudieron guardar todos los archivos de la carpeta " + folder);
        StepFaults::step("empaquetar");
        ArcQVW.CloseArchive();
        Status = Done;
    } catch (...) {
        try {
            ArcQVW.CloseArchive();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void Tdmqvw::WriteWorkFile(const std::string& folder, const std::string& fileName)
{
    // A work file named through a link is replaced where it lies, with its
    // backup beside it: replacing the link would leave the file it leads to
    // without the changes.
    const std::string target = LinkedFile(fileName);
    // Another program saving into the same folder finishes first, within
    // limits; what an interrupted save left beside this work file is put
    // right before a new one begins.
    const SaveFolderLock lock(target, SaveFolderLock::Wait::Limited);
    if (!lock.held()) {
        Status = CreatingArchive;
        throw std::runtime_error("Otro programa está guardando en la carpeta de \"" + fileName +
                                 "\". Espere a que termine y vuelva a intentarlo.");
    }
    RecoverInterruptedSaveLocked(target);
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // A file nobody may write, or this user may not: replacing it by a rename
    // would be possible in a writable folder, and wrong.
    if (replacing && (!(old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || ::access(target.c_str(), W_OK) != 0)) {
        Status = CreatingArchive;
        throw std::runtime_error("El archivo \"" + fileName +
                                 "\" es de sólo lectura y no se puede sobrescribir. Guarde la base de datos con "
                                 "otro nombre o quite la marca de sólo lectura del archivo.");
    }
    // The new file keeps the permissions of the one it replaces (so a work
    // file the user made private stays private); the archive gives them,
    // and syncs the file, through its descriptor.
    struct ModeScope {
        TArchiver& a;
        ~ModeScope() { a.SetPackedFileMode(-1); }
    } modeScope{ArcQVW};
    ArcQVW.SetPackedFileMode(replacing ? int(old.st_mode & 07777) : -1);
    // The names are fresh and the file made exclusively: whatever appears
    // at the name in between only makes the save take another one.
    for (int attempt = 1;; ++attempt) {
        Status = CreatingArchive;
        SaveJournal save(target);
        try {
            WriteArchive(folder, save.newFile());
        } catch (const EArchiver&) {
            struct stat st;
            const bool taken = Status == CreatingArchive && ::lstat(save.newFile().c_str(), &st) == 0;
            if (!taken || attempt == 8) throw;
            continue;
        }
        Status = AddingFiles;
        const TArchiver::PackedFile& packed = ArcQVW.LastPackedFile();
        if (!packed.known) throw std::runtime_error("No se pudo comprobar el archivo nuevo " + save.newFile());
        save.setWritten({packed.device, packed.inode, packed.size, packed.owner});
        Status = KeepingBackup;
        ReplaceKeepingBackup(save);
        Status = Done;
        return;
    }
}

}  // namespace tavro
