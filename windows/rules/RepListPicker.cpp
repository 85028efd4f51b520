/*
 * Turns a kind number into the picker's caption, label and query from a fixed table. It keeps the
 * query's current row on the first name that begins with the typed text, and on OK copies that
 * row's code into Tag. For the formula kind, Tag must hold the group before setKind, because it is
 * bound as :Cat and later overwritten by the chosen code.
 */
#include "windows/rules/RepListPicker.h"

namespace tavro {

namespace {

struct KindText {
    const char* caption;
    const char* label;
    const char* sql;
};

const KindText kKinds[] = {
    {"Listado de insumos", "Insumo", "Select Codigo, Nombre From Ins Order by Nombre"},
    {"Listado de nutrientes", "Nutriente", "Select Codigo, Nombre From Nut Order by Nombre"},
    {"Listado de grupos", "Grupo", "Select Codigo, Nombre From Cat Order by Nombre"},
    {"Listado de fórmulas", "Fórmulas", "Select Codigo, Nombre From LR Where (Cat =:Cat) Order by Nombre"},
};

}  // namespace

RepListPicker::RepListPicker(db::Database& database) : que(database) {}

bool RepListPicker::setKind(int kind)
{
    // Kinds count from 1, so kind 1 reads kKinds[0]; a kind out of range returns before the open
    // query is closed.
    if (kind < 1 || kind > 4) return false;
    const KindText& k = kKinds[kind - 1];
    que.close();
    Caption = k.caption;
    Label = k.label;
    que.setSql(k.sql);
    if (kind == 4) que.param("Cat").setInteger(Tag);
    que.open();
    kind_ = kind;
    return true;
}

void RepListPicker::TextoChange(const std::string& text)
{
    if (!que.active()) return;
    const int name = que.fieldIndex("Nombre");
    for (int row = 0; row < que.rowCount(); ++row) {
        const db::Value& v = que.value(row, name);
        // Names that are not text are skipped. Comparing only the prefix's length means an empty
        // text matches the first row.
        if (v.kind() == db::Value::Kind::Text && v.text().compare(0, text.size(), text) == 0) {
            que.moveTo(row);
            return;
        }
    }
}

void RepListPicker::BitBtn1Click()
{
    // Field 0 is Codigo in every kind's query; an empty result leaves Tag as it was.
    if (que.active() && !que.isEmpty()) Tag = static_cast<int>(que.fieldAt(0).asInteger());
}

}  // namespace tavro
