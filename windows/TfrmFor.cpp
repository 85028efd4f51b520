#include "windows/TfrmFor.h"

#include "platform/db/Database.h"
#include "platform/format/Format.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/GenProcWork.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogPickers.h"
#include "windows/GenProcUi.h"
#include "windows/MainCommands.h"
#include "windows/WindowParts.h"
#include "windows/dialogs/TfrmEditRI.h"
#include "windows/dialogs/TfrmEditRN.h"
#include "windows/dialogs/TfrmSelFor.h"
#include "windows/dialogs/TfrmSug.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro {

namespace {

// The formulation windows that exist, for the close of a deleted formula's.
std::vector<TfrmFor*>& openWindows()
{
    static std::vector<TfrmFor*> w;
    return w;
}

db::Database& work() { return db::Database::alias(db::kWorkDatabaseAlias); }

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// The queries of the window.  Line 4 of each restriction query holds its
// order, which sorting by a column title replaces.
const char* const kForSql =
    "SELECT Codigo, Precio, Cons, TCO, DefPx, Cat, Ultima, Valor, Nombre, DefCon FROM LR WHERE Codigo = :Codigo";
const char* const kPxSql = "Select Ins, Valor from Val where Nut = :iPrecio";
const char* const kRISql =
    "SELECT R.LR, R.CNI, R.\"Min\", R.\"Max\", I.Nombre, R.Resul\n"
    "FROM RIn R INNER JOIN Ins I ON (I.Codigo = R.CNI)\n"
    "WHERE R.LR = :_LR\n"
    "ORDER BY\n"
    "R.CNI";
const char* const kRNSql =
    "SELECT R.LR, R.CNI, R.\"Min\", R.\"Max\", N.Nombre, N.Unidad, R.Resul\n"
    "FROM RNu R INNER JOIN Nut N ON (N.Codigo = R.CNI)\n"
    "WHERE R.LR = :_LR\n"
    "ORDER BY\n"
    "R.CNI";
constexpr int kSortLine = 4;

db::UpdateSql restrictionUpdate(const char* table)
{
    const std::string t = table;
    return db::UpdateSql(
        "INSERT INTO " + t + " (LR, CNI, \"Min\", \"Max\", Resul) VALUES (:LR, :CNI, :Min, :Max, :Resul)",
        "UPDATE " + t + " SET \"Min\" = :Min, \"Max\" = :Max, Resul = :Resul WHERE LR = :OLD_LR AND CNI = :OLD_CNI",
        "DELETE FROM " + t + " WHERE LR = :OLD_LR AND CNI = :OLD_CNI");
}

std::optional<Money> presentBound(const db::Field& f)
{
    if (f.isNull()) return std::nullopt;
    return f.asMoney();
}

std::optional<double> optionalFloat(const db::Field& f)
{
    if (f.isNull()) return std::nullopt;
    return f.asFloat();
}

// Posts a pending edit of a restriction query (a modified row) or drops an untouched one.
void finishEdit(db::Dataset& d)
{
    if (d.state() == db::DatasetState::Edit || d.state() == db::DatasetState::Insert) {
        if (d.modified()) d.post();
        else d.cancel();
    }
}

}  // namespace

// Keeps the actions' enabled states in step with the restriction queries.
struct TfrmFor::Observer : db::DatasetObserver {
    explicit Observer(TfrmFor& w) : w(w) {}
    void datasetReset(db::Dataset&) override
    {
        w.ApplyResulColumns();
        w.UpdateActions();
    }
    void rowInserted(db::Dataset&, int) override { w.UpdateActions(); }
    void rowRemoved(db::Dataset&, int) override { w.UpdateActions(); }
    void stateChanged(db::Dataset&) override { w.UpdateActions(); }
    TfrmFor& w;
};

TfrmFor::TfrmFor(QWidget* parent)
    : QWidget(parent), updFor("", "UPDATE LR SET Precio = :Precio, Cons = :Cons, TCO = :TCO, DefPx = :DefPx, "
                                  "Cat = :Cat, Ultima = :Ultima, Valor = :Valor, Nombre = :Nombre, DefCon = :DefCon "
                                  "WHERE Codigo = :OLD_Codigo",
                              ""),
      updRI(restrictionUpdate("RIn")), updRN(restrictionUpdate("RNu"))
{
    setObjectName("frmFor");
    openWindows().push_back(this);
    setWindowTitle(qs("Fórmula : "));
    qFor = std::make_unique<db::Query>(work(), kForSql);
    quePx = std::make_unique<db::Query>(work(), kPxSql);
    qRI = std::make_unique<db::Query>(work(), kRISql);
    qRN = std::make_unique<db::Query>(work(), kRNSql);
    qFor->setUpdateObject(&updFor);
    qRI->setUpdateObject(&updRI);
    qRN->setUpdateObject(&updRN);
    qRI->setCachedUpdates(true);
    qRN->setCachedUpdates(true);
    WireRestrictions(*qRI, true);
    WireRestrictions(*qRN, false);
    qFor->events().afterPost = [](db::Dataset&) { DataChanged = true; };

    BuildActions();
    BuildPages();
    observer_ = std::make_unique<Observer>(*this);
    qRI->addObserver(observer_.get());
    qRN->addObserver(observer_.get());
    ShowResults(false);
    ApplyResulColumns();
    ApplySharedKeys();
    RunHook(FormulaHook::PaginaResultados);
    UpdateActions();
    RunHook(FormulaHook::CrearMenuAplicativos);
}

TfrmFor::~TfrmFor()
{
    std::erase(openWindows(), this);
    // The grids and models let go of the queries before these close.
    qRI->removeObserver(observer_.get());
    qRN->removeObserver(observer_.get());
    if (dbg) dbg->setDatasetModel(nullptr);
    if (dbg2) dbg2->setDatasetModel(nullptr);
    modelRI.reset();
    modelRN.reset();
    Motor.reset();
    DatosAplicativo.reset();
    for (db::Query* q : {quePx.get(), qRI.get(), qRN.get(), qFor.get()}) {
        try {
            if (q->active() && q->state() != db::DatasetState::Browse) q->cancel();
            q->close();
        } catch (...) {
            // Closing a window must not fail; a pending change was saved after its post.
        }
    }
}

