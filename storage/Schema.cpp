/*
 * Describes every table of a work database and the fixed rows a new database starts with, and
 * finds a table by name. Small helpers build field and index definitions, and makeTables assembles
 * all of them in creation order. WorkDatabaseTables builds that list once and keeps it for the
 * life of the program. WorkDatabaseTable searches it with a comparison that ignores letter case.
 * The lists of nutrient types, ingredient types and key nutrients are static tables returned by
 * reference.
 */
#include "storage/Schema.h"

#include <cctype>

namespace tavro {

namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

// Each field helper fills name, type, size and the required flag. Only alpha fields carry a size,
// and only longInt, number and logical can be marked required.
FieldDef alpha(const char* name, int size) { return {name, FieldType::Alpha, size, false}; }
FieldDef autoInc(const char* name) { return {name, FieldType::AutoInc, 0, false}; }
FieldDef longInt(const char* name, bool required = false) { return {name, FieldType::Long, 0, required}; }
FieldDef shortInt(const char* name) { return {name, FieldType::Short, 0, false}; }
FieldDef number(const char* name, bool required = false) { return {name, FieldType::Number, 0, required}; }
FieldDef money(const char* name) { return {name, FieldType::Money, 0, false}; }
FieldDef logical(const char* name, bool required = false) { return {name, FieldType::Logical, 0, required}; }
FieldDef date(const char* name) { return {name, FieldType::Date, 0, false}; }
FieldDef timestamp(const char* name) { return {name, FieldType::Timestamp, 0, false}; }

// A primary key has no name of its own and sets both trailing flags. index leaves both flags
// clear, so a secondary index never counts as a key.
IndexDef key(std::vector<std::string> fields) { return {"", std::move(fields), true, true}; }
IndexDef index(const char* name, std::vector<std::string> fields)
{
    return {name, std::move(fields), false, false};
}
// The name index shared by every table with a Nombre field, so each such table gets an identically
// named index.
IndexDef byName() { return index("Nombre", {"Nombre"}); }

// The order of this list is the creation order that WorkDatabaseTables promises. Each key lists
// the table's leading fields. EN and EI carry no index at all.
std::vector<TableDef> makeTables()
{
    // PorCat and PorValor need flags that the index helper leaves clear, so they are built and
    // adjusted before the list. PorValor is both descending and case-insensitive over Valor then
    // CMM.
    IndexDef porCat = index("PorCat", {"Cat"});
    porCat.caseInsensitive = true;
    IndexDef porValor = index("PorValor", {"Valor", "CMM"});
    porValor.descending = true;
    porValor.caseInsensitive = true;
    return {
        {"Val", {longInt("Ins"), longInt("Nut"), number("Valor")},
         {key({"Ins", "Nut"}), index("Nut", {"Nut"})}},
        {"Ins", {autoInc("Codigo"), alpha("Nombre", 25), alpha("Redondeo", 2), longInt("ItId")},
         {key({"Codigo"}), byName()}},
        {"Nut",
         {autoInc("Codigo"), alpha("Nombre", 25), alpha("Unidad", 12), longInt("ItId"),
          longInt("Tipo"), longInt("Orden")},
         {key({"Codigo"}), byName(), index("Orden", {"Orden"})}},
        {"LR",
         {autoInc("Codigo"), alpha("Nombre", 40), longInt("Cat"), longInt("MS"), longInt("Precio"),
          number("Cons"), shortInt("TCO"), shortInt("DefMS"), shortInt("DefPx"), shortInt("DefCon"),
          timestamp("Ultima"), number("Valor")},
         {key({"Codigo"}), index("Cat", {"Cat"}), byName(), index("CatNom", {"Cat", "Nombre"})}},
        {"Cat",
         {autoInc("Codigo"), alpha("Nombre", 25), longInt("MS"), longInt("Precio"), number("Cons"),
          shortInt("TCO"), shortInt("EnMS"), shortInt("UsaCon"), shortInt("UsaRel")},
         {key({"Codigo"}), byName()}},
        {"RRN",
         {longInt("LR", true), longInt("Codigo", true), number("MinN1", true), number("MinN2"),
          number("MaxN1"), number("MaxN2")},
         {key({"LR", "Codigo"})}},
        {"RIn",
         {longInt("LR", true), longInt("CNI", true), number("Min"), number("Max"), money("Resul")},
         {key({"LR", "CNI"})}},
        {"RNu",
         {longInt("LR", true), longInt("CNI", true), number("Min"), number("Max"), money("Resul")},
         {key({"LR", "CNI"})}},
        {"Rel",
         {autoInc("Codigo"), alpha("Nombre", 25), longInt("Nut1", true), longInt("Nut2", true)},
         {key({"Codigo"}), byName()}},
        {"EN", {longInt("Cat"), longInt("CNI")}, {}},
        {"MM",
         {autoInc("Codigo"), alpha("Nombre", 30), longInt("Cat"), longInt("EnMS"), longInt("MS")},
         {key({"Codigo"}), porCat, byName(), index("CatNom", {"Cat", "Nombre"})}},
        {"MMI",
         {longInt("CMM"), longInt("CIns"), number("Valor"), shortInt("Red"), logical("DefRed"),
          money("Perc"), money("MS")},
         {key({"CMM", "CIns"}), porValor}},
        {"EI", {longInt("Cat"), longInt("CNI")}, {}},
        {"TN", {longInt("Codigo"), alpha("Tipo", 12)}, {key({"Codigo"})}},
        {"TI", {autoInc("Codigo"), alpha("Nombre", 15)}, {key({"Codigo"}), byName()}},
        {"RCI",
         {longInt("LR", true), longInt("Ins", true), number("Min"), number("Max"),
          logical("TCO", true)},
         {key({"LR", "Ins"})}},
        {"ER", {longInt("Cat"), longInt("Cod")}, {key({"Cat", "Cod"})}},
        {"DETDIE", {longInt("Die"), longInt("Ins"), number("Valor")}, {key({"Die", "Ins"})}},
        {"DIETAS",
         {autoInc("Codigo"), alpha("Nombre", 30), date("Fecha"), number("Cant"), longInt("LoteId")},
         {key({"Codigo"}), byName(), index("LoteId", {"LoteId"})}},
        {"LOTES", {autoInc("Codigo"), alpha("Nombre", 30), longInt("Precio"), date("Fecha")},
         {key({"Codigo"}), byName()}},
        {"NUTCLA", {autoInc("Codigo"), alpha("Nombre", 25), longInt("IdNut")},
         {key({"Codigo"}), byName()}},
    };
}

// Compares two strings for equality of length and of letters, ignoring ASCII case. Each character
// is cast to unsigned char before tolower, because passing a negative char value is undefined. For
// example, "rin" matches "RIn", while "Ins" never matches "Insx".
bool sameStem(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// A function-local static is built on first use, and that initialisation is thread-safe since
// C++11. The returned reference, and any pointer into it, stays valid until the program exits.
const std::vector<db::TableDef>& WorkDatabaseTables()
{
    static const std::vector<db::TableDef> tables = makeTables();
    return tables;
}

// The suffix is stripped only from names longer than three characters, so a bare ".db" is searched
// as it is. For example, "mmi.DB" becomes "mmi", which matches "MMI". Only one ".db" suffix is
// removed.
const db::TableDef* WorkDatabaseTable(std::string_view name)
{
    if (name.size() > 3 && sameStem(name.substr(name.size() - 3), ".db")) name.remove_suffix(3);
    // The first table whose name matches is returned. The result points into the static list, so
    // the caller must not free it.
    for (const auto& t : WorkDatabaseTables())
        if (sameStem(t.name, name)) return &t;
    return nullptr;
}

const std::vector<NutrientTypeRow>& NutrientTypeRows()
{
    // Codes 0 to 6, in ascending order. Each code is written here explicitly rather than taken
    // from the row's position.
    static const std::vector<NutrientTypeRow> rows = {
        {0, "Nutriente"}, {1, "Precio"},    {2, "Materia Seca"}, {3, "Energía"},
        {4, "Proteína"},  {5, "Vitaminas"}, {6, "Minerales"},
    };
    return rows;
}

const std::vector<std::string_view>& IngredientTypeNames()
{
    // Six names, the first of which is forage. The table assigns their codes (1 to 6) in this
    // order.
    static const std::vector<std::string_view> names = {
        "Forraje", "Proteico", "Energético", "Graso", "Vit y Mineral.", "Otros",
    };
    return names;
}

const std::vector<std::string_view>& KeyNutrientNames()
{
    // Exactly KeyNutrientCount (13) names. The table assigns codes 1 to 13 following this order,
    // so reordering these names changes which code each name gets.
    static const std::vector<std::string_view> names = {
        "Materia Seca", "Precio", "Energía Neta de Lactación", "Proteina cruda", "Calcio",
        "Fósforo", "Fibra Detergente Neutra", "Magnesio", "Potasio", "Sodio", "Cloro",
        "Balance electrolítico", "Azufre",
    };
    return names;
}

}  // namespace tavro
