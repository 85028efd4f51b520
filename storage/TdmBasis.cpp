// The basis of the stored nutrient values and the key nutrients.

#include "storage/Tdm.h"

#include "storage/DBDefinition.h"
#include "storage/Schema.h"
#include "storage/Tdmqvv.h"

#include <unordered_map>

namespace tavro {

// Rescales each ingredient's type-0 nutrient values between bases by its dry matter value and
// returns the number of ingredients processed. With dry matter 25, toDry gives factor 100/25 = 4,
// so 10 becomes 40; the reverse gives factor 0.25.
int Tdm::ConvertValuesBasis(bool toDry, const std::function<void(int, int)>& progress)
{
    // Ingredients with zero or no dry matter are left out, so 100 / dm never divides by zero and
    // their values stay unchanged.
    db::Query dryMatter(db_, "SELECT DISTINCT Ins, Valor FROM Val WHERE (Nut = :MS) AND (Valor <> 0)");
    dryMatter.param("MS").setInteger(DBDef.MS);
    dryMatter.open();
    const int total = dryMatter.rowCount();
    db::Query values(db_,
                     "SELECT D.Nut, D.Valor FROM Val D, Nut D1 "
                     "WHERE (D.Ins = :Insumo) AND (D1.Tipo = 0) AND (D.Nut = D1.Codigo)");
    // The conversion runs as one transaction, so a failure part-way leaves no ingredient half
    // converted.
    atomically([&] {
        for (int row = 0; row < total; ++row) {
            const auto ingredient = static_cast<std::int32_t>(dryMatter.value(row, 0).asInteger());
            const long double dm = dryMatter.value(row, 1).asMoney().toExtended();
            // The factor is rounded to Money precision before it multiplies any value.
            const Money factor = Money::fromDouble(toDry ? 100 / dm : dm / 100);
            // The one value query is reused for each ingredient, so it is closed before its
            // parameter is rebound.
            values.close();
            values.param("Insumo").setInteger(ingredient);
            values.open();
            for (int v = 0; v < values.rowCount(); ++v) {
                if (values.value(v, 1).isNull()) continue;   // an empty value stays empty
                const Money converted =
                    Money::fromDouble(values.value(v, 1).asMoney().toExtended() * factor.toExtended());
                updateValue(ingredient, static_cast<std::int32_t>(values.value(v, 0).asInteger()), converted);
            }
            // Progress is reported after each ingredient as rows done out of the total.
            if (progress) progress(row + 1, total);
        }
    });
    DataChanged = true;
    reread({&tabVal});
    return total;
}

void Tdm::ClearKeyNutrient(std::int32_t keyCode)
{
    atomically([&] {
        db::Params p;
        p["C"].setInteger(keyCode);
        // The key-nutrient row stays; only its link to a nutrient is cleared.
        db_.execute("UPDATE NutCla SET IdNut = NULL WHERE Codigo = :C", p);
    });
    DataChanged = true;
}

// Returns how many key-nutrient names were not found among the old rows and so got the default
// link.
int Tdm::RecreateKeyNutrients()
{
    // The codes are the key-nutrient codes that complements and the balance
    // ask for, so the rows are written anew with codes 1 to 13 in their
    // order; a row found by its name keeps its nutrient.
    std::unordered_map<std::string, db::Value> assigned;
    {
        db::Query q(db_, "SELECT Nombre, IdNut FROM NutCla ORDER BY Codigo");
        q.open();
        // Emplace keeps the first row for a repeated name, and with ORDER BY Codigo that is the
        // lowest code.
        for (int r = 0; r < q.rowCount(); ++r) assigned.emplace(q.value(r, 0).asString(), q.value(r, 1));
    }
    const auto& names = KeyNutrientNames();
    int added = 0;
    atomically([&] {
        // The delete and the reinserts share one transaction, so a failure keeps the old rows.
        db_.execute("DELETE FROM NutCla");
        db::Query insert(db_, "INSERT INTO NutCla (Codigo, Nombre, IdNut) VALUES (:C, :N, :I)");
        for (int code = 1; code <= KeyNutrientCount; ++code) {
            const std::string name(names[static_cast<std::size_t>(code - 1)]);
            insert.param("C").setInteger(code);
            insert.param("N").setString(name);
            const auto found = assigned.find(name);
            if (found != assigned.end()) insert.param("I").setValue(found->second);
            else {
                insert.param("I").setInteger(KeyNutrientIdNut);
                ++added;
            }
            insert.execSql();
        }
    });
    DataChanged = true;
    return added;
}

}  // namespace tavro
