/*
 * Holds the component's user-visible texts in three nested levels: core, reader and writer. Each
 * level's LoadMessageTexts calls the level below before filling its own fields. Each
 * PublishDialogTexts likewise adds its dialog strings to the shared TDialogTexts after the lower
 * level's. The language is resolved at load time, with lgAutomatic going through DetectLanguage
 * and the locale environment, and only Spanish gets its own table while every other resolved
 * language loads the English one. AssignTo copies as many levels as the target's dynamic type
 * holds and then has the target republish, so the dialog texts match whichever object loaded or
 * received texts last.
 */
#include "storage/archive/Messages.h"

#include "storage/archive/ArchiverDialogs.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tavro {

TLanguage DetectLanguage()
{
    const char* value = nullptr;
    // The first variable that is set and non-empty wins, in the usual LC_ALL, LC_MESSAGES, LANG
    // precedence; if all three are unset value stays null, while a set but empty LANG leaves an
    // empty value that matches no row below.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(var);
        if (value && *value) break;
    }
    // No locale at all falls back to Spanish, the same answer an unlisted code gets at the end.
    if (!value) return lgSpanish;
    // Only the first two characters count, so LANG=de_DE.UTF-8 gives "de" and lgGerman; "es", "C"
    // or "POSIX" match no row and reach Spanish through the final fallback, and lgChineseGB is
    // never produced.
    const std::string_view code = std::string_view(value).substr(0, 2);
    struct { const char* code; TLanguage language; } const table[] = {
        {"zh", lgChinese}, {"cs", lgCzech}, {"da", lgDanish}, {"de", lgGerman}, {"en", lgEnglish},
        {"fr", lgFrench}, {"it", lgItalian}, {"nl", lgDutch}, {"pt", lgPortuguese}, {"ru", lgRussian},
    };
    for (const auto& row : table)
        if (code == row.code) return row.language;
    return lgSpanish;
}

// Walks pattern once, copying ordinary characters and consuming one argument per recognised
// placeholder: "Adding %s (%.0n)" with {"a.txt", "1.234"} gives "Adding a.txt (1.234)". Surplus
// arguments are ignored, and a placeholder with no argument left simply vanishes.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args)
{
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A lone '%' as the very last character is kept literally, which also keeps i + 1 in range
        // for the look-ahead below.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Skips a width or precision made of digits and dots, as in "%.0n", without interpreting
        // it; the argument is inserted exactly as the caller formatted it.
        std::size_t j = i + 1;
        while (j < pattern.size() && (pattern[j] == '.' || (pattern[j] >= '0' && pattern[j] <= '9'))) ++j;
        if (j < pattern.size() && std::string_view("sdxn").find(pattern[j]) != std::string_view::npos) {
            if (next != args.end()) out += *next++;
            i = j;
        } else {
            // An unknown conversion such as "%q" keeps the '%', and the following characters are
            // copied unchanged on later iterations.
            out += pattern[i];
        }
    }
    return out;
}

