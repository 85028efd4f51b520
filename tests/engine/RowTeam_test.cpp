/*
 * Checks that RowTeam::Run gives its callback inclusive ranges that together visit each row from 1
 * to the count once per call, never row 0, also with two threads calling at once.
 */
#include "engine/RowTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tavro;

namespace {
struct Marks {
    std::vector<std::atomic<int>> seen;
    // Slot 0 stays unused so rows index directly, and any visit to row 0 shows.
    explicit Marks(int n) : seen(static_cast<std::size_t>(n) + 1) {}
    // Atomic increments let ranges handled at the same time count without a lock.
    static void Mark(void* context, std::int32_t first, std::int32_t last)
    {
        auto* m = static_cast<Marks*>(context);
        for (std::int32_t i = first; i <= last; ++i)
            m->seen[static_cast<std::size_t>(i)].fetch_add(1);
    }
};
}  // namespace

TEST(RowTeam, EveryRowOnceInEveryLoop)
{
    EXPECT_GE(RowTeam::Size(), 1);
    for (const int rows : {1, 2, 3, 7, 262, 1000}) {
        SCOPED_TRACE(rows);
        Marks m(rows);
        for (int loop = 0; loop < 50; ++loop)
            RowTeam::Run(&Marks::Mark, &m, 1, rows);
        for (int i = 1; i <= rows; ++i)
            ASSERT_EQ(m.seen[static_cast<std::size_t>(i)].load(), 50) << "row " << i;
        EXPECT_EQ(m.seen[0].load(), 0);
    }
}

TEST(RowTeam, LoopsFromTwoThreadsAtOnce)
{
    // Two solves on two threads: one shares the team, the other walks alone.
    Marks a(500), b(500);
    std::thread other([&] {
        for (int loop = 0; loop < 200; ++loop)
            RowTeam::Run(&Marks::Mark, &b, 1, 500);
    });
    for (int loop = 0; loop < 200; ++loop)
        RowTeam::Run(&Marks::Mark, &a, 1, 500);
    other.join();
    for (int i = 1; i <= 500; ++i) {
        // Exactly 200 on both shows neither call mixed up the other's context or rows.
        ASSERT_EQ(a.seen[static_cast<std::size_t>(i)].load(), 200);
        ASSERT_EQ(b.seen[static_cast<std::size_t>(i)].load(), 200);
    }
}
