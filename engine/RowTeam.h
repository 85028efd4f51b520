#pragma once
// A few threads that share the row loop of a pivot on large tableaux.  Every row is
// computed by one thread exactly as it would be alone, so the results do not depend
// on how many threads there are.  Between loops the threads wait spinning for a
// millisecond (within a solve the next pivot, or the next batch of pivots put off,
// follows sooner), giving way to other work on their core, then sleep; a part
// whose thread has not taken it by the time the caller is done with its own is
// done by the caller.

#include <cstdint>

namespace tavro {

class RowTeam {
public:
    // Called for a contiguous part [first, last] of the rows; must not throw.
    using Task = void (*)(void* context, std::int32_t first, std::int32_t last);

    // How many threads (this one included) share a loop: 1 on machines with fewer
    // than four cores, or as TAVRO_ENGINE_THREADS says.
    static int Size();

    // Runs task over rows first..last, in blocks of Block rows dealt out to the
    // Size() threads in turn (the calling thread takes the first); returns when
    // every block is done.  A thread gets the same blocks from call to call, so it
    // keeps its rows in its cache.  While one thread runs a loop, any other runs
    // its own alone.
    static constexpr int Block = 8;
    static void Run(Task task, void* context, std::int32_t first, std::int32_t last);

    // Run for any callable f(first, last).
    template <class F>
    static void Share(std::int32_t first, std::int32_t last, F& f)
    {
        Run([](void* context, std::int32_t a, std::int32_t b) { (*static_cast<F*>(context))(a, b); }, &f,
            first, last);
    }

    // Whether a loop over so many entries is worth sharing: below it, handing out
    // the work costs more than it saves.  Measured on eight virtual cores: a pivot
    // of 60,000 entries took 1.7 times as long shared as alone, one of 260,000 the
    // same, one of a million a third less.
    static constexpr long long WorthSharing = 400000;
    static bool Worth(long long entries) { return entries >= WorthSharing && Size() > 1; }
};

}  // namespace tavro
