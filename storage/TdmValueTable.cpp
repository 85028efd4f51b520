// The program-wide value table.  Each lookup reads the row as it is now, so
// a value edited since the table was opened is never read stale.

#include "storage/Tdm.h"

#include "storage/TdmSupport.h"

namespace tavro {

namespace {
bool valueTableOpen = false;
}

void OpenValueTable() { valueTableOpen = true; }

void CloseValueTable() { valueTableOpen = false; }

bool ValueTableOpen() { return valueTableOpen; }

Money LookupValue(std::int32_t ingredient, std::int32_t nutrient)
{
    if (!valueTableOpen) return Money();
    try {
        db::Database* database = db::Database::findAlias(db::kWorkDatabaseAlias);
        if (!database || !database->connected()) return Money();
        return tdm::StoredValue(*database, ingredient, nutrient);
    } catch (const std::exception&) {
        return Money();   // the engine reads a value it cannot have as 0
    }
}

}  // namespace tavro
