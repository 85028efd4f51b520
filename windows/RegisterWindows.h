#pragma once
// The registrations of every window the program has (WindowRegistry.h): the
// start-up makes them once, before the main window exists.  What a test
// registered before the start is kept.

namespace tavro {

void registerWindows();

}  // namespace tavro
