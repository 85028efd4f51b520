#include "engine/SpareBuffers.h"

#include <malloc.h>

#include <cstddef>
#include <new>
#include <utility>

namespace tavro {

namespace {
// A solve frees and takes again arrays of a hundred kilobytes and more, a
// formula after another: by default glibc maps the largest afresh each time and
// hands the freed top of its heap back to the system, and every page then costs
// a fault and a clearing again (a tenth of the time of formulas solved by least
// violation).  Its memory is kept instead, up to a bound.
const bool memoryKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
}();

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
