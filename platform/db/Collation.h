#pragma once
// Text order of the tables.  Tables whose header names an international sort
// order compare letters without regard to accents and case first (so that
// "Ácido" sorts among the a's), then by bytes, so that only equal texts are
// equal; the ascii order compares bytes.  SQLite's collation "PXDICT" and the
// datasets' own searches use the same function.

#include <string_view>

namespace tavro::db {

int compareDictionary(std::string_view a, std::string_view b);
// Equal without regard to letter case (and accents when dictionary is set).
bool equalIgnoringCase(std::string_view a, std::string_view b);
// The text begins with (contains) the part; without case, letters compare
// without regard to letter case.
bool textStartsWith(std::string_view text, std::string_view part, bool ignoringCase);
bool textContains(std::string_view text, std::string_view part, bool ignoringCase);

}  // namespace tavro::db
