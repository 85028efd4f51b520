/*
 * Implements the batch dialog for a solved formula. The constructor copies the solution's lines
 * from BatchCalc into the in-memory dataset mtBatch, and the grid lets the user edit only the
 * rounding column Red. Prepared reads every row back into a new BatchCalc and prepares it for the
 * chosen weight and basis. ShowBatchDialog runs the dialog modally and, by the returned choice,
 * either writes the batch report or sends the batch to a lot. registerBatchDialog hooks this into
 * the formula window's acBatch action.
 */
#include "windows/TfrmBatch.h"

#include "engine/TMixObject3.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "windows/TfrmFor.h"
#include "windows/dialogs/TfrmListLote.h"

#include <algorithm>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavro {

namespace {

// Field layout of mtBatch; its order must match the values the constructor appends, which are
// placed by position.
std::vector<db::FieldDef> batchFields()
{
    using db::FieldType;
    return {{"Insumo", FieldType::Alpha, 25}, {"Red", FieldType::Short}, {"ValorRed", FieldType::Number},
            {"Codigo", FieldType::Long},      {"Precio", FieldType::Money}, {"Costo", FieldType::Money},
            {"MS", FieldType::Money},         {"BS", FieldType::Money},    {"BFP", FieldType::Number}};
}

}  // namespace

