// libFuzzer target for the Paradox reader: any bytes either read as a table
// or fail with a DbError.  Built only with clang (see ../CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/db/DbError.h"
#include "platform/db/ParadoxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the input into a .DB and a .MB part.
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t split = size ? (static_cast<std::size_t>(data[0]) * size) / 256 : 0;
    std::string_view db = size ? all.substr(1, split) : all;
    std::string_view mb = size > split + 1 ? all.substr(split + 1) : std::string_view();
    try {
        tavro::db::parseParadoxTable(db, mb, "Fuzz.DB");
    } catch (const tavro::db::DbError&) {
    }
    return 0;
}
