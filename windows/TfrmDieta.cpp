/*
 * Implements the lots and diets dialog on three work-database tables linked master to detail:
 * LOTES, its DIETAS through LoteId, and their DETDIE rows through Die. A lot combo box on the
 * toolbar chooses the lot. Three tabs show the lot's diets with a weight calculator, the lot
 * report, and the rows of one diet. The combo boxes are refilled from the tables (FillLots, and
 * FillDiets through an observer on the diets table), and the filling_ flag keeps their
 * programmatic changes from being taken as user choices. Selections, calculations and closing
 * first post or cancel pending grid edits through PostEdits, and acCalc computes the report that
 * printing, saving and the Excel export use.
 */
#include "windows/TfrmDieta.h"

#include "platform/db/Database.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/DBDefinition.h"
#include "storage/DayNumber.h"
#include "storage/GenProcDb.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "windows/GenProcUi.h"
#include "windows/modules/TdmEst.h"
#include "windows/modules/TdmRep.h"
#include "windows/dialogs/TfrmListLote.h"
#include "windows/WindowRegistry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace tavro {

namespace {

// The single database all three tables are opened on.
db::Database& workDatabase() { return db::Database::alias(db::kWorkDatabaseAlias); }

QString qs(const char* text) { return QString::fromUtf8(text); }

// "Nombre, date" of a lot row, the date in the system's short format.
std::string lotText(const db::Dataset& lots, int row)
{
    const int name = lots.fieldIndex("Nombre"), date = lots.fieldIndex("Fecha");
    // With a null Fecha the text ends in ", " and has no date.
    std::string text = lots.value(row, name).asString() + ", ";
    const db::Value fecha = lots.value(row, date);
    // Fecha is a floating day count from the base date in the code; floor drops the time-of-day
    // fraction, so 2.75 gives the base plus two days, formatted with the system's short date
    // format.
    if (!fecha.isNull())
        text += QDate(1899, 12, 30)
                    .addDays(static_cast<qint64>(std::floor(fecha.asFloat())))
                    .toString(QString::fromStdString(DefinitionLocale::system().shortDateFormat))
                    .toStdString();
    return text;
}

QSpinBox* wholeNumber(QWidget* parent, const char* name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // Counts start at 0, so no negative number can be entered.
    s->setRange(0, INT_MAX);
    s->setAlignment(Qt::AlignRight);
    s->setFixedWidth(120);
    return s;
}

}  // namespace

// Follows the lot's diets: the diet list, the current diet, the actions.
struct TfrmDieta::Observer : db::DatasetObserver {
    explicit Observer(TfrmDieta& w) : window(w) {}
    void datasetReset(db::Dataset&) override { window.FillDiets(); }
    void rowInserted(db::Dataset&, int) override { window.FillDiets(); }
    void rowRemoved(db::Dataset&, int) override { window.FillDiets(); }
    void rowChanged(db::Dataset&, int) override { window.FillDiets(); }
    void currentRowChanged(db::Dataset&, int row) override
    {
        // Row changes are ignored while a combo is being filled, and so are rows outside the
        // combo's items, such as -1 with no current row.
        if (window.filling_ || row < 0 || row >= window.luDieta->count()) return;
        // filling_ stops FillDiets and the combo handlers from acting while the index is set.
        window.filling_ = true;
        window.luDieta->setCurrentIndex(row);
        window.filling_ = false;
    }
    TfrmDieta& window;
};

TfrmDieta::TfrmDieta(QWidget* parent)
    : QDialog(parent),
      tabLote(workDatabase(), "LOTES"),
      tabDieta(workDatabase(), "DIETAS"),
      tabDet(workDatabase(), "DETDIE"),
      observer_(std::make_unique<Observer>(*this))
{
    setObjectName("frmDieta");
    setWindowTitle("Dietas");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The diets follow the current lot (LoteId equal to its Codigo), and the diet rows follow the
    // current diet (Die equal to its Codigo).
    tabDieta.setMasterSource(&tabLote, "Codigo", "LoteId");
    tabDet.setMasterSource(&tabDieta, "Codigo", "Die");

    // Every write of a diet or a diet's row is a change of the work file,
    // and reaches the table's file at once for the feed-lot program.
    for (db::Table* t : {&tabDieta, &tabDet}) {
        t->events().beforePost = [](db::Dataset&) { DataChanged = true; };
        t->events().afterPost = [](db::Dataset& ds) { ds.flush(); };
    }

    // The actions must exist before BuildPages, which places them in the menu and the toolbars.
    BuildActions();
    BuildPages();
    // The observer is attached last because FillDiets uses luDieta and Button1, which BuildPages
    // creates.
    tabDieta.addObserver(observer_.get());
}