void TfrmFor::WireRestrictions(db::Query& q, bool ingredients)
{
    auto& ev = q.events();
    if (ingredients) {
        ev.beforePost = [this](db::Dataset& d) {
            CheckIngredientMin(d.fieldByName("Min").asFloat(), Weight());
        };
    } else {
        ev.beforePost = [this](db::Dataset& d) {
            if (!EditarConDialogo) return;
            CheckNutrientRow(optionalFloat(d.fieldByName("Min")), optionalFloat(d.fieldByName("Max")));
        };
    }
    auto save = [this](db::Dataset& d) {
        DataChanged = true;
        if (!bulk_) SaveDataSet(d);
    };
    ev.afterPost = save;
    ev.afterDelete = save;
}

// --- building --------------------------------------------------------------

void TfrmFor::BuildActions()
{
    AddWindowActions(actions, *this, {
        {"acLeastCost", "&Hallar mínimo costo", "F9", -1, "Calcular mínimo costo", "system-run"},
        {"acProp", "&Propiedades", "F2", -1, "Ver propiedades de la fórmula", ""},
        {"acRIns", "&Restricciones", "F3", -1, "", ""},
        {"acTabSol", "&Solución", "F4", -1, "", ""},
        {"dsRIEdit", "E&ditar", "", -1, "", ""},
        {"dsRIDelete", "&Borrar", "", -1, "", ""},
        {"acInsAll", "&Insertar", "", -1, "", ""},
        {"acCopyLRI", "Copiar restric.", "", -1, "", ""},
        {"acPrecio", "Cambiar Precio", "", -1, "Cambiar el precio del insumo", ""},
        {"dsRNEdit", "E&ditar", "", -1, "", ""},
        {"dsRNDelete", "&Borrar", "", -1, "", ""},
        {"acNutAll", "&Insertar", "", -1, "", ""},
        {"acCopyLRN", "Copiar restric.", "", -1, "", ""},
        {"acFactor", "Factorización", "", -1, "", ""},
        {"dsForEdit", "&Cambiar", "", -1, "", ""},
        {"dsForPost", "&Aceptar", "", -1, "", ""},
        {"dsForCancel", "&Cancelar", "", -1, "", ""},
        {"acBatch", "Preparar &batch", "F6", -1, "", ""},
        {"acAcumular", "Acumular", "F7", -1, "Acumular los reportes o verlos uno por uno", ""},
        {"acSol", "Ver &solución", "F2", -1, "", ""},
        {"acSolFrac", "Sol. Fraccionada", "Shift+F2", -1, "", ""},
        {"acVCN", "&Cont. nutricional", "F3", -1, "Ver contenido nutricional", ""},
        {"acVR", "Ver &resumen", "F4", -1, "Ver resumen", ""},
        {"acVSP", "Sensibilidad de &precios", "F5", -1, "Ver sensibilidad de precios", ""},
        {"acVSI", "Sensibilidad de &insumos", "", -1, "", ""},
        {"acVSN", "Sensibilidad de &nutrientes", "", -1, "", ""},
        {"acPrtSol", "&Imprimir reporte", "", -1, "Imprimir solución", ""},
        {"acSavSol", "Guardar reporte", "", -1, "Guardar solución", ""},
        {"acExcel", "Exportar a Excel®", "", -1, "Envia la solución a MS Excel®", ""},
    });
    actions.setExecuteHook([] { PlayClickSound(); });
    actions.action("acAcumular")->setCheckable(true);

    actions.onExecute("acLeastCost", [this] { acLeastCostExecute(); });
    actions.onExecute("acProp", [this] { ShowPage(0); });
    actions.onExecute("acRIns", [this] { ShowPage(1); });
    actions.onExecute("acTabSol", [this] { ShowPage(2); });
    actions.onExecute("dsRIEdit", [this] { EditarRI(); });
    actions.onExecute("dsRIDelete", [this] { BorrarRI(); });
    actions.onExecute("acInsAll", [this] { InsertarInsumos(); });
    actions.onExecute("acCopyLRI", [this] { CopiarRestricciones(true); });
    actions.onExecute("acPrecio", [this] { CambiarPrecio(); });
    actions.onExecute("dsRNEdit", [this] { EditarRN(); });
    actions.onExecute("dsRNDelete", [this] { BorrarRN(); });
    actions.onExecute("acNutAll", [this] { InsertarNutrientes(); });
    actions.onExecute("acCopyLRN", [this] { CopiarRestricciones(false); });
    actions.onExecute("acFactor", [this] { Factorizacion(); });
    actions.onExecute("dsForEdit", [this] {
        if (qFor->active() && qFor->state() == db::DatasetState::Browse) qFor->edit();
        UpdateActions();
    });
    actions.onExecute("dsForPost", [this] { PostProperties(); });
    actions.onExecute("dsForCancel", [this] { CancelProperties(); });
    actions.onExecute("acAcumular", [this] {
        if (Motor) Motor->Accumulate = actions.action("acAcumular")->isChecked();
    });
    // The report actions write the heading and one report of the last solve.
    auto report = [this](const char* name, std::function<void(TMixObject3&)> op) {
        actions.onExecute(name, [this, op] {
            if (!Motor) return;
            Motor->ReportHeader();
            op(*Motor);
        });
        AddResultAction(actions.action(name));
    };
    report("acSol", [](TMixObject3& m) { m.ReportSolution(); });
    report("acSolFrac", [](TMixObject3& m) { m.ReportFractioned(); });
    report("acVCN", [](TMixObject3& m) { m.ReportNutrientContent(m.ByWeight != 0); });
    report("acVR", [](TMixObject3& m) { m.ReportSummary(); });
    report("acVSP", [](TMixObject3& m) { m.ReportPriceSensitivity(); });
    report("acVSI", [](TMixObject3& m) { m.ReportIngredientSensitivity(); });
    report("acVSN", [](TMixObject3& m) { m.ReportNutrientSensitivity(); });
    for (const FormulaHook hook : {FormulaHook::acBatch, FormulaHook::acPrtSol, FormulaHook::acSavSol, FormulaHook::acExcel})
        actions.onExecute(nameOf(hook), [this, hook] { RunHook(hook); });
    AddResultAction(actions.action("acBatch"));
    AddResultAction(actions.action("acExcel"));

    menuFormula = new QMenu(qs("&Fórmula"), this);
    menuFormula->addAction(actions.action("acLeastCost"));
    menuFormula->addSeparator();
    QMenu* view = menuFormula->addMenu(qs("&Ver/Editar"));
    view->addAction(actions.action("acProp"));
    view->addAction(actions.action("acRIns"));
    view->addAction(actions.action("acTabSol"));
    QAction* sep1 = menuFormula->addSeparator();
    sep1->setObjectName("sepResults1");
    for (const char* n : {"acSol", "acSolFrac", "acVCN", "acVR"}) menuFormula->addAction(actions.action(n));
    menuFormula->addSeparator();
    for (const char* n : {"acVSP", "acVSI", "acVSN"}) menuFormula->addAction(actions.action(n));
    QAction* sep2 = menuFormula->addSeparator();
    sep2->setObjectName("sepResults2");
    menuFormula->addAction(actions.action("acBatch"));
    menuFormula->addSeparator();
    menuFormula->addAction(actions.action("acPrtSol"));
    menuFormula->addAction(actions.action("acSavSol"));
}

