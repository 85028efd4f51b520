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
// How long a thread spins for the next loop before it sleeps.
constexpr auto SpinTime = std::chrono::microseconds(200);

class Team {
public:
    explicit Team(int size)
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
        pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
        generation_.fetch_add(1);
        if (sleepers_.load() > 0)
            generation_.notify_all();
        RunPart(0);
        for (int spins = 0; pending_.load(std::memory_order_acquire) != 0; ++spins) {
            if (spins < 4096)
                TAVRO_PAUSE();
            else
                std::this_thread::yield();   // a worker is not running: let it
        }
        busy_.store(false, std::memory_order_release);
        return true;
    }

private:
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
                if (++spins % 64 != 0 || std::chrono::steady_clock::now() - since < SpinTime)
                    continue;
                sleepers_.fetch_add(1);
                generation_.wait(seen);
                sleepers_.fetch_sub(1);
                since = std::chrono::steady_clock::now();
            }
            seen = now;
            RunPart(part);
            pending_.fetch_sub(1, std::memory_order_release);
        }
    }

    std::vector<std::thread> workers_;
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    alignas(64) std::atomic<int> pending_{0};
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
