/*
 * Builds the standard grid window: a grid over one dataset, a record navigator under it, a side
 * panel of record buttons and a "Registro" menu, all driven by one action list. The constructor
 * creates the actions first, because the navigator, the side panel and the menu all fetch them by
 * name. setDataSet ties the dataset to the grid's model, to the action set and to the window's
 * virtual event handlers, and registers the window as an observer so the record labels follow the
 * cursor. FormCreate opens the dataset and sizes the columns, and releaseDataSet undoes setDataSet
 * so the grid never keeps a destroyed model.
 */
#include "windows/TDBBasico.h"

#include "platform/Prompts.h"
#include "platform/db/DbError.h"
#include "platform/ui/Guard.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"
#include "windows/GenProcUi.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmRep.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace tavro {

namespace {

using Step = ui::DatasetActions::Step;

// Pairs an action's description with the dataset step it runs, so one table drives both the
// creation and the binding in buildActions.
struct DatasetAction {
    ui::ActionSpec spec;
    Step step;
};

// Other code finds these entries by their first string, the action name. The order matters only
// for the order in which buildActions adds them.
const DatasetAction kDatasetActions[] = {
    {{"DataSetEdit1", "E&ditar", "", -1, "Editar", "document-properties"}, Step::Edit},
    {{"DataSetPost1", "&Aceptar", "", -1, "Aceptar", "document-save"}, Step::Post},
    {{"DataSetCancel1", "Cancelar", "Esc", -1, "Cancelar", "process-stop"}, Step::Cancel},
    {{"DataSetInsert1", "N&uevo", "Ctrl+Ins", -1, "Insertar nuevo", "list-add"}, Step::Insert},
    {{"DataSetDelete1", "&Borrar", "Ctrl+Del", -1, "Borrar", "list-remove"}, Step::Delete},
    {{"DataSetFirst1", "Primero", "", -1, "Primero", "go-first"}, Step::First},
    {{"DataSetPrior1", "Anterior", "", -1, "Anterior", "go-previous"}, Step::Prior},
    {{"DataSetNext1", "Si&guiente", "", -1, "Siguiente", "go-next"}, Step::Next},
    {{"DataSetLast1", "Ultimo", "", -1, "Ultimo", "go-last"}, Step::Last},
    {{"DataSetRefresh1", "Releer", "", -1, "Releer", "view-refresh"}, Step::Refresh},
};

// Only icon-only buttons are auto-raised, so the navigator's arrows draw flat while the side
// panel's text buttons keep their frame.
QToolButton* actionButton(QAction* action, QWidget* parent, Qt::ToolButtonStyle style)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setToolButtonStyle(style);
    b->setAutoRaise(style == Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    return b;
}

}  // namespace

// setDefaultAction makes each button follow its action's text, icon and enabled state. The row
// starts hidden, and showing it is left to the caller.
QWidget* linkedButtonRow(QWidget* parent, ui::ActionList& actions, std::initializer_list<const char*> names)
{
    auto* bg = new QWidget(parent);
    bg->setObjectName("bg");
    auto* row = new QHBoxLayout(bg);
    row->setContentsMargins(4, 2, 4, 2);
    for (const char* name : names) {
        auto* b = new QToolButton(bg);
        b->setDefaultAction(actions.action(name));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->addWidget(b);
    }
    row->addStretch(1);
    bg->hide();
    return bg;
}