void TfrmFor::AddResultAction(QAction* action) { resultActions_.push_back(action); }

void TfrmFor::RunHook(FormulaHook hook)
{
    if (const FormulaWindowHook run = formulaHook(hook)) run(*this);
}

QList<QMenu*> TfrmFor::mergedMenus() const { return {menuFormula}; }

namespace {
QPushButton* actionButton(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QString("btn_") + action->objectName());
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    });
    b->setEnabled(action->isEnabled());
    return b;
}
}  // namespace

void TfrmFor::BuildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // The header: the formula's name and the solve button.
    auto* header = new QHBoxLayout;
    edNombreFormula = AddNameHeader(header, this, qs("Fórmula"), "edNombreFormula");
    edNombreFormula->setReadOnly(true);
    edNombreFormula->setMinimumWidth(320);
    const QFont big = edNombreFormula->font();
    btnLeastCost = new QToolButton(this);
    btnLeastCost->setObjectName("btnLeastCost");
    btnLeastCost->setDefaultAction(actions.action("acLeastCost"));
    btnLeastCost->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnLeastCost->setFont(big);
    btnLeastCost->setMinimumHeight(40);
    btnLeastCost->setIconSize(QSize(24, 24));
    header->addSpacing(12);
    header->addWidget(btnLeastCost);
    layout->addLayout(header);

    pages = new QTabWidget(this);
    pages->setObjectName("pages");
    pages->setDocumentMode(true);
    layout->addWidget(pages, 1);

    // "&Propiedades"
    tsProp = new QWidget;
    tsProp->setObjectName("tsProp");
    auto* pl = new QVBoxLayout(tsProp);
    auto* nameRow = new QHBoxLayout;
    auto* lbName = new QLabel(qs("Nombre"), tsProp);
    eNombre = new QLineEdit(tsProp);
    eNombre->setObjectName("eNombre");
    eNombre->setMaxLength(40);
    lbName->setBuddy(eNombre);
    nameRow->addWidget(lbName);
    nameRow->addWidget(eNombre, 1);
    pl->addLayout(nameRow);
    auto* gbDefCon = new QGroupBox(qs("Formular en base a:"), tsProp);
    gbDefCon->setObjectName("rgDefCon");
    auto* gl = new QVBoxLayout(gbDefCon);
    auto* rb0 = new QRadioButton(qs("Porcentaje de insumos (%)"), gbDefCon);
    auto* rb1 = new QRadioButton(qs("Peso del alimento (Kg.)"), gbDefCon);
    gl->addWidget(rb0);
    gl->addWidget(rb1);
    rgDefCon = new QButtonGroup(gbDefCon);
    rgDefCon->addButton(rb0, 0);
    rgDefCon->addButton(rb1, 1);
    pl->addWidget(gbDefCon);
    gbPeso = new QGroupBox(qs("Peso del alimento"), tsProp);
    gbPeso->setObjectName("gbPeso");
    gbPeso->setMinimumHeight(81);
    auto* wl = new QVBoxLayout(gbPeso);
    lbBase = new QLabel(gbPeso);
    lbBase->setObjectName("lbBase");
    wl->addWidget(lbBase);
    auto* consRow = new QHBoxLayout;
    eCons = new ui::NumberSpin(gbPeso);
    eCons->setObjectName("eCons");
    eCons->setDecimals(4);
    eCons->setDisplayFormat("0.####");
    eCons->setAllowEmpty(false);
    eCons->setRange(0, 1e9);
    eCons->setMinimumWidth(120);
    consRow->addWidget(eCons);
    consRow->addWidget(new QLabel(qs("Kgs."), gbPeso));
    consRow->addStretch();
    wl->addLayout(consRow);
    pl->addWidget(gbPeso);
    auto* propButtons = new QHBoxLayout;
    QPushButton* bPost = nullptr;
    for (const char* n : {"dsForEdit", "dsForPost", "dsForCancel"}) {
        QPushButton* b = actionButton(actions.action(n), tsProp);
        if (std::string(n) == "dsForPost") bPost = b;
        propButtons->addWidget(b);
    }
    bPost->setDefault(true);
    propButtons->addStretch();
    pl->addLayout(propButtons);
    pl->addStretch();
    connect(eNombre, &QLineEdit::textEdited, this,
            [this](const QString& t) { PropertiesEdited("Nombre", db::Value(t.toStdString())); });
    connect(rgDefCon, &QButtonGroup::idClicked, this, [this](int id) {
        gbPeso->setVisible(id == 1);
        PropertiesEdited("DefCon", db::Value(id));
    });
    connect(eCons, &ui::NumberSpin::valueEdited, this,
            [this] { PropertiesEdited("Cons", db::Value(eCons->valueOr(0))); });

    // "&Restricciones"
    tsForm = new QWidget;
    tsForm->setObjectName("tsForm");
    BuildGrids();

    // "&Resultados"
    tsSal = new QWidget;
    tsSal->setObjectName("tsSal");
    auto* sl = new QVBoxLayout(tsSal);
    re = NewReportEditor(tsSal);
    sl->addWidget(re);
    reSink = std::make_unique<TextDocumentReportSink>(re->document());

    pages->addTab(tsProp, qs("&Propiedades"));
    pages->addTab(tsForm, qs("&Restricciones"));
    pages->addTab(tsSal, qs("&Resultados"));
    pages->setCurrentIndex(1);
    connect(pages, &QTabWidget::currentChanged, this, [this](int) {
        PlayClickSound();
        ApplySharedKeys();
    });
}

