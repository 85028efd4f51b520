#include "engine/SpareBuffers.h"

#include <cstddef>
#include <new>
#include <utility>

namespace tavro {

namespace {
constexpr std::size_t MostBuffers = 4;
constexpr std::size_t LargestKept = std::size_t(4) << 20;   // entries: 32 MB

std::vector<std::vector<double>>& Spares()
{
    thread_local std::vector<std::vector<double>> spares;
    return spares;
}
}  // namespace

std::vector<double> TakeSpareBuffer(std::size_t wanted)
{
    auto& spares = Spares();
    std::size_t best = spares.size();
    for (std::size_t k = 0; k < spares.size(); ++k)
        if (spares[k].capacity() >= wanted && (best == spares.size() || spares[k].capacity() < spares[best].capacity()))
            best = k;
    if (best == spares.size())
        return {};
    std::vector<double> v = std::move(spares[best]);
    spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(best));
    v.clear();
    return v;
}

void GiveBackBuffer(std::vector<double>&& v) noexcept
{
    auto& spares = Spares();
    if (v.capacity() == 0 || v.capacity() > LargestKept || spares.size() >= MostBuffers)
        return;   // v frees its storage as usual
    try {
        spares.reserve(MostBuffers);
    } catch (const std::bad_alloc&) {
        return;   // no room to keep it: v frees its storage as usual
    }
    spares.push_back(std::move(v));   // within the capacity reserved: never throws
    v = {};
}

}  // namespace tavro