TfrmDieta::~TfrmDieta()
{
    // FormClose runs once, whether from done's path or here, posting what it can and closing the
    // tables before the observer goes.
    FormClose();
    tabDieta.removeObserver(observer_.get());
    // The grids are detached before their models are destroyed, so neither grid keeps a pointer to
    // a freed model.
    dbgDietas->setDatasetModel(nullptr);
    dbgDet->setDatasetModel(nullptr);
    modelDietas_.reset();
    modelDet_.reset();
}

void TfrmDieta::BuildActions()
{
    al.setParent(this);
    const ui::ActionSpec specs[] = {
        {"acCalc", "Calcular totales", "Ctrl+K", -1, "Hacer calculos del lote", "accessories-calculator"},
        {"acPrint", "&Imprimir", "Ctrl+P", -1, "Imprimir texto", "document-print"},
        {"acGTexto", "&Guardar texto", "", -1, "Guardar resultado en un archivo", "document-save"},
        {"acExcel", "Exportar a Excel®", "", -1, "", "x-office-spreadsheet"},
        {"acCerrar", "Cerrar", "", -1, "", "window-close"},
    };
    for (const ui::ActionSpec& s : specs) {
        QAction* a = al.add(s);
        // Shortcuts act only in this dialog and its children; adding the actions to the dialog
        // makes them work without the menu.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // Every action plays the click sound before its handler; Button1 is no action, so it plays the
    // sound itself.
    al.setExecuteHook([] { PlayClickSound(); });
    al.onExecute("acCalc", [this] { acCalcExecute(); });
    al.onExecute("acPrint", [this] { acPrintExecute(); });
    al.onExecute("acGTexto", [this] { acGTextoExecute(); });
    al.onExecute("acExcel", [this] { acExcelExecute(); });
    // Closing goes through done, which posts pending edits first.
    al.onExecute("acCerrar", [this] { accept(); });
}

void TfrmDieta::BuildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menu = new QMenuBar(this);
    QMenu* dietas = menu->addMenu(qs("&Dietas"));
    dietas->addAction(al.action("acCalc"));
    dietas->addSeparator();
    dietas->addAction(al.action("acPrint"));
    dietas->addAction(al.action("acGTexto"));
    dietas->addSeparator();
    dietas->addAction(al.action("acCerrar"));
    layout->setMenuBar(menu);

    tb = new QToolBar(this);
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* lotLabel = new QLabel(qs("L&ote: "), tb);
    luLote = new QComboBox(tb);
    luLote->setObjectName("luLote");
    luLote->setMinimumWidth(320);
    lotLabel->setBuddy(luLote);
    tb->addWidget(lotLabel);
    tb->addWidget(luLote);
    tb->addSeparator();
    tb->addAction(al.action("acCalc"));
    tb->addAction(al.action("acCerrar"));
    layout->addWidget(tb);
    connect(luLote, &QComboBox::activated, this, [this](int index) {
        if (filling_) return;
        // The item data is the lot's Codigo, as FillLots stores it.
        const std::int32_t lot = luLote->itemData(index).toInt();
        ui::runGuarded([this, lot] { SelectLot(lot); });
    });

    pc = new QTabWidget(this);
    pc->setDocumentMode(true);
    layout->addWidget(pc, 1);

    // "Cálculo de consumo": the lot's diets and the weight of one.
    tsCalc = new QWidget(pc);
    auto* calc = new QHBoxLayout(tsCalc);
    dbgDietas = new ui::DbGrid(tsCalc);
    dbgDietas->setObjectName("dbgDietas");
    modelDietas_ = std::make_unique<ui::DatasetModel>(tabDieta);
    modelDietas_->addColumn("Nombre", "Nombre");
    modelDietas_->addColumn("Fecha", "Fecha");
    modelDietas_->addColumn("Cant", "Peso");
    // Only the weight is editable: the name and date columns are read-only.
    modelDietas_->setDisplayFormat(2, "#,##0.00");
    modelDietas_->setColumnReadOnly(0, true);
    modelDietas_->setColumnReadOnly(1, true);
    dbgDietas->setDatasetModel(modelDietas_.get());
    dbgDietas->setTitleSort(false);
    dbgDietas->setColumnWidthChars(0, 32);
    dbgDietas->setColumnWidthChars(1, 12);
    dbgDietas->setColumnWidthChars(2, 14);
    calc->addWidget(dbgDietas, 1);

    auto* inputs = new QWidget(tsCalc);
    auto* form = new QFormLayout(inputs);
    Cantidad = wholeNumber(inputs, "Cantidad");
    Consumo = new ui::NumberSpin(inputs);
    Consumo->setObjectName("Consumo");
    // Consumo cannot be left empty and starts at 0, with two decimals.
    Consumo->setAllowEmpty(false);
    Consumo->setDecimals(2);
    Consumo->setDisplayFormat("0.##");
    Consumo->setFixedWidth(120);
    Consumo->setValue(0);
    Dias = wholeNumber(inputs, "Dias");
    Redondeo = wholeNumber(inputs, "Redondeo");
    auto withUnit = [inputs](QWidget* edit, const char* unit) {
        auto* row = new QWidget(inputs);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edit);
        h->addWidget(new QLabel(qs(unit), row));
        h->addStretch(1);
        return row;
    };
    form->addRow(qs("Cant. de animales"), withUnit(Cantidad, ""));
    form->addRow(qs("Consumo diario"), withUnit(Consumo, "Kgs/día"));
    form->addRow(qs("Días de consumo"), withUnit(Dias, ""));
    form->addRow(qs("Redondear preparación a "), withUnit(Redondeo, "Kgs"));
    Button1 = new QPushButton(qs("Calcula peso"), inputs);
    Button1->setObjectName("Button1");
    form->addRow(QString(), Button1);
    connect(Button1, &QPushButton::clicked, this, [this] {
        PlayClickSound();
        ui::runGuarded([this] { Button1Click(); });
    });
    auto* right = new QVBoxLayout;
    right->addWidget(inputs);
    right->addStretch(1);
    calc->addLayout(right);
    pc->addTab(tsCalc, qs("Cálculo de consumo"));

    // "Solución": the lot report.
    tsSol = new QWidget(pc);
    auto* sol = new QVBoxLayout(tsSol);
    sol->setContentsMargins(0, 0, 0, 0);
    auto* solBar = new QToolBar(tsSol);
    solBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Print, save and export share the actions of the menu; UpdateActions enables them only once a
    // report is shown.
    for (const char* name : {"acPrint", "acGTexto", "acExcel"}) solBar->addAction(al.action(name));
    sol->addWidget(solBar);
    re = new QTextEdit(tsSol);
    re->setObjectName("re");
    re->setReadOnly(true);
    re->setLineWrapMode(QTextEdit::NoWrap);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A monospaced font keeps the report's columns aligned.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(10);
    re->document()->setDefaultFont(mono);
    // reSink is where WriteLotReport writes, straight into the editor's document.
    reSink = std::make_unique<TextDocumentReportSink>(re->document());
    sol->addWidget(re, 1);
    pc->addTab(tsSol, qs("Solución"));
    // Tab 1, "Solución", stays hidden until acCalc has written a report.
    pc->setTabVisible(1, false);

    // "Dietas": the rows of one diet, edited in place.
    tsDet = new QWidget(pc);
    auto* det = new QVBoxLayout(tsDet);
    auto* dietRow = new QHBoxLayout;
    auto* dietLabel = new QLabel(qs("Dieta : "), tsDet);
    luDieta = new QComboBox(tsDet);
    luDieta->setObjectName("luDieta");
    luDieta->setMinimumWidth(280);
    dietLabel->setBuddy(luDieta);
    dietRow->addWidget(dietLabel);
    dietRow->addWidget(luDieta);
    dietRow->addStretch(1);
    det->addLayout(dietRow);
    connect(luDieta, &QComboBox::activated, this, [this](int index) {
        if (filling_) return;
        ui::runGuarded([this, index] { SelectDiet(index); });
    });
    dbgDet = new ui::DbGrid(tsDet);
    dbgDet->setObjectName("dbgDet");
    modelDet_ = std::make_unique<ui::DatasetModel>(tabDet);
    // The ingredient name is looked up only when dm exists; without it the grid has no Insumo
    // column.
    if (dm) modelDet_->addLookup("Insumo", "Ins", dm->qlbIns, "Codigo", "Nombre");
    modelDet_->addCalculated(
        "Unidad", [](const db::Dataset&, int) { return db::Value("Kg."); }, db::FieldType::Alpha);
    const int valor = modelDet_->addColumn("Valor", "Valor");
    modelDet_->setDisplayFormat(valor, "0.0000");
    dbgDet->setDatasetModel(modelDet_.get());
    dbgDet->setTitleSort(false);
    dbgDet->setColumnWidthChars(0, 32);
    dbgDet->setColumnWidthChars(1, 8);
    dbgDet->setColumnWidthChars(2, 14);
    det->addWidget(dbgDet, 1);
    pc->addTab(tsDet, qs("Dietas"));
}

