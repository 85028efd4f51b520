#pragma once
// Prompts for tests: every question pops the next scripted answer and is
// recorded, so a test can both steer a dialog and check what was asked.
// A question with no scripted answer left fails the test.

#include "platform/Prompts.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tavro::test {

class ScriptedPrompts final : public Prompts {
public:
    struct Asked {
        std::string what;   // "message", "input", "password", "overwrite", "continue", "open", "save"
        std::string text;   // message text, prompt, or first name
        std::string caption;
        unsigned buttons = 0;
        MessageKind kind = MessageKind::Information;
    };

    ScriptedPrompts() { installPrompts(this); }
    ~ScriptedPrompts() override { installPrompts(nullptr); }
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Answers in the order the questions will come.
    std::deque<DialogResult> results;   // message, overwrite, continue
    std::deque<std::string> texts;      // input, password, open, save (an empty text cancels)
    std::deque<int> filters;            // the filter chosen in a save dialog (default: the one shown first)

    std::vector<Asked> asked;

    DialogResult message(const std::string& text, const std::string& caption, MessageKind kind,
                         unsigned buttons) override
    {
        asked.push_back({"message", text, caption, buttons, kind});
        return nextResult(text);
    }
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        asked.push_back({"input", prompt, caption});
        return nextText(value);
    }
    bool passwordQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        asked.push_back({"password", prompt, caption});
        return nextText(value);
    }
    DialogResult confirmOverwrite(const std::string& existingName, const std::string&, std::int64_t,
                                  std::int64_t, double, double) override
    {
        asked.push_back({"overwrite", existingName, {}});
        return nextResult(existingName);
    }
    DialogResult continueAfterError(const std::string& errorText, const std::string&, std::int64_t,
                                    double) override
    {
        asked.push_back({"continue", errorText, {}});
        return nextResult(errorText);
    }
    bool openFile(const FileDialogRequest& r, std::string& path) override
    {
        asked.push_back({"open", r.title, {}});
        return nextText(path);
    }
    bool saveFile(const FileDialogRequest& r, std::string& path) override
    {
        asked.push_back({"save", r.title, {}});
        return nextText(path);
    }

    bool saveFileWithFilter(const FileDialogRequest& r, std::string& path, int& filterIndex) override
    {
        filterIndex = r.filterIndex;
        if (!filters.empty()) {
            filterIndex = filters.front();
            filters.pop_front();
        }
        return saveFile(r, path);
    }

    // Texts of every message box shown, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& a : asked)
            if (a.what == "message") out.push_back(a.text);
        return out;
    }

private:
    DialogResult nextResult(const std::string& about)
    {
        if (results.empty()) {
            ADD_FAILURE() << "unexpected question: " << about;
            return DialogResult::Cancel;
        }
        DialogResult r = results.front();
        results.pop_front();
        return r;
    }
    bool nextText(std::string& value)
    {
        if (texts.empty()) {
            ADD_FAILURE() << "unexpected text query";
            return false;
        }
        std::string t = texts.front();
        texts.pop_front();
        if (t.empty()) return false;
        value = t;
        return true;
    }
};

}  // namespace tavro::test
