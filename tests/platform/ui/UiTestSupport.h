#pragma once
#include <QApplication>

namespace tavro::test {
inline QApplication& uiApplication()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}
}  // namespace tavro::test
