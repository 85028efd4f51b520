/*
 * The database-properties dialog, built as four tabs. RunDatabaseOptions creates it, FormShow
 * fills it from CurrentDatabaseOptions and the lookups, and it runs modally. Aceptar gathers
 * Options(), stores them through StoreDatabaseOptions with a progress callback driving the bar,
 * and posts MC_REFRESH_CAPTION to the main window. RecrearLista re-creates the key nutrients,
 * refreshes an open key-nutrient window and ends the dialog as rejected. quePx and queMS are
 * opened in FormShow to fill the two combos and closed in done, whatever the outcome.
 */
#include "windows/TfrmOpcs.h"

#include "platform/db/Database.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/dialogs/DialogButtons.h"
#include "windows/dialogs/LookupCombo.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmMain.h"
#include "windows/WindowRegistry.h"
#include "windows/rules/WindowQueries.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavro {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

db::Database& work() { return db::Database::alias(db::kWorkDatabaseAlias); }

QLineEdit* textEdit(QWidget* parent, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    // Each text field takes at most 50 characters.
    e->setMaxLength(50);
    e->setReadOnly(readOnly);
    return e;
}

QLabel* labelFor(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(qs(text), parent);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

TfrmOpcs::TfrmOpcs(QWidget* parent)
    : ui::FormDialog(parent),
      quePx(work(), windowquery::kPriceItems),
      queMS(work(), windowquery::kDryMatterItems)
{
    setObjectName("frmOpcs");
    setWindowTitle(qs("Propiedades de la base de datos"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setDocumentMode(true);
    top->addWidget(pages);

    // "Usuario"
    auto* user = new QWidget(pages);
    auto* uf = new QFormLayout(user);
    uf->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edN = textEdit(user);
    edCr = textEdit(user, true);
    edCom = textEdit(user);
    uf->addRow(labelFor("&Título de la base de datos", edN, user), edN);
    uf->addRow(labelFor("&Creador", edCr, user), edCr);
    uf->addRow(labelFor("C&omentario", edCom, user), edCom);
    pages->addTab(user, qs("Usuario"));

    // "Valores"
    auto* values = new QWidget(pages);
    auto* vl = new QVBoxLayout(values);
    auto* price = new QGroupBox(qs("&Precio"), values);
    auto* pf = new QFormLayout(price);
    pf->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lcbPx = new LookupCombo(price);
    lcbPx->setObjectName("lcbPx");
    pf->addRow(labelFor("&Item precio por defecto :", lcbPx, price), lcbPx);
    vl->addWidget(price);
    auto* dry = new QGroupBox(qs("&Materia seca"), values);
    auto* dl = new QVBoxLayout(dry);
    cbUseMS = new QCheckBox(qs("&Utilizar valores de Materia Seca"), dry);
    dl->addWidget(cbUseMS);
    auto* msRow = new QHBoxLayout;
    lcbMS = new LookupCombo(dry);
    lcbMS->setObjectName("lcbMS");
    lblMS = labelFor("Item materia seca:", lcbMS, dry);
    msRow->addWidget(lblMS);
    msRow->addWidget(lcbMS, 1);
    dl->addLayout(msRow);
    rgCN = new QGroupBox(qs("Estado de la base de datos"), dry);
    auto* rl = new QVBoxLayout(rgCN);
    rbFresca = new QRadioButton(qs("En base fresca"), rgCN);
    rbSeca = new QRadioButton(qs("En base seca"), rgCN);
    rl->addWidget(rbFresca);
    rl->addWidget(rbSeca);
    dl->addWidget(rgCN);
    pb = new QProgressBar(dry);
    pb->setTextVisible(false);
    pb->setMaximumHeight(12);
    // A range of 0 to 1 at value 0 shows an empty bar until Aceptar's callback sets the real
    // range.
    pb->setRange(0, 1);
    pb->setValue(0);
    dl->addWidget(pb);
    vl->addWidget(dry);
    vl->addStretch(1);
    pages->addTab(values, qs("Valores"));
    // Toggling the box shows or hides the dry-matter item and enables or disables the basis group
    // at once.
    connect(cbUseMS, &QCheckBox::toggled, this, [this](bool on) { HabilitarMS(on); });

    // "Nutrientes Clave"
    auto* key = new QWidget(pages);
    auto* kl = new QVBoxLayout(key);
    auto* recreate = new QGroupBox(qs("Recrear nutrientes clave"), key);
    auto* gl = new QVBoxLayout(recreate);
    auto* text = new QLabel(qs("Los nutrientes clave sirven para intercambiar datos con los aplicativos "
                               "complementarios. Si el orden de la lista de nutrientes clave se ha perdido, este "
                               "comando vuelve a crearla como la tiene una base de datos nueva; los nutrientes ya "
                               "asignados se conservan."),
                            recreate);
    text->setWordWrap(true);
    gl->addWidget(text);
    BitBtn3 = new QPushButton(qs("&Recrear lista"), recreate);
    BitBtn3->setObjectName("BitBtn3");
    setTag(BitBtn3, 1);
    auto* br = new QHBoxLayout;
    br->addStretch(1);
    br->addWidget(BitBtn3);
    gl->addLayout(br);
    kl->addWidget(recreate);
    kl->addStretch(1);
    pages->addTab(key, qs("Nutrientes Clave"));
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { RecrearLista(); }, this); });

    // "Información"
    me = new QPlainTextEdit(pages);
    me->setReadOnly(true);
    pages->addTab(me, qs("Información"));

    // BitBtn1 and BitBtn2 are created by this call and written back through its arguments, so
    // their names can only be set after it.
    addStepOkCancel(*this, top, "&Aceptar", "Cancelar", BitBtn1, BitBtn2, [this] { Aceptar(); });
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2->setObjectName("BitBtn2");
    resize(480, 420);
}

