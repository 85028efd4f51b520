#pragma once
// A drop-down list over the rows of a dataset, as the dialogs' lookups are:
// it shows one field and holds another as the key.  A key that no row has
// shows empty and is kept as the lookup's key until the user picks a row.

#include "platform/db/Dataset.h"

#include <QComboBox>

#include <cstdint>
#include <optional>
#include <string>

namespace tavro {

class LookupCombo : public QComboBox {
public:
    explicit LookupCombo(QWidget* parent = nullptr);

    // The rows of the open dataset, in its order; the key is kept.
    void fill(db::Dataset& rows, const std::string& keyField, const std::string& textField);
    // An empty optional: no value at all.
    void setKey(std::optional<std::int32_t> key);
    std::optional<std::int32_t> key() const;

private:
    std::optional<std::int32_t> key_;
};

}  // namespace tavro