namespace {
// The name takes what the panel leaves; a figure column holds a bold
// "99999.9999", a unit column its title.
void fitColumns(ui::DbGrid* grid, int unitColumn)
{
    QFont bold = grid->font();
    bold.setBold(true);
    const int figure = QFontMetrics(bold).horizontalAdvance("99999.9999") + 16;
    const int unit = grid->horizontalHeader()->fontMetrics().horizontalAdvance("Unidad") + 24;
    for (int c = 1; c < grid->model()->columnCount(); ++c) grid->setColumnWidth(c, c == unitColumn ? unit : figure);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->horizontalHeader()->setMinimumSectionSize(40);
}
}  // namespace

void TfrmFor::BuildGrids()
{
    auto* layout = new QHBoxLayout(tsForm);
    auto* split = new QSplitter(Qt::Horizontal, tsForm);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    auto panel = [&](const char* title, ui::DbGrid*& grid, const char* name) {
        auto* w = new QWidget(split);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        auto* t = new QLabel(qs(title), w);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        grid = new ui::DbGrid(w);
        grid->setObjectName(name);
        grid->setRowSelect(true);
        grid->setReadOnly(true);
        grid->setAlternatingRowColors(true);
        grid->setTitleSort(true);
        grid->setEnterKey(ui::DbGrid::EnterKey::Activate);
        v->addWidget(grid, 1);
        auto* buttons = new QHBoxLayout;
        v->addLayout(buttons);
        split->addWidget(w);
        return buttons;
    };

    // Ingredient restrictions.
    QHBoxLayout* bl = panel("Restricciones de insumos", dbg, "dbg");
    for (const char* n : {"dsRIEdit", "acInsAll", "dsRIDelete", "acCopyLRI", "acPrecio"})
        bl->addWidget(actionButton(actions.action(n), dbg->parentWidget()));
    bl->addStretch();
    modelRI = std::make_unique<ui::DatasetModel>(*qRI);
    modelRI->setSortLine(kSortLine);
    modelRI->addColumn("Nombre", qs("Nombre"));
    const int cPrecio = modelRI->addLookup(qs("Precio"), "CNI", *quePx, "Ins", "Valor");
    modelRI->setDisplayFormat(cPrecio, ".0000");
    modelRI->setColumnStyle(cPrecio, ui::CellStyle{QColor(Qt::darkBlue), {}, false});
    modelRI->setSortText(cPrecio, "");
    const int cUnidad = modelRI->addCalculated(
        qs("Unidad"), [this](const db::Dataset&, int) { return db::Value(Weight().unit()); }, db::FieldType::Alpha);
    modelRI->setSortText(cUnidad, "");
    auto bound = [this](const char* field, bool money) {
        return [this, field, money](const db::Dataset& d, int row) {
            const int c = d.fieldIndex(field);
            const double kg = Weight().toKg(d.value(row, c).asFloat());
            return money ? db::Value(Money::fromDouble(kg)) : db::Value(kg);
        };
    };
    colRIMin = modelRI->addCalculated(qs("Mínimo"), bound("Min", true), db::FieldType::Money);
    modelRI->setDisplayFormat(colRIMin, "#.0000");
    modelRI->setSortText(colRIMin, "R.\"Min\"");
    colRIResul = modelRI->addColumn("Resul", qs("Resultado"));
    modelRI->setDisplayFormat(colRIResul, "0.0000");
    modelRI->setColumnStyle(colRIResul, ui::CellStyle{{}, {}, true});
    const int cMax = modelRI->addCalculated(qs("Máximo"), bound("Max", false), db::FieldType::Number);
    modelRI->setDisplayFormat(cMax, "#.0000");
    modelRI->setSortText(cMax, "R.\"Max\"");
    modelRI->setStyler([this](const db::Dataset& d, int row, int column, ui::CellStyle& style) {
        if (column != colRIResul || !Motor) return;
        const auto code = std::int32_t(d.value(row, d.fieldIndex("CNI")).asInteger());
        if (RestrictionBroken(&Motor->Insumos, code)) style.foreground = QColor(Qt::red);
    });
    dbg->setDatasetModel(modelRI.get());
    fitColumns(dbg, cUnidad);

    // Nutrient restrictions.
    QHBoxLayout* nl = panel("Restricciones de nutrientes", dbg2, "dbg2");
    for (const char* n : {"dsRNEdit", "acNutAll", "dsRNDelete", "acCopyLRN"})
        nl->addWidget(actionButton(actions.action(n), dbg2->parentWidget()));
    btnAplicativos = new QToolButton(dbg2->parentWidget());
    btnAplicativos->setObjectName("btnAplicativos");
    btnAplicativos->setText(qs("&Aplicativos"));
    btnAplicativos->setPopupMode(QToolButton::InstantPopup);
    btnAplicativos->setMenu(new QMenu(btnAplicativos));   // filled by the complement programs
    nl->addWidget(btnAplicativos);
    nl->addWidget(actionButton(actions.action("acFactor"), dbg2->parentWidget()));
    nl->addStretch();
    modelRN = std::make_unique<ui::DatasetModel>(*qRN);
    modelRN->setSortLine(kSortLine);
    modelRN->addColumn("Nombre", qs("Nombre"));
    modelRN->addColumn("Unidad", qs("Unidad"));
    colRNMin = modelRN->addColumn("Min", qs("Mínimo"));
    modelRN->setDisplayFormat(colRNMin, ".0000");
    colRNResul = modelRN->addColumn("Resul", qs("Resultado"));
    modelRN->setDisplayFormat(colRNResul, "0.0000");
    modelRN->setColumnStyle(colRNResul, ui::CellStyle{{}, {}, true});
    const int cNMax = modelRN->addColumn("Max", qs("Máximo"));
    modelRN->setDisplayFormat(cNMax, ".0000");
    modelRN->setStyler([this](const db::Dataset& d, int row, int column, ui::CellStyle& style) {
        if (column != colRNResul || !Motor) return;
        const auto code = std::int32_t(d.value(row, d.fieldIndex("CNI")).asInteger());
        if (RestrictionBroken(&Motor->Nutrientes, code)) style.foreground = QColor(Qt::red);
    });
    dbg2->setDatasetModel(modelRN.get());
    fitColumns(dbg2, 1);

    // Keys and double clicks of the grids.
    dbg->setOnActivated([this](int) { ui::runGuarded([this] { EditarRI(); }); });
    dbg2->setOnActivated([this](int) { ui::runGuarded([this] { EditarRN(); }); });
    dbg->setKeyHandler([this](QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Right: dbg2->setFocus(); return true;
        case Qt::Key_Insert: actions.action("acInsAll")->trigger(); return true;
        case Qt::Key_Delete: actions.action("dsRIDelete")->trigger(); return true;
        default: return false;
        }
    });
    dbg2->setKeyHandler([this](QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Left: dbg->setFocus(); return true;
        case Qt::Key_Insert: actions.action("acNutAll")->trigger(); return true;
        case Qt::Key_Delete: actions.action("dsRNDelete")->trigger(); return true;
        default: return false;
        }
    });
}

