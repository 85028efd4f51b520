// The engine's item lists: items come with every field zero, also where their
// storage held an item before, and items made on one thread may be freed on
// another, before or after that thread ends.

#include "storage/ItemClasses.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavro {
namespace {

void fill(TItemList<TInsumo>& list, int count)
{
    for (int k = 0; k < count; ++k) {
        TInsumo& i = list.Add();
        i.Codigo = k + 1;
        i.Min = Money::fromUnits(k);
        i.ValorReal = 3.5;
        i.Marcado = true;
        i.FilaMax = 7;
        i.Parte = Money::fromUnits(2);
    }
}

TEST(ItemLists, ItemsMadeWhereOthersWereFreedStartAtZero)
{
    TItemList<TInsumo> list;
    fill(list, 50);
    list.Clear();
    TItemList<TRecom> suggestions;   // a smaller item in storage of the same size class
    for (int k = 0; k < 20; ++k) {
        const TRecom& s = suggestions.Add();
        EXPECT_EQ(s.Codigo, 0);
        EXPECT_EQ(s.Cambio.raw(), 0);
        EXPECT_EQ(s.Fila, 0);
    }
    for (int k = 0; k < 50; ++k) {
        const TInsumo& i = list.Add();
        EXPECT_EQ(i.Index(), k);
        EXPECT_EQ(i.Codigo, 0);
        EXPECT_EQ(i.Min.raw(), 0);
        EXPECT_EQ(i.ValorReal, 0.0);
        EXPECT_FALSE(i.Marcado);
        EXPECT_EQ(i.FilaMax, 0);
        EXPECT_EQ(i.Parte.raw(), 0);
    }
}

TEST(ItemLists, ItemsCrossThreadsAndOutliveTheThreadThatMadeThem)
{
    // Made on a thread that then ends, freed here.
    TItemList<TInsumo> made;
    std::thread([&made] { fill(made, 200); }).join();
    ASSERT_EQ(made.Count(), 200);
    EXPECT_EQ(made[199].Codigo, 200);
    made.Clear();

    // Made here, freed on threads while others make and free their own.
    std::vector<TItemList<TNutriente>> lists(4);
    for (auto& l : lists)
        for (int k = 0; k < 100; ++k)
            l.Add().Codigo = k;
    std::vector<std::thread> threads;
    for (auto& l : lists)
        threads.emplace_back([&l] {
            l.Clear();
            for (int round = 0; round < 50; ++round) {
                TItemList<TInsumo> own;
                fill(own, 30);
                ASSERT_EQ(own[29].Codigo, 30);
            }
        });
    for (auto& t : threads)
        t.join();

    // A list kept by a thread until it ends frees its items as the thread goes.
    std::thread([] {
        static thread_local TItemList<TOrden> kept;
        for (int k = 0; k < 10; ++k)
            kept.Add().Codigo = k;
    }).join();
    TItemList<TInsumo> after;
    fill(after, 10);
    EXPECT_EQ(after[9].Codigo, 10);
}

}  // namespace
}  // namespace tavro
