/*
 * Holds the rules the catalogue windows apply to typed data: the error texts, the check of a typed
 * amount and its change from the typed basis to the stored one, the defaults and joins of new
 * nutrients and ingredients, the exchange of two nutrients' display order, and PickerList, an
 * in-memory table of candidates with a selection flag. Entries are refused by throwing
 * ValueEntryError carrying the text to show.
 */
#include "windows/rules/CatalogRules.h"

#include "platform/format/Format.h"
#include "storage/GenProc.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "storage/TdmEst.h"

#include <cstdint>

namespace tavro {

std::string OutOfRangeValueText()
{
    // The whole part of the largest amount with four decimals.
    const long double largest = static_cast<long double>(INT64_MAX / 10000);
    // INT64_MAX / 10000 is the largest whole part a four-decimal Money can hold; it is printed
    // without decimals.
    return "Error: valor fuera de rango. El valor no puede ser mayor que " + Format("%.0n", {largest}) + ".";
}

namespace {
Money typedAmount(double typed)
{
    // Negative amounts are refused before conversion, and an amount Money cannot hold is refused
    // with the range text.
    if (typed < 0) throw ValueEntryError(kNegativeValueText);
    try {
        return Money::fromDouble(typed);
    } catch (const MoneyRangeError&) {
        throw ValueEntryError(OutOfRangeValueText());
    }
}
}  // namespace

bool BlankName(const std::string& name)
{
    // Blanks of every kind, non-breaking ones included (UTF-8 C2 A0).
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // An empty name counts as blank, and a lone C2 byte not followed by A0 counts as a
        // non-blank character.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// An empty text means the name is accepted.
std::string NameRefusal(const std::string& name) { return BlankName(name) ? kEmptyNameText : ""; }

std::string NoDryMatterText(bool typedDry)
{
    return typedDry ? "Error: El insumo no tiene materia seca; un valor en base seca no puede pasarse a base "
                      "fresca. Escriba el valor en base fresca."
                    : "Error: El insumo no tiene materia seca; un valor en base fresca no puede pasarse a base "
                      "seca. Escriba el valor en base seca.";
}

std::string MissingPriceNutrientText(Tdm& tdm, std::int32_t priceNutrient)
{
    // A code of 0, or a code with no nutrient name, gets the explanation; otherwise the text is
    // empty.
    if (priceNutrient != 0 && !tdm.NameOf(ckNutrient, priceNutrient).empty()) return {};
    return "La base de datos no tiene definido el nutriente del precio, así que no hay precios que mostrar.\n"
           "Elíjalo en \"Sistema\", \"Propiedades de la base de datos\", página \"Valores\": "
           "\"Item precio por defecto\". La lista ofrece los nutrientes de tipo \"Precio\" "
           "(el tipo se cambia en \"Editar\", \"Nutrientes\").";
}

Money StoredValueOf(double typed, const ValueBasis& basis)
{
    const Money v = typedAmount(typed);
    if (basis.typedDry == basis.storedDry) return v;
    // 0 is 0 on either basis; anything else needs the dry matter.
    if (v == Money()) return v;
    // Only a nonzero value needs dry matter; with none, the entry is refused with the text for the
    // basis it was typed in.
    if (basis.dryMatter == Money()) throw ValueEntryError(NoDryMatterText(basis.typedDry));
    try {
        return basis.typedDry ? CurrPercentOf(v, basis.dryMatter) : CurrPercent(v, basis.dryMatter);
    } catch (const MoneyRangeError&) {
        throw ValueEntryError(OutOfRangeValueText());
    }
}

Money TypedPrice(double typed) { return typedAmount(typed); }

void SetNewNutrientDefaults(db::Dataset& nutrients, std::int32_t nextOrder)
{
    nutrients.fieldByName("Nombre").setValue(db::Value(std::string("Nuevo nutriente")));
    nutrients.fieldByName("Unidad").setValue(db::Value(std::string("%")));
    nutrients.fieldByName("Tipo").setValue(db::Value(std::int64_t(0)));
    nutrients.fieldByName("Orden").setValue(db::Value(std::int64_t(nextOrder) + 1));
    nutrients.fieldByName("ItId").setValue(db::Value(std::int64_t(0)));
}

void SetNewIngredientDefaults(db::Dataset& ingredients)
{
    ingredients.fieldByName("Nombre").setValue(db::Value(std::string("Nuevo insumo")));
    ingredients.fieldByName("Redondeo").setValue(db::Value(std::string("0")));
}

std::int32_t JoinNewNutrient()
{
    // The new row's code comes from MaxCode on the table, and its value rows and its membership in
    // every category are then made for that code.
    const std::int32_t code = MaxCode("NUT", "CODIGO");
    dm->InitNutrientValues(code);
    dm->AddToAllCategories(code, Membership::EN);
    return code;
}

std::int32_t JoinNewIngredient()
{
    const std::int32_t code = MaxCode("Ins", "Codigo");
    AddIngredientValues(code);
    dm->AddToAllCategories(code, Membership::EI);
    return code;
}

std::int32_t ExchangeDisplayOrder(db::Dataset& nutrients, bool up)
{
    // The moved row's code, order and position are saved before the cursor steps to the neighbour.
    const std::int32_t moved = std::int32_t(nutrients.fieldByName("Codigo").asInteger());
    const db::Value a = nutrients.fieldByName("Orden").value();
    const db::Bookmark mark = nutrients.bookmark();
    const int here = nutrients.recNo();
    if (up) nutrients.prior(); else nutrients.next();
    if (nutrients.recNo() == here) return moved;   // first or last row: nothing to exchange
    const db::Value b = nutrients.fieldByName("Orden").value();
    // The neighbour's order is written first, then the moved row's after returning to it by
    // bookmark, so the cursor ends on the moved row.
    nutrients.edit();
    nutrients.fieldByName("Orden").setValue(a);
    nutrients.post();
    nutrients.gotoBookmark(mark);
    nutrients.edit();
    nutrients.fieldByName("Orden").setValue(b);
    nutrients.post();
    // The moved row's code is returned whether or not an exchange took place.
    return moved;
}

PickerList::PickerList()
    : mtIns({{"Codigo", db::FieldType::Long, 0, false},
             {"Nombre", db::FieldType::Alpha, 25, false},
             {"Sel", db::FieldType::Logical, 0, false}})
{
    mtIns.open();
}

void PickerList::load(const std::vector<PickerItem>& candidates)
{
    mtIns.emptyTable();
    // Candidates without a name are left out; every row starts unselected, and the cursor starts
    // on the first row.
    for (const PickerItem& item : candidates)
        if (!item.Nombre.empty())
            mtIns.appendRecord({db::Value(std::int64_t(item.Codigo)), db::Value(item.Nombre), db::Value(false)});
    mtIns.first();
}

bool PickerList::search(const std::string& text)
{
    // An empty list finds nothing; otherwise the cursor moves to a name that begins with text.
    if (empty()) return false;
    db::LocateOptions options;
    options.match = db::LocateMatch::Prefix;
    return mtIns.locate("Nombre", {db::Value(text)}, options);
}

void PickerList::toggle(int row)
{
    // Rows outside the table are ignored; a valid row has its flag flipped.
    if (row < 0 || row >= mtIns.rowCount()) return;
    const int sel = mtIns.fieldIndex("Sel");
    mtIns.setValue(row, sel, db::Value(!mtIns.value(row, sel).asBoolean()));
}

std::vector<std::int32_t> PickerList::chosen() const
{
    std::vector<std::int32_t> out;
    const int code = mtIns.fieldIndex("Codigo"), sel = mtIns.fieldIndex("Sel");
    // Codes come out in the table's row order.
    for (int row = 0; row < mtIns.rowCount(); ++row)
        if (mtIns.value(row, sel).asBoolean()) out.push_back(std::int32_t(mtIns.value(row, code).asInteger()));
    return out;
}

}  // namespace tavro