void TfrmFor::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Both panels of the restrictions page share its width equally.
    if (auto* split = tsForm ? tsForm->findChild<QSplitter*>() : nullptr) {
        const int half = split->width() / 2;
        split->setSizes({half, split->width() - half});
    }
}

// --- opening ---------------------------------------------------------------

void TfrmFor::OpenQuery(db::Query& q, std::int32_t formula)
{
    q.close();
    q.param(&q == qFor.get() ? "Codigo" : "_LR").setInteger(formula);
    q.setReadOnly(SisOpc.RO);
    q.open();
}

void TfrmFor::Inicializar(std::int32_t group, std::int32_t formula)
{
    GrupoActual = group != 0 ? group : DBDef.Categoria;
    OpenQuery(*qFor, formula);
    if (qFor->isEmpty()) throw std::runtime_error("Error: la fórmula no existe");
    quePx->close();
    quePx->param("iPrecio").setInteger(dm ? dm->PriceNutrientOf(std::int32_t(qFor->fieldByName("Cat").asInteger())) : 0);
    quePx->open();
    OpenQuery(*qRI, formula);
    OpenQuery(*qRN, formula);
    MostrarTitulo();
    EditarConDialogo = true;
    UpdateActions();
}

void TfrmFor::MostrarTitulo()
{
    lbBase->setText(qs("El peso del alimento esta expresado en BASE ") + (DBDef.UsarMS ? qs("SECA") : qs("FRESCA")));
    const std::string name = qFor->active() && !qFor->isEmpty() ? qFor->fieldByName("Nombre").asString() : "";
    const std::string group = dm ? dm->NameOf(ckGroup, GrupoActual) : "";
    setWindowTitle(QString::fromStdString("Fórmula : " + name + " -- Grupo " + group));
    edNombreFormula->setText(QString::fromStdString(name));
    ShowProperties();
}

void TfrmFor::ShowProperties()
{
    if (!qFor->active() || qFor->isEmpty()) return;
    showingProperties_ = true;
    eNombre->setText(QString::fromStdString(qFor->fieldByName("Nombre").asString()));
    const int defCon = qFor->fieldByName("DefCon").asInteger() != 0 ? 1 : 0;
    rgDefCon->button(defCon)->setChecked(true);
    gbPeso->setVisible(defCon == 1);
    eCons->setValue(qFor->fieldByName("Cons").asFloat());
    const bool ro = !qFor->canModify();
    eNombre->setReadOnly(ro);
    for (QAbstractButton* b : rgDefCon->buttons()) b->setEnabled(!ro);
    eCons->setReadOnly(ro);
    showingProperties_ = false;
}

void TfrmFor::PropertiesEdited(const char* field, const db::Value& value)
{
    if (showingProperties_ || !qFor->active() || qFor->isEmpty() || !qFor->canModify()) return;
    ui::runGuarded([&] {
        if (qFor->state() == db::DatasetState::Browse) qFor->edit();
        qFor->fieldByName(field).setValue(value);
        UpdateActions();
    });
}

void TfrmFor::PostProperties()
{
    if (!qFor->active() || qFor->state() == db::DatasetState::Browse) return;
    // Refused, the properties stay in edit for a correction; nothing is written.
    CheckFormulaProperties(qFor->fieldByName("Nombre").asString(), std::int32_t(qFor->fieldByName("DefCon").asInteger()),
                           qFor->fieldByName("Cons").asFloat());
    qFor->post();
    const std::int32_t code = FormulaCode();
    OpenQuery(*qFor, code);
    MostrarTitulo();
    UpdateActions();
    postWindowMessage(this, WM_FORMULACMD, FC_REFRESH_RI, 0);
}