void TfrmDieta::Open()
{
    // All three tables take the read-only setting before any is opened.
    for (db::Table* t : {&tabLote, &tabDieta, &tabDet}) t->setReadOnly(SisOpc.RO);
    tabLote.open();
    // The names of the ingredients; closed again with the window unless
    // another window had them open.
    if (dm) {
        // ownsNames_ is true only when qlbIns was closed before, so FormClose closes it only in
        // that case.
        ownsNames_ = !dm->qlbIns.active();
        ReopenQuery(dm->qlbIns);
    }
    tabDieta.open();
    tabDet.open();
    FillLots();
    // The first lot is made current; FillDiets still runs afterwards so the actions are updated
    // even with no lots.
    if (!tabLote.isEmpty()) SelectLot(std::int32_t(tabLote.value(0, tabLote.fieldIndex("Codigo")).asInteger()));
    FillDiets();
}

void TfrmDieta::FillLots()
{
    filling_ = true;
    luLote->clear();
    const int code = tabLote.fieldIndex("Codigo");
    for (int r = 0; r < tabLote.rowCount(); ++r)
        luLote->addItem(QString::fromStdString(lotText(tabLote, r)), int(tabLote.value(r, code).asInteger()));
    filling_ = false;
}

void TfrmDieta::FillDiets()
{
    // A call while a combo is being filled returns at once, which also stops re-entry from the
    // observer.
    if (filling_) return;
    filling_ = true;
    luDieta->clear();
    if (tabDieta.active()) {
        const int name = tabDieta.fieldIndex("Nombre");
        for (int r = 0; r < tabDieta.rowCount(); ++r)
            luDieta->addItem(QString::fromStdString(tabDieta.value(r, name).asString()));
        // The combo's index equals the diet's row number because the items are added in row order.
        if (tabDieta.recNo() >= 0) luDieta->setCurrentIndex(tabDieta.recNo());
    }
    filling_ = false;
    UpdateActions();
}