// dbg and nav exist before the body runs, because the layouts and addSideButton below use them.
TDBBasico::TDBBasico(QWidget* parent) : TBasico(parent), dbg(new ui::DbGrid(this)), nav(new QWidget(this))
{
    // Comes first because every al.action() lookup below expects the named actions to exist
    // already.
    buildActions();

    // The grid with the record navigator under it, the side panel at the right.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    QPalette p = dbg->palette();
    p.setColor(QPalette::AlternateBase, QColor(244, 247, 252));   // the inactive border's colour
    dbg->setPalette(p);
    left->addWidget(dbg, 1);

    anav = new QWidget(this);
    auto* navRow = new QHBoxLayout(anav);
    navRow->setContentsMargins(4, 2, 4, 2);
    navRow->setSpacing(2);
    navRow->addWidget(actionButton(al.action("DataSetFirst1"), anav, Qt::ToolButtonIconOnly));
    navRow->addWidget(actionButton(al.action("DataSetPrior1"), anav, Qt::ToolButtonIconOnly));
    lbRecNo = new QLabel(anav);
    lbRecCount = new QLabel(anav);
    lbRecNo->setMinimumWidth(90);
    lbRecNo->setAlignment(Qt::AlignCenter);
    lbRecCount->setMinimumWidth(60);
    navRow->addWidget(lbRecNo);
    navRow->addWidget(lbRecCount);
    navRow->addWidget(actionButton(al.action("DataSetNext1"), anav, Qt::ToolButtonIconOnly));
    navRow->addWidget(actionButton(al.action("DataSetLast1"), anav, Qt::ToolButtonIconOnly));
    navRow->addStretch(1);
    left->addWidget(anav);
    row->addLayout(left, 1);

    nav->setFixedWidth(kSidePanelWidth);
    navLayout_ = new QVBoxLayout(nav);
    navLayout_->setContentsMargins(4, 6, 4, 6);
    navLayout_->setSpacing(4);
    // The stretch goes in before any button; addSideButton inserts each button above it, so the
    // buttons stack at the top in call order.
    navLayout_->addStretch(1);
    bEdit = addSideButton(al.action("DataSetEdit1"));
    bAcep = addSideButton(al.action("DataSetPost1"));
    bCancel = addSideButton(al.action("DataSetCancel1"));
    bIns = addSideButton(al.action("DataSetInsert1"));
    bDel = addSideButton(al.action("DataSetDelete1"));
    QFont bold = bEdit->font();
    bold.setBold(true);
    bEdit->setFont(bold);   // the default button
    row->addWidget(nav);
    body()->addLayout(row, 1);

    // The menu carries the same QAction objects as the side buttons, so an action disabled in one
    // place is disabled in the other.
    mRegistro = addMenu(QStringLiteral("Registro"));
    for (const char* name : {"DataSetEdit1", "DataSetPost1", "DataSetCancel1", "DataSetInsert1", "DataSetDelete1"})
        mRegistro->addAction(al.action(name));
    // No dataset is set yet, so both labels start blank.
    updateRecordLabels();
}

// releaseDataSet returns at once when ds_ is null, so a descendant that already released its
// dataset in its own destructor loses nothing here.
TDBBasico::~TDBBasico() { releaseDataSet(); }

void TDBBasico::releaseDataSet()
{
    // Makes the release idempotent: a second call, or a call on a window that never had a dataset,
    // does nothing.
    if (!ds_) return;
    // The grid lets go of the model before the model goes.
    dbg->setDatasetModel(nullptr);
    // Destroyed only after the grid has dropped it (the line above).
    model_.reset();
    dsActions.setDataset(nullptr);
    // The observer is removed and the events are replaced by an empty set, so the dataset, which
    // outlives the window, keeps no lambda that captured this.
    ds_->removeObserver(this);
    ds_->events() = db::DatasetEvents{};
    // With ds_ null, fitColumns, the export, the record labels and FormCreate all skip their
    // dataset work.
    ds_ = nullptr;
}

