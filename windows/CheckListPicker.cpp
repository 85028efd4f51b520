/*
 * Loads the check-list rows from the stored query and keeps the tick changes the dialog makes on
 * them, along with the current row.
 */
#include "windows/CheckListPicker.h"

#include "platform/db/Query.h"
#include "platform/format/Utf8.h"

namespace tavro {

CheckListPicker::CheckListPicker(db::Database& database, const std::string& kind, std::string sql)
    : Caption("Lista de " + kind), qListaAll(std::move(sql)), database_(database)
{
}

void CheckListPicker::FillList(bool selected)
{
    db::Query q(database_, qListaAll);
    q.open();
    // Each call runs the query again and replaces every item. Column 0 is the code and column 1 is
    // the name, which is cut to 25 characters.
    tab.clear();
    tab.reserve(q.rowCount());
    for (int row = 0; row < q.rowCount(); ++row)
        tab.push_back({utf8Left(q.value(row, 1).asString(), 25), static_cast<int>(q.value(row, 0).asInteger()), selected});
    q.close();
    // An empty result leaves no current row (-1).
    current = tab.empty() ? -1 : 0;
}

void CheckListPicker::KeepSelected()
{
    std::erase_if(tab, [](const Item& i) { return !i.Sel; });
    // The current row goes back to the first item that remains, or to -1 when none is left.
    current = tab.empty() ? -1 : 0;
}

void CheckListPicker::dbgCellClick(int row)
{
    // Clicks outside the items are ignored and change neither the current row nor any tick.
    if (row < 0 || row >= int(tab.size())) return;
    current = row;
    tab[row].Sel = !tab[row].Sel;
}

void CheckListPicker::btSelAllClick(int tag)
{
    for (Item& i : tab) i.Sel = tag == 1;
}

}  // namespace tavro
