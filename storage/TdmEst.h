#pragma once
// Shared resources module.  For now only MaxCode: the largest value of a
// code field, and so the code a table has just assigned to an inserted row.

#include <string>

namespace tavro {

// SELECT MAX(field) FROM table on the work database; 0 when the table has no
// row.  Both names are cut to 20 characters and must name a table and field
// of the database (else DbError NotFound); every failure passes to the caller.
int MaxCode(std::string table, std::string field);

}  // namespace tavro
