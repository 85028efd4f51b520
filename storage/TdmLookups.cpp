// Lookups of the catalogue by code.  Each reads through a statement of its
// own, so that it sees the rows as they are now, also rows that another
// operation has just written.

#include "storage/Tdm.h"

#include "storage/DBDefinition.h"
#include "storage/GenProc.h"
#include "storage/TdmEst.h"
#include "storage/TdmSupport.h"

namespace tavro {

using tdm::FirstValue;

Money Tdm::ValueOf(std::int32_t ingredient, std::int32_t nutrient)
{
    // Reads the row as it is now; a missing pair or an empty Valor gives 0.
    return tdm::StoredValue(db_, ingredient, nutrient);
}

std::int32_t Tdm::FirstFormulaOf(std::int32_t group)
{
    // With no ORDER BY, the first formula is whichever row the query returns first.
    return static_cast<std::int32_t>(
        FirstValue(db_, "SELECT Codigo FROM LR WHERE Cat = :_Cat", {{"_Cat", group}}).asInteger());
}

std::string Tdm::NameOf(int kind, std::int32_t code)
{
    // The kind picks one of five fixed table names, so only literals reach the SQL; any other kind
    // returns an empty string without a query.
    const char* table = nullptr;
    switch (kind) {
    case ckGroup: table = "Cat"; break;
    case ckIngredient: table = "Ins"; break;
    case ckNutrient: table = "Nut"; break;
    case ckFormula: table = "LR"; break;
    case ckMix: table = "MM"; break;
    default: return {};
    }
    return FirstValue(db_, std::string("SELECT Nombre FROM ") + table + " WHERE Codigo = :Codigo",
                      {{"Codigo", code}})
        .asString();
}

std::string Tdm::UnitOf(std::int32_t nutrient)
{
    return FirstValue(db_, "SELECT Unidad FROM Nut WHERE Codigo = :Codigo", {{"Codigo", nutrient}})
        .asString();
}

std::int32_t Tdm::PriceNutrientOf(std::int32_t group)
{
    return static_cast<std::int32_t>(
        FirstValue(db_, "SELECT Precio FROM Cat WHERE Codigo = :Codigo", {{"Codigo", group}})
            .asInteger());
}

std::uint8_t Tdm::EnMSOf(std::int32_t group)
{
    // Read through the prepared qGetGrupoEnMS and narrowed to 8 bits.
    return static_cast<std::uint8_t>(firstOf(qGetGrupoEnMS, "_Sp", group, 0));
}

std::int32_t Tdm::RoundingOf(std::int32_t ingredient)
{
    const db::Value v = FirstValue(db_, "SELECT Redondeo FROM Ins WHERE Codigo = :Codigo",
                                   {{"Codigo", ingredient}});
    // An empty Redondeo, or no such ingredient, gives -4.
    if (v.isNull()) return -4;
    return static_cast<std::int32_t>(v.asInteger());
}

std::int32_t Tdm::IngredientTypeOf(std::int32_t ingredient)
{
    return static_cast<std::int32_t>(
        FirstValue(db_, "SELECT ItId FROM Ins WHERE Codigo = :Codigo", {{"Codigo", ingredient}})
            .asInteger());
}

std::int32_t Tdm::NutrientTypeOf(std::int32_t nutrient)
{
    return static_cast<std::int32_t>(firstOf(qTipoNut, "Codigo", nutrient, 2));
}

std::string Tdm::NutrientTypeName(std::int32_t nutrient)
{
    // Takes two lookups: the nutrient's type code, then that type's name in TN.
    return FirstValue(db_, "SELECT Tipo FROM TN WHERE Codigo = :Codigo",
                      {{"Codigo", NutrientTypeOf(nutrient)}})
        .asString();
}

std::int32_t Tdm::MaxNutrientOrder()
{
    // Gives 0 when Nut has no row.
    return MaxCode("NUT", "ORDEN");
}

Money Tdm::DryMatterOf(std::int32_t ingredient)
{
    return ValueOf(ingredient, DBDef.MS);
}

Money Tdm::ToBasis(std::int32_t ingredient, bool toDry, Money value)
{
    // EnBaseFresca is true when the database stores dry-basis values.
    if (toDry == DBDef.EnBaseFresca) return value;
    // A conversion happens only when toDry differs from EnBaseFresca. It uses the ingredient's
    // value for the dry-matter nutrient DBDef.MS.
    const Money dryMatter = DryMatterOf(ingredient);
    return toDry ? CurrPercent(value, dryMatter) : CurrPercentOf(value, dryMatter);
}

}  // namespace tavro

namespace tavro {

std::int32_t Tdm::KeyNutrientId(std::int32_t keyCode)
{
    const db::Value v = tdm::FirstValue(db_, "SELECT IdNut FROM NutCla WHERE Codigo = :C", {{"C", keyCode}});
    // Gives 0 when there is no NutCla row or its IdNut is empty.
    return v.isNull() ? 0 : static_cast<std::int32_t>(v.asInteger());
}

bool Tdm::NutrientExists(std::int32_t nutrient)
{
    // Exists only when a row is found; FirstValue gives an empty value for no row.
    return !tdm::FirstValue(db_, "SELECT Codigo FROM Nut WHERE Codigo = :C", {{"C", nutrient}}).isNull();
}

bool Tdm::MixExists(std::int32_t mix)
{
    return !tdm::FirstValue(db_, "SELECT Codigo FROM MM WHERE Codigo = :C", {{"C", mix}}).isNull();
}

}  // namespace tavro