void TfrmFor::CancelProperties()
{
    if (qFor->active() && qFor->state() != db::DatasetState::Browse) qFor->cancel();
    ShowProperties();
    UpdateActions();
}

// --- state -----------------------------------------------------------------

FeedWeight TfrmFor::Weight() const
{
    if (!qFor->active() || qFor->isEmpty()) return {};
    return {std::int32_t(qFor->fieldByName("DefCon").asInteger()), qFor->fieldByName("Cons").asFloat()};
}

std::int32_t TfrmFor::FormulaCode() const
{
    return qFor->active() && !qFor->isEmpty() ? std::int32_t(qFor->fieldByName("Codigo").asInteger()) : 0;
}

void TfrmFor::UpdateActions()
{
    auto set = [this](const char* name, bool on) { actions.action(name)->setEnabled(on); };
    auto browsable = [](const db::Query& q) {
        return q.active() && q.canModify() && !q.isEmpty() && q.state() == db::DatasetState::Browse;
    };
    const bool riRows = qRI->active() && !qRI->isEmpty();
    set("acLeastCost", riRows);
    set("acPrecio", riRows);
    set("dsRIEdit", browsable(*qRI));
    set("dsRIDelete", browsable(*qRI));
    set("dsRNEdit", browsable(*qRN));
    set("dsRNDelete", browsable(*qRN));
    set("acInsAll", qRI->active() && qRI->canModify());
    set("acNutAll", qRN->active() && qRN->canModify());
    set("acCopyLRI", qRI->active() && qRI->canModify());
    set("acCopyLRN", qRN->active() && qRN->canModify());
    set("acFactor", qRN->active() && !qRN->isEmpty());
    const bool forEditing = qFor->active() && qFor->state() != db::DatasetState::Browse;
    set("dsForEdit", qFor->active() && qFor->canModify() && !forEditing);
    set("dsForPost", forEditing);
    set("dsForCancel", forEditing);
    for (QAction* a : resultActions_) a->setEnabled(solved_);
}

void TfrmFor::ApplyResulColumns()
{
    if (dbg) dbg->setColumnHidden(colRIResul, !resulShown_);
    if (dbg2) dbg2->setColumnHidden(colRNResul, !resulShown_);
}

void TfrmFor::ShowResults(bool shown)
{
    pages->setTabVisible(2, shown);
    for (const char* n : {"acTabSol", "acBatch", "acSol", "acVCN", "acVSP", "acVSI", "acVSN", "acVR"})
        actions.action(n)->setVisible(shown);
    for (QAction* a : menuFormula->actions())
        if (a->objectName().startsWith("sepResults")) a->setVisible(shown);
    actions.action("acSolFrac")->setVisible(true);
    UpdateActions();
    ApplySharedKeys();
}

void TfrmFor::ApplySharedKeys()
{
    // F2, F3 and F4 open the pages, and on the results page they run its
    // reports instead: one action holds each key at a time, so a key never
    // meets two actions (which would fire neither).
    const bool onResults = pages && pages->currentIndex() == 2 && pages->isTabVisible(2);
    const std::pair<const char*, const char*> shared[] = {
        {"acProp", "acSol"}, {"acRIns", "acVCN"}, {"acTabSol", "acVR"}};
    const char* keys[] = {"F2", "F3", "F4"};
    for (int i = 0; i < 3; ++i) {
        actions.action(shared[i].first)->setShortcut(onResults ? QKeySequence() : QKeySequence(keys[i]));
        actions.action(shared[i].second)->setShortcut(onResults ? QKeySequence(keys[i]) : QKeySequence());
    }
}

void TfrmFor::ShowPage(int page)
{
    if (page == 2 && !pages->isTabVisible(2)) return;
    pages->setCurrentIndex(page);
}

// --- messages --------------------------------------------------------------

bool TfrmFor::event(QEvent* e)
{
    if (e->type() == WindowMessageEvent::eventType()) {
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        if (m.message() == WM_FORMULACMD) {
            ui::runGuarded([&] { FormulaCommand(m.code()); });
            return true;
        }
    }
    return QWidget::event(e);
}

void TfrmFor::FormulaCommand(std::int32_t code)
{
    switch (code) {
    case FC_SOLVE: acLeastCostExecute(); break;
    case FC_REFRESH_RI: RefrescarRI(); break;
    case FC_COMPLEMENT_DONE:
        RunHook(FormulaHook::ImportarComplemento);
        break;
    default: break;   // any other code is ignored
    }
}

void TfrmFor::RefrescarRI()
{
    if (qRI->active()) qRI->refresh();
}

void TfrmFor::closeEvent(QCloseEvent* e)
{
    if (!formulaGone_)
        ui::runGuarded([this] {
            finishEdit(*qRI);
            finishEdit(*qRN);
        });
    quePx->close();
    qRI->close();
    qRN->close();
    Motor.reset();
    DatosAplicativo.reset();
    postMainCommand(MC_REFRESH_WINDOW, 4);
    QWidget::closeEvent(e);
}

// --- the solve -------------------------------------------------------------

