#pragma once
// An action list: named QActions with caption, shortcut, hint, tag and image,
// whose handlers all run through one execute hook (the click sound) and the
// guard of Guard.h.  Menus and tool bars are filled from it by name.

#include <QAction>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>

namespace tavro::ui {

struct ActionSpec {
    const char* name;       // "acAbrir"
    const char* caption;    // "Abrir qvv..."
    const char* shortcut;   // "Ctrl+A", or "" for none
    int tag;                // -1 when the action has none
    const char* hint;       // status-bar hint, or ""
    const char* icon;       // standard icon name, or "" for none
};

class ActionList : public QObject {
    Q_OBJECT
public:
    explicit ActionList(QObject* parent = nullptr);

    // Adds an action; its handler is set with onExecute.
    QAction* add(const ActionSpec& spec);
    // The action of that name; throws std::out_of_range when there is none.
    QAction* action(const std::string& name) const;
    bool contains(const std::string& name) const { return actions_.count(name) != 0; }
    const std::map<std::string, QAction*>& actions() const { return actions_; }

    // The handler of one action, run guarded after the list's execute hook.
    void onExecute(const std::string& name, std::function<void()> handler);
    // Runs before every handler of the list (alExecute).
    void setExecuteHook(std::function<void()> hook) { hook_ = std::move(hook); }

    // The action's tag (ActionSpec::tag).
    static int tag(const QAction* action);

private:
    std::map<std::string, QAction*> actions_;
    std::map<std::string, std::function<void()>> handlers_;
    std::function<void()> hook_;
};

}  // namespace tavro::ui
