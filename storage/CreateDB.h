#pragma once
// Creating the tables of a new work database, bringing a database of an
// older schema version up to the current one, and adding the key nutrients
// that an older database lacks.

#include "storage/DBDefinition.h"

#include <stdexcept>
#include <string>

namespace tavro {

namespace db {
class Database;
}

// An upgrade statement failed for a reason other than its column or index
// being there already.  The schema version must then stay as it was.
class SchemaUpgradeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates all 21 tables in the folder, in their fixed order, and writes the
// start rows: nutrient types 0 to 6, ingredient types 1 to 6, the lot
// "Genérico" dated today, key nutrients 1 to 13.  Every failure passes to the
// caller.
void CreateDatabase(const std::string& folder);

// Each fills its table only when it has no row.
void FillNutrientTypes(db::Database& database);
void FillIngredientTypes(db::Database& database);
// Creates NUTCLA with its 13 rows (IdNut 1), then FillIngredientTypes.
void CreateKeyNutrientTable(db::Database& database);

// The largest key-nutrient code; 0 when the table is empty.  A missing table
// fails (DbError).
int MaxKeyNutrientCode(db::Database& database);

// Appends, in order, those of Potasio (9), Sodio (10), Cloro (11), "Balance
// electrolítico" (12) and Azufre (13) whose code lies above largestCode, each
// with IdNut 1; the table assigns their codes.  Throws SchemaUpgradeError.
void AddKeyNutrients(int largestCode, db::Database& database);

// The upgrade steps.  A column or index that is there already is skipped;
// any other failure throws SchemaUpgradeError.
void UpgradeResultColumns(db::Database& database);   // MMI.Perc, MMI.MS, RIn.Resul, RNu.Resul
void UpgradeLrIndex(db::Database& database);         // index CatNom on LR
void UpgradeLrColumns(db::Database& database);       // LR.Ultima, LR.Valor, index CatNom on MM

// What every open of a work database runs once the database is open: adds
// missing key nutrients, runs the due steps in order, writes the changed
// tables back and only then sets definition.Ver to the current version.  On
// any failure it throws SchemaUpgradeError (or DbError when the key-nutrient
// table cannot be read) and leaves the version as it was, so that the next
// open tries again.  A read-only database is left as it is, version included.
void UpgradeWorkDatabase(db::Database& database, const UpgradeSteps& steps,
                         DBDefinition& definition);

}  // namespace tavro