void TfrmFor::acLeastCostExecute()
{
    if (!qRI->active() || qRI->isEmpty()) return;
    finishEdit(*qRI);
    finishEdit(*qRN);
    // A ration of 0 kg is no solution: the previous results stay.
    const FeedWeight w = Weight();
    CheckFeedWeight(w.defCon, w.cons);
    resulShown_ = true;
    ApplyResulColumns();
    Motor.reset();
    Motor = std::make_unique<TMixObject3>(reSink.get(), FormulaCode(), w.defCon, static_cast<float>(w.cons));
    Motor->ContentTable = &mtCN;
    mtCN.clear();
    Motor->Accumulate = actions.action("acAcumular")->isChecked();
    try {
        Motor->Mix();
        KeepSolveResults();
        // Reread in place: the grids keep their current rows and paint once.
        qRI->refresh();
        qRN->refresh();
        Motor->ReportHeader();
        Motor->ReportSolution();
        solved_ = true;
        ShowResults(true);
        pages->setCurrentIndex(2);
        re->moveCursor(QTextCursor::Start);
    } catch (...) {
        solved_ = false;
        ShowResults(false);
        if (pages->currentIndex() == 2) pages->setCurrentIndex(1);
        throw;
    }
    if (!Motor->Feasible && Motor->Sugerencias.Count() > 0) {
        TfrmSug d(this);
        d.ListaSug = &Motor->Sugerencias;
        if (ui::execModal(d) == QDialog::Accepted) {
            AplicarSugerencias();
            postWindowMessage(this, WM_FORMULACMD, FC_SOLVE, 0);
        }
    }
}

void TfrmFor::KeepSolveResults()
{
    // The solve wrote the time and cost into LR; a later post of the
    // properties writes every field of qFor, so its row must hold them too.
    if (!qFor->active() || qFor->isEmpty()) return;
    if (qFor->state() == db::DatasetState::Browse) {
        qFor->refresh();
        return;
    }
    db::Query now(work(), "SELECT Ultima, Valor FROM LR WHERE Codigo = :c");
    now.param("c").setInteger(FormulaCode());
    now.open();
    if (now.isEmpty()) return;
    qFor->fieldByName("Ultima").setValue(now.value(0, 0));
    qFor->fieldByName("Valor").setValue(now.value(0, 1));
}

void TfrmFor::Bulk(db::Query& q, const std::function<void()>& body)
{
    EditarConDialogo = false;
    bulk_ = true;
    struct Restore {
        TfrmFor& w;
        ~Restore()
        {
            w.EditarConDialogo = true;
            w.bulk_ = false;
        }
    } restore{*this};
    try {
        body();
    } catch (...) {
        // The row that failed goes back; the rows changed before it are kept.
        if (q.state() != db::DatasetState::Browse) q.cancel();
        SaveDataSet(q);
        throw;
    }
    SaveDataSet(q);
}

void TfrmFor::AplicarSugerencias()
{
    if (!Motor) return;
    std::vector<BoundChange> changes;
    for (int i = 0; i < Motor->Sugerencias.Count(); ++i)
        if (const auto c = SuggestionChange(Motor->Sugerencias.Items(i))) changes.push_back(*c);
    for (db::Query* q : {qRI.get(), qRN.get()}) {
        const bool ingredients = q == qRI.get();
        Bulk(*q, [&] {
            for (const BoundChange& c : changes) {
                if (c.ingredient != ingredients) continue;
                // A suggestion whose row is gone changes nothing (never the current row).
                if (!q->locate("CNI", {db::Value(c.code)})) continue;
                q->edit();
                if (c.setMin) q->fieldByName("Min").setValue(db::Value(c.value));
                if (c.setMax) q->fieldByName("Max").setValue(db::Value(c.value));
                q->post();
            }
        });
    }
}

// --- restriction rows ------------------------------------------------------

std::string TfrmFor::NameOfCurrent(db::Query& q) const { return q.fieldByName("Nombre").asString(); }

bool TfrmFor::EditarRI()
{
    if (!qRI->active() || qRI->isEmpty() || !qRI->canModify()) return false;
    if (qRI->state() == db::DatasetState::Browse) qRI->edit();
    if (!EditarConDialogo) return false;
    const FeedWeight w = Weight();
    Money minAct = Money::fromDouble(w.toKg(qRI->fieldByName("Min").asFloat()));
    Money maxAct = Money::fromDouble(w.toKg(qRI->fieldByName("Max").asFloat()));
    const std::string name = NameOfCurrent(*qRI);
    const bool ok = w.byWeight()
                        ? EditarRestInsumoBase(name, minAct, maxAct, std::int32_t(qRI->fieldByName("CNI").asInteger()),
                                               static_cast<float>(w.limit()))
                        : EditarRestInsumo(name, minAct, maxAct, 100.0f);
    if (!ok) {
        qRI->cancel();
        return false;
    }
    const IngredientBounds b = StoredIngredientBounds(minAct, maxAct, w);
    qRI->fieldByName("Min").setValue(db::Value(b.min.toDouble()));
    qRI->fieldByName("Max").setValue(db::Value(b.max.toDouble()));
    PostOrRestore(*qRI);
    return true;
}

bool TfrmFor::EditarRN()
{
    if (!qRN->active() || qRN->isEmpty() || !qRN->canModify()) return false;
    if (qRN->state() == db::DatasetState::Browse) qRN->edit();
    if (!EditarConDialogo) return false;
    std::optional<double> min = optionalFloat(qRN->fieldByName("Min"));
    std::optional<double> max = optionalFloat(qRN->fieldByName("Max"));
    if (!EditarRestNutriente(NameOfCurrent(*qRN), min, max)) {
        qRN->cancel();
        return false;
    }
    qRN->fieldByName("Min").setValue(min ? db::Value(*min) : db::Value());
    qRN->fieldByName("Max").setValue(max ? db::Value(*max) : db::Value());
    PostOrRestore(*qRN);
    return true;
}

void TfrmFor::PostOrRestore(db::Query& q)
{
    // A row its checks refuse goes back to what it was: the grid leaves the
    // edit, and the refusal is shown by whoever called.
    try {
        q.post();
    } catch (...) {
        if (q.state() != db::DatasetState::Browse) q.cancel();
        throw;
    }
}

void TfrmFor::EditEach(db::Query& q, const std::vector<std::int32_t>& codes, bool (TfrmFor::*edit)())
{
    // Each pick gets its editor, whatever became of the ones before it.
    for (const std::int32_t code : codes) {
        ReopenQuery(q);
        if (!q.locate("CNI", {db::Value(code)})) continue;
        try {
            (this->*edit)();
        } catch (const std::exception& e) {
            ui::showError(e);
        }
    }
}