// Rounds to the nearest whole number, then puts a '.' before every group of three digits counted
// from the right: 1234567.6 becomes 1234568 and "1.234.568", and -1500 becomes "-1.500".
std::string FormatThousands(double value)
{
    const long long v = std::llround(value);
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // digits.size() - i is how many digits remain including this one; a multiple of three
        // marks a group boundary, and i > 0 stops a leading separator on numbers like 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

// ---- core ----

TMessages::TMessages()
{
    // During base construction the virtual call stays at this level, so only the core texts load
    // here; derived constructors load their own afterwards.
    LoadMessageTexts(lgAutomatic);
    PublishDialogTexts();
}

void TMessages::SetLanguage(TLanguage language)
{
    // An unchanged language skips the reload, so public texts a caller overwrote by hand survive;
    // otherwise the virtual LoadMessageTexts reloads every level of the actual object.
    if (language == fLanguage) return;
    LoadMessageTexts(language);
    PublishDialogTexts();
}

TLanguage TMessages::resolve(TLanguage language) const
{
    // lgAutomatic is resolved anew on each call by reading the environment, while fLanguage keeps
    // lgAutomatic itself rather than the detected language.
    return language == lgAutomatic ? DetectLanguage() : language;
}

void TMessages::LoadMessageTexts(TLanguage language)
{
    // Values outside lgAutomatic..lgCzech (0..12) change nothing: neither fLanguage nor any text.
    if (language < lgAutomatic || language > lgCzech) return;
    fLanguage = language;
    // Only a resolved Spanish has its own table; English, French, German and every other member
    // get the English texts.
    if (resolve(language) == lgSpanish) {
        BadSignature = "Firma Erronea: el archivo \"%s\" no es valido";
        FileNameNeeded = "\"Archiver\" necesita la propiedad \"FileName\"";
        SystemMessage = "Mensaje de Sistema";
        AcceptArchiveFailed = "El archivo no puede usarse";
        EnterCryptKey = "Clave de encriptamiento:";
        EnterDecryptKey = "Clave de desencripción:";
        KeyTooShort = "La clave es muy corta. Debe contener almenos %d caracteres.";
        ConfirmCryptKey = "Confirma clave de encripción:";
        KeyNotConfirmed = "La clave no se confirmo. Introducela de nuevo.";
        ArchiveIsReadOnly = "Archivo con atributo de solo lectura";
        CanNotCreateArchive = "Este componente no puede crear un archivo";
        CannotCreateDir = "No puedo crear el directorio";
        SelectADirectory = "Seleccione un directorio:";
        Ok = "Aceptar";
        Cancel = "Cancelar";
        Information = "Información";
        Warning = "Advertencia";
        Confirmation = "Confirmación";
        Error = "Error";
        CanNotBuildTempFileName = "No puedo construir archivo temporal";
        Yes = "&Si";
        YesToAll = "Si a &Todo";
        No = "&No";
        AFile = "Archivo";
        CanContinue = "¿ Desea continuar ?";
        UnknownVersion = "Versión desconocida";
    } else {
        BadSignature = "Bad signature: the file \"%s\" is not a valid archive";
        FileNameNeeded = "\"Archiver\" needs the property \"FileName\"";
        SystemMessage = "System message";
        AcceptArchiveFailed = "The archive can not be used";
        EnterCryptKey = "Encryption key:";
        EnterDecryptKey = "Decryption key:";
        KeyTooShort = "The key is too short. It must contain at least %d characters.";
        ConfirmCryptKey = "Confirm the encryption key:";
        KeyNotConfirmed = "The key was not confirmed. Enter it again.";
        ArchiveIsReadOnly = "The archive is read-only";
        CanNotCreateArchive = "This component can not create an archive";
        CannotCreateDir = "Can not create the folder";
        SelectADirectory = "Select a folder:";
        Ok = "OK";
        Cancel = "&Cancel";
        Information = "Information";
        Warning = "Warning";
        Confirmation = "Confirmation";
        Error = "Error";
        CanNotBuildTempFileName = "Can not build a temporary file name";
        Yes = "&Yes";
        YesToAll = "Yes to &All";
        No = "&No";
        AFile = "File";
        CanContinue = "Do you want to continue ?";
        UnknownVersion = "Unknown version";
    }
    // These four are the same in every language and are set after either branch.
    CannotCreateFile = "Can not create %s";
    CannotOpenFile = "Can not open %s";
    ArchiverBusy = "Component %s is busy. Abort current operation and try again";
    CantUseSolidArchiveWithExternalStream = "Can't use a solid Archive with an external stream";
}

void TMessages::PublishDialogTexts() const
{
    // Only the dialog-related fields are copied, and each later publish overwrites them, so the
    // most recent publisher decides what dialogs show.
    TDialogTexts& t = DialogTexts();
    t.Ok = Ok;
    t.Cancel = Cancel;
    t.Information = Information;
    t.Warning = Warning;
    t.Confirmation = Confirmation;
    t.Error = Error;
    t.Yes = Yes;
    t.YesToAll = YesToAll;
    t.No = No;
    // The field is called AFile here but File in the dialog texts.
    t.File = AFile;
    t.CanContinue = CanContinue;
}

void TMessages::copyCoreTo(TMessages& to) const
{
    // The language travels with the texts, so a later SetLanguage on the target with this same
    // value is a no-op rather than a reload.
    to.fLanguage = fLanguage;
    to.BadSignature = BadSignature;
    to.FileNameNeeded = FileNameNeeded;
    to.SystemMessage = SystemMessage;
    to.AcceptArchiveFailed = AcceptArchiveFailed;
    to.EnterCryptKey = EnterCryptKey;
    to.EnterDecryptKey = EnterDecryptKey;
    to.KeyTooShort = KeyTooShort;
    to.ConfirmCryptKey = ConfirmCryptKey;
    to.KeyNotConfirmed = KeyNotConfirmed;
    to.ArchiveIsReadOnly = ArchiveIsReadOnly;
    to.CanNotCreateArchive = CanNotCreateArchive;
    to.CannotCreateDir = CannotCreateDir;
    to.SelectADirectory = SelectADirectory;
    to.Ok = Ok;
    to.Cancel = Cancel;
    to.Information = Information;
    to.Warning = Warning;
    to.Confirmation = Confirmation;
    to.Error = Error;
    to.CanNotBuildTempFileName = CanNotBuildTempFileName;
    to.Yes = Yes;
    to.YesToAll = YesToAll;
    to.No = No;
    to.AFile = AFile;
    to.CanContinue = CanContinue;
    to.UnknownVersion = UnknownVersion;
    to.CannotCreateFile = CannotCreateFile;
    to.CannotOpenFile = CannotOpenFile;
    to.ArchiverBusy = ArchiverBusy;
    to.CantUseSolidArchiveWithExternalStream = CantUseSolidArchiveWithExternalStream;
}

void TMessages::AssignTo(TMessages& to) const
{
    // The copy itself does not publish; the call goes to the target, so a derived target's
    // override also republishes the reader-level dialog texts it holds.
    copyCoreTo(to);
    to.PublishDialogTexts();
}

// ---- reader ----

TExtrMessages::TExtrMessages()
{
    // The base constructor has already loaded the core texts with lgAutomatic, so Language() is
    // lgAutomatic here. This call loads the core level again plus the reader fields, which are
    // empty until now.
    LoadMessageTexts(Language());
    PublishDialogTexts();
}

void TExtrMessages::LoadMessageTexts(TLanguage language)
{
    // Refusing out-of-range values here as well keeps the reader texts from loading for a language
    // the core level refused; resolve would pass such a value through and select the English
    // branch.
    if (language < lgAutomatic || language > lgCzech) return;
    // The core level runs first and is the one that stores fLanguage.
    TMessages::LoadMessageTexts(language);
    if (resolve(language) == lgSpanish) {
        CouldNotUncompressBlock = "No es posible descomprimir el bloque";
        NeedExtractPath = "Es necesario la trayectoria de extracción (property ExtractPath)";
        InsertDisk = "Inserta el disco del segmento #%d en la unidad %s";
        LocateSegment = "Localiza el segmento #%d del archivo %s";
        WrongSegment = "No es el segmento #%d del archivo %s !";
        InsertLastSegment = "Inserta el disco que contiene el ultimo segmento en la unidad %s";
        LocateLastSegment = "Localiza el ultimo segmento del archivo %s";
        WrongLastSegment = "¡ Este no es el último segmento !";
        WrongNextSegment = "El segmento no es el siguente en la sequencia";
        BadCRC = "CRC incorrecto: los datos dentro del archivo estan corrompidos";
        BadKey = "El archivo no podra desencriptarse. Introdujo una clave invalida";
        ReplaceFile = "Reemplazar :";
        WithFile = "Con :";
        ConfirmFileOverwrite = "Confirma sobreescribir archivo";
        ExtractingFile = "Extrayendo %s (%d)";
        LoadingArchiveContnent = "Cargando contenido del archivo...";
        UncompressingSolidArchive = "Descomprimiendo archivo solido...";
        AskOverwrite = "¿ Desea sobreescribir %s ?";
        CheckingFile = "Verificando %s (%d)";
    } else {
        CouldNotUncompressBlock = "Could not uncompress Block";
        NeedExtractPath = "I need a path for the extraction (property ExtractPath)";
        InsertDisk = "Insert disk for segment #%d in drive %s";
        LocateSegment = "Locate segment #%d of Archive %s";
        WrongSegment = "This was not the segment #%d of Archive %s !";
        InsertLastSegment = "Insert disk containing the last segment in drive %s";
        LocateLastSegment = "Locate last segment of Archive %s";
        WrongLastSegment = "This is not the last segment !";
        WrongNextSegment = "This segment is not the next in the sequence";
        BadCRC = "Bad CRC: data stored in the archive is corrupted";
        BadKey = "The file could not be decrypted. You entered a bad key";
        ReplaceFile = "Replace File :";
        WithFile = "With File :";
        ConfirmFileOverwrite = "Confirm File Overwrite";
        ExtractingFile = "Extracting %s (%d)";
        LoadingArchiveContnent = "Loading archive content...";
        UncompressingSolidArchive = "Uncompressing solid archive...";
        AskOverwrite = "Do you want to overwrite %s ?";
        CheckingFile = "Checking %s (%d)";
    }
}

void TExtrMessages::PublishDialogTexts() const
{
    // The core dialog texts go first, then the three overwrite prompts of this level.
    TMessages::PublishDialogTexts();
    TDialogTexts& t = DialogTexts();
    t.ReplaceFile = ReplaceFile;
    t.WithFile = WithFile;
    t.ConfirmFileOverwrite = ConfirmFileOverwrite;
}

// Copies the core level and then the reader level; callers use it only once they know the target
// is at least a reader.
void TExtrMessages::copyReaderTo(TExtrMessages& to) const
{
    copyCoreTo(to);
    to.CouldNotUncompressBlock = CouldNotUncompressBlock;
    to.NeedExtractPath = NeedExtractPath;
    to.InsertDisk = InsertDisk;
    to.LocateSegment = LocateSegment;
    to.WrongSegment = WrongSegment;
    to.InsertLastSegment = InsertLastSegment;
    to.LocateLastSegment = LocateLastSegment;
    to.WrongLastSegment = WrongLastSegment;
    to.WrongNextSegment = WrongNextSegment;
    to.BadCRC = BadCRC;
    to.BadKey = BadKey;
    to.ReplaceFile = ReplaceFile;
    to.WithFile = WithFile;
    to.ConfirmFileOverwrite = ConfirmFileOverwrite;
    to.ExtractingFile = ExtractingFile;
    to.LoadingArchiveContnent = LoadingArchiveContnent;
    to.UncompressingSolidArchive = UncompressingSolidArchive;
    to.AskOverwrite = AskOverwrite;
    to.CheckingFile = CheckingFile;
}

void TExtrMessages::AssignTo(TMessages& to) const
{
    // A TExtrMessages or TArchMessages target receives reader texts as well, and a writer target's
    // own writer fields are left untouched; a plain TMessages target gets the core level only.
    if (auto* reader = dynamic_cast<TExtrMessages*>(&to))
        copyReaderTo(*reader);
    else
        copyCoreTo(to);
    // Called on the target rather than on this object, so the target's own override decides which
    // dialog texts are published.
    to.PublishDialogTexts();
}

// ---- writer ----

TArchMessages::TArchMessages()
{
    // TExtrMessages' constructor has already loaded the core and reader texts, so this pass
    // reloads them and adds the writer fields, which stay empty until this line.
    LoadMessageTexts(Language());
    PublishDialogTexts();
}

void TArchMessages::LoadMessageTexts(TLanguage language)
{
    // Same range check as the lower levels, so a refused value leaves all three levels unchanged.
    if (language < lgAutomatic || language > lgCzech) return;
    // Loads the core and reader texts first; the core step stores fLanguage.
    TExtrMessages::LoadMessageTexts(language);
    if (resolve(language) == lgSpanish) {
        CouldNotCompressBlock = "No se puede comprimir el bloque";
        InsertNewDisk = "Inserta un disco nuevo para el segmento #%d en el drive %s";
        SelectNewPlace = "Selecciona otro lugar para el segmento #%d del archivo %s";
        NotEnoughFreeSpaceOn = "No hay suficiente espacio en la unidad %s";
        ConfirmFileDeletion = "La unidad %s contiene archivos.¿ Desea borrarlos ?";
        MaxSegmentSizeTooSmall = "El tamaño máximo del segmento es muy pequeño (propiedad MaxSegmentSize)";
        // The %.0n argument is expected already formatted, as FormatThousands produces it;
        // FormatText only skips the ".0".
        AddingFile = "Agregando %s (%.0n)";
        CompressingSolidArchive = "Comprimiendo un archivo solido";
        DeleteFileEventNeeded = "Define el manejador de evento OnDeleteFile para filtrar los archivos que deben borrarse.";
        CouldNotRenameArchive = "No puedo renombrar el archivo \"%s\" a \"%s\"";
        UnableToDeleteFiles = "Imposible borrar archivos de un archivo segmentado";
        CantPerformThisOp = "No se puede efectuar la operación sobre un archivo segmentado";
        DeletingFiles = "Borrando archivos...";
        DeleteFile = "Borre el archivo %s";
        MakingSFXArchive = "Creando un archivo SFX...";
        CopyingArchive = "Copiando archivo...";
        CouldNotCopyArchive = "No es posible copiar el archivo";
        UpdatingFile = "Actualizando %s (%.0n)";
        ReplacingFile = "Reemplazando %s (%.0n)";
    } else {
        CouldNotCompressBlock = "Could not compress Block";
        InsertNewDisk = "Insert new disk for segment #%d in drive %s";
        SelectNewPlace = "Select a new place for storing the segment #%d of Archive %s";
        NotEnoughFreeSpaceOn = "There's not enough free space on drive %s";
        ConfirmFileDeletion = "Drive %s contains files. Do you want to delete them ?";
        MaxSegmentSizeTooSmall = "Maximum size of a Segment is too small (property MaxSegmentSize)";
        AddingFile = "Adding %s (%.0n)";
        CompressingSolidArchive = "Compressing solid archive";
        DeleteFileEventNeeded = "Define the OnDeleteFile event handler to choose the files to delete.";
        CouldNotRenameArchive = "Could not rename the archive \"%s\" to \"%s\"";
        UnableToDeleteFiles = "Unable to delete files from a segmented archive";
        CantPerformThisOp = "This operation can not be performed on a segmented archive";
        DeletingFiles = "Deleting files...";
        DeleteFile = "Delete file %s";
        MakingSFXArchive = "Making an SFX archive...";
        CopyingArchive = "Copying archive...";
        CouldNotCopyArchive = "Could not copy the archive";
        UpdatingFile = "Updating %s (%.0n)";
        ReplacingFile = "Replacing %s (%.0n)";
    }
    // Set after either branch, so it is English in every language.
    CantDeleteInExtStr = "Can't delete files in an external stream";
}

void TArchMessages::AssignTo(TMessages& to) const
{
    // Only a writer target gets the writer fields; any other target goes to the reader-level
    // AssignTo, which copies as much as that target holds.
    if (auto* writer = dynamic_cast<TArchMessages*>(&to)) {
        copyReaderTo(*writer);
        writer->CouldNotCompressBlock = CouldNotCompressBlock;
        writer->InsertNewDisk = InsertNewDisk;
        writer->SelectNewPlace = SelectNewPlace;
        writer->NotEnoughFreeSpaceOn = NotEnoughFreeSpaceOn;
        writer->ConfirmFileDeletion = ConfirmFileDeletion;
        writer->MaxSegmentSizeTooSmall = MaxSegmentSizeTooSmall;
        writer->AddingFile = AddingFile;
        writer->CompressingSolidArchive = CompressingSolidArchive;
        writer->DeleteFileEventNeeded = DeleteFileEventNeeded;
        writer->CouldNotRenameArchive = CouldNotRenameArchive;
        writer->UnableToDeleteFiles = UnableToDeleteFiles;
        writer->CantPerformThisOp = CantPerformThisOp;
        writer->DeletingFiles = DeletingFiles;
        writer->DeleteFile = DeleteFile;
        writer->MakingSFXArchive = MakingSFXArchive;
        writer->CopyingArchive = CopyingArchive;
        writer->CouldNotCopyArchive = CouldNotCopyArchive;
        writer->UpdatingFile = UpdatingFile;
        writer->ReplacingFile = ReplacingFile;
        writer->CantDeleteInExtStr = CantDeleteInExtStr;
        // Published through the target as in the lower levels; TArchMessages has no override, so
        // the reader-level dialog texts are what get published.
        to.PublishDialogTexts();
        return;
    }
    TExtrMessages::AssignTo(to);
}

}  // namespace tavro
