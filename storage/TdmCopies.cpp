// Copies of catalogue items.  Each copy is one transaction: it is made whole
// or not at all.  A field that is empty in the source is empty in the copy
// (an empty ingredient maximum, for one, means 100 % and must not become 0).

#include "storage/Tdm.h"

#include "storage/TdmSupport.h"

namespace tavro {

using tdm::OptionalBool;
using tdm::OptionalInt;
using tdm::OptionalMoney;

namespace {

// The source row as a query whose first row is current; false when missing.
bool openSource(db::Query& q, std::int32_t code)
{
    q.param("Codigo").setInteger(code);
    q.open();
    return !q.isEmpty();
}

// A group of -1 keeps the source's own Cat, which may be empty. Any other value is used as given.
std::optional<std::int32_t> groupOf(db::Query& source, std::int32_t group)
{
    if (group != -1) return group;
    return OptionalInt(source.fieldByName("Cat").value());
}

}  // namespace

std::int32_t Tdm::CopyIngredient(std::int32_t ingredient)
{
    db::Query source(db_, "SELECT Nombre, Redondeo, ItId FROM Ins WHERE Codigo = :Codigo");
    // A missing source returns 0 before any transaction starts.
    if (!openSource(source, ingredient)) return 0;
    std::int32_t code = 0;
    atomically([&] {
        code = AddIngredient(source.fieldByName("Nombre").asString(),
                             source.fieldByName("Redondeo").asString(),
                             OptionalInt(source.fieldByName("ItId").value()));
        // eachRow binds the source code to "Ins" and visits each copy row. Column 0 is the
        // nutrient, and column 1 is the value, kept empty when null.
        eachRow(queCopyIns, "Ins", ingredient, [&](int row) {
            AddValue(code, static_cast<std::int32_t>(queCopyIns.value(row, 0).asInteger()),
                     OptionalMoney(queCopyIns.value(row, 1)));
        });
    });
    return code;
}

std::int32_t Tdm::CopyNutrient(std::int32_t nutrient)
{
    db::Query source(db_, "SELECT Nombre, Unidad, ItId, Tipo FROM Nut WHERE Codigo = :Codigo");
    if (!openSource(source, nutrient)) return 0;
    std::int32_t code = 0;
    atomically([&] {
        // The copy is ordered after every existing nutrient.
        code = AddNutrient(source.fieldByName("Nombre").asString(),
                           source.fieldByName("Unidad").asString(),
                           OptionalInt(source.fieldByName("ItId").value()),
                           OptionalInt(source.fieldByName("Tipo").value()), MaxNutrientOrder() + 1);
        // Here column 0 is the ingredient, so the copy gets every ingredient's value for the
        // source nutrient.
        eachRow(queCopyNut, "Nut", nutrient, [&](int row) {
            AddValue(static_cast<std::int32_t>(queCopyNut.value(row, 0).asInteger()), code,
                     OptionalMoney(queCopyNut.value(row, 1)));
        });
    });
    return code;
}

std::int32_t Tdm::CopyFormula(std::int32_t formula, std::int32_t group)
{
    db::Query source(db_,
                     "SELECT Nombre, Cat, MS, Precio, TCO, Ultima, Valor FROM LR WHERE Codigo = :Codigo");
    if (!openSource(source, formula)) return 0;
    std::int32_t code = 0;
    atomically([&] {
        // The cost passes through single precision, as the formula list keeps it.
        code = AddFormula(source.fieldByName("Nombre").asString(), groupOf(source, group),
                          OptionalInt(source.fieldByName("MS").value()),
                          OptionalInt(source.fieldByName("Precio").value()),
                          OptionalInt(source.fieldByName("TCO").value()),
                          source.fieldByName("Ultima").asDateTime(),
                          static_cast<float>(source.fieldByName("Valor").asFloat()));
        // Restrictions are copied after AddFormula so the new formula code exists to attach them
        // to.
        CopyIngredientRestrictions(formula, code);
        CopyNutrientRestrictions(formula, code);
    });
    return code;
}

std::int32_t Tdm::CopyMix(std::int32_t mix, std::int32_t group)
{
    db::Query source(db_, "SELECT Nombre, Cat FROM MM WHERE Codigo = :Codigo");
    if (!openSource(source, mix)) return 0;
    std::int32_t code = 0;
    atomically([&] {
        db::Query insert(db_, "INSERT INTO MM (Nombre, Cat) VALUES (:Nombre, :Cat)");
        insert.param("Nombre").setValue(source.fieldByName("Nombre").value());
        // When the group resolves to no value, the Cat parameter is left unbound.
        if (auto cat = groupOf(source, group)) insert.param("Cat").setInteger(*cat);
        insert.execSql();
        // Read directly after the insert, before any item insert could change the last inserted
        // code.
        code = lastInsertedCode();
        eachRow(qCopyMM, "MM", mix, [&](int row) {
            AddMixItem(code, static_cast<std::int32_t>(qCopyMM.value(row, 0).asInteger()),
                       OptionalMoney(qCopyMM.value(row, 1)), OptionalInt(qCopyMM.value(row, 2)),
                       OptionalBool(qCopyMM.value(row, 3)), Money(), Money());
        });
    });
    reread({&tabMM});
    return code;
}

// Copies the category row, its EI and EN memberships, and every formula and mix into the new
// category. The nested copies run inside this transaction, so the whole category is copied or none
// of it is.
std::int32_t Tdm::CopyCategory(std::int32_t group)
{
    db::Query source(db_,
                     "SELECT Nombre, MS, Precio, Cons, TCO, EnMS, UsaCon, UsaRel FROM Cat "
                     "WHERE Codigo = :Codigo");
    if (!openSource(source, group)) return 0;
    std::int32_t code = 0;
    atomically([&] {
        db::Query insert(db_,
                         "INSERT INTO Cat (Nombre, MS, Precio, Cons, TCO, EnMS, UsaCon, UsaRel) "
                         "VALUES (:Nombre, :MS, :Precio, :Cons, :TCO, :EnMS, :UsaCon, :UsaRel)");
        for (const char* field : {"Nombre", "MS", "Precio", "TCO", "EnMS", "UsaCon", "UsaRel"})
            insert.param(field).setValue(source.fieldByName(field).value());
        const db::Value cons = source.fieldByName("Cons").value();
        // Cons is converted through Money only when present; a null Cons stays unbound.
        if (!cons.isNull()) insert.param("Cons").setMoney(cons.asMoney());
        insert.execSql();
        code = lastInsertedCode();

        for (auto [list, table] : {std::pair{&qCopyCatEI, Membership::EI},
                                   std::pair{&qCopyCatEN, Membership::EN}}) {
            std::vector<std::int32_t> members;
            // Before C++20 a lambda cannot capture a structured binding, so list is captured
            // through an init-capture.
            eachRow(*list, "Cat", group, [&, list = list](int row) {
                members.push_back(
                    static_cast<std::int32_t>(list->value(row, list->fieldIndex("CNI")).asInteger()));
            });
            insertMembers(table, {code}, members);
        }
        // The new category code is passed as the group, so the copied formulas and mixes belong to
        // the copy rather than the source.
        for (std::int32_t formula : codes(qCopyCatF, "Cat", group)) CopyFormula(formula, code);
        for (std::int32_t mix : codes(qCopyCatM, "Cat", group)) CopyMix(mix, code);
    });
    reread({&tabCat});
    return code;
}

// Reads each restriction row of the source formula from list and adds it to target through the
// given member function. It keeps null Min, Max and Resul values empty.
void Tdm::copyRestrictions(db::Query& list, std::int32_t source, std::int32_t target,
                           RestrictionInsert add)
{
    atomically([&] {
        eachRow(list, "For", source, [&](int row) {
            auto field = [&](const char* name) { return list.value(row, list.fieldIndex(name)); };
            (this->*add)(target, static_cast<std::int32_t>(field("CNI").asInteger()),
                         OptionalMoney(field("Min")), OptionalMoney(field("Max")),
                         OptionalMoney(field("Resul")));
        });
    });
}

void Tdm::CopyIngredientRestrictions(std::int32_t source, std::int32_t target)
{
    copyRestrictions(queCopyForI, source, target, &Tdm::AddIngredientRestriction);
}

void Tdm::CopyNutrientRestrictions(std::int32_t source, std::int32_t target)
{
    copyRestrictions(queCopyForN, source, target, &Tdm::AddNutrientRestriction);
}

// Replacing a formula's list by its own would only delete it.
void Tdm::ReplaceIngredientRestrictions(std::int32_t source, std::int32_t target)
{
    if (source == target) return;
    atomically([&] {
        // The target's list is deleted before the copy, and both run in one transaction.
        runDelete(qDelForRI, "For", target);
        CopyIngredientRestrictions(source, target);
    });
}

void Tdm::ReplaceNutrientRestrictions(std::int32_t source, std::int32_t target)
{
    if (source == target) return;
    atomically([&] {
        runDelete(qDelForRN, "For", target);
        CopyNutrientRestrictions(source, target);
    });
}

}  // namespace tavro
