/*
 * Runs one formula's formulation window: a header with the name and the least-cost button, and
 * pages for the properties, the ingredient and nutrient restriction grids, and the results report.
 * Actions built in BuildActions drive the window. UpdateActions derives their enabled states from
 * the qFor, qRI and qRN queries, whose changes the Observer reports, and from solved_.
 * acLeastCostExecute solves into the report editor's sink and reveals the results through
 * ShowResults, which together with ApplySharedKeys moves F2 to F4 between page actions and report
 * actions. Other windows reach it by WM_FORMULACMD messages, and a static list of live windows
 * lets CloseWindowsOfMissingFormulas close those whose formula is gone.
 */
#include "windows/TfrmFor.h"

#include "platform/ipc/WindowMessages.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/Tdm.h"
#include "windows/GenProcUi.h"
#include "windows/MainCommands.h"
#include "windows/WindowParts.h"
#include "windows/dialogs/TfrmEditRI.h"
#include "windows/dialogs/TfrmEditRN.h"
#include "windows/dialogs/TfrmSelFor.h"
#include "windows/dialogs/TfrmSug.h"
#include "windows/rules/CatalogPickers.h"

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
    // Each constructor adds its window here and each destructor removes it, so the list holds only
    // live windows.
    static std::vector<TfrmFor*> w;
    return w;
}

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Keeps the actions' enabled states in step with the restriction queries.
struct TfrmFor::Observer : db::DatasetObserver {
    // A reset also reapplies the hidden state of the Resultado columns, besides the actions.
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

// Order matters here. The actions exist before BuildPages makes buttons from them, the grids exist
// before the observer and ApplyResulColumns touch them, and the results start hidden until a
// solve. RunHook passes the window to any hook registered for the results page and for the
// Aplicativos menu.
TfrmFor::TfrmFor(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmFor");
    openWindows().push_back(this);
    setWindowTitle(qs("Fórmula : "));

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
    // The window leaves the list first, so CloseWindowsOfMissingFormulas can no longer reach a
    // window that is being destroyed.
    std::erase(openWindows(), this);
    // The grids and models let go of the queries before these close.
    qRI->removeObserver(observer_.get());
    qRN->removeObserver(observer_.get());
    if (dbg) dbg->setDatasetModel(nullptr);
    if (dbg2) dbg2->setDatasetModel(nullptr);
    modelRI.reset();
    modelRN.reset();
    // The engine writes to the report editor's sink, which goes before the session.
    Motor.reset();
    DatosAplicativo.reset();
}

// --- building --------------------------------------------------------------

void TfrmFor::BuildActions()
{
    // F2, F3 and F4 are each given to a page action and to a report action; ApplySharedKeys later
    // leaves each key on only one of the two.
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
    // The execute hook plays the click sound for every action's execution.
    actions.setExecuteHook([] { PlayClickSound(); });
    // acAcumular is a toggle. Its checked state is read at every solve, and its own handler also
    // copies it into an engine that already exists.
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
    // Only an active qFor in Browse state is put into edit. UpdateActions then disables Cambiar
    // and enables Aceptar and Cancelar.
    actions.onExecute("dsForEdit", [this] {
        if (qFor->active() && qFor->state() == db::DatasetState::Browse) qFor->edit();
        UpdateActions();
    });
    actions.onExecute("dsForPost", [this] { PostProperties(); });
    actions.onExecute("dsForCancel", [this] { CancelProperties(); });
    actions.onExecute("acAcumular", [this] {
        // With no engine yet, the toggle lives only in the action until acLeastCostExecute passes
        // it to Solve.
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
    // The nutrient content report is told whether the engine formulated by weight, meaning
    // ByWeight is non-zero.
    report("acVCN", [](TMixObject3& m) { m.ReportNutrientContent(m.ByWeight != 0); });
    report("acVR", [](TMixObject3& m) { m.ReportSummary(); });
    report("acVSP", [](TMixObject3& m) { m.ReportPriceSensitivity(); });
    report("acVSI", [](TMixObject3& m) { m.ReportIngredientSensitivity(); });
    report("acVSN", [](TMixObject3& m) { m.ReportNutrientSensitivity(); });
    // Batch, print, save and export have no handler of their own. Each runs the hook registered
    // under its name and does nothing when none is registered.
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
    // The separators named sepResults frame the result items, so that ShowResults can hide them
    // together with those actions.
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
// A push button that mirrors an action: clicking it triggers the action. It starts with the
// action's enabled state and afterwards follows each change of enabled and visible.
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
    // The name field's font, as AddNameHeader left it, is reused for the solve button.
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

    pages = AddPages(layout, this);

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
    // bPost is the Aceptar button, made the page's default so that Enter posts the properties.
    bPost->setDefault(true);
    propButtons->addStretch();
    pl->addLayout(propButtons);
    pl->addStretch();
    // Every property editor reports through PropertiesEdited, which ignores changes while
    // ShowProperties fills the editors. textEdited fires on typing, not on setText.
    connect(eNombre, &QLineEdit::textEdited, this,
            [this](const QString& t) { PropertiesEdited("Nombre", db::Value(t.toStdString())); });
    connect(rgDefCon, &QButtonGroup::idClicked, this, [this](int id) {
        // Weight (id 1) shows the weight box and percentage (id 0) hides it, just as
        // ShowProperties does on load.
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
    // The window opens on the Restricciones page.
    pages->setCurrentIndex(1);
    // Every page change reassigns the shared keys, because the results page takes F2 to F4 while
    // it is current.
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
    // Column 0 is left out of the loop so that the stretch below can give it the rest of the
    // width.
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

    // Builds each panel as a bold centred title over a read-only, row-selecting grid that sorts by
    // its titles and activates on Enter. The returned layout is where the caller adds the panel's
    // buttons.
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
    // The ingredient grid shows the name, a price looked up in quePx by the row's CNI, the unit of
    // the current weight, both bounds converted by Weight(), and the result.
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
    // Reads the stored field and passes it through Weight().toKg, giving a Money for the minimum
    // and a plain number for the maximum.
    auto bound = [this](const char* field, bool money) {
        return [this, field, money](const db::Dataset& d, int row) {
            const int c = d.fieldIndex(field);
            const double kg = Weight().toKg(d.value(row, c).asFloat());
            return money ? db::Value(Money::fromDouble(kg)) : db::Value(kg);
        };
    };
    colRIMin = modelRI->addCalculated(qs("Mínimo"), bound("Min", true), db::FieldType::Money);
    modelRI->setDisplayFormat(colRIMin, "#.0000");
    // The calculated bounds sort by the stored columns R."Min" and R."Max"; price and unit are
    // given empty sort text.
    modelRI->setSortText(colRIMin, "R.\"Min\"");
    colRIResul = modelRI->addColumn("Resul", qs("Resultado"));
    modelRI->setDisplayFormat(colRIResul, "0.0000");
    modelRI->setColumnStyle(colRIResul, ui::CellStyle{{}, {}, true});
    const int cMax = modelRI->addCalculated(qs("Máximo"), bound("Max", false), db::FieldType::Number);
    modelRI->setDisplayFormat(cMax, "#.0000");
    modelRI->setSortText(cMax, "R.\"Max\"");
    // Only the Resultado cell is restyled: it turns red when IngredientMarked holds for the row's
    // CNI.
    modelRI->setStyler([this](const db::Dataset& d, int row, int column, ui::CellStyle& style) {
        if (column != colRIResul) return;
        if (IngredientMarked(std::int32_t(d.value(row, d.fieldIndex("CNI")).asInteger())))
            style.foreground = QColor(Qt::red);
    });
    dbg->setDatasetModel(modelRI.get());
    // Here the unit column is cUnidad; in the nutrient grid it is column 1, where Unidad comes
    // second.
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
    // The nutrient bounds are the stored fields themselves, with no weight conversion.
    colRNMin = modelRN->addColumn("Min", qs("Mínimo"));
    modelRN->setDisplayFormat(colRNMin, ".0000");
    colRNResul = modelRN->addColumn("Resul", qs("Resultado"));
    modelRN->setDisplayFormat(colRNResul, "0.0000");
    modelRN->setColumnStyle(colRNResul, ui::CellStyle{{}, {}, true});
    const int cNMax = modelRN->addColumn("Max", qs("Máximo"));
    modelRN->setDisplayFormat(cNMax, ".0000");
    modelRN->setStyler([this](const db::Dataset& d, int row, int column, ui::CellStyle& style) {
        if (column != colRNResul) return;
        // The Resultado cell turns red when NutrientMarked holds for the row's CNI.
        if (NutrientMarked(std::int32_t(d.value(row, d.fieldIndex("CNI")).asInteger())))
            style.foreground = QColor(Qt::red);
    });
    dbg2->setDatasetModel(modelRN.get());
    fitColumns(dbg2, 1);

    // Keys and double clicks of the grids.
    dbg->setOnActivated([this](int) { ui::runGuarded([this] { EditarRI(); }); });
    dbg2->setOnActivated([this](int) { ui::runGuarded([this] { EditarRN(); }); });
    // Left and right arrows move the focus between the two grids, and Insert and Delete trigger
    // that grid's insert and delete actions. Any other key returns false and goes to the grid's
    // own handling.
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
    if (tsForm) ShareWidthEqually(tsForm->findChild<QSplitter*>());
}

// --- opening ---------------------------------------------------------------

void TfrmFor::Inicializar(std::int32_t group, std::int32_t formula)
{
    // Open may throw, and AbrirFormula relies on that to drop the window; the title and actions
    // are set only after it returns.
    Open(group, formula);
    MostrarTitulo();
    UpdateActions();
}

void TfrmFor::MostrarTitulo()
{
    // The weight label names the basis from DBDef.UsarMS.
    lbBase->setText(qs("El peso del alimento esta expresado en BASE ") + (DBDef.UsarMS ? qs("SECA") : qs("FRESCA")));
    const std::string name = FormulaName();
    // Without dm, the group part of the title stays empty.
    const std::string group = dm ? dm->NameOf(ckGroup, GrupoActual) : "";
    setWindowTitle(QString::fromStdString("Fórmula : " + name + " -- Grupo " + group));
    edNombreFormula->setText(QString::fromStdString(name));
    ShowProperties();
}

// Copies qFor's row into the editors with showingProperties_ set, so that any signal they raise is
// not taken as a user edit. A closed or empty qFor leaves the editors as they are. A non-zero
// DefCon selects weight, and the editors become read-only when qFor cannot be modified.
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
    // Also returns while ShowProperties is filling the editors. Otherwise EditProperty writes the
    // field, and the actions are refreshed only when it returns true.
    if (showingProperties_) return;
    ui::runGuarded([&] {
        if (EditProperty(field, value)) UpdateActions();
    });
}

void TfrmFor::PostProperties()
{
    // Nothing is redrawn when the save fails. After a save, a refresh of the restriction rows is
    // posted to this window, so it runs once the current handler has returned.
    if (!SaveProperties()) return;
    MostrarTitulo();
    UpdateActions();
    postWindowMessage(this, WM_FORMULACMD, FC_REFRESH_RI, 0);
}

void TfrmFor::CancelProperties()
{
    // Discards the edit, then reloads the editors from qFor so that they show the stored row
    // again.
    CancelPropertyEdit();
    ShowProperties();
    UpdateActions();
}

// --- state -----------------------------------------------------------------

void TfrmFor::UpdateActions()
{
    auto set = [this](const char* name, bool on) { actions.action(name)->setEnabled(on); };
    // A browsable query is active, modifiable, non-empty and in Browse state. Solving and pricing
    // need only rows, editing and deleting need a browsable query, and insert, copy and
    // factorization need less.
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
    // Any state of qFor other than Browse counts as editing, which enables post and cancel and
    // disables change.
    const bool forEditing = qFor->active() && qFor->state() != db::DatasetState::Browse;
    set("dsForEdit", qFor->active() && qFor->canModify() && !forEditing);
    set("dsForPost", forEditing);
    set("dsForCancel", forEditing);
    // The result actions follow solved_ alone, whether or not they are visible.
    for (QAction* a : resultActions_) a->setEnabled(solved_);
}

void TfrmFor::ApplyResulColumns()
{
    // The Resultado columns stay hidden until a solve sets resulShown_.
    if (dbg) dbg->setColumnHidden(colRIResul, !resulShown_);
    if (dbg2) dbg2->setColumnHidden(colRNResul, !resulShown_);
}

void TfrmFor::ShowResults(bool shown)
{
    // Tab 2 is the results page. The listed actions follow shown, while acSolFrac is made visible
    // in every case.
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
    // The results page cannot be opened while it is still hidden, before a solve.
    if (page == 2 && !pages->isTabVisible(2)) return;
    pages->setCurrentIndex(page);
}

// --- messages --------------------------------------------------------------

bool TfrmFor::event(QEvent* e)
{
    if (e->type() == WindowMessageEvent::eventType()) {
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        // WM_FORMULACMD messages are consumed here and their code runs inside runGuarded. Every
        // other event goes on to QWidget.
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
    // FC_SOLVE is posted after suggestions are applied, and FC_REFRESH_RI after properties are
    // saved. FC_COMPLEMENT_DONE runs the import hook.
    case FC_SOLVE: acLeastCostExecute(); break;
    case FC_REFRESH_RI: RefrescarRI(); break;
    case FC_COMPLEMENT_DONE:
        RunHook(FormulaHook::ImportarComplemento);
        break;
    default: break;   // any other code is ignored
    }
}

void TfrmFor::closeEvent(QCloseEvent* e)
{
    // Pending restriction edits are finished unless the formula has been deleted, since
    // FormulaDeleted already dropped them then. Close, the release of DatosAplicativo and the
    // refresh request to the main window happen in every case.
    if (!formulaGone_)
        ui::runGuarded([this] {
            FinishEdit(*qRI);
            FinishEdit(*qRN);
        });
    Close();
    DatosAplicativo.reset();
    postMainCommand(MC_REFRESH_WINDOW, 4);
    QWidget::closeEvent(e);
}

// --- the solve -------------------------------------------------------------

void TfrmFor::acLeastCostExecute()
{
    // PrepareSolve may refuse, which leaves everything untouched. The Resultado columns are
    // revealed before the solve starts.
    if (!PrepareSolve()) return;
    resulShown_ = true;
    ApplyResulColumns();
    // On success the results page is shown, with the report scrolled to its start. On failure the
    // results are hidden again, the view leaves the hidden page, and the exception goes on to the
    // caller.
    try {
        Solve(reSink.get(), actions.action("acAcumular")->isChecked());
        ShowResults(true);
        pages->setCurrentIndex(2);
        re->moveCursor(QTextCursor::Start);
    } catch (...) {
        ShowResults(false);
        if (pages->currentIndex() == 2) pages->setCurrentIndex(1);
        throw;
    }
    // Suggestions are offered only after a successful solve. Accepting applies them and posts
    // FC_SOLVE, so the new solve starts after this handler has ended instead of inside it.
    if (HasSuggestions()) {
        TfrmSug d(this);
        d.ListaSug = &Motor->Sugerencias;
        if (ui::execModal(d) == QDialog::Accepted) {
            AplicarSugerencias();
            postWindowMessage(this, WM_FORMULACMD, FC_SOLVE, 0);
        }
    }
}

// --- restriction rows ------------------------------------------------------

bool TfrmFor::EditarRI()
{
    if (!CanChange(*qRI)) return false;
    // The row is put into edit before the dialog opens and is cancelled when the dialog is
    // refused. With EditarConDialogo false, the row stays in edit, no dialog opens and false is
    // returned.
    if (qRI->state() == db::DatasetState::Browse) qRI->edit();
    if (!EditarConDialogo) return false;
    const FeedWeight w = Weight();
    Money minAct = ShownIngredientMin();
    Money maxAct = ShownIngredientMax();
    const std::string name = qRI->fieldByName("Nombre").asString();
    // A weight formulation gets the basis editor, limited by the weight's limit; a percentage one
    // limits both bounds to 100.
    const bool ok = w.byWeight()
                        ? EditarRestInsumoBase(name, minAct, maxAct, std::int32_t(qRI->fieldByName("CNI").asInteger()),
                                               static_cast<float>(w.limit()))
                        : EditarRestInsumo(name, minAct, maxAct, 100.0f);
    if (!ok) {
        qRI->cancel();
        return false;
    }
    StoreIngredientBounds(minAct, maxAct);
    return true;
}

bool TfrmFor::EditarRN()
{
    if (!CanChange(*qRN)) return false;
    if (qRN->state() == db::DatasetState::Browse) qRN->edit();
    if (!EditarConDialogo) return false;
    std::optional<double> min, max;
    // Null bounds stay empty, and the nutrient editor shows them as free.
    if (!qRN->fieldByName("Min").isNull()) min = qRN->fieldByName("Min").asFloat();
    if (!qRN->fieldByName("Max").isNull()) max = qRN->fieldByName("Max").asFloat();
    if (!EditarRestNutriente(qRN->fieldByName("Nombre").asString(), min, max)) {
        qRN->cancel();
        return false;
    }
    StoreNutrientBounds(min, max);
    return true;
}

// For each picked code the query is reopened and the row located. Codes not found are skipped, and
// an error from one editor is shown without stopping the rest.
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

void TfrmFor::InsertarInsumos()
{
    // The codes returned by AddIngredients, from the pick made in the current group, each get the
    // ingredient editor in turn.
    EditEach(*qRI, AddIngredients(PickIngredients(GrupoActual, FormulaCode(), true)), &TfrmFor::EditarRI);
}

void TfrmFor::InsertarNutrientes()
{
    EditEach(*qRN, AddNutrients(PickNutrientsForFormula(GrupoActual, FormulaCode())), &TfrmFor::EditarRN);
}

void TfrmFor::CopiarRestricciones(bool ingredients)
{
    // A pending edit on the target query is finished before copying. PickFormula is given 1 for
    // ingredients and 0 for nutrients.
    FinishEdit(ingredients ? *qRI : *qRN);
    CopyRestrictionsFrom(ingredients, PickFormula(GrupoActual, ingredients ? 1 : 0));
}

void TfrmFor::CambiarPrecio()
{
    if (!qRI->active() || qRI->isEmpty()) return;
    const PriceOfRow p = CurrentPrice();
    // Edits the existing price of the row's ingredient, or adds one when the row has none.
    // PriceChanged runs only if the user accepted.
    const bool accepted = p.price ? EditIngredientPrice(p.ingredient, p.priceNutrient, *p.price)
                                  : AddIngredientPrice(p.ingredient, p.priceNutrient);
    if (accepted) PriceChanged();
}

void TfrmFor::Factorizacion()
{
    // Records the nutrient row's starting point before it is edited. If the edit is accepted and
    // FactorsOf yields factors, the other nutrients are scaled. Repainting of the grid is
    // suspended meanwhile, and Redraw's destructor turns it back on even when ScaleOtherNutrients
    // throws.
    if (!qRN->active() || qRN->isEmpty()) return;
    FinishEdit(*qRN);
    const FactorStart start = StartFactor();
    if (!EditarRN()) return;   // cancelled: the bounds stay as they were
    const std::optional<Factors> factors = FactorsOf(start);
    if (!factors) return;
    dbg2->setUpdatesEnabled(false);
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{dbg2};
    ScaleOtherNutrients(start, *factors);
}

void TfrmFor::FormulaDeleted()
{
    // formulaGone_ is set before closing so that closeEvent does not finish the dropped edits. A
    // window inside an MDI subwindow closes that subwindow; otherwise it closes itself.
    formulaGone_ = true;
    DropEdits();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void CloseWindowsOfMissingFormulas()
{
    std::vector<TfrmFor*> gone;
    for (TfrmFor* w : openWindows()) {
        // Windows already marked gone are skipped, so each one is closed once.
        if (!w->formulaGone() && !w->FormulaExists()) gone.push_back(w);
    }
    // Closing may free a window: the list is taken before any closes.
    for (TfrmFor* w : gone) w->FormulaDeleted();
}

// --- opening a window ------------------------------------------------------

TfrmFor* AbrirFormula(QWidget* frame, std::int32_t group, std::int32_t formula)
{
    // The unique_ptr owns the window until Inicializar succeeds, so a throw destroys it.
    auto window = std::make_unique<TfrmFor>();
    try {
        window->Inicializar(group, formula);
    } catch (...) {
        // A formula that cannot be opened shows no window and no message.
        return nullptr;
    }
    TfrmFor* w = window.release();
    // In an MDI frame the window opens maximized, and each loss of activation posts
    // MC_REFRESH_WINDOW. Elsewhere it becomes a standalone window deleted on close.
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
