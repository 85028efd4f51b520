/*
 * One function-local static Registry holds a fixed array of std::function per slot enumeration,
 * each array sized from that slot's name table. Registering overwrites one entry; a lookup returns
 * a copy, which is empty if that slot was never filled. clearWindowRegistry assigns a fresh
 * Registry, which empties every slot.
 */
#include "windows/WindowRegistry.h"

#include <array>

namespace tavro {

namespace {

template <class Slot, class Function, std::size_t N>
struct Slots {
    std::array<Function, N> entries;
    // The index is the enumerator's value; the header's static_asserts match each table's size and
    // order to its enumeration.
    Function& operator[](Slot s) { return entries[static_cast<std::size_t>(s)]; }
};

struct Registry {
    Slots<ChildWindow, ChildFactory, std::size(kChildWindows)> children;
    Slots<DialogAction, ActionHook, std::size(kDialogActions)> actions;
    Slots<PairWindow, PairOpener, std::size(kPairWindows)> pairs;
    Slots<FormulaHook, FormulaWindowHook, std::size(kFormulaHooks)> formula;
};

Registry& registry()
{
    // The registry is built on first use, whichever of these functions comes first.
    static Registry r;
    return r;
}

}  // namespace

// Registering the same slot again replaces the earlier function.
void registerChildWindow(ChildWindow w, ChildFactory f) { registry().children[w] = std::move(f); }
ChildFactory childWindowFactory(ChildWindow w) { return registry().children[w]; }
void registerActionHook(DialogAction a, ActionHook h) { registry().actions[a] = std::move(h); }
ActionHook actionHook(DialogAction a) { return registry().actions[a]; }
void registerPairOpener(PairWindow p, PairOpener o) { registry().pairs[p] = std::move(o); }
PairOpener pairOpener(PairWindow p) { return registry().pairs[p]; }
void registerFormulaHook(FormulaHook h, FormulaWindowHook run) { registry().formula[h] = std::move(run); }
FormulaWindowHook formulaHook(FormulaHook h) { return registry().formula[h]; }

void clearWindowRegistry() { registry() = Registry{}; }

}  // namespace tavro
