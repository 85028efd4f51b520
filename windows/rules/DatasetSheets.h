#pragma once
// Rows of a dataset written as a sheet of a workbook, the way every export
// of the program writes them: typed cells, dates in the sheet's own formats,
// numbers as their display format shows them.  The reports module's grid
// export and the formulation window's workbook both write through here.

#include "platform/db/Dataset.h"
#include "platform/spreadsheet/Workbook.h"

#include <string>
#include <vector>

namespace tavro {

// A column of a grid as the export writes it.
struct GridColumn {
    std::string field;
    std::string title;   // empty: the field's name
};

// A sheet of the dataset's rows: the columns given (all fields when none),
// typed cells.
void AddDatasetSheet(sheet::Workbook& book, const std::string& name, const db::Dataset& dataset,
                     const std::vector<GridColumn>& columns = {});

// A value as a cell: a number is the number its display format shows (a
// float without a format at 15 significant digits, as a grid shows it), so no
// float noise reaches the sheet; an amount without a format keeps its four
// decimals; text, dates and logicals as they are.
sheet::Cell shownCell(const db::Value& value, db::FieldType type, const std::string& format = {});

// The sheet's number format of a date, time or timestamp column; null for
// any other type.
const char* dateFormatOf(db::FieldType type);

}  // namespace tavro
