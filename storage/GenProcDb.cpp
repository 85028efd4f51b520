/*
 * Helpers on the work database reached through its alias: a query of a group's nutrients, value
 * rows for a new ingredient, reopening a query, saving a dataset and reading a nullable float.
 * Each call opens what it needs itself; no state is shared between them.
 */
#include "storage/GenProcDb.h"

#include <QCoreApplication>

#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace tavro {

std::unique_ptr<db::Query> OpenGroupNutrients(int group) {
    // Nut is joined with EN on the nutrient code, keeping the rows whose category is the bound
    // group.
    auto q = std::make_unique<db::Query>(
        db::Database::alias(db::kWorkDatabaseAlias),
        "SELECT A.Codigo AS Codigo, A.Nombre AS Nombre, A.Unidad AS Unidad, A.Orden AS Orden "
        "FROM Nut A, EN B WHERE (A.Codigo = B.CNI) AND (B.Cat = :Cat) ORDER BY A.Orden");
    q->param("Cat").setInteger(group);
    q->open();
    return q;
}

void AddIngredientValues(int ingredient) {
    db::Database& work = db::Database::alias(db::kWorkDatabaseAlias);
    db::Table nut(work, "Nut.DB");
    db::Table val(work, "Val.DB");
    nut.open();
    val.open();
    db::Field code = nut.fieldByName("Codigo");
    // One value row per Nut row: the ingredient, the nutrient's code, then a value of 0.
    for (nut.first(); !nut.eof(); nut.next())
        val.appendRecord({db::Value(ingredient), code.value(), db::Value(0.0)});
}

void ReopenQuery(db::Query& query) {
    query.close();
    // Events are processed only when an application object exists, so this also runs without one.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    query.setSql(query.sql());
    query.open();
}

void SaveDataSet(db::Dataset& dataset) {
    if (!dataset.active()) return;
    // Cached updates are applied before they are committed.
    if (dataset.updatesPending()) {
        dataset.applyUpdates();
        dataset.commitUpdates();
    }
    dataset.flush();
}

float FieldAsSingle(const db::Field& field, float defaultValue) {
    return field.isNull() ? defaultValue : static_cast<float>(field.asFloat());
}

}  // namespace tavro
