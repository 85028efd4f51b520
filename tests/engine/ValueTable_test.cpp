#include "engine/MemoryMixObject.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

using namespace tavro;

// The formula's value table answers as a map would, through growth, overwrites,
// clears, colliding keys and the one key its empty slots use.
TEST(ValueTable, AnswersAsAMap)
{
    std::mt19937_64 rng(11);
    ValueTable table;
    std::unordered_map<std::uint64_t, Money> map;
    const auto same = [&] {
        ASSERT_EQ(table.size(), map.size());
        for (const auto& [key, value] : map) {
            const Money* found = table.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, value) << key;
        }
    };
    const std::uint64_t empty = MemoryFormula::valueKey(-1, -1);
    for (int round = 0; round < 4; ++round) {
        if (round == 2)
            table.reserve(5000);
        for (int k = 0; k < 3000; ++k) {
            // Keys as a catalogue has them (ingredient, nutrient), others anywhere,
            // and the same key again now and then.
            std::uint64_t key = k % 3 == 0 ? rng() : MemoryFormula::valueKey(int(rng() % 400), int(rng() % 200));
            if (k % 500 == 0)
                key = empty;
            const Money value = Money::fromRaw(std::int64_t(rng() % 1000000));
            table.set(key, value);
            map[key] = value;
        }
        same();
        EXPECT_EQ(table.find(MemoryFormula::valueKey(5000, 7)), nullptr);
        table.clear();
        map.clear();
        EXPECT_EQ(table.find(empty), nullptr);
        same();
    }
}