void TDBBasico::buildActions()
{
    for (const DatasetAction& a : kDatasetActions) {
        QAction* action = al.add(a.spec);
        const Step step = a.step;
        // The step is captured by value; the same step is also bound to the action through
        // dsActions.
        al.onExecute(a.spec.name, [this, step] { dsActions.perform(step); });
        dsActions.bind(action, step);
    }
    al.add({"acEExport", "Exportar a MS Excel", "", -1, "", "x-office-spreadsheet"});
    al.onExecute("acEExport", [this] { acEExportExecute(); });
    // alExecute: every action of the list clicks first.
    al.setExecuteHook([] { PlayClickSound(); });
    for (const auto& [name, action] : al.actions()) {
        // A QAction's shortcut works only when the action is added to a widget, hence addAction.
        // WidgetWithChildrenShortcut limits it to this window and its children, so several open
        // grid windows can each carry Esc or Ctrl+Del.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
}

QToolButton* TDBBasico::addSideButton(QAction* action)
{
    auto* b = actionButton(action, nav, Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(26);
    // Before the stretch that keeps the buttons at the top.
    navLayout_->insertWidget(navLayout_->count() - 1, b);
    return b;
}

// Events are assigned, not added, so any handlers already on the dataset are replaced.
void TDBBasico::setDataSet(db::Dataset& dataset)
{
    ds_ = &dataset;
    // The window owns the model; the dataset itself is only pointed to.
    model_ = std::make_unique<ui::DatasetModel>(dataset);
    dbg->setDatasetModel(model_.get());
    dsActions.setDataset(&dataset);
    dataset.addObserver(this);
    db::DatasetEvents& e = dataset.events();
    e.beforeInsert = [this](db::Dataset&) { BeforeInsert(); };
    e.afterInsert = [this](db::Dataset&) { AfterInsert(); };
    e.beforeEdit = [this](db::Dataset&) { BeforeEdit(); };
    e.afterEdit = [this](db::Dataset&) { AfterEdit(); };
    e.beforePost = [this](db::Dataset&) {
        // Runs before the descendant's BeforePost, so DataChanged is set even when that handler
        // throws and refuses the post.
        dsUpdateData();
        BeforePost();
    };
    e.afterPost = [this](db::Dataset&) { AfterPost(); };
    e.beforeCancel = [this](db::Dataset&) { BeforeCancel(); };
    e.afterCancel = [this](db::Dataset&) { AfterCancel(); };
    e.beforeDelete = [this](db::Dataset&) { BeforeDelete(); };
    e.afterDelete = [this](db::Dataset&) { AfterDelete(); };
    e.stateChanged = [this](db::Dataset&) { DataStateChange(); };
    // The handler's bool is returned to the dataset, which decides from it whether the refused
    // change is dropped.
    e.updateError = [this](db::Dataset&, const db::DbError& error) { return UpdateError(error); };
}

void TDBBasico::FormCreate()
{
    if (!ds_) return;
    // A live query on a read-only database refuses edits by itself; the flag
    // on the dataset keeps its actions disabled as well.
    if (ds_->hasDatabase()) ds_->setReadOnly(SisOpc.RO);
    ds_->open();
    // Comes after open() so the actions' enabled states reflect the open dataset.
    dsActions.update();
    // Comes last because fitColumns does nothing until the dataset is active.
    fitColumns();
}

void TDBBasico::fitColumns()
{
    // Needs an open dataset, since field sizes and types are read from it.
    if (!ds_ || !model_ || !ds_->active()) return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int title = model_->headerData(c, Qt::Horizontal).toString().size();
        const std::string field = model_->columnField(c);
        // A column without a field name gets -1 and is sized like a non-text column.
        const int index = field.empty() ? -1 : ds_->fieldIndex(field);
        // Dates, times and amounts as wide as their widest text: the grid
        // cuts no value of seven whole digits and four decimals.
        switch (model_->columnType(c)) {
        // continue skips the character-based sizing below.
        case db::FieldType::Timestamp: dbg->setColumnWidthText(c, QStringLiteral("00/00/0000 00:00:00")); continue;
        case db::FieldType::Date: dbg->setColumnWidthText(c, QStringLiteral("00/00/0000")); continue;
        case db::FieldType::Number: case db::FieldType::Money: case db::FieldType::Bcd:
            // The sample is 13 characters: a sign, seven digits, the point and four decimals.
            dbg->setColumnWidthText(c, QStringLiteral("-0000000.0000"));
            continue;
        default: break;
        }
        // A text column as wide as its field (within reason), others as a number.
        int chars = 12;
        // Accented and wide letters need room beyond the average letter.
        if (index >= 0 && ds_->field(index).type == db::FieldType::Alpha)
            chars = std::clamp(ds_->field(index).size + 4, 6, 44);
        // Worked example: an Alpha field of size 30 gives clamp(34, 6, 44) = 34 characters, size
        // 60 gives 44, and size 1 gives 6. Then the title plus 2 is the floor, so a non-text
        // column titled with 15 characters gets 17 instead of 12.
        dbg->setColumnWidthChars(c, std::max(chars, title + 2));
    }
}

void TDBBasico::FormClose(QCloseEvent* event)
{
    // The base close runs first; only then is the deactivation notice sent.
    TBasico::FormClose(event);
    // Only the active window gives its action back: a window of a kind that
    // shares the action may be active meanwhile.
    if (isActiveChild()) FormDeactivate();
}

// Activation and deactivation post the same command with the window's kind; only the boolean
// argument differs (true on deactivation).
void TDBBasico::FormActivate() { postMainCommand(MC_WINDOW_ACTIVE, windowActiveArgument(WindowKind, false)); }
void TDBBasico::FormDeactivate() { postMainCommand(MC_WINDOW_ACTIVE, windowActiveArgument(WindowKind, true)); }

// Only sets the flag; nothing in this window clears it.
void TDBBasico::dsUpdateData() { DataChanged = true; }

void TDBBasico::ChequearNegativo(const db::Field& field)
{
    // A null field passes. A value of -0.5 throws and a value of 0 passes.
    if (!field.isNull() && field.asFloat() < 0) throw NegativeValueError();
}

void TDBBasico::AskBeforeDelete(const std::string& question)
{
    // Any result other than Yes, including a dismissed dialog, throws ui::Abort.
    if (prompts().message(question, {}, MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes)
        throw ui::Abort();
}

void TDBBasico::acEExportExecute()
{
    // Needs the dataset, the reports module and the model all present; otherwise it does nothing.
    if (!ds_ || !dmRep || !model_) return;
    // The columns as the grid shows them, in its order; lookups and
    // calculations included.
    std::vector<int> columns;
    for (int v = 0; v < model_->columnCount(); ++v) {
        // logicalIndex maps a visual position to a model column. If the user dragged model column
        // 3 to the front, v = 0 yields c = 3, so that column is exported first.
        const int c = dbg->horizontalHeader()->logicalIndex(v);
        // Columns hidden in the grid are left out of the export.
        if (!dbg->isColumnHidden(c)) columns.push_back(c);
    }
    dmRep->ExportGrid(*model_, columns);
}

void TDBBasico::updateRecordLabels()
{
    const bool open = ds_ && ds_->active();
    const int count = open ? ds_->recordCount() : 0;
    // recNo is zero-based. A closed dataset gets -1, which blanks the position label.
    const int at = open ? ds_->recNo() : -1;
    // Shown one-based: recNo 0 reads "Registro 1".
    lbRecNo->setText(at >= 0 ? QStringLiteral("Registro %1").arg(at + 1) : QString());
    lbRecCount->setText(open ? QStringLiteral("de %1").arg(count) : QString());
}

void TDBBasico::insertAndDeleteKeysRunActions()
{
    dbg->setKeyHandler([this](QKeyEvent* e) {
        // Picks the step from the key: Insert means Insert, Delete means Delete, and any other key
        // gets none.
        const auto step = e->key() == Qt::Key_Insert   ? std::optional(ui::DatasetActions::Step::Insert)
                          : e->key() == Qt::Key_Delete ? std::optional(ui::DatasetActions::Step::Delete)
                                                       : std::nullopt;
        // Only a bare key is handled; returning false lets Ctrl+Ins, Ctrl+Del and every other key
        // reach the grid and the action shortcuts.
        if (!step || e->modifiers() != Qt::NoModifier) return false;
        ui::runGuarded([this, step] { dsActions.perform(*step); });
        // true tells the grid the key was used.
        return true;
    });
}

}  // namespace tavro
