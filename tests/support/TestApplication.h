#pragma once
// The one Qt application object of a test program, made on first use (after
// the test has set its environment) and kept until the program ends.

#include <QCoreApplication>

namespace tavro::test {

template <class App>
App& testApplication()
{
    // A test environment of the program may have made it already.
    if (auto* existing = qobject_cast<App*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "tavro_tests";
    static char* argv[] = {name, nullptr};
    static App* app = new App(argc, argv);
    return *app;
}

}  // namespace tavro::test
