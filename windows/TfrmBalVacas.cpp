/*
 * Implements the electrolyte-balance dialogs. TfrmBalance builds the three-step form, and each
 * element lookup gets its own query over windowquery::kElements. addElement creates each query,
 * but only FormCreate opens it, so FormCreate must be called after construction and before the
 * window is shown, as RunCowBalance does. Proceeding calls the virtual CalcularBalance and accepts
 * only when it returns a target code, and done closes the element queries once. TfrmBalVacas adds
 * a sulphur lookup, presets every lookup from PresetBalanceChoice and hands the choice to
 * ProceedBalance.
 */
#include "windows/TfrmBalVacas.h"

#include "platform/db/Database.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/dialogs/DialogButtons.h"
#include "windows/dialogs/LookupCombo.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmMain.h"
#include "windows/rules/WindowQueries.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

namespace {

// Turns this file's UTF-8 literals, which hold accented Spanish text, into QString.
QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* wrapped(const char* text, QWidget* parent)
{
    auto* l = new QLabel(qs(text), parent);
    l->setWordWrap(true);
    return l;
}

// Bold heading label for each "Paso" of the form.
QLabel* step(const char* text, QWidget* parent)
{
    auto* l = new QLabel(qs(text), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

TfrmBalance::TfrmBalance(QWidget* parent) : ui::FormDialog(parent)
{
    setObjectName("frmBalance");
    setMinimumWidth(520);
    auto* top = new QVBoxLayout(this);
    top->setSpacing(8);
    top->addWidget(wrapped("Esta opción permite el  cálculo del balance electrolítico para todos los insumos de su "
                           "base de datos. Para ello es necesario que indique donde desea almacenar el valor del BE "
                           "y señalar también los valores correspondientes para Sodio, Potasio y Cloro.",
                           this));

    top->addWidget(step("Paso 1", this));
    lPaso1 = wrapped("", this);
    top->addWidget(lPaso1);
    auto* target = new QGroupBox(this);
    auto* tl = new QVBoxLayout(target);
    rbNuevo = new QRadioButton(qs("Crear un nuevo nutriente para BE"), target);
    rbBDE = new QRadioButton(qs("Escoger un nutriente de la lista"), target);
    setTag(rbBDE, 1);
    // The new-nutrient option starts checked; the BE row's visibility is only applied when
    // rbBDEClick runs from showEvent or FormCreate.
    rbNuevo->setChecked(true);
    tl->addWidget(rbNuevo);
    tl->addWidget(rbBDE);
    auto* beRow = new QHBoxLayout;
    lBE = new QLabel(qs("&Balance electrolítico"), target);
    luBDE = new LookupCombo(target);
    luBDE->setObjectName("luBDE");
    lBE->setBuddy(luBDE);
    beRow->addSpacing(20);
    beRow->addWidget(lBE);
    beRow->addWidget(luBDE, 1);
    tl->addLayout(beRow);
    top->addWidget(target);
    // Both buttons report every change, so one switch calls rbBDEClick twice, once for the button
    // turned off and once for the one turned on; the handler only reads the checked state, so the
    // repeat changes nothing.
    connect(rbNuevo, &QRadioButton::toggled, this, [this] { rbBDEClick(); });
    connect(rbBDE, &QRadioButton::toggled, this, [this] { rbBDEClick(); });

    top->addWidget(step("Paso 2", this));
    top->addWidget(wrapped("Seleccione los siguientes NUTRIENTES que existen en su base datos", this));
    auto* box = new QGroupBox(this);
    elements_ = new QFormLayout(box);
    elements_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    top->addWidget(box);
    // These calls must come after elements_ is built above, since addElement adds its row there;
    // each call fills the query member by reference and returns the combo for the lu* pointer.
    luSodio = addElement("&Sodio", qSodio);
    luPotasio = addElement("&Potasio", qPotasio);
    luCloro = addElement("&Cloro", qCloro);

    top->addWidget(step("Paso 3", this));
    top->addWidget(wrapped("Presione el botón Proceder", this));
    auto* important = wrapped("Importante: es necesario que los nutrientes SODIO, POTASIO y CLORO deban estar en la "
                              "base de datos, sino no se puede proceder con el cálculo.",
                              this);
    QPalette red = important->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    important->setPalette(red);
    top->addWidget(important);

    addStepOkCancel(*this, top, "P&roceder", "S&alir", btOk, btExit, [this] { btOkClick(); });
    btOk->setObjectName("btOk");
    btExit->setObjectName("btExit");
}

TfrmBalance::~TfrmBalance() = default;

// The query is created here but not opened, so the combo stays empty until FormCreate. dm must be
// set; RunCowBalance checks it before building the window.
LookupCombo* TfrmBalance::addElement(const char* label, std::unique_ptr<db::Query>& query)
{
    query = std::make_unique<db::Query>(dm->database(), windowquery::kElements);
    auto* combo = new LookupCombo(this);
    auto* l = new QLabel(qs(label), this);
    l->setBuddy(combo);
    elements_->addRow(l, combo);
    return combo;
}

void TfrmBalance::FormCreate()
{
    // qNutUni belongs to the shared dm catalogue. It is reopened so the list holds the current
    // nutrients, and FormClose leaves it open.
    ReopenQuery(dm->qNutUni);
    luBDE->fill(dm->qNutUni, "Codigo", "NomUni");
    // Opens each element query and fills its combo with Codigo as key and NomUni as text; none of
    // these pointers is null, because the constructor created all three.
    for (auto [q, combo] : {std::pair{qSodio.get(), luSodio}, {qPotasio.get(), luPotasio}, {qCloro.get(), luCloro}}) {
        q->open();
        combo->fill(*q, "Codigo", "NomUni");
    }
}

void TfrmBalance::FormClose()
{
    // The catalogue's qNutUni stays open for the others that show it.
    for (db::Query* q : {qSodio.get(), qPotasio.get(), qCloro.get()})
        if (q) q->close();
}

void TfrmBalance::rbBDEClick()
{
    lBE->setVisible(rbBDE->isChecked());
    luBDE->setVisible(rbBDE->isChecked());
}

// BE is read even when the new-nutrient option is checked; the rules receive both the key and the
// flag.
BalanceChoice TfrmBalance::Choice() const
{
    BalanceChoice c;
    c.Sodio = luSodio->key();
    c.Potasio = luPotasio->key();
    c.Cloro = luCloro->key();
    c.BE = luBDE->key();
    c.NuevoNutriente = rbNuevo->isChecked();
    return c;
}

void TfrmBalance::btOkClick()
{
    // target_ keeps the returned code. When the calculation did not run it stays empty, and the
    // dialog stays open for another try.
    target_ = CalcularBalance();
    if (target_) accept();
}

void TfrmBalance::showEvent(QShowEvent* event)
{
    // Applies the radio state on every show, so the BE row matches the checked option.
    rbBDEClick();
    ui::FormDialog::showEvent(event);
}

void TfrmBalance::done(int result)
{
    // done runs for accept, reject and close alike, and closed_ keeps FormClose to a single run.
    // FormClose is virtual, so the cows' override also closes qAzufre.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    ui::FormDialog::done(result);
}

TfrmBalVacas::TfrmBalVacas(QWidget* parent) : TfrmBalance(parent)
{
    setObjectName("frmBalVacas");
    setWindowTitle(qs("Balance electrolítico para vacunos"));
    lPaso1->setText(qs("Elija un nutriente que tomará los valores del balance electrolítico para vacunos"));
    // Added after the base's three rows, so sulphur is the fourth lookup of Paso 2.
    luAzufre = addElement("&Azufre", qAzufre);
}

TfrmBalVacas::~TfrmBalVacas() = default;

void TfrmBalVacas::FormCreate()
{
    TfrmBalance::FormCreate();
    qAzufre->open();
    luAzufre->fill(*qAzufre, "Codigo", "NomUni");
    // The presets are applied only once every combo, sulphur included, is filled; rbBDEClick then
    // matches the BE row to the radio state.
    const BalanceChoice preset = PresetBalanceChoice(*dm);
    luSodio->setKey(preset.Sodio);
    luPotasio->setKey(preset.Potasio);
    luCloro->setKey(preset.Cloro);
    luAzufre->setKey(preset.Azufre);
    luBDE->setKey(preset.BE);
    rbBDEClick();
}

void TfrmBalVacas::FormClose()
{
    TfrmBalance::FormClose();
    if (qAzufre) qAzufre->close();
}

BalanceChoice TfrmBalVacas::Choice() const
{
    BalanceChoice c = TfrmBalance::Choice();
    c.Azufre = luAzufre->key();
    return c;
}

// Passes the four element codes, the BE code and the new-nutrient flag to ProceedBalance, which
// does the checks and the writes.
std::optional<std::int32_t> TfrmBalVacas::CalcularBalance() { return ProceedBalance(*dm, Choice()); }

bool RunCowBalance()
{
    // No dialog opens without both data modules and a connected database, since the element
    // queries are built over dm's database.
    if (!dm || !dmqvv || !dmqvv->db.connected()) return false;
    TfrmBalVacas window;
    // FormCreate is called after construction so that the TfrmBalVacas override runs; a call from
    // the base constructor would reach only TfrmBalance's version.
    window.FormCreate();
    if (ui::execModal(window) != QDialog::Accepted) return false;
    // "Se mostrarán los valores hallados...": the open windows show them.
    NutrientsChanged = true;   // a nutrient may have been made for the balance
    // Reached only when the dialog was accepted, that is, when the balance ran.
    if (dmVacas) dmVacas->RefreshValueWindows();
    return true;
}

}  // namespace tavro
