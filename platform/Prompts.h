#pragma once
// The questions and message boxes that code without widgets needs to put to the
// user.  The windows install an implementation that shows real dialogs; tests
// install ScriptedPrompts (tests/support) with the answers they want.  Without an
// installed implementation no question blocks, none assumes a Yes, and none
// throws work away: a question without Cancel counts as a box closed without an
// answer (None), which callers treat as "stop, keep everything".

#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

// Button results, numbered as the dialogs of the system number them.
enum class DialogResult : int {
    None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7,
    NoToAll = 101, YesToAll = 102,
};

enum class MessageKind : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };

// A set of buttons for a message box.
enum MessageButton : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
    mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6,
};

struct FileDialogRequest {
    std::string title;
    std::string folder;                 // initial folder
    std::string fileName;               // initial name
    std::vector<std::string> filters;   // "Tavro (*.qvv)" ...
    std::string defaultExtension;       // without the dot
    int filterIndex = 0;                // the filter shown first
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with the given caption (empty: by kind) and buttons.
    virtual DialogResult message(const std::string& text, const std::string& caption,
                                 MessageKind kind, unsigned buttons) = 0;
    // Text queries: true and the new value on OK; false leaves value untouched.
    virtual bool inputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) = 0;
    virtual bool passwordQuery(const std::string& caption, const std::string& prompt,
                               std::string& value) = 0;
    // Overwrite confirmation: Yes, YesToAll, No, Cancel, or None when closed.
    virtual DialogResult confirmOverwrite(const std::string& existingName, const std::string& newName,
                                          std::int64_t existingSize, std::int64_t newSize,
                                          double existingDate, double newDate) = 0;
    // Continue after an error: Yes, YesToAll, No, or None when closed.
    virtual DialogResult continueAfterError(const std::string& errorText, const std::string& fileName,
                                            std::int64_t size, double date) = 0;
    // File dialogs: true and the chosen path on OK.
    virtual bool openFile(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool saveFile(const FileDialogRequest& request, std::string& path) = 0;
    // The save dialog that also tells which filter the user chose (index into
    // request.filters).  By default the filter shown first.
    virtual bool saveFileWithFilter(const FileDialogRequest& request, std::string& path, int& filterIndex)
    {
        filterIndex = request.filterIndex;
        return saveFile(request, path);
    }
    // A long operation starts (true) or ends (false): the windows show the
    // hourglass cursor meanwhile.  Calls nest.
    virtual void busy(bool) {}
};

// Marks a long operation for its lifetime (the hourglass of the windows).
class BusyScope;

// Answers every question with its cancel answer; used when nothing is installed.
class UnattendedPrompts final : public Prompts {
public:
    DialogResult message(const std::string&, const std::string&, MessageKind, unsigned buttons) override
    {
        if (buttons & mbCancel) return DialogResult::Cancel;
        // A No could discard work (the save question): closed without an answer.
        if (buttons & (mbNo | mbYes)) return DialogResult::None;
        return DialogResult::Ok;
    }
    bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool passwordQuery(const std::string&, const std::string&, std::string&) override { return false; }
    DialogResult confirmOverwrite(const std::string&, const std::string&, std::int64_t, std::int64_t,
                                  double, double) override { return DialogResult::Cancel; }
    DialogResult continueAfterError(const std::string&, const std::string&, std::int64_t, double) override
    {
        return DialogResult::No;
    }
    bool openFile(const FileDialogRequest&, std::string&) override { return false; }
    bool saveFile(const FileDialogRequest&, std::string&) override { return false; }
};

namespace detail {
inline Prompts* installedPrompts = nullptr;
}

// Installs the implementation that prompts() answers with (nullptr: unattended).
inline void installPrompts(Prompts* p) { detail::installedPrompts = p; }

// The process-wide implementation; never null.
inline Prompts& prompts()
{
    static UnattendedPrompts unattended;
    return detail::installedPrompts ? *detail::installedPrompts : unattended;
}

class BusyScope {
public:
    BusyScope() : prompts_(prompts()) { prompts_.busy(true); }
    ~BusyScope() { prompts_.busy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Prompts& prompts_;
};

}  // namespace tavro
