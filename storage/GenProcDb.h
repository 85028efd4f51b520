#pragma once
// The database helpers of the general procedures: the nutrients of a group,
// value rows for a new ingredient, reopening a query and saving a dataset.
// They work on the open work database (alias "dbQuor") and let every failure
// of the database pass to the caller.

#include <memory>

#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

namespace tavro {

// The nutrients of the group in display order (fields Codigo, Nombre,
// Unidad, Orden), opened; the caller owns the query.
std::unique_ptr<db::Query> OpenGroupNutrients(int group);

// One Val row (ingredient, nutrient, 0) for every nutrient, in Nut's order;
// an existing row of that key ends it with a key violation.
void AddIngredientValues(int ingredient);

// Closes the query, lets pending events through and opens it again.
void ReopenQuery(db::Query& query);

// When the dataset is open: applies and commits its cached updates (posting
// a pending edit first), then writes its table to disk.
void SaveDataSet(db::Dataset& dataset);

// The field as a single-precision float; defaultValue when it is empty.
float FieldAsSingle(const db::Field& field, float defaultValue);

}  // namespace tavro