void TfrmFor::BorrarRI()
{
    if (qRI->active() && !qRI->isEmpty() && qRI->canModify()) qRI->remove();
}

void TfrmFor::BorrarRN()
{
    if (qRN->active() && !qRN->isEmpty() && qRN->canModify()) qRN->remove();
}

void TfrmFor::InsertarInsumos()
{
    const std::int32_t formula = FormulaCode();
    std::vector<std::int32_t> added;
    for (const std::int32_t code : PickIngredients(GrupoActual, formula, true)) {
        dm->AddIngredientRestriction(formula, code, Money(), Money::fromUnits(100), Money());
        DataChanged = true;
        added.push_back(code);
    }
    EditEach(*qRI, added, &TfrmFor::EditarRI);
}

void TfrmFor::InsertarNutrientes()
{
    const std::int32_t formula = FormulaCode();
    std::vector<std::int32_t> added;
    for (const std::int32_t code : PickNutrientsForFormula(GrupoActual, formula)) {
        dm->AddNutrientRestriction(formula, code, Money(), std::nullopt, Money());
        DataChanged = true;
        added.push_back(code);
    }
    EditEach(*qRN, added, &TfrmFor::EditarRN);
}

void TfrmFor::CopiarRestricciones(bool ingredients)
{
    db::Query& q = ingredients ? *qRI : *qRN;
    finishEdit(q);
    const std::int32_t own = FormulaCode();
    const std::int32_t source = PickFormula(GrupoActual, ingredients ? 1 : 0);
    if (source != -1 && source != own) {
        if (ingredients) dm->ReplaceIngredientRestrictions(source, own);
        else dm->ReplaceNutrientRestrictions(source, own);
        DataChanged = true;
    }
    ReopenQuery(q);
}

void TfrmFor::CambiarPrecio()
{
    if (!qRI->active() || qRI->isEmpty()) return;
    const auto ingredient = std::int32_t(qRI->fieldByName("CNI").asInteger());
    const auto priceNutrient = std::int32_t(quePx->param("iPrecio").value().asInteger());
    const db::Value price = quePx->lookup("Ins", {db::Value(ingredient)}, "Valor");
    const bool accepted = price.isNull() ? AddIngredientPrice(ingredient, priceNutrient)
                                         : EditIngredientPrice(ingredient, priceNutrient, price.asMoney());
    if (!accepted) return;
    ReopenQuery(*quePx);
    qRI->refresh();
}

void TfrmFor::Factorizacion()
{
    if (!qRN->active() || qRN->isEmpty()) return;
    finishEdit(*qRN);
    const db::Value edited = qRN->fieldByName("CNI").value();
    const std::optional<Money> oldMin = presentBound(qRN->fieldByName("Min"));
    const std::optional<Money> oldMax = presentBound(qRN->fieldByName("Max"));
    if (!EditarRN()) return;   // cancelled: the bounds stay as they were
    if (!qRN->locate("CNI", {edited})) return;
    const auto fMin = BoundFactor(oldMin, presentBound(qRN->fieldByName("Min")));
    const auto fMax = BoundFactor(oldMax, presentBound(qRN->fieldByName("Max")));
    if (!fMin && !fMax) return;
    dbg2->setUpdatesEnabled(false);
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{dbg2};
    Bulk(*qRN, [&] {
        for (int row = 0; row < qRN->rowCount(); ++row) {
            qRN->moveTo(row);
            if (qRN->fieldByName("CNI").value() == edited) continue;
            const auto min = presentBound(qRN->fieldByName("Min"));
            const auto max = presentBound(qRN->fieldByName("Max"));
            const bool changeMin = min && fMin;
            const bool changeMax = max && fMax;
            if (!changeMin && !changeMax) continue;
            qRN->edit();
            if (changeMin) qRN->fieldByName("Min").setValue(db::Value(ScaleBound(*min, *fMin).toDouble()));
            if (changeMax) qRN->fieldByName("Max").setValue(db::Value(ScaleBound(*max, *fMax).toDouble()));
            qRN->post();
        }
    });
    qRN->locate("CNI", {edited});
}

void TfrmFor::FormulaDeleted()
{
    formulaGone_ = true;
    for (db::Query* q : {qFor.get(), qRI.get(), qRN.get()})
        if (q->active() && q->state() != db::DatasetState::Browse) q->cancel();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void CloseWindowsOfMissingFormulas()
{
    std::vector<TfrmFor*> gone;
    for (TfrmFor* w : openWindows()) {
        if (w->formulaGone()) continue;
        db::Query q(work(), "SELECT COUNT(*) FROM LR WHERE Codigo = :c");
        q.param("c").setInteger(w->FormulaCode());
        q.open();
        if (q.value(0, 0).asInteger() == 0) gone.push_back(w);
    }
    // Closing may free a window: the list is taken before any closes.
    for (TfrmFor* w : gone) w->FormulaDeleted();
}

// --- opening a window ------------------------------------------------------

TfrmFor* AbrirFormula(QWidget* frame, std::int32_t group, std::int32_t formula)
{
    auto window = std::make_unique<TfrmFor>();
    try {
        window->Inicializar(group, formula);
    } catch (...) {
        // A formula that cannot be opened shows no window and no message.
        return nullptr;
    }
    TfrmFor* w = window.release();
    if (auto* mdi = dynamic_cast<ui::MdiFrame*>(frame)) {
        QMdiSubWindow* sub = mdi->addChild(w);
        sub->showMaximized();
        QObject::connect(sub, &QMdiSubWindow::windowStateChanged, w,
                         [](Qt::WindowStates before, Qt::WindowStates now) {
                             if ((before & Qt::WindowActive) && !(now & Qt::WindowActive))
                                 postMainCommand(MC_REFRESH_WINDOW, 4);
                         });
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
    return w;
}

}  // namespace tavro
