/*
 * Fills a memory table with a name, a code and a tick for each row of a stored query, then edits
 * the ticks row by row. A click flips one tick, the two buttons set or clear them all, and
 * KeepSelected drops the rows without one. FillList has to run first, because count() answers 0
 * while the table is closed.
 */
#include "windows/rules/CheckListPicker.h"

#include "platform/db/Query.h"
#include "platform/format/Utf8.h"

namespace tavro {

namespace {

// These are the column positions in tab, in the order the constructor declares them. The query's
// columns come the other way round: the code is column 0 and the name column 1.
enum : int { kNombre = 0, kCodigo = 1, kSel = 2 };

}  // namespace

CheckListPicker::CheckListPicker(db::Database& database, const std::string& kind, std::string sql)
    : Caption("Lista de " + kind),
      qListaAll(std::move(sql)),
      tab({{"Nombre", db::FieldType::Alpha, 25}, {"Codigo", db::FieldType::Long}, {"Sel", db::FieldType::Logical}}),
      database_(database)
{
}

void CheckListPicker::FillList(bool selected)
{
    tab.close();
    tab.open();
    db::Query q(database_, qListaAll);
    q.open();
    for (int row = 0; row < q.rowCount(); ++row)
        tab.appendRecord({db::Value(utf8Left(q.value(row, 1).asString(), 25)), db::Value(q.value(row, 0).asInteger()),
                          db::Value(selected)});
    q.close();
    tab.first();
}

void CheckListPicker::KeepSelected()
{
    // Only a ticked row moves the cursor on. An unticked row is removed where it stands, and the
    // loop then tests the row that follows it.
    tab.first();
    while (!tab.eof()) {
        if (tab.fieldAt(kSel).asBoolean())
            tab.next();
        else
            tab.remove();
    }
    tab.first();
}

void CheckListPicker::dbgCellClick(int row)
{
    // A row outside 0 to count()-1 changes nothing, and that is every row while the table is
    // closed.
    if (row < 0 || row >= count()) return;
    tab.setValue(row, kSel, db::Value(!selected(row)));
}

void CheckListPicker::btSelAllClick(int tag)
{
    // The current row is kept because writing every row's tick could leave the cursor elsewhere; a
    // negative recNo, meaning no current row, is not restored. A tag other than 1 clears every
    // tick.
    const int current = tab.recNo();
    for (int row = 0; row < count(); ++row) tab.setValue(row, kSel, db::Value(tag == 1));
    if (current >= 0) tab.moveTo(current);
}

std::string CheckListPicker::name(int row) const { return tab.value(row, kNombre).asString(); }
int CheckListPicker::code(int row) const { return static_cast<int>(tab.value(row, kCodigo).asInteger()); }
bool CheckListPicker::selected(int row) const { return tab.value(row, kSel).asBoolean(); }

}  // namespace tavro
