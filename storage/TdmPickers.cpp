/*
 * Builds the sorted pick lists of code and name pairs that offer what can still be added. Each
 * public method gathers candidate items and a column of codes already in use, and PickerCandidates
 * removes the used codes and unnamed items, then sorts the rest by name. Candidates come either
 * from the qNut or qIns datasets, refreshed or opened first, or from a group's membership rows,
 * whose names are looked up one code at a time through NameOf.
 */
#include "storage/Tdm.h"

#include "platform/db/Collation.h"
#include "storage/TdmSupport.h"

#include <QString>

#include <algorithm>

namespace tavro {

std::vector<PickerItem> PickerCandidates(std::vector<PickerItem> source,
                                         const std::vector<std::optional<std::int32_t>>& excluded)
{
    // Each excluded code removes at most the first item with that code. Empty codes and codes that
    // are not in the list are ignored.
    for (const std::optional<std::int32_t>& code : excluded) {
        if (!code) continue;
        const auto it = std::find_if(source.begin(), source.end(),
                                     [&](const PickerItem& item) { return item.Codigo == *code; });
        if (it != source.end()) source.erase(it);
    }
    std::erase_if(source, [](const PickerItem& item) { return item.Nombre.empty(); });
    // Folded once, so that the order is one strict order whatever the letter case.
    struct Keyed {
        std::string folded, code;
        PickerItem item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(source.size());
    for (PickerItem& item : source)
        keyed.push_back({QString::fromStdString(item.Nombre).toCaseFolded().toStdString(),
                         std::to_string(item.Codigo), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Ties on the folded name are broken by the code compared as text, so 10 sorts before 9.
        if (a.folded != b.folded) return db::compareDictionary(a.folded, b.folded) < 0;
        return a.code < b.code;
    });
    std::vector<PickerItem> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) out.push_back(std::move(k.item));
    return out;
}

namespace {

std::vector<std::optional<std::int32_t>> codeColumn(db::Database& database, const std::string& sql,
                                                    std::initializer_list<tdm::NamedValue> params)
{
    db::Query q(database, sql);
    // Each named value is bound before the open; an empty field in the first column becomes an
    // empty optional.
    for (const tdm::NamedValue& p : params) q.param(p.name).setValue(p.value);
    q.open();
    std::vector<std::optional<std::int32_t>> out;
    out.reserve(std::size_t(q.rowCount()));
    for (int row = 0; row < q.rowCount(); ++row) out.push_back(tdm::OptionalInt(q.value(row, 0)));
    return out;
}

std::vector<PickerItem> itemsOf(db::Dataset& source)
{
    std::vector<PickerItem> out;
    const int code = source.fieldIndex("Codigo"), name = source.fieldIndex("Nombre");
    out.reserve(std::size_t(source.rowCount()));
    for (int row = 0; row < source.rowCount(); ++row)
        if (!source.value(row, code).isNull())
            out.push_back({std::int32_t(source.value(row, code).asInteger()), source.value(row, name).asString()});
    return out;
}

}  // namespace

std::vector<PickerItem> Tdm::NutrientsWithoutValue(std::int32_t ingredient)
{
    // A refresh or a first open makes rows added since the last read appear.
    if (qNut.active()) qNut.refresh(); else qNut.open();
    return PickerCandidates(itemsOf(qNut),
                            codeColumn(db_, "SELECT Nut FROM Val WHERE Ins = :Ins", {{"Ins", ingredient}}));
}

std::vector<PickerItem> Tdm::IngredientsWithoutValue(std::int32_t nutrient)
{
    if (qIns.active()) qIns.refresh(); else qIns.open();
    return PickerCandidates(itemsOf(qIns),
                            codeColumn(db_, "SELECT Ins FROM Val WHERE Nut = :Nut", {{"Nut", nutrient}}));
}

std::vector<PickerItem> Tdm::GroupNutrientsNotIn(std::int32_t group, std::int32_t formula)
{
    std::vector<PickerItem> members;
    for (const auto& code : codeColumn(db_, "SELECT CNI FROM EN WHERE Cat = :Cat", {{"Cat", group}}))
        if (code) members.push_back({*code, NameOf(ckNutrient, *code)});
    return PickerCandidates(std::move(members),
                            codeColumn(db_, "SELECT CNI FROM RNu WHERE LR = :LR", {{"LR", formula}}));
}

std::vector<PickerItem> Tdm::GroupIngredientsNotIn(std::int32_t group, std::int32_t code, bool forFormula)
{
    std::vector<PickerItem> members;
    for (const auto& c : codeColumn(db_, "SELECT CNI FROM EI WHERE Cat = :Cat", {{"Cat", group}}))
        if (c) members.push_back({*c, NameOf(ckIngredient, *c)});
    // forFormula takes the codes already in RIn for formula code; otherwise it takes the
    // ingredients already in MMI for mix code.
    return PickerCandidates(std::move(members),
                            forFormula ? codeColumn(db_, "SELECT CNI FROM RIn WHERE LR = :C", {{"C", code}})
                                       : codeColumn(db_, "SELECT CIns FROM MMI WHERE CMM = :C", {{"C", code}}));
}

}  // namespace tavro
