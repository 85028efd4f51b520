/*
 * Edits one ingredient restriction's minimum and maximum, either as percentages up to 100 or up to
 * a weight limit, and can let the user view them on fresh or dry basis. The constructor builds the
 * two fields, their shortcut buttons and a hidden basis choice. setName, setLimit and setValues
 * load the row, and useBasis, when called, reveals the basis choice. storedMin and storedMax give
 * the figures back on the basis the database keeps. done holds OK back while
 * IngredientEditorRefusal objects, and EditarRestInsumo and EditarRestInsumoBase wrap the whole
 * sequence in one modal run.
 */
#include "windows/TfrmEditRI.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// A narrow shortcut button placed beside a field. autoDefault is off so it never becomes the
// default button when focused, which leaves Enter to OK.
QPushButton* smallButton(const char* text, const char* hint, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    b->setFixedWidth(40);
    return b;
}
}  // namespace

TfrmEditRI::TfrmEditRI(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmEditRI");
    setWindowTitle(QString::fromUtf8("Editar Restricción de Insumos"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Insumo"), this));
    lbName_ = new QLabel(this);
    lbName_->setObjectName("lbNombre");
    QFont bold = lbName_->font();
    bold.setBold(true);
    lbName_->setFont(bold);
    layout->addWidget(lbName_);

    auto* grid = new QGridLayout;
    Min = new ui::NumberSpin(this);
    Min->setObjectName("Min");
    Max = new ui::NumberSpin(this);
    Max->setObjectName("Max");
    // Both fields start at 0 to 100 with four decimals and cannot be left empty; setLimit narrows
    // the range afterwards.
    for (ui::NumberSpin* e : {Min, Max}) {
        e->setDecimals(4);
        e->setAllowEmpty(false);
        e->setRange(0, 100);
        e->setMinimumWidth(120);
    }
    auto* lMin = new QLabel(QString::fromUtf8("&Mínimo"), this);
    lMin->setBuddy(Min);
    auto* lMax = new QLabel(QString::fromUtf8("&Máximo"), this);
    lMax->setBuddy(Max);
    // The "=" beside the minimum copies the maximum into it, and the "=" beside the maximum copies
    // the minimum, as the connections at the end show.
    btnMinEq = smallButton("=", "Establecer igualdad en base al valor máximo", this);
    btnMinZero = smallButton("0", "Establecer restricción mínima igual a 0% ", this);
    btnMaxEq = smallButton("=", "Establecer igualdad en base al valor mínimo", this);
    btnMaxLimit = smallButton("Ma&x", "Establecer restricción máxima igual a 100%", this);
    grid->addWidget(lMin, 0, 0);
    grid->addWidget(Min, 0, 1);
    grid->addWidget(btnMinEq, 0, 2);
    grid->addWidget(btnMinZero, 0, 3);
    grid->addWidget(lMax, 1, 0);
    grid->addWidget(Max, 1, 1);
    grid->addWidget(btnMaxEq, 1, 2);
    grid->addWidget(btnMaxLimit, 1, 3);
    layout->addLayout(grid);

    rgCN = new QGroupBox(QString::fromUtf8("Valor en"), this);
    rgCN->setObjectName("rgCN");
    auto* rl = new QHBoxLayout(rgCN);
    rbFresca = new QRadioButton(QString::fromUtf8("En base &fresca"), rgCN);
    rbSeca = new QRadioButton(QString::fromUtf8("En base &seca"), rgCN);
    rl->addWidget(rbFresca);
    rl->addWidget(rbSeca);
    // Ids 0 and 1 stand for fresh and dry. chosenDry reads the dry radio itself rather than the
    // id.
    auto* group = new QButtonGroup(rgCN);
    group->addButton(rbFresca, 0);
    group->addButton(rbSeca, 1);
    rbFresca->setChecked(true);
    // The box stays hidden until useBasis shows it, so the plain percentage editor never offers a
    // basis.
    rgCN->setVisible(false);
    layout->addWidget(rgCN);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QString::fromUtf8("&Aceptar"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("&Cancelar"), this);
    btnCancel->setObjectName("btnCancel");
    setTag(btnOk, 1);
    setTag(btnCancel, 2);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnMinEq, &QPushButton::clicked, this, [this] { Min->setValue(Max->value()); });
    connect(btnMinZero, &QPushButton::clicked, this, [this] { Min->setValue(0.0); });
    connect(btnMaxEq, &QPushButton::clicked, this, [this] { Max->setValue(Min->value()); });
    // "Max" takes whatever maximum the spin holds at that moment: 100, the limit from setLimit, or
    // the limit converted by the last basis switch.
    connect(btnMaxLimit, &QPushButton::clicked, this, [this] { Max->setValue(Max->maximum()); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only a click by the user converts. The setChecked call in useBasis does not emit idClicked.
    connect(group, &QButtonGroup::idClicked, this, [this] { rgCNClick(); });
}

// Only the first 25 characters, as cut by utf8Left, are shown in the bold label.
void TfrmEditRI::setName(const std::string& name) { lbName_->setText(QString::fromStdString(utf8Left(name, 25))); }

// LimiteMax keeps the limit as the database holds it, so that rgCNClick can show it again on the
// other basis. runEditor calls this before setValues, so the values are loaded against the final
// range.
void TfrmEditRI::setLimit(float limit)
{
    LimiteMax = limit;
    Min->setRange(0, limit);
    Max->setRange(0, limit);
}

// The same figures are also kept in minValue_ and maxValue_, which carry them through later basis
// switches and through the conversion done at OK.
void TfrmEditRI::setValues(Money min, Money max)
{
    Min->setValue(min.toDouble());
    Max->setValue(max.toDouble());
    minValue_.emplace(min);
    maxValue_.emplace(max);
}

// Must run before setValues, and EditarRestInsumoBase calls it first. It fixes the conversion from
// DBDef.EnBaseFresca and the ingredient's dry matter, or an empty Money when dm is absent. It then
// shows the choice and marks the shown basis.
void TfrmEditRI::useBasis(std::int32_t ingredient)
{
    CodInsumo = ingredient;
    // The dry matter is read before showing: without one the choice would
    // store what it cannot convert, so it is not offered.
    conversion_.emplace(DBDef.EnBaseFresca, dm ? dm->DryMatterOf(ingredient) : Money());
    rgCN->setVisible(true);
    (DBDef.EnBaseFresca ? rbSeca : rbFresca)->setChecked(true);
    shownDry_ = DBDef.EnBaseFresca;
    // The choice stays visible but disabled when the conversion has nothing to work from.
    rgCN->setEnabled(conversion_->available());
}

bool TfrmEditRI::chosenDry() const { return rbSeca->isChecked(); }

// Redisplays both figures when the user picks the other basis. The current edits are first turned
// into stored terms on the old basis. Then both ranges become the limit seen on the new basis, and
// only after that are the converted values shown, so they are set against the new range.
void TfrmEditRI::rgCNClick()
{
    if (!conversion_ || !conversion_->available()) return;
    const bool dry = chosenDry();
    // A click on the basis already shown changes nothing.
    if (dry == shownDry_) return;
    // A value the user typed since the last change becomes the one converted.
    minValue_.emplace(stored(minValue_, Min));
    maxValue_.emplace(stored(maxValue_, Max));
    // The limits stay the database's limit seen on the chosen basis.
    const double limit = conversion_->shown(Money::fromDouble(LimiteMax), dry).toDouble();
    Min->setRange(0, limit);
    Max->setRange(0, limit);
    // From here on the edits count as being on the new basis, and stored() relies on this at OK.
    shownDry_ = dry;
    Min->setValue(minValue_->show(*conversion_, dry).toDouble());
    Max->setValue(maxValue_->show(*conversion_, dry).toDouble());
}

// Turns an edit's figure into the stored basis. An empty edit counts as 0. Without a conversion,
// without a loaded value, or with a conversion that is not available, the typed figure comes back
// unchanged. Otherwise BasisValue::store converts it from the basis currently shown.
Money TfrmEditRI::stored(const std::optional<BasisValue>& value, const ui::NumberSpin* edit) const
{
    const Money inEdit = Money::fromDouble(edit->valueOr(0));
    if (!conversion_ || !value) return inEdit;
    if (!conversion_->available()) return inEdit;
    return value->store(*conversion_, shownDry_, inEdit);
}

Money TfrmEditRI::storedMin() const { return stored(minValue_, Min); }
Money TfrmEditRI::storedMax() const { return stored(maxValue_, Max); }

// On OK, the figures as typed (empty counts as 0) go to IngredientEditorRefusal. A non-empty
// refusal is shown as an error and the dialog stays open; cancel always closes.
void TfrmEditRI::done(int result)
{
    if (result == QDialog::Accepted) {
        const std::string refusal = IngredientEditorRefusal(Min->valueOr(0), Max->valueOr(0));
        if (!refusal.empty()) {
            prompts().message(refusal, {}, MessageKind::Error, mbOK);
            return;   // stays open with the values as typed
        }
    }
    ui::FormDialog::done(result);
}

namespace {
// Shared by both entry points. The limit is set before the values so the range exists when they
// are loaded, and min and max change only on OK, converted to the stored basis.
bool runEditor(TfrmEditRI& d, const std::string& name, Money& min, Money& max, float limit)
{
    d.setName(name);
    d.setLimit(limit);
    d.setValues(min, max);
    if (ui::execModal(d) != QDialog::Accepted) return false;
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

// The limit here is the formula's weight limit rather than 100, and useBasis comes before
// runEditor so that setValues and every later conversion use this ingredient's basis.
bool EditarRestInsumoBase(const std::string& name, Money& min, Money& max, std::int32_t ingredient, float limit)
{
    TfrmEditRI d;
    d.useBasis(ingredient);
    return runEditor(d, name, min, max, limit);
}

}  // namespace tavro
