#pragma once
// The published initial P-array and S-boxes of Blowfish.

#include <cstdint>

namespace tavro::blowfish_tables {

extern const std::uint32_t kInitialP[18];
extern const std::uint32_t kInitialS[4][256];

}  // namespace tavro::blowfish_tables