TfrmBatch::TfrmBatch(const BatchCalc& rows, QWidget* parent)
    : ui::FormDialog(parent), mtBatch(batchFields()), dryBasis_(rows.DryBasisSolution())
{
    setObjectName("frmBatch");
    setWindowTitle("Preparar un batch o lote");
    auto* layout = new QVBoxLayout(this);

    lbText = new QLabel(QString::fromUtf8(kText), this);
    lbText->setWordWrap(true);
    layout->addWidget(lbText);

    auto* weightRow = new QHBoxLayout;
    auto* prepare = new QLabel("&Preparar", this);
    se = new ui::NumberSpin(this);
    se->setObjectName("se");
    se->setAllowEmpty(false);
    se->setDecimals(2);
    se->setDisplayFormat("0.##");
    se->setSingleStep(50);
    // Steps of 50 kg, up to 9,999,999 kg; empty text is refused.
    se->setRange(0, 9999999);
    se->setMinimumWidth(110);
    prepare->setBuddy(se);
    weightRow->addWidget(prepare);
    weightRow->addWidget(se);
    weightRow->addWidget(new QLabel("Kgs.", this));
    weightRow->addStretch(1);
    layout->addLayout(weightRow);

    cb = new QCheckBox("&Incluir contenido nutricional", this);
    cb->setObjectName("cb");
    layout->addWidget(cb);

    rg = new QGroupBox("E&xpresado en", this);
    rg->setObjectName("rg");
    auto* rgLayout = new QHBoxLayout(rg);
    rbFresh = new QRadioButton("&Tal como ofrecido", rg);
    rbDry = new QRadioButton("&Base seca", rg);
    rbFresh->setChecked(true);
    rgLayout->addWidget(rbFresh);
    rgLayout->addWidget(rbDry);
    rgLayout->addStretch(1);
    layout->addWidget(rg);
    // The basis group is shown only when the database uses dry matter, and enabled only for a
    // dry-basis solution. ExpressedDry checks dryBasis_ again, so a checked rbDry counts only on a
    // dry-basis solution.
    rg->setVisible(DBDef.UsarMS);
    rg->setEnabled(dryBasis_);

    mtBatch.open();
    for (const BatchLine& l : rows.Lines())
        mtBatch.appendRecord({db::Value(l.Insumo), db::Value(l.Red), db::Value(l.ValorRed), db::Value(l.Codigo),
                              db::Value(l.Precio), db::Value(l.Costo), db::Value(l.MS), db::Value(l.BS),
                              db::Value(l.BFP)});
    mtBatch.first();
    // Runs on every post of a row, including the one in finish. The rounding must be present and
    // between -4 and 4; otherwise the post throws and the row is refused.
    mtBatch.events().beforePost = [](db::Dataset& ds) {
        const db::Field red = ds.fieldByName("Red");
        if (red.isNull() || red.asInteger() < -4 || red.asInteger() > 4) throw std::range_error(kRoundingRange);
    };
    model_ = std::make_unique<ui::DatasetModel>(mtBatch);
    model_->addColumn("Insumo", "Insumo");
    model_->addColumn("Red", "Redondeo");
    // Column 0, Insumo, is read-only, so only Redondeo can be edited in the grid.
    model_->setColumnReadOnly(0, true);
    dbg = new ui::DbGrid(this);
    dbg->setObjectName("dbg");
    dbg->setDatasetModel(model_.get());
    dbg->setTitleSort(false);
    dbg->setEnterKey(ui::DbGrid::EnterKey::NextColumn);
    dbg->setColumnWidthChars(0, 28);
    dbg->horizontalHeader()->setStretchLastSection(true);
    dbg->setMinimumHeight(160);
    layout->addWidget(dbg, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnLote = new QPushButton("&Hacer lote", this);
    btnLote->setObjectName("btnLote");
    btnLote->setDefault(true);
    btnPelvar = new QPushButton("&Enviar a Pelvar", this);
    btnPelvar->setObjectName("btnPelvar");
    btnCancel = new QPushButton("Cancelar", this);
    btnCancel->setObjectName("btnCancel");
    setTag(btnLote, 1);
    setTag(btnPelvar, 1);
    setTag(btnCancel, 2);
    for (QPushButton* b : {btnLote, btnPelvar, btnCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // A row edit still open in the grid is taken, or refused, before the batch is made.
    auto finish = [this](int choice) {
        // Only a pending edit or insert is posted. When the post is refused, the error is shown
        // and the dialog stays open, because done is not reached.
        if (mtBatch.state() == db::DatasetState::Edit || mtBatch.state() == db::DatasetState::Insert) {
            try {
                mtBatch.post();
            } catch (const std::exception& e) {
                ui::showError(e);
                return;
            }
        }
        // The choice becomes the modal result that ShowBatchDialog compares against MakeBatch and
        // SendToPelvar.
        done(choice);
    };
    connect(btnLote, &QPushButton::clicked, this, [finish] { finish(MakeBatch); });
    connect(btnPelvar, &QPushButton::clicked, this, [finish] { finish(SendToPelvar); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The starting weight is 1000 kg.
    se->setValue(1000);
    resize(480, 440);
}

TfrmBatch::~TfrmBatch()
{
    // The grid is unhooked first because model_, a member, is destroyed before the grid, a child
    // widget that QWidget's destructor removes only after the members are gone.
    dbg->setDatasetModel(nullptr);
    model_.reset();
}

// Gives 0 when the spin holds no value.
double TfrmBatch::Weight() const { return se->valueOr(0); }
bool TfrmBatch::ExpressedDry() const { return dryBasis_ && rbDry->isChecked(); }
std::string TfrmBatch::WeightText() const { return se->text().toStdString(); }
bool TfrmBatch::IncludeContent() const { return cb->isChecked(); }

// Rebuilds the batch from the dataset, not the original rows, so edited roundings count; each
// field's index is looked up once, and every row is then read by position.
BatchCalc TfrmBatch::Prepared() const
{
    BatchCalc batch(dryBasis_);
    const int insumo = mtBatch.fieldIndex("Insumo"), red = mtBatch.fieldIndex("Red"),
              valor = mtBatch.fieldIndex("ValorRed"), codigo = mtBatch.fieldIndex("Codigo"),
              precio = mtBatch.fieldIndex("Precio"), ms = mtBatch.fieldIndex("MS"), bs = mtBatch.fieldIndex("BS");
    for (int r = 0; r < mtBatch.rowCount(); ++r) {
        BatchSource s;
        s.Codigo = std::int32_t(mtBatch.value(r, codigo).asInteger());
        s.Nombre = mtBatch.value(r, insumo).asString();
        s.Red = int(mtBatch.value(r, red).asInteger());
        // The solution's share: on dry basis the dry share, else the amount.
        s.Valor = dryBasis_ ? mtBatch.value(r, bs).asMoney() : Money::fromDouble(mtBatch.value(r, valor).asFloat());
        s.Precio = mtBatch.value(r, precio).asMoney();
        s.MS = mtBatch.value(r, ms).asMoney();
        batch.Add(s);
    }
    // With dryBasis_ false, ExpressedDry is false, so the weight is taken as fresh.
    batch.Prepare(Weight(), ExpressedDry());
    return batch;
}

TfrmBatch::Choice ShowBatchDialog(TMixObject3& engine, BatchFilter filter, QWidget* parent)
{
    TfrmBatch dialog(BatchCalc::FromSolution(engine, filter), parent);
    const int choice = ui::execModal(dialog);
    // Any other result, including Cancelar or closing the window, counts as cancelled, and no
    // batch is built.
    if (choice != TfrmBatch::MakeBatch && choice != TfrmBatch::SendToPelvar) return TfrmBatch::Cancelled;
    const BatchCalc batch = dialog.Prepared();
    if (choice == TfrmBatch::MakeBatch) {
        ReportBatch(engine, batch, dialog.WeightText(), dialog.IncludeContent());
        return TfrmBatch::MakeBatch;
    }
    // Sending needs dm; a missing dm or a failed send is reported as cancelled.
    if (!dm || !SendBatchToLot(*dm, batch, engine, SendToLot)) return TfrmBatch::Cancelled;
    return TfrmBatch::SendToPelvar;
}

void registerBatchDialog()
{
    registerFormulaHook(FormulaHook::acBatch, [](TfrmFor& window) {
        // Does nothing without an engine or before the formula is solved.
        if (!window.Motor || !window.Solved()) return;
        // The report is written into the window's editor: it is shown.
        // The drop-down's item chose the filter for this batch only.
        const auto filter = static_cast<BatchFilter>(std::clamp(window.BatchTag, 0, 2));
        window.BatchTag = 0;
        // Only a made batch switches to page 2, where the report was written; a send or a cancel
        // leaves the current page.
        if (ShowBatchDialog(*window.Motor, filter, &window) == TfrmBatch::MakeBatch)
            window.ShowPage(2);
    });
}

}  // namespace tavro
