#pragma once
// The rules of a group's check list of ingredients or nutrients: every item
// by name with the group's members ticked, ticking all or none, and saving
// the ticked ones as the group's members in one transaction.  No widgets.

#include "storage/Tdm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

struct MemberRow {
    std::string Nombre;
    std::int32_t Codigo = 0;
    bool Sel = false;
};

class MembershipList {
public:
    // Cargar: every ingredient (EI) or nutrient (EN) by name, the group's
    // members ticked.
    MembershipList(Tdm& tdm, Membership table, std::int32_t group, const std::string& groupName);

    std::string Caption() const;
    std::vector<MemberRow>& Rows() { return rows_; }
    void Toggle(std::size_t row);
    void MarkAll(bool on);
    // Guardar: the ticked rows become the group's members and DataChanged is
    // set.  In read-only mode the user is told and nothing changes; a
    // failure is shown and the members stay as they were.  false then.
    bool Save();

private:
    Tdm& tdm_;
    Membership table_;
    std::int32_t group_;
    std::string groupName_;
    std::vector<MemberRow> rows_;
};

}  // namespace tavro
