/*
 * A read-only combo whose key_ changes only through setKey and the user's picks; fill rebuilds the
 * items and then reapplies the kept key, so a refill after setKey still selects that row.
 */
#include "windows/dialogs/LookupCombo.h"

namespace tavro {

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // activated fires only on a user's choice, not on setCurrentIndex, so a key that no row has
    // survives until the user picks one.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) key_ = std::int32_t(itemData(index).toLongLong());
    });
}

void LookupCombo::fill(db::Dataset& rows, const std::string& keyField, const std::string& textField)
{
    clear();
    const int k = rows.fieldIndex(keyField);
    const int t = rows.fieldIndex(textField);
    for (int r = 0; r < rows.rowCount(); ++r)
        addItem(QString::fromStdString(rows.value(r, t).asString()), qlonglong(rows.value(r, k).asInteger()));
    // clear() drops the selection, so it is restored from the kept key.
    setKey(key_);
}

void LookupCombo::setKey(std::optional<std::int32_t> key)
{
    key_ = key;
    setCurrentIndex(key ? findData(qlonglong(*key)) : -1);
}

std::optional<std::int32_t> LookupCombo::key() const { return key_; }

}  // namespace tavro