void TfrmDieta::UpdateActions()
{
    al.action("acCalc")->setEnabled(tabDieta.active() && !tabDieta.isEmpty());
    // Button1 also needs writable data, since it writes the diet's weight.
    Button1->setEnabled(tabDieta.active() && !tabDieta.isEmpty() && !SisOpc.RO);
    for (const char* name : {"acPrint", "acGTexto", "acExcel"}) al.action(name)->setEnabled(solutionShown_);
}

std::int32_t TfrmDieta::CurrentLot() const
{
    // 0 means no current lot.
    if (!tabLote.active() || tabLote.recNo() < 0) return 0;
    return std::int32_t(tabLote.currentValue(tabLote.fieldIndex("Codigo")).asInteger());
}

std::string TfrmDieta::LotText() const
{
    return tabLote.active() && tabLote.recNo() >= 0 ? lotText(tabLote, tabLote.recNo()) : std::string();
}

std::string TfrmDieta::LotName() const
{
    return tabLote.active() && tabLote.recNo() >= 0 ? tabLote.currentValue(tabLote.fieldIndex("Nombre")).asString()
                                                     : std::string();
}

void TfrmDieta::SelectLot(std::int32_t lot)
{
    // Pending edits are stored before the lot moves, so they land on the lot where they were made.
    PostEdits();
    // An unknown code leaves the lot, the combos and the diets as they were.
    if (!tabLote.locate("Codigo", {db::Value(lot)})) return;
    const int at = luLote->findData(int(lot));
    filling_ = true;
    // When the combo does not hold the code (findData gives -1), its index is left unchanged.
    if (at >= 0) luLote->setCurrentIndex(at);
    filling_ = false;
    // The detail tables have moved with the lot, so the diet list is rebuilt.
    FillDiets();
}

void TfrmDieta::SelectDiet(int index)
{
    PostEdits();
    // The combo index is the row number; an index out of range leaves the current diet where it
    // is.
    if (index >= 0 && index < tabDieta.rowCount()) tabDieta.moveTo(index);
}

void TfrmDieta::PostEdits()
{
    // Diet rows are handled before their diet. A modified row is posted; an unmodified edit or
    // insert is cancelled, so an untouched new row is not stored.
    for (db::Table* t : {&tabDet, &tabDieta})
        if (t->active() && (t->state() == db::DatasetState::Edit || t->state() == db::DatasetState::Insert)) {
            if (t->modified()) t->post();
            else t->cancel();
        }
}

