/*
 * Builds a new work database from the schema's table definitions with its starting rows, and
 * brings an older one up to the current schema. CreateDatabase walks WorkDatabaseTables in order,
 * creates each table and fills NUTCLA, TN, TI and LOTES right after their creation, then calls
 * finish on the folder database. UpgradeWorkDatabase reads the largest NUTCLA code, appends the
 * key nutrients still missing, runs the steps the caller passes in, flushes, and only then sets
 * the version. Every upgrade change goes through upgradeStep, so any std::exception becomes a
 * SchemaUpgradeError naming the change. The add helpers look at the table first, so repeating a
 * step on a partly upgraded database adds nothing twice.
 */
#include "storage/CreateDB.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "storage/DayNumber.h"
#include "storage/Schema.h"

#include <string_view>

namespace tavro {

namespace {

const db::TableDef& tableDef(std::string_view name)
{
    return *WorkDatabaseTable(name);
}

const db::FieldDef& fieldDef(std::string_view table, std::string_view field)
{
    for (const auto& f : tableDef(table).fields)
        if (f.name == field) return f;
    // Reaching here means the code asks for a field its own schema does not define; inside
    // upgradeStep this becomes a SchemaUpgradeError like any other failure.
    throw std::logic_error("field missing from the schema");
}

const db::IndexDef& indexDef(std::string_view table, std::string_view index)
{
    for (const auto& ix : tableDef(table).indexes)
        if (ix.name == index) return ix;
    throw std::logic_error("index missing from the schema");
}

std::int64_t rowCount(db::Database& d, std::string_view table)
{
    // The table name is joined into the SQL text as given; the only callers pass the literals "TN"
    // and "TI".
    db::Query q(d, "SELECT COUNT(*) FROM " + std::string(table));
    q.open();
    return q.fieldAt(0).asInteger();
}

// Runs one upgrade change, turning its failure into the message the user sees.
template <class Change>
void upgradeStep(std::string_view what, Change&& change)
{
    try {
        // Only exceptions derived from std::exception are translated; anything else passes through
        // unchanged.
        change();
    } catch (const std::exception& e) {
        // The step's name goes in the parentheses and the original error text follows, e.g.
        // "(MMI.Perc): " and then the database's message.
        throw SchemaUpgradeError("No se pudo actualizar la base de datos (" + std::string(what) +
                                 "): " + e.what());
    }
}

void addFieldUnlessThere(db::Database& d, std::string_view table, std::string_view field)
{
    upgradeStep(std::string(table) + "." + std::string(field), [&] {
        // A negative field index means the column is absent; checking first is what lets a step
        // run again without failing on a column added last time.
        if (d.tableInfo(table).fieldIndex(field) < 0) d.addField(table, fieldDef(table, field));
    });
}

void addIndexUnlessThere(db::Database& d, std::string_view table, std::string_view index)
{
    upgradeStep("índice " + std::string(index) + " de " + std::string(table), [&] {
        if (!d.tableInfo(table).index(index)) d.createIndex(table, indexDef(table, index));
    });
}

}  // namespace

void FillNutrientTypes(db::Database& d)
{
    // A table that already has rows is left alone, so running this on an existing database never
    // duplicates the types.
    if (rowCount(d, "TN") != 0) return;
    for (const auto& row : NutrientTypeRows()) {
        db::Params p;
        p["Codigo"].setInteger(row.code);
        p["Tipo"].setString(std::string(row.name));
        d.execute("INSERT INTO TN (Codigo, Tipo) VALUES (:Codigo, :Tipo)", p);
    }
}

void FillIngredientTypes(db::Database& d)
{
    if (rowCount(d, "TI") != 0) return;
    for (auto name : IngredientTypeNames()) {
        db::Params p;
        p["Nombre"].setString(std::string(name));
        d.execute("INSERT INTO TI (Nombre) VALUES (:Nombre)", p);
    }
}

void CreateKeyNutrientTable(db::Database& d)
{
    // NUTCLA is filled without a row check because it was created empty on the line before.
    d.createTable(tableDef("NUTCLA"));
    for (auto name : KeyNutrientNames()) {
        db::Params p;
        p["Nombre"].setString(std::string(name));
        p["IdNut"].setInteger(KeyNutrientIdNut);
        d.execute("INSERT INTO NUTCLA (Nombre, IdNut) VALUES (:Nombre, :IdNut)", p);
    }
    // FillIngredientTypes skips a TI that already has rows, so the ingredient types are inserted
    // only once even though it is also called when TI is created.
    FillIngredientTypes(d);
}

void CreateDatabase(const std::string& folder)
{
    // d refers into fdb, so it is valid only while fdb lives.
    db::FolderDatabase fdb(folder);
    db::Database& d = *fdb;
    for (const auto& def : WorkDatabaseTables()) {
        // NUTCLA is created inside CreateKeyNutrientTable; the continue skips the generic
        // createTable below, which would create it a second time.
        if (def.name == "NUTCLA") {
            CreateKeyNutrientTable(d);
            continue;
        }
        d.createTable(def);
        if (def.name == "TN") {
            FillNutrientTypes(d);
        } else if (def.name == "TI") {
            FillIngredientTypes(d);
        } else if (def.name == "LOTES") {
            db::Params p;
            p["Nombre"].setString(std::string(GenericLotName));
            // The date is stored as a day count from 30 December 1899, so 1 January 1900 is 2.
            p["Fecha"].setDateTime(todayDayNumber());
            d.execute("INSERT INTO LOTES (Nombre, Fecha) VALUES (:Nombre, :Fecha)", p);
        }
    }
    // finish runs only after every table was created; an exception earlier leaves it uncalled.
    fdb.finish();
}

int MaxKeyNutrientCode(db::Database& d)
{
    db::Query q(d, "SELECT MAX(Codigo) FROM NUTCLA");
    q.open();
    return static_cast<int>(q.fieldAt(0).asInteger());
}

void AddKeyNutrients(int largestCode, db::Database& d)
{
    // Only the nutrients that later versions added; codes below 9 were in
    // every version.
    const auto& names = KeyNutrientNames();
    // Example: largestCode 10 with KeyNutrientCount 13 skips codes 9 and 10 and inserts the names
    // at positions 10, 11 and 12, for codes 11 to 13.
    for (int code = 9; code <= KeyNutrientCount; ++code) {
        if (largestCode >= code) continue;
        // names is zero-based while codes start at 1.
        const std::string name(names[static_cast<std::size_t>(code - 1)]);
        // Each nutrient is its own step, so the error names the one that failed; the rows inserted
        // before it stay.
        upgradeStep("nutriente clave " + name, [&] {
            db::Params p;
            p["Nombre"].setString(name);
            p["IdNut"].setInteger(KeyNutrientIdNut);
            d.execute("INSERT INTO NUTCLA (Nombre, IdNut) VALUES (:Nombre, :IdNut)", p);
        });
    }
}

void UpgradeResultColumns(db::Database& d)
{
    addFieldUnlessThere(d, "MMI", "Perc");
    addFieldUnlessThere(d, "MMI", "MS");
    addFieldUnlessThere(d, "RIn", "Resul");
    addFieldUnlessThere(d, "RNu", "Resul");
}

void UpgradeLrIndex(db::Database& d)
{
    addIndexUnlessThere(d, "LR", "CatNom");
}

void UpgradeLrColumns(db::Database& d)
{
    addFieldUnlessThere(d, "LR", "Ultima");
    addFieldUnlessThere(d, "LR", "Valor");
    addIndexUnlessThere(d, "MM", "CatNom");
}

void UpgradeWorkDatabase(db::Database& d, const UpgradeSteps& steps, DBDefinition& definition)
{
    // Returning before any read keeps definition.Ver at its old value.
    if (d.readOnly()) return;   // nothing may be written; the version tells the truth
    const int largest = MaxKeyNutrientCode(d);
    // The key nutrients depend only on NUTCLA's contents, so they are added whatever the steps
    // say.
    if (largest < KeyNutrientCount) AddKeyNutrients(largest, d);
    if (steps.step1) UpgradeResultColumns(d);
    if (steps.step2) UpgradeLrIndex(d);
    if (steps.step3) UpgradeLrColumns(d);
    // The flush is wrapped too, so a failed write stops here before the version is raised.
    upgradeStep("escritura de las tablas", [&] { d.flush(); });
    // Only the definition passed in changes; nothing in this function writes DB.def.
    definition.Ver = CurrentSchemaVersion;
}

}  // namespace tavro
