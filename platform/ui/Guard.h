#pragma once
// Every event handler of the windows runs inside runGuarded: an exception is
// shown as a message box with its text and goes no further, so none crosses
// Qt's event loop.

#include <functional>

class QWidget;

namespace tavro::ui {

// Runs body; on an exception shows its text in an error box over parent and
// answers false.
bool runGuarded(const std::function<void()>& body, QWidget* parent = nullptr);

// Lets pending window messages through: the posted events, then the deferred
// deletes of windows closed meanwhile (processEvents alone leaves those).
void letMessagesThrough();

}  // namespace tavro::ui
