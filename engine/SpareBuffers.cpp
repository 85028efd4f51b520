#include "engine/SpareBuffers.h"

#include <cstddef>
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

std::vector<double> TakeSpareBuffer()
{
    auto& spares = Spares();
    if (spares.empty())
        return {};
    std::vector<double> v = std::move(spares.back());
    spares.pop_back();
    v.clear();
    return v;
}

void GiveBackBuffer(std::vector<double>&& v)
{
    auto& spares = Spares();
    if (v.capacity() == 0 || v.capacity() > LargestKept || spares.size() >= MostBuffers)
        return;   // v frees its storage as usual
    spares.push_back(std::move(v));
    v = {};
}

}  // namespace tavro
