/*
 * Builds named QActions from ActionSpec records and keeps them in a map by name. Each action's
 * triggered signal runs the list's execute hook and then the handler stored for its name, both
 * inside runGuarded. The handler is looked up at trigger time, so onExecute may be called before
 * or after the action is clicked.
 */
#include "platform/ui/ActionList.h"

#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"

#include <stdexcept>

namespace tavro::ui {

ActionList::ActionList(QObject* parent) : QObject(parent) {}

QAction* ActionList::add(const ActionSpec& spec)
{
    auto* a = new QAction(QString::fromUtf8(spec.caption), this);
    a->setObjectName(QString::fromLatin1(spec.name));
    if (spec.shortcut && *spec.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
    if (spec.hint && *spec.hint) {
        a->setStatusTip(QString::fromUtf8(spec.hint));
        a->setToolTip(QString::fromUtf8(spec.hint));
    }
    if (spec.icon && *spec.icon) a->setIcon(themeIcon(spec.icon));
    a->setProperty("tag", spec.tag);
    // The name is copied into a std::string for the lambda; the const char* in the spec is not
    // kept.
    const std::string name = spec.name;
    actions_[name] = a;
    connect(a, &QAction::triggered, this, [this, name] {
        runGuarded([&] {
            if (hook_) hook_();
            const auto it = handlers_.find(name);
            if (it != handlers_.end() && it->second) it->second();
        });
    });
    return a;
}

QAction* ActionList::action(const std::string& name) const
{
    const auto it = actions_.find(name);
    if (it == actions_.end()) throw std::out_of_range("no action " + name);
    return it->second;
}

void ActionList::onExecute(const std::string& name, std::function<void()> handler)
{
    // Called only for its throw, so a handler for an unknown name fails with std::out_of_range and
    // is never stored.
    action(name);
    handlers_[name] = std::move(handler);
}

int ActionList::tag(const QAction* a)
{
    const QVariant v = a ? a->property("tag") : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

}  // namespace tavro::ui
