#include "engine/SpareBuffers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tavro;

TEST(SpareBuffers, StorageGivenBackServesTheNextTake)
{
    while (TakeSpareBuffer().capacity() != 0) {
    }
    std::vector<double> v(1000, 1.5);
    const double* storage = v.data();
    GiveBackBuffer(std::move(v));
    EXPECT_TRUE(v.empty());
    std::vector<double> w = TakeSpareBuffer();
    EXPECT_TRUE(w.empty());   // the values are not kept, only the storage
    EXPECT_EQ(w.data(), storage);
    EXPECT_GE(w.capacity(), 1000u);
    EXPECT_EQ(TakeSpareBuffer().capacity(), 0u);
}

// What a thread gives back stays with that thread and is bounded: many
// buffers given back keep a few, and a very large one is freed at once.
TEST(SpareBuffers, KeptPerThreadAndBounded)
{
    const auto drain = [] {
        int kept = 0;
        while (TakeSpareBuffer().capacity() != 0)
            ++kept;
        return kept;
    };
    drain();
    std::vector<double> large;
    large.reserve(std::size_t(8) << 20);   // 64 MB
    GiveBackBuffer(std::move(large));
    EXPECT_EQ(TakeSpareBuffer().capacity(), 0u) << "a 64 MB buffer is not kept";
    for (int k = 0; k < 1000; ++k)
        GiveBackBuffer(std::vector<double>(16));
    int keptElsewhere = -1;
    std::thread other([&] { keptElsewhere = drain(); });
    other.join();
    EXPECT_EQ(keptElsewhere, 0) << "another thread's solve takes none of them";
    const int kept = drain();
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, 16) << "the spares of a thread stay a few";
}
