#pragma once
#include "platform/ui/GuardedApplication.h"
#include "support/TestApplication.h"

#include <QApplication>

namespace tavro::test {
// The program's own application: every event runs in its error handler.
inline QApplication& uiApplication() { return testApplication<ui::GuardedApplication>(); }
}  // namespace tavro::test
