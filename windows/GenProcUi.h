#pragma once
// General procedures that need the window system.

namespace tavro {

// The click every action plays.  No sound library is part of the program's
// packages, so the click is silent here; it never fails and never waits.
void PlayClickSound();

}  // namespace tavro
