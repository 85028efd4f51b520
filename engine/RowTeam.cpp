#include "engine/RowTeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRO_PAUSE() _mm_pause()
#else
#define TAVRO_PAUSE() std::this_thread::yield()
#endif

namespace tavro {

namespace {

constexpr int MostThreads = 4;
// How long a thread spins for the next loop before it sleeps.  Pivots put off
// (TableauMatrix::PutOff) come a batch apart, a few hundred microseconds on large
// tableaux: a thread woken for each would come too late to take its part.
constexpr auto SpinTime = std::chrono::microseconds(1000);

class Team {
public:
    explicit Team(int size) : claimed_(static_cast<std::size_t>(size))
    {
        for (int k = 1; k < size; ++k)
            workers_.emplace_back([this, k] { Work(k); });
    }

    int Size() const { return static_cast<int>(workers_.size()) + 1; }

    bool TryRun(RowTeam::Task task, void* context, std::int32_t first, std::int32_t last)
    {
        if (busy_.exchange(true, std::memory_order_acquire))
            return false;
        task_ = task;
        context_ = context;
        first_ = first;
        last_ = last;
        done_.store(0, std::memory_order_relaxed);
        const std::uint64_t run = generation_.fetch_add(1) + 1;
        if (sleepers_.load() > 0)
            generation_.notify_all();
        RunPart(0);
        // A part whose thread has not taken it yet (asleep, or not given a core)
        // is done here: a loaded machine never waits on a thread that is not running.
        int taken = 0;
        for (int part = 1; part < Size(); ++part)
            if (Claim(part, run)) {
                RunPart(part);
                ++taken;
            }
        const int others = Size() - 1 - taken;
        for (int spins = 0; done_.load(std::memory_order_acquire) != others; ++spins) {
            if (spins < 4096)
                TAVRO_PAUSE();
            else
                std::this_thread::yield();
        }
        busy_.store(false, std::memory_order_release);
        return true;
    }

private:
    // Every part of a run is taken once, by its own thread or by the caller.
    bool Claim(int part, std::uint64_t run)
    {
        std::uint64_t before = run - 1;
        return claimed_[static_cast<std::size_t>(part)].compare_exchange_strong(before, run);
    }

    void RunPart(int part)
    {
        // Blocks of rows dealt out in turn: rows of one kind (bounds, nutrients)
        // stand together and differ in work, so contiguous halves would not share
        // it evenly.  A block is a cache line of values gathered by row.
        const int parts = Size();
        for (std::int64_t from = first_ + static_cast<std::int64_t>(part) * RowTeam::Block; from <= last_;
             from += static_cast<std::int64_t>(parts) * RowTeam::Block)
            task_(context_, static_cast<std::int32_t>(from),
                  static_cast<std::int32_t>(std::min<std::int64_t>(from + RowTeam::Block - 1, last_)));
    }

    void Work(int part)
    {
        std::uint64_t seen = 0;
        for (;;) {
            auto since = std::chrono::steady_clock::now();
            int spins = 0;
            std::uint64_t now;
            while ((now = generation_.load(std::memory_order_acquire)) == seen) {
                TAVRO_PAUSE();
                if (++spins % 64 != 0)
                    continue;
                std::this_thread::yield();   // a thread with real work on this core goes first
                if (std::chrono::steady_clock::now() - since < SpinTime)
                    continue;
                sleepers_.fetch_add(1);
                generation_.wait(seen);
                sleepers_.fetch_sub(1);
                since = std::chrono::steady_clock::now();
            }
            seen = now;
            if (Claim(part, now)) {
                RunPart(part);
                done_.fetch_add(1, std::memory_order_release);
            }
        }
    }

    std::vector<std::thread> workers_;
    std::vector<std::atomic<std::uint64_t>> claimed_;   // by part: the last run that took it
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    alignas(64) std::atomic<int> done_{0};
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<bool> busy_{false};
    RowTeam::Task task_ = nullptr;
    void* context_ = nullptr;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
};

int WantedSize()
{
    if (const char* v = std::getenv("TAVRO_ENGINE_THREADS")) {
        const int n = std::atoi(v);
        if (n >= 1)
            return std::min(n, MostThreads);
    }
    // Spinning threads only pay where each has a core of its own.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 4 ? std::min<int>(MostThreads, static_cast<int>(cores) / 2) : 1;
}

Team* TheTeam()
{
    // Never freed: its threads sleep until the program ends.
    static Team* team = [] {
        const int size = WantedSize();
        return size > 1 ? new Team(size) : nullptr;
    }();
    return team;
}

}  // namespace

int RowTeam::Size()
{
    Team* team = TheTeam();
    return team ? team->Size() : 1;
}

void RowTeam::Run(Task task, void* context, std::int32_t first, std::int32_t last)
{
    Team* team = TheTeam();
    if (team == nullptr || !team->TryRun(task, context, first, last))
        task(context, first, last);
}

}  // namespace tavro
