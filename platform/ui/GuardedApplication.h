#pragma once
// The application's error handler: every event the program handles goes
// through the guard, so an exception that a handler lets out is shown in an
// error box with its text (an Abort shows nothing) and goes no further;
// none crosses Qt's event loop.

#include <QApplication>

namespace tavro::ui {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tavro::ui
