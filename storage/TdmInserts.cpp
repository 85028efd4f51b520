// Value rows, group memberships, the inserts of the catalogue and the
// write-back of solve results.  Amounts are bound as fixed-point amounts, so
// every value written here keeps four decimals.

#include "storage/Tdm.h"

#include "platform/db/DbError.h"
#include "storage/TdmSupport.h"

namespace tavro {

using tdm::CutText;

namespace {

// Each set helper binds the value when present and clears the parameter when the optional is
// empty, so an empty value stays apart from a bound 0.
void setMoney(db::Param& p, std::optional<Money> v)
{
    if (v) p.setMoney(*v);
    else p.clear();
}

void setInteger(db::Param& p, std::optional<std::int32_t> v)
{
    if (v) p.setInteger(*v);
    else p.clear();
}

// Binds the short integer type that the Red and TCO fields take.
void setShort(db::Param& p, std::optional<std::int32_t> v)
{
    if (v) p.setShort(*v);
    else p.clear();
}

void setBoolean(db::Param& p, std::optional<bool> v)
{
    if (v) p.setBoolean(*v);
    else p.clear();
}

}  // namespace

// --- value rows and memberships ------------------------------------------

void Tdm::InitNutrientValues(std::int32_t nutrient)
{
    // One Val row per ingredient code, each with value 0, all added inside one atomically block;
    // tabVal is reread once afterwards rather than once per row.
    atomically([&] {
        for (std::int32_t ingredient : allCodes("Ins")) AddValue(ingredient, nutrient, Money());
    });
    reread({&tabVal});
}

// One Val row per nutrient code for the new ingredient, each with value 0; tabVal is reread once
// after the block.
void Tdm::InitIngredientValues(std::int32_t ingredient)
{
    atomically([&] {
        for (std::int32_t nutrient : allCodes("Nut")) AddValue(ingredient, nutrient, Money());
    });
    reread({&tabVal});
}

// One prepared statement is reused for every pair of groups and members, so 2 groups and 3 members
// insert 6 rows. An empty list on either side inserts nothing, but the table is still reread.
void Tdm::insertMembers(Membership table, const std::vector<std::int32_t>& groups,
                        const std::vector<std::int32_t>& members)
{
    db::Query q(db_, table == Membership::EI ? "INSERT INTO EI (Cat, CNI) VALUES (:Cat, :CNI)"
                                             : "INSERT INTO EN (Cat, CNI) VALUES (:Cat, :CNI)");
    // The membership tables have no key: a pair may be added twice.
    atomically([&] {
        for (std::int32_t group : groups)
            for (std::int32_t member : members) {
                q.param("Cat").setInteger(group);
                q.param("CNI").setInteger(member);
                q.execSql();
            }
    });
    reread({table == Membership::EI ? &tabEI : &tabEN});
}

// The delete and the inserts run inside the same atomically block, so the group's old member list
// is replaced rather than extended.
void Tdm::ReplaceMembers(Membership table, std::int32_t group, const std::vector<std::int32_t>& members)
{
    atomically([&] {
        runDelete(table == Membership::EI ? qDelCatEI : qDelCatEN, "Cat", group);
        insertMembers(table, {group}, members);
    });
    reread({table == Membership::EI ? &tabEI : &tabEN});
}

void Tdm::AddCategoryIngredient(std::int32_t group, std::int32_t ingredient)
{
    insertMembers(Membership::EI, {group}, {ingredient});
}

void Tdm::AddAllIngredients(std::int32_t group)
{
    insertMembers(Membership::EI, {group}, allCodes("Ins"));
}

void Tdm::AddAllNutrients(std::int32_t group)
{
    insertMembers(Membership::EN, {group}, allCodes("Nut"));
}

// The code joins every group: one row for each code in Cat.
void Tdm::AddToAllCategories(std::int32_t code, Membership table)
{
    insertMembers(table, allCodes("Cat"), {code});
}

// --- inserts ----------------------------------------------------------------

void Tdm::updateValue(std::int32_t ingredient, std::int32_t nutrient, Money value)
{
    // Updates only an existing Val row; a missing (ingredient, nutrient) pair updates nothing and
    // adds no row.
    qUpdVal.param("Valor").setMoney(value);
    qUpdVal.param("Ins").setInteger(ingredient);
    qUpdVal.param("Nut").setInteger(nutrient);
    qUpdVal.execSql();
}

void Tdm::SetValue(std::int32_t ingredient, std::int32_t nutrient, Money value)
{
    try {
        // Every database error stops here, so the caller cannot tell whether the value was
        // written.
        updateValue(ingredient, nutrient, value);
    } catch (const db::DbError&) {
        // A write-back of results: the old value stays and nobody is told.
    }
}

// An empty value is inserted as an empty Valor, which StoredValue reads as 0. There is no
// transaction here; the Init methods supply one.
void Tdm::AddValue(std::int32_t ingredient, std::int32_t nutrient, std::optional<Money> value)
{
    qAddVal.param("Ins").setInteger(ingredient);
    qAddVal.param("Nut").setInteger(nutrient);
    setMoney(qAddVal.param("Valor"), value);
    qAddVal.execSql();
}

std::int32_t Tdm::AddIngredient(const std::string& name, const std::string& rounding,
                                std::optional<std::int32_t> type)
{
    // Name and rounding are cut to 25 and 2 characters. The returned code comes from
    // lastInsertedCode, so nothing may be inserted between execSql and that call.
    qAddIns.param("Nombre").setString(CutText(name, 25));
    qAddIns.param("Redondeo").setString(CutText(rounding, 2));
    setInteger(qAddIns.param("ItId"), type);
    qAddIns.execSql();
    return lastInsertedCode();
}

std::int32_t Tdm::AddNutrient(const std::string& name, const std::string& unit,
                              std::optional<std::int32_t> itId, std::optional<std::int32_t> tipo,
                              std::optional<std::int32_t> orden)
{
    // Name and unit are cut to 25 and 12 characters; the optional codes are stored empty when
    // absent.
    qAddNut.param("Nombre").setString(CutText(name, 25));
    qAddNut.param("Unidad").setString(CutText(unit, 12));
    setInteger(qAddNut.param("ItId"), itId);
    setInteger(qAddNut.param("Tipo"), tipo);
    setInteger(qAddNut.param("Orden"), orden);
    qAddNut.execSql();
    return lastInsertedCode();
}

// Both restriction inserts pass through here, with qAddRI or qAddRN, so both statements must take
// the parameters LR, CNI, Min, Max and Resul.
void Tdm::insertRestriction(db::Query& insert, std::int32_t formula, std::int32_t code,
                            std::optional<Money> min, std::optional<Money> max,
                            std::optional<Money> resul)
{
    insert.param("LR").setInteger(formula);
    insert.param("CNI").setInteger(code);
    setMoney(insert.param("Min"), min);
    setMoney(insert.param("Max"), max);
    setMoney(insert.param("Resul"), resul);
    insert.execSql();
}

void Tdm::AddIngredientRestriction(std::int32_t formula, std::int32_t ingredient,
                                   std::optional<Money> min, std::optional<Money> max,
                                   std::optional<Money> resul)
{
    // An empty maximum means 100 %; 0 means none of the ingredient.
    insertRestriction(qAddRI, formula, ingredient, min, max, resul);
}

void Tdm::AddNutrientRestriction(std::int32_t formula, std::int32_t nutrient,
                                 std::optional<Money> min, std::optional<Money> max,
                                 std::optional<Money> resul)
{
    if (max && *max == Money()) max.reset();   // a nutrient maximum of 0 means no upper bound
    // After the reset, a maximum of 0 and no maximum are stored alike, as empty;
    // LoadNutrientRestrictions reads both as no bound.
    insertRestriction(qAddRN, formula, nutrient, min, max, resul);
}

void Tdm::AddMixItem(std::int32_t mix, std::int32_t ingredient, std::optional<Money> valor,
                     std::optional<std::int32_t> red, std::optional<bool> defRed, Money perc,
                     Money ms)
{
    qAddMMI.param("CMM").setInteger(mix);
    qAddMMI.param("CIns").setInteger(ingredient);
    // Only valor, red and defRed may be stored empty; perc and ms are always bound.
    setMoney(qAddMMI.param("Valor"), valor);
    setShort(qAddMMI.param("Red"), red);
    setBoolean(qAddMMI.param("DefRed"), defRed);
    qAddMMI.param("Perc").setMoney(perc);
    qAddMMI.param("MS").setMoney(ms);
    qAddMMI.execSql();
}

std::int32_t Tdm::AddFormula(const std::string& name, std::optional<std::int32_t> group,
                             std::optional<std::int32_t> ms, std::optional<std::int32_t> precio,
                             std::optional<std::int32_t> tco, double ultima, float valor)
{
    // The name is cut to 40 characters.
    qAddFor.param("Nombre").setString(CutText(name, 40));
    setInteger(qAddFor.param("Cat"), group);
    setInteger(qAddFor.param("MS"), ms);
    setInteger(qAddFor.param("Precio"), precio);
    setShort(qAddFor.param("TCO"), tco);
    // An unsolved formula has neither a solve time nor a cost.
    if (ultima != 0) qAddFor.param("Ultima").setDateTime(ultima);
    else qAddFor.param("Ultima").clear();
    // The float passes through double into a fixed-point amount with four decimals; 1.5f is stored
    // as 1.5000.
    if (valor != 0) qAddFor.param("Valor").setMoney(Money::fromDouble(valor));
    else qAddFor.param("Valor").clear();
    qAddFor.execSql();
    return lastInsertedCode();
}

// --- result write-backs ------------------------------------------------------

void Tdm::SaveRestrictionResult(const std::string& table, std::int32_t formula, std::int32_t code,
                                Money value)
{
    // The table name goes into the statement, so only the two restriction
    // tables are taken.
    const std::string stem = db::tableStem(CutText(table, 40));
    // Only a stem matching RIN or RNU selects one of two fixed table names, and any other table
    // returns without writing, so the caller's text never reaches the statement.
    const char* name = db::sameName(stem, "RIN") ? "RIn" : db::sameName(stem, "RNU") ? "RNu" : nullptr;
    if (!name) return;
    try {
        // q01 serves both single write-backs: it is closed and given its SQL again on each call,
        // so one call's statement and parameters never carry over to the other.
        q01.close();
        q01.setSql(std::string("UPDATE ") + name +
                   " SET Resul = :Valor WHERE (LR = :LR) AND (CNI = :CNI)");
        q01.param("Valor").setMoney(value);
        q01.param("LR").setInteger(formula);
        q01.param("CNI").setInteger(code);
        q01.execSql();
    } catch (const db::DbError&) {
        // A write-back of results: the previous result stays.
    }
}

void Tdm::SaveFormulaResult(std::int32_t formula, double solvedAt, Money cost)
{
    try {
        q01.close();
        q01.setSql("UPDATE LR SET Ultima = :Fecha, Valor = :Valor WHERE Codigo = :Codigo");
        q01.param("Fecha").setDateTime(solvedAt);
        q01.param("Valor").setMoney(cost);
        q01.param("Codigo").setInteger(formula);
        q01.execSql();
    } catch (const db::DbError&) {
        // A write-back of results: the previous time and cost stay.
    }
}

void Tdm::SaveSolveResults(const SolveResults& results)
{
    // A transaction is opened only when none is running; inside a caller's transaction the writes
    // join it and commit or rollback is left to the caller.
    const bool own = !db_.inTransaction();
    try {
        if (own) db_.startTransaction();
        db::Params p;
        p["Fecha"].setDateTime(results.SolvedAt);
        p["Valor"].setMoney(results.Cost);
        p["Codigo"].setInteger(results.Formula);
        db_.execute("UPDATE LR SET Ultima = :Fecha, Valor = :Valor WHERE Codigo = :Codigo", p);
        // LR stays bound while Valor and CNI are rebound for each row; an empty list writes
        // nothing, and a code with no restriction row updates nothing.
        const auto write = [&](const char* sql, const std::vector<RestrictionResult>& rows) {
            db::Params r;
            r["LR"].setInteger(results.Formula);
            for (const RestrictionResult& row : rows) {
                r["Valor"].setMoney(row.Value);
                r["CNI"].setInteger(row.Code);
                db_.execute(sql, r);
            }
        };
        write("UPDATE RIn SET Resul = :Valor WHERE (LR = :LR) AND (CNI = :CNI)", results.Ingredients);
        write("UPDATE RNu SET Resul = :Valor WHERE (LR = :LR) AND (CNI = :CNI)", results.Nutrients);
        // Results are written at every solve: their tables reach the files
        // with the next flush, not at each solve.
        if (own) db_.commitWithoutWriteBack();
    } catch (const db::DbError& e) {
        // inTransaction is checked again, since the failure may already have ended the
        // transaction. A failed rollback is swallowed so that the first error propagates.
        if (own && db_.inTransaction()) {
            try {
                db_.rollback();
            } catch (const std::exception&) {
                // The write-back's own failure is the one to report.
            }
        }
        // Unlike the single write-backs, the failure reaches the caller, with the same code and
        // table and a message that says the previous results remain.
        throw db::DbError(e.code(), SolveResultsNotSaved(e.what()), e.table());
    }
}

std::string SolveResultsNotSaved(const std::string& cause)
{
    return "No se pudieron guardar los resultados de la fórmula; se conservan los anteriores. " + cause;
}

// --- restrictions into a memory table ---------------------------------------

void Tdm::LoadNutrientRestrictions(std::int32_t formula, db::Dataset& nutrients)
{
    db::Query q(db_, "SELECT CNI, \"Min\", \"Max\" FROM RNu WHERE LR = :LR");
    q.param("LR").setInteger(formula);
    q.open();
    // Rows whose CNI is not in nutrients are skipped. Each match gets RMin from Min and RMax from
    // Max, but a Max that is empty or 0 clears RMax; a stored Max of 0 gives no upper bound.
    // EsRestr then marks the row as restricted.
    for (int row = 0; row < q.rowCount(); ++row) {
        if (!nutrients.locate("Codigo", {db::Value(q.value(row, 0).asInteger())})) continue;
        const db::Value& max = q.value(row, 2);
        nutrients.edit();
        nutrients.fieldByName("RMin").setValue(db::Value(q.value(row, 1).asMoney()));
        if (!max.isNull() && max.asMoney() != Money())
            nutrients.fieldByName("RMax").setValue(db::Value(max.asMoney()));
        else
            nutrients.fieldByName("RMax").clear();
        nutrients.fieldByName("EsRestr").setValue(db::Value(true));
        nutrients.post();
    }
}

}  // namespace tavro
