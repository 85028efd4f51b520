#pragma once
#include "support/TestApplication.h"

#include <QApplication>

namespace tavro::test {
inline QApplication& uiApplication() { return testApplication<QApplication>(); }
}  // namespace tavro::test