TfrmOpcs::~TfrmOpcs() = default;

void TfrmOpcs::FormShow()
{
    // The queries are opened before fill reads their rows, and the keys are set only after the
    // combos are filled.
    quePx.open();
    queMS.open();
    lcbPx->fill(quePx, "Codigo", "Nombre");
    lcbMS->fill(queMS, "Codigo", "Nombre");
    const DatabaseOptions o = CurrentDatabaseOptions();
    edN->setText(QString::fromStdString(o.Nombre));
    edCr->setText(QString::fromStdString(o.Autor));
    edCom->setText(QString::fromStdString(o.Comentario));
    lcbPx->setKey(o.Precio);
    lcbMS->setKey(o.MS);
    cbUseMS->setChecked(o.UsarMS);
    // Without dm the information page stays empty.
    if (dm) {
        QStringList lines;
        for (const std::string& line : DatabaseContents(*dm)) lines << QString::fromStdString(line);
        me->setPlainText(lines.join('\n'));
    }
    (o.Estado == 1 ? rbSeca : rbFresca)->setChecked(true);
    // Called directly because setChecked emits toggled only on a change: an unchecked box left
    // unchecked sends no signal.
    HabilitarMS(o.UsarMS);
    pages->setCurrentIndex(0);   // "Usuario": a dialog opens on its first page
}

void TfrmOpcs::HabilitarMS(bool on)
{
    rgCN->setEnabled(on);
    lcbMS->setVisible(on);
    lblMS->setVisible(on);
}

DatabaseOptions TfrmOpcs::Options() const
{
    DatabaseOptions o;
    o.Nombre = edN->text().toStdString();
    o.Autor = edCr->text().toStdString();
    o.Comentario = edCom->text().toStdString();
    // An empty combo stores 0.
    o.Precio = lcbPx->key().value_or(0);
    o.MS = lcbMS->key().value_or(0);
    o.UsarMS = cbUseMS->isChecked();
    o.Estado = rbSeca->isChecked() ? 1 : 0;
    return o;
}

void TfrmOpcs::Aceptar()
{
    // Without dm nothing is stored and the dialog stays open.
    if (!dm) return;
    const auto progress = [this](int done, int total) {
        // std::max keeps the range from being 0 to 0, which shows a busy bar: a total of 0 gives 0
        // to 1.
        pb->setRange(0, std::max(total, 1));
        pb->setValue(done);
        // The bar is the only sign of the conversion; it must be painted.
        pb->repaint();
    };
    StoreDatabaseOptions(*dm, Options(), progress);
    // The bar is emptied once the store has returned.
    pb->setValue(0);
    // The command is posted, so the main window refreshes its caption later in its MainCommand
    // handler, not here.
    postMainCommand(MC_REFRESH_CAPTION, 0);
    accept();
}

void TfrmOpcs::RecrearLista()
{
    // Without dm nothing is re-created and the dialog stays open.
    if (!dm) return;
    RecreateKeyNutrientList(*dm);
    // An open key-nutrient window shows the list as it is now.
    if (dmVacas && dmVacas->frmNutClave)
        if (auto* child = dynamic_cast<MainChild*>(dmVacas->frmNutClave.data())) child->ActualizarInfo();
    // The dialog ends rejected, so RunDatabaseOptions returns false even though the list was
    // re-created.
    reject();
}

void TfrmOpcs::done(int result)
{
    // done runs on every ending (OK, Cancel, Esc, RecrearLista), so the queries are always closed.
    quePx.close();
    queMS.close();
    ui::FormDialog::done(result);
}

bool RunDatabaseOptions()
{
    // Without dm, dmqvv or a connected database, no dialog is shown and the result is false.
    if (!dm || !dmqvv || !dmqvv->db.connected()) return false;
    TfrmOpcs dialog;
    // The dialog lives on the stack for one use and is filled before the modal loop starts.
    dialog.FormShow();
    return ui::execModal(dialog) == QDialog::Accepted;
}

}  // namespace tavro
