/*
 * Finds parameters by case-insensitive name in a vector kept in order of addition. operator[] adds
 * a missing name, at throws NotFound, and find returns null.
 */
#include "platform/db/Params.h"

#include "platform/db/DbError.h"
#include "platform/db/FieldDef.h"

namespace tavro::db {

// For example, 40000 throws a Conversion error and the parameter's type and value stay as they
// were.
void Param::setShort(std::int64_t v) {
    if (v < -32768 || v > 32767)
        throw DbError(DbErrorCode::Conversion,
                      std::to_string(v) + " no cabe en el parámetro corto " + name_);
    set(ParamType::Short, Value(v));
}

Param& Params::operator[](std::string_view name) {
    for (Param& p : params_)
        if (sameName(p.name(), name)) return p;
    // Adding an element can reallocate the vector, so references returned by earlier calls may no
    // longer be valid.
    params_.emplace_back(std::string(name));
    return params_.back();
}

Param& Params::at(std::string_view name) {
    for (Param& p : params_)
        if (sameName(p.name(), name)) return p;
    throw DbError(DbErrorCode::NotFound, "Parámetro no encontrado: " + std::string(name));
}

const Param* Params::find(std::string_view name) const {
    for (const Param& p : params_)
        if (sameName(p.name(), name)) return &p;
    return nullptr;
}

}  // namespace tavro::db
