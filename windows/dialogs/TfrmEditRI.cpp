/*
 * The ingredient restriction editor keeps its minimum and maximum between 0 and a caller's limit.
 * Its side buttons copy one bound to the other, set the minimum to zero or raise the maximum to
 * its top. It can also offer a fresh or dry basis choice. When useBasis offers that choice, it
 * builds a conversion from DBDef.EnBaseFresca and the ingredient's dry matter. rgCNClick then
 * redisplays the values recorded by setValues on the chosen basis, and storedMin and storedMax
 * pass what the edits show through BasisValue::store against the basis last shown. done keeps the
 * dialog open while IngredientEditorRefusal objects to the typed values.
 */
#include "windows/dialogs/TfrmEditRI.h"

#include "windows/dialogs/BasisChoice.h"

#include "platform/Prompts.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace tavro {

namespace {
// Indexes 0 and 1 sit beside Min and 2 and 3 beside Max; each tooltip matches its connection
// below, so the first one sets Min from Max.
const RestrictionEditor::Button kButtons[4] = {
    {"=", "Establecer igualdad en base al valor máximo"},
    {"0", "Establecer restricción mínima igual a 0% "},
    {"=", "Establecer igualdad en base al valor mínimo"},
    {"Ma&x", "Establecer restricción máxima igual a 100%"},
};
}  // namespace

TfrmEditRI::TfrmEditRI(QWidget* parent)
    : RestrictionEditor("Editar Restricción de Insumos", "Insumo", kButtons, parent)
{
    setObjectName("frmEditRI");
    for (ui::NumberSpin* e : {Min, Max}) {
        e->setAllowEmpty(false);
        // 0 to 100 until setLimit replaces the range with the caller's limit.
        e->setRange(0, 100);
    }
    btnMinEq = sideButton(0);
    btnMinZero = sideButton(1);
    btnMaxEq = sideButton(2);
    btnMaxLimit = sideButton(3);

    const BasisChoice basis = makeBasisChoice(this);
    rgCN = basis.box;
    rbFresca = basis.fresca;
    rbSeca = basis.seca;
    auto* group = basis.group;
    body()->addWidget(rgCN);

    connect(btnMinEq, &QPushButton::clicked, this, [this] { Min->setValue(Max->value()); });
    connect(btnMinZero, &QPushButton::clicked, this, [this] { Min->setValue(0.0); });
    connect(btnMaxEq, &QPushButton::clicked, this, [this] { Max->setValue(Min->value()); });
    // maximum() is the current top of the range, so after setLimit or a change of basis it follows
    // that limit rather than 100.
    connect(btnMaxLimit, &QPushButton::clicked, this, [this] { Max->setValue(Max->maximum()); });
    connect(group, &QButtonGroup::idClicked, this, [this] { rgCNClick(); });
}

void TfrmEditRI::setLimit(float limit)
{
    // LimiteMax keeps the limit as given, and rgCNClick converts it again for each basis it shows.
    LimiteMax = limit;
    Min->setRange(0, limit);
    Max->setRange(0, limit);
}

void TfrmEditRI::setValues(Money min, Money max)
{
    Min->setValue(min.toDouble());
    Max->setValue(max.toDouble());
    // The Money values are kept so that later conversions start from them rather than from the
    // doubles in the edits.
    minValue_.emplace(min);
    maxValue_.emplace(max);
}

void TfrmEditRI::useBasis(std::int32_t ingredient)
{
    CodInsumo = ingredient;
    // The dry matter is read before showing: without one the choice would
    // store what it cannot convert, so it is not offered.
    conversion_.emplace(DBDef.EnBaseFresca, dm ? dm->DryMatterOf(ingredient) : Money());
    rgCN->setVisible(true);
    (DBDef.EnBaseFresca ? rbSeca : rbFresca)->setChecked(true);
    shownDry_ = DBDef.EnBaseFresca;
    // Without dry matter the group is still shown but disabled, and rgCNClick and stored fall back
    // to the plain typed values.
    rgCN->setEnabled(conversion_->available());
}

bool TfrmEditRI::chosenDry() const { return rbSeca->isChecked(); }

void TfrmEditRI::rgCNClick()
{
    // Without an available conversion a click changes nothing, and a click on the basis already
    // shown is ignored too.
    if (!conversion_ || !conversion_->available()) return;
    const bool dry = chosenDry();
    if (dry == shownDry_) return;
    // A value the user typed since the last change becomes the one converted.
    minValue_.emplace(stored(minValue_, Min));
    maxValue_.emplace(stored(maxValue_, Max));
    // The limits stay the database's limit seen on the chosen basis.
    const double limit = conversion_->shown(Money::fromDouble(LimiteMax), dry).toDouble();
    Min->setRange(0, limit);
    Max->setRange(0, limit);
    // shownDry_ is updated so that a later stored() converts from the basis that the edits now
    // show.
    shownDry_ = dry;
    Min->setValue(minValue_->show(*conversion_, dry).toDouble());
    Max->setValue(maxValue_->show(*conversion_, dry).toDouble());
}

// Returns the typed number unchanged with no basis choice (the plain EditarRestInsumo), before
// setValues has run, or without dry matter; otherwise BasisValue::store converts the number shown
// on shownDry_'s basis.
Money TfrmEditRI::stored(const std::optional<BasisValue>& value, const ui::NumberSpin* edit) const
{
    const Money inEdit = Money::fromDouble(edit->valueOr(0));
    if (!conversion_ || !value) return inEdit;
    if (!conversion_->available()) return inEdit;
    return value->store(*conversion_, shownDry_, inEdit);
}

Money TfrmEditRI::storedMin() const { return stored(minValue_, Min); }
Money TfrmEditRI::storedMax() const { return stored(maxValue_, Max); }

void TfrmEditRI::done(int result)
{
    if (result == QDialog::Accepted) {
        // The check sees the numbers on screen, not the converted ones.
        const std::string refusal = IngredientEditorRefusal(Min->valueOr(0), Max->valueOr(0));
        if (!refusal.empty()) {
            prompts().message(refusal, {}, MessageKind::Error, mbOK);
            return;   // stays open with the values as typed
        }
    }
    // Cancel, and OK once the check passes, close through the base class.
    RestrictionEditor::done(result);
}

namespace {
bool runEditor(TfrmEditRI& d, const std::string& name, Money& min, Money& max, float limit)
{
    d.setName(name);
    // setLimit runs before setValues, so the edits already have the caller's range when the values
    // arrive.
    d.setLimit(limit);
    d.setValues(min, max);
    if (ui::execModal(d) != QDialog::Accepted) return false;
    // Written back only on OK, passed through the conversion when the basis choice was offered.
    min = d.storedMin();
    max = d.storedMax();
    return true;
}
}  // namespace

bool EditarRestInsumo(const std::string& name, Money& min, Money& max, float limit)
{
    TfrmEditRI d;
    return runEditor(d, name, min, max, limit);
}

bool EditarRestInsumoBase(const std::string& name, Money& min, Money& max, std::int32_t ingredient, float limit)
{
    TfrmEditRI d;
    // useBasis comes first, so the conversion and shownDry_ exist by the time setValues records
    // the values.
    d.useBasis(ingredient);
    return runEditor(d, name, min, max, limit);
}

}  // namespace tavro
