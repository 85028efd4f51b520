#pragma once
// The localisable texts of the archive component.  Each component level owns
// the message class of its level: TMessages (core), TExtrMessages (reader),
// TArchMessages (writer).  Built-in tables: Spanish, the system's language,
// and English; the other languages of TLanguage show the English texts.

#include <initializer_list>
#include <string>

namespace tavro {

enum TLanguage {
    lgAutomatic = 0, lgEnglish, lgFrench, lgChinese, lgChineseGB, lgPortuguese, lgGerman, lgItalian,
    lgRussian, lgSpanish = 9, lgDanish, lgDutch, lgCzech = 12,
};

// The user's language from the locale environment (LC_ALL, LC_MESSAGES, LANG).
TLanguage DetectLanguage();

// Replaces each %s, %d, %x and %.0n of pattern, in order, with the next argument
// (already formatted by the caller); "%%" is a percent sign.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);
// A whole number with thousands separators, as "%.0n" shows it.
std::string FormatThousands(double value);

class TMessages {
public:
    TMessages();
    virtual ~TMessages() = default;
    TMessages(const TMessages&) = default;
    TMessages& operator=(const TMessages&) = default;

    TLanguage Language() const { return fLanguage; }
    // A different value reloads the built-in texts and publishes the dialog texts.
    void SetLanguage(TLanguage language);

    // Loads the built-in texts of a language (lgAutomatic: the detected one).
    virtual void LoadMessageTexts(TLanguage language);
    // Copies the dialog-related texts into the process-wide dialog texts.
    virtual void PublishDialogTexts() const;
    // Copies every text this object and `to` share, then publishes the dialog texts of `to`.
    virtual void AssignTo(TMessages& to) const;

    std::string BadSignature, FileNameNeeded, SystemMessage, AcceptArchiveFailed, EnterCryptKey,
        EnterDecryptKey, KeyTooShort, ConfirmCryptKey, KeyNotConfirmed, ArchiveIsReadOnly,
        CanNotCreateArchive, CannotCreateDir, SelectADirectory, Ok, Cancel, Information, Warning,
        Confirmation, Error, CanNotBuildTempFileName, Yes, YesToAll, No, AFile, CanContinue,
        UnknownVersion, CannotCreateFile, CannotOpenFile, ArchiverBusy,
        CantUseSolidArchiveWithExternalStream;

protected:
    // Copies this level's texts only; AssignTo calls it down the hierarchy.
    void copyCoreTo(TMessages& to) const;
    // Resolves lgAutomatic; answers the language whose table to load.
    TLanguage resolve(TLanguage language) const;

private:
    TLanguage fLanguage = lgAutomatic;
};

class TExtrMessages : public TMessages {
public:
    TExtrMessages();
    void LoadMessageTexts(TLanguage language) override;
    void PublishDialogTexts() const override;
    void AssignTo(TMessages& to) const override;

    std::string CouldNotUncompressBlock, NeedExtractPath, InsertDisk, LocateSegment, WrongSegment,
        InsertLastSegment, LocateLastSegment, WrongLastSegment, WrongNextSegment, BadCRC, BadKey,
        ReplaceFile, WithFile, ConfirmFileOverwrite, ExtractingFile, LoadingArchiveContnent,
        UncompressingSolidArchive, AskOverwrite, CheckingFile;

protected:
    void copyReaderTo(TExtrMessages& to) const;
};

class TArchMessages : public TExtrMessages {
public:
    TArchMessages();
    void LoadMessageTexts(TLanguage language) override;
    void AssignTo(TMessages& to) const override;

    std::string CouldNotCompressBlock, InsertNewDisk, SelectNewPlace, NotEnoughFreeSpaceOn,
        ConfirmFileDeletion, MaxSegmentSizeTooSmall, AddingFile, CompressingSolidArchive,
        DeleteFileEventNeeded, CouldNotRenameArchive, UnableToDeleteFiles, CantPerformThisOp,
        DeletingFiles, DeleteFile, MakingSFXArchive, CopyingArchive, CouldNotCopyArchive, UpdatingFile,
        ReplacingFile, CantDeleteInExtStr;
};

}  // namespace tavro
