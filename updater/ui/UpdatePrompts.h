#pragma once
// The one kind of question the updater puts to the user: a message box.  The
// other questions of the interface never come from the updater and get their
// cancel answers.

#include "platform/Prompts.h"

namespace tavro::updater {

class UpdatePrompts final : public Prompts {
public:
    DialogResult message(const std::string& text, const std::string& caption, MessageKind kind,
                         unsigned buttons) override;
    bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool passwordQuery(const std::string&, const std::string&, std::string&) override { return false; }
    DialogResult confirmOverwrite(const std::string&, const std::string&, std::int64_t, std::int64_t, double,
                                  double) override
    {
        return DialogResult::Cancel;
    }
    DialogResult continueAfterError(const std::string&, const std::string&, std::int64_t, double) override
    {
        return DialogResult::No;
    }
    bool openFile(const FileDialogRequest&, std::string&) override { return false; }
    bool saveFile(const FileDialogRequest&, std::string&) override { return false; }
};

}  // namespace tavro::updater
