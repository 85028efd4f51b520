/*
 * Builds a group's check list from two reads: first the group's current member codes from EI or
 * EN, then every row of Ins or Nut in name order, each ticked when its code is among those
 * members. Toggle and MarkAll change only the ticks held in memory. Nothing reaches the database
 * until Save passes the ticked codes, in list order, to Tdm::ReplaceMembers.
 */
#include "windows/rules/MembershipList.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"

#include <unordered_set>

namespace tavro {

MembershipList::MembershipList(Tdm& tdm, Membership table, std::int32_t group, const std::string& groupName)
    : tdm_(tdm), table_(table), group_(group), groupName_(utf8Left(groupName, 25))
{
    db::Database& d = tdm_.database();
    const bool ingredients = table_ == Membership::EI;
    // A set gives each catalogue row a quick membership test; a code repeated in EI or EN
    // collapses to one entry.
    std::unordered_set<std::int32_t> members;
    {
        db::Query q(d, ingredients ? "SELECT CNI FROM EI WHERE Cat = :Cat" : "SELECT CNI FROM EN WHERE Cat = :Cat");
        q.param("Cat").setInteger(group_);
        q.open();
        for (int r = 0; r < q.rowCount(); ++r) members.insert(static_cast<std::int32_t>(q.value(r, 0).asInteger()));
    }
    db::Query all(d, ingredients ? "SELECT Codigo, Nombre FROM Ins ORDER BY Nombre"
                                 : "SELECT Codigo, Nombre FROM Nut ORDER BY Nombre");
    all.open();
    for (int r = 0; r < all.rowCount(); ++r) {
        MemberRow row;
        row.Codigo = static_cast<std::int32_t>(all.value(r, 0).asInteger());
        row.Nombre = utf8Left(all.value(r, 1).asString(), 25);
        // A member code with no row in Ins or Nut gets no row here, so it is not among the codes
        // Save passes on.
        row.Sel = members.count(row.Codigo) != 0;
        rows_.push_back(row);
    }
}

std::string MembershipList::Caption() const
{
    return (table_ == Membership::EI ? "Modificar lista de insumos del grupo "
                                     : "Modificar lista de nutrientes del grupo ") +
           groupName_;
}

void MembershipList::Toggle(std::size_t row)
{
    // An index past the end is ignored instead of failing.
    if (row < rows_.size()) rows_[row].Sel = !rows_[row].Sel;
}

void MembershipList::MarkAll(bool on)
{
    for (MemberRow& row : rows_) row.Sel = on;
}

bool MembershipList::Save()
{
    // Checked before anything is collected, so in read-only mode the storage layer is never
    // reached.
    if (SisOpc.RO) {
        prompts().message("La base de datos está en modo Sólo Lectura: la lista del grupo no se puede guardar.", "",
                          MessageKind::Warning, mbOK);
        return false;
    }
    std::vector<std::int32_t> ticked;
    for (const MemberRow& row : rows_)
        if (row.Sel) ticked.push_back(row.Codigo);
    try {
        tdm_.ReplaceMembers(table_, group_, ticked);
    } catch (const std::exception& e) {
        prompts().message(std::string("Error: No se pudo guardar la lista del grupo. ") + e.what(), "",
                          MessageKind::Error, mbOK);
        return false;
    }
    // Set only after ReplaceMembers returns; when it throws, the flag keeps its earlier value.
    DataChanged = true;
    return true;
}

}  // namespace tavro
