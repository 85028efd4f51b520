#pragma once
// The large work arrays of a solve (the tableau, the rows as built, the rebuild's
// copy) are kept for the next solve on the same thread.  Their pages are then the
// process's already: fresh ones would cost the system's page faults and clearing,
// a tenth of the time of a solve of 200 ingredients.

#include <cstddef>
#include <vector>

namespace tavro {

// An empty vector, with the storage of one given back earlier when there is one:
// the smallest that holds `wanted` entries (a buffer too small for it stays for
// another array).
std::vector<double> TakeSpareBuffer(std::size_t wanted = 0);

// Keeps v's storage for a later TakeSpareBuffer (a few, up to a size; the rest is
// freed).
void GiveBackBuffer(std::vector<double>&& v) noexcept;

}  // namespace tavro
