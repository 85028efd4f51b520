#pragma once
// Every event handler of the windows runs inside runGuarded: an exception is
// shown as a message box with its text and goes no further, so none crosses
// Qt's event loop.

#include <exception>
#include <functional>

class QWidget;

namespace tavro::ui {

// Ends a handler without a message: a step the user declined (a delete not
// confirmed) stops what called it, and the guard shows nothing.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operación abandonada."; }
};

// Runs body; on an exception shows its text in an error box over parent and
// answers false (an Abort shows nothing).
bool runGuarded(const std::function<void()>& body, QWidget* parent = nullptr);

// Shows the failure's text in an error box through the installed prompts;
// an Abort shows nothing.
void showError(const std::exception& e);

// Lets pending window messages through: the posted events, then the deferred
// deletes of windows closed meanwhile (processEvents alone leaves those).
void letMessagesThrough();

}  // namespace tavro::ui
