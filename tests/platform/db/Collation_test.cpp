// The dictionary order of texts: letters without regard to accents and case
// first, then bytes, so that only equal texts compare equal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Collation.h"

using tavro::db::compareDictionary;

namespace {

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

TEST(Collation, DictionaryOrderOfNamesSharingTheirBeginning) {
    // In this order; each pair of the list must compare as its positions do.
    const std::vector<std::string> sorted = {
        "abeja",
        "\xC3\x81" "cido",            // Ácido: among the a's
        "acido b",
        "A\xC3\xB1o a",               // Año a
        "A\xC3\xB1o B",               // Año B: case does not count before bytes
        "a\xC3\xB1o c",
        "Ma\xC3\xADz \xC3\xB1" "1",   // Maíz ñ1
        "Ma\xC3\xADz \xC3\xB1" "10",
        "Ma\xC3\xADz \xC3\xB1" "2",
        "Ma\xC3\xADz \xC3\xB1" "2b",
        "ma\xC3\xADz \xC3\xB1" "2C",
        "Ma\xC3\xADz \xC3\xB1o",
        "Ma\xC3\xADz \xC3\xB1\xC3\xB3n",  // ñón: accents fold, so after ño
        "Ma\xC3\xADz \xC3\xB1op",
        "Pe\xCC\x81rez",              // Pérez with a combining accent
        "P\xC3\xA9rez",               // the same letters precomposed: bytes decide
        "P\xC3\xA9rez \xC3\xB1",
        "P\xC3\xA9rez Z",
        "Soja",
    };
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(sign(compareDictionary(sorted[i], sorted[j])), sign(static_cast<int>(i) - static_cast<int>(j)))
                << "\"" << sorted[i] << "\" against \"" << sorted[j] << "\"";
}
