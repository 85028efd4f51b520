/*
 * Builds a DbError that keeps its code and table beside the runtime_error message.
 */
#include "platform/db/DbError.h"

#include <utility>

namespace tavro::db {

DbError::DbError(DbErrorCode code, const std::string& message, std::string table)
    : std::runtime_error(message), code_(code), table_(std::move(table)) {}

}  // namespace tavro::db
