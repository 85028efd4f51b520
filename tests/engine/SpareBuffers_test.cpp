#include "engine/SpareBuffers.h"

#include <gtest/gtest.h>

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

TEST(SpareBuffers, KeepsOnlyAFewOfModestSize)
{
    while (TakeSpareBuffer().capacity() != 0) {
    }
    GiveBackBuffer(std::vector<double>(std::size_t(8) << 20));   // 64 MB: freed
    EXPECT_EQ(TakeSpareBuffer().capacity(), 0u);
    for (int k = 0; k < 10; ++k)
        GiveBackBuffer(std::vector<double>(16));
    int kept = 0;
    while (TakeSpareBuffer().capacity() != 0)
        ++kept;
    EXPECT_EQ(kept, 4);
}
