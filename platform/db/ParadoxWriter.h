#pragma once
// Writing a whole Paradox table with pxlib: the .DB file at table level 7 in
// the table's code page, and for a keyed table its .PX primary index.  Rows
// are given in key order.  The files are written where told (temporary
// names); renaming them into place is the caller's affair.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

struct px_doc;

namespace tavro::db {

class ParadoxWriter {
public:
    ParadoxWriter(const TableInfo& info, std::string dbPath, std::string pxPath);
    ~ParadoxWriter();  // after a failure: closes and removes what it wrote
    ParadoxWriter(const ParadoxWriter&) = delete;
    ParadoxWriter& operator=(const ParadoxWriter&) = delete;

    void put(const std::vector<Value>& row);
    // Writes the index, syncs and closes both files.
    void finish();

private:
    void start();
    void writeBlocks();
    void cleanUp();
    void fail(const std::string& why);

    const TableInfo& info_;
    std::string dbPath_, pxPath_;
    px_doc* doc_ = nullptr;
    std::FILE* dbFile_ = nullptr;
    std::string dbBytes_;
    std::vector<char> record_;
    std::vector<char> records_;
    std::size_t count_ = 0;
    std::vector<int> offsets_;
    std::string lastError_;
    bool done_ = false;
};

}  // namespace tavro::db
