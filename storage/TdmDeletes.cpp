// Cascade deletes: the rows that belong to a catalogue item go with it.  The
// master row itself is deleted by the window that asked.

#include "storage/Tdm.h"

#include "platform/db/DbError.h"

namespace tavro {

// Binds code to the named parameter and runs the statement. Each call reuses the prepared query.
void Tdm::runDelete(db::Query& query, const char* param, std::int32_t code)
{
    query.param(param).setInteger(code);
    query.execSql();
}

// Values, memberships, restriction rows and mix items of the ingredient go in one transaction.
// Only the value and EI tables are reread afterwards.
void Tdm::DeleteIngredient(std::int32_t ingredient)
{
    atomically([&] {
        runDelete(queDelValIns, "Ins", ingredient);
        runDelete(queDelEIIns, "Ins", ingredient);
        runDelete(queDelRINIns, "Ins", ingredient);
        runDelete(queDelMMIIns, "Ins", ingredient);
    });
    reread({&tabVal, &tabEI});
}

void Tdm::DeleteNutrient(std::int32_t nutrient)
{
    atomically([&] {
        runDelete(queDelValNut, "Nut", nutrient);
        runDelete(queDelENNut, "Nut", nutrient);
        runDelete(queDelRNuNut, "Nut", nutrient);
    });
    reread({&tabVal, &tabEN});
}

void Tdm::DeleteFormulaRestrictions(std::int32_t formula)
{
    atomically([&] {
        runDelete(qDelForRI, "For", formula);
        runDelete(qDelForRN, "For", formula);
    });
}

// Runs without its own transaction, so it commits or fails with whatever transaction its caller
// holds.
void Tdm::DeleteMixItems(std::int32_t mix)
{
    runDelete(qDelMMI, "MM", mix);
}

void Tdm::DeleteCategory(std::int32_t group)
{
    atomically([&] {
        runDelete(qDelCatEI, "Cat", group);
        runDelete(qDelCatEN, "Cat", group);
        // Each formula's restrictions are deleted before its row.
        for (std::int32_t formula : codes(qCopyCatF, "Cat", group)) {
            DeleteFormulaRestrictions(formula);
            try {
                // A failure here leaves that formula's restrictions already deleted.
                runDelete(qDelFor, "Codigo", formula);
            } catch (const db::DbError&) {
                // The other formulas and the mixes still go.
            }
        }
        // Prepared once and reused for every mix, after that mix's items have gone.
        db::Query deleteMix(db_, "DELETE FROM MM WHERE Codigo = :Codigo");
        for (std::int32_t mix : codes(qCopyCatM, "Cat", group)) {
            DeleteMixItems(mix);
            runDelete(deleteMix, "Codigo", mix);
        }
    });
    reread({&tabEI, &tabEN, &tabMM});
}

}  // namespace tavro