bool TfrmDieta::Button1Click()
{
    // Without dm or a current diet nothing is calculated and the result is false.
    if (!dm || !tabDieta.active() || tabDieta.recNo() < 0) return false;
    PostEdits();
    const std::int32_t diet = std::int32_t(tabDieta.currentValue(tabDieta.fieldIndex("Codigo")).asInteger());
    // A false result from CalculateDietWeight leaves the table unrefreshed and is returned as is.
    if (!CalculateDietWeight(*dm, diet, Cantidad->value(), Consumo->valueOr(0), Dias->value(), Redondeo->value()))
        return false;
    // The refresh shows the weight the calculation stored.
    tabDieta.refresh();
    return true;
}

void TfrmDieta::acCalcExecute()
{
    if (!dm || CurrentLot() == 0) return;
    PostEdits();
    // The report is kept in report_ for the Excel sheet, and the lot text is read again for the
    // print title.
    report_ = CalculateLot(*dm, CurrentLot());
    // The rows were scaled in the tables; the grids show them again.
    tabDieta.refresh();
    WriteLotReport(reSink.get(), report_);
    solutionShown_ = true;
    pc->setTabVisible(1, true);
    pc->setCurrentWidget(tsSol);
    UpdateActions();
}

void TfrmDieta::acPrintExecute()
{
    if (!solutionShown_) return;
    // The title, kPrintTitle followed by the lot's name and date, is set on the document even when
    // there is no dmEst to print with.
    const QString title = qs(kPrintTitle) + QString::fromStdString(LotText());
    re->document()->setMetaInformation(QTextDocument::DocumentTitle, title);
    if (!dmEst) return;
    dmEst->printer().setDocName(title);
    dmEst->PrintReport(*re->document());
}

void TfrmDieta::acGTextoExecute()
{
    if (solutionShown_ && dmEst) dmEst->SaveReport(*re->document());
}

std::string TfrmDieta::acExcelExecute()
{
    // An empty string comes back when no report is shown or there is no dmRep; otherwise the
    // result is SaveAndOpen's for the workbook.
    if (!solutionShown_ || !dmRep) return {};
    sheet::Workbook book;
    // The workbook gets one sheet, named after the current lot.
    AddLotSheet(book, LotName(), report_);
    return dmRep->SaveAndOpen(book, TdmRep::exportFileName());
}

void TfrmDieta::done(int result)
{
    // An edit left in a grid is kept, as everywhere else; one refused keeps
    // the window open with the reason shown.
    if (!ui::runGuarded([this] { PostEdits(); })) return;
    QDialog::done(result);
}

void TfrmDieta::FormClose()
{
    if (closed_) return;
    closed_ = true;
    try {
        // Errors from posting are swallowed here so that the tables are still closed.
        PostEdits();
    } catch (const std::exception&) {
        // The window goes; what could not be posted is not kept.
    }
    // The tables close in reverse order of the master chain: the diet rows, the ingredient names,
    // the diets, then the lots.
    tabDet.close();
    if (dm && ownsNames_) dm->qlbIns.close();
    tabDieta.close();
    tabLote.close();
}

void ShowLots(QWidget* parent)
{
    // The dialog lives on the stack and execModal blocks until it closes, so no ownership passes
    // anywhere.
    TfrmDieta window(parent);
    window.Open();
    // The frame's size, so that every column shows also where no window
    // manager maximises it.
    const QWidget* frame = parent ? parent->window() : nullptr;
    // The screen is that of the parent's top-level window, or the primary screen without one.
    const QScreen* screen = frame ? frame->screen() : QGuiApplication::primaryScreen();
    // A visible frame lends its geometry; otherwise the screen's available area is used.
    if (frame && frame->isVisible())
        window.setGeometry(frame->geometry());
    else if (screen)
        window.setGeometry(screen->availableGeometry());
    window.setWindowState(Qt::WindowMaximized);
    ui::execModal(window);
}

void registerLotWindows()
{
    if (actionHook(DialogAction::acLote)) return;   // a test's stand-in
    // A hook already registered for acLote is kept; this one is added only when none exists.
    registerActionHook(DialogAction::acLote, [] {
        // The main window becomes the parent only when it casts to a QWidget; the hook always
        // reports true.
        ShowLots(mainWindow() ? qobject_cast<QWidget*>(mainWindow()) : nullptr);
        return true;
    });
}

}  // namespace tavro
