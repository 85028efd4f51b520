#pragma once
// The widget side of tavro::Prompts: Qt message boxes with the system's
// Spanish button texts, text and password queries, the archive's overwrite
// and continue dialogs (texts from DialogTexts()), the open and save file
// dialogs, and the hourglass cursor of long operations.  The program installs
// one before any data module exists and removes it after the last is gone.

#include "platform/Prompts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavro::ui {

// The texts the overwrite and continue dialogs show (DialogTexts() of the archive).
struct ArchiveDialogTexts {
    std::string Yes, YesToAll, No, Cancel, ReplaceFile, WithFile, ConfirmFileOverwrite, File, CanContinue,
        Confirmation;
};

class WidgetPrompts final : public Prompts {
public:
    // texts gives the archive's dialog texts at the moment a dialog opens.
    explicit WidgetPrompts(std::function<ArchiveDialogTexts()> texts);
    ~WidgetPrompts() override;

    // The window the dialogs open over (the main window once it exists).
    void setParent(QWidget* parent) { parent_ = parent; }

    DialogResult message(const std::string& text, const std::string& caption, MessageKind kind,
                         unsigned buttons) override;
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool passwordQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    DialogResult confirmOverwrite(const std::string& existingName, const std::string& newName,
                                  std::int64_t existingSize, std::int64_t newSize, double existingDate,
                                  double newDate) override;
    DialogResult continueAfterError(const std::string& errorText, const std::string& fileName, std::int64_t size,
                                    double date) override;
    bool openFile(const FileDialogRequest& request, std::string& path) override;
    bool saveFile(const FileDialogRequest& request, std::string& path) override;
    bool saveFileWithFilter(const FileDialogRequest& request, std::string& path, int& filterIndex) override;
    void busy(bool on) override;

    // Caption of a message box of that kind: "Aviso", "Error", "Información", "Confirmación".
    static std::string kindCaption(MessageKind kind);

private:
    bool query(const std::string& caption, const std::string& prompt, std::string& value, bool password);
    QWidget* parent() const;

    std::function<ArchiveDialogTexts()> texts_;
    QPointer<QWidget> parent_;
    int busy_ = 0;
};

// While a dialog is up the hourglass gives way to the arrow.
class DialogCursor {
public:
    DialogCursor();
    ~DialogCursor();
    DialogCursor(const DialogCursor&) = delete;
    DialogCursor& operator=(const DialogCursor&) = delete;

private:
    bool pushed_ = false;
};

}  // namespace tavro::ui
