#pragma once
// Reading a Paradox table (.DB, with its .MB memo file when present) into
// field definitions and rows.  The file's structure is checked before a
// single record is decoded: header, field descriptors, record size, the
// chain of data blocks and the record count must agree, so that a damaged
// file gives a DbError (DamagedTable, naming the table) and never a read out
// of bounds.  Nothing is ever written here.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

namespace tavro::db {

struct ParadoxImage {
    TableInfo info;  // name and fileName are left to the caller
    std::vector<std::vector<Value>> rows;  // in file order
};

// dbBytes: the whole .DB file; mbBytes: the whole .MB file or empty when
// there is none.  displayName names the table in error messages.
ParadoxImage parseParadoxTable(std::string_view dbBytes, std::string_view mbBytes,
                               const std::string& displayName);

// Reads path (and the .MB beside it, in any letter case).
ParadoxImage readParadoxTable(const std::string& path, const std::string& displayName);

// Day counts between the file's epoch (1 January of year 1 is day 1) and the
// program's (1899-12-30 is day 0).
constexpr long kParadoxDateDelta = 693594;

}  // namespace tavro::db
