/*
 * Shows one manual mix in a window of three tabs: its properties, its ingredients beside the
 * nutrients they give, and a text report. A ManualMix loaded by OpenMix holds the items, nutrients
 * and totals. Every action changes that object and then redraws the grids from it with ShowItems
 * and ShowNutrients, reselecting the ingredient by its code because rows shift. Nutrient bounds
 * typed into the grid or loaded from a formula stay in the window and serve only to colour the
 * values. AbrirMezcla builds, loads and shows the window, and returns null when the mix cannot be
 * opened.
 */
#include "windows/TfrmMManual.h"

#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/Prompts.h"
#include "platform/format/FloatText.h"
#include "platform/format/FormatSettings.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Guard.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "windows/rules/CatalogPickers.h"
#include "windows/GenProcUi.h"
#include "windows/MainCommands.h"
#include "windows/WindowParts.h"
#include "windows/dialogs/TfrmEditIM.h"
#include "windows/dialogs/TfrmSaveIns.h"
#include "windows/dialogs/TfrmSelFor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavro {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }
QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Amounts are shown in fixed notation with 4 decimals unless told otherwise, using the default
// format settings.
QString fixed(long double v, int decimals = 4)
{
    return qs(floatText(v, FloatStyle::Fixed, 18, decimals, defaultFormatSettings()));
}
QString fixed(Money v, int decimals = 4) { return qs(floatText(v, FloatStyle::Fixed, decimals, defaultFormatSettings())); }

// A read-only cell; numbers align right.
QTableWidgetItem* cellOf(const QString& text, bool number)
{
    // Without ItemIsEditable the cell cannot be edited in the grid.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Keys of a grid handed to the window.
class GridKeys : public QObject {
public:
    // The handler decides for each key press; returning true consumes the key so the grid never
    // sees it.
    GridKeys(QObject* parent, std::function<bool(QKeyEvent*)> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && handler_(static_cast<QKeyEvent*>(event))) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent*)> handler_;
};

}  // namespace

LotDialog& TfrmMManual::lotDialog()
{
    // A single lot dialog, made on first use, is shared by every mix window.
    static LotDialog dialog;
    return dialog;
}

TfrmMManual::TfrmMManual(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmMManual");
    BuildActions();
    BuildPages();
    ShowReportPage(false);
}

TfrmMManual::~TfrmMManual() = default;

// --- building --------------------------------------------------------------

void TfrmMManual::BuildActions()
{
    AddWindowActions(actions, *this, {
        {"acEditar", "E&ditar", "", -1, "", "document-properties"},
        {"acInsertar", "&Insertar", "", -1, "", "list-add"},
        {"acBorrar", "&Borrar", "", -1, "", "list-remove"},
        {"acLlevar", "&Llevar a ...", "Ctrl+D", -1, "Lleva los valores a un determinado monto total", ""},
        {"acCalcular", "&Calcular", "", -1, "", "accessories-calculator"},
        {"acVerReporte", "&Ver reporte", "", -1, "Ver reporte de la mezcla", "x-office-document"},
        {"acCargar", "Cargar restrics", "", -1, "", ""},
        {"acGuardar", "&Guardar", "", -1, "Guardar solución", "document-save"},
        {"acImprimir", "&Imprimir", "", -1, "Imprimir solución", "document-print"},
        {"acFont", "&Font", "", -1, "Cambiar tipo de letra", ""},
        {"acPelvar", "&Enviar a Pelvar", "", -1, "", ""},
        {"acSavIns", "&Guardar como insumo", "", -1, "Guardar los resultados como un nuevo insumo", ""},
    });
    // A tool button would drop the dots of the caption.
    actions.action("acLlevar")->setIconText(qs("Llevar a ..."));
    // Every action plays the click sound before its handler runs.
    actions.setExecuteHook([] { PlayClickSound(); });
    actions.onExecute("acEditar", [this] { Editar(); });
    actions.onExecute("acInsertar", [this] { Insertar(); });
    actions.onExecute("acBorrar", [this] { Borrar(); });
    actions.onExecute("acLlevar", [this] { LlevarA(); });
    actions.onExecute("acCalcular", [this] { Recalculate(); });
    actions.onExecute("acVerReporte", [this] { VerReporte(); });
    actions.onExecute("acCargar", [this] { CargarRestrics(); });
    // re is the report editor made in BuildPages; ShowReportPage keeps save, print and font
    // enabled only while the report tab is visible.
    actions.onExecute("acGuardar", [this] { SaveReportOf(*re); });
    actions.onExecute("acImprimir", [this] { PrintReport(*re); });
    actions.onExecute("acFont", [this] { ChangeReportFont(*re); });
    actions.onExecute("acPelvar", [this] { EnviarAPelvar(); });
    actions.onExecute("acSavIns", [this] { GuardarComoInsumo(); });

    menuMezcla = new QMenu(qs("&Mezcla"), this);
    for (const char* n : {"acVerReporte", "acPelvar", "acSavIns", "acLlevar"}) menuMezcla->addAction(actions.action(n));
    menuMezcla->addSeparator();
    menuMezcla->addAction(actions.action("acEditar"));
    menuMezcla->addAction(actions.action("acBorrar"));
}

void TfrmMManual::BuildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* header = new QHBoxLayout;
    edMezcla = AddNameHeader(header, this, qs("Me&zcla: "), "edMezcla");
    edMezcla->setMaxLength(30);
    layout->addLayout(header);
    // Renaming above the pages is an edit of the mix's properties.
    connect(edMezcla, &QLineEdit::editingFinished, this, [this] {
        // Nothing happens with no mix, in read-only mode, or when the name is unchanged;
        // editingFinished also fires when focus leaves the field, so an unchanged name must not be
        // written.
        if (!mix_ || edMezcla->isReadOnly() || edMezcla->text().toStdString() == mix_->Name()) return;
        ui::runGuarded([this] {
            // The check box's present state is sent with the new name, so the dry-matter flag
            // stays as shown.
            mix_->SetProperties(edMezcla->text().toStdString(), cbEnMS->isChecked() ? 1 : 0);
            ShowProperties();
            ShowItems();
        });
    });

    pages = AddPages(layout, this);

    // "Propiedades"
    tsProp = new QWidget;
    tsProp->setObjectName("tsProp");
    auto* pl = new QVBoxLayout(tsProp);
    auto* text = new QLabel(
        qs("Se pueden hacer los cálculos en base seca y en base fresca (tal como ofrecido). Cuando la casilla está "
           "desactivada significa que los cálculos se realizan en BASE FRESCA, si esta activada los cálculos se "
           "realizarán en BASE SECA."),
        tsProp);
    text->setWordWrap(true);
    pl->addWidget(text);
    auto* nameRow = new QHBoxLayout;
    auto* lbNombre = new QLabel(qs("&Nombre"), tsProp);
    eNombre = new QLineEdit(tsProp);
    eNombre->setObjectName("eNombre");
    eNombre->setMaxLength(30);
    lbNombre->setBuddy(eNombre);
    nameRow->addWidget(lbNombre);
    nameRow->addWidget(eNombre, 1);
    pl->addLayout(nameRow);
    cbEnMS = new QCheckBox(qs("Valores en Materia seca"), tsProp);
    cbEnMS->setObjectName("cbEnMS");
    // The dry-matter check box appears only when the database definition uses dry matter.
    cbEnMS->setVisible(DBDef.UsarMS);
    pl->addWidget(cbEnMS);
    auto* propButtons = new QHBoxLayout;
    auto button = [&](const char* caption, const char* name, std::function<void()> f) {
        auto* b = new QPushButton(qs(caption), tsProp);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // Each property button plays the click sound and runs its handler under runGuarded.
        connect(b, &QPushButton::clicked, this, [f] {
            PlayClickSound();
            ui::runGuarded(f);
        });
        propButtons->addWidget(b);
    };
    button("Editar", "btnPropEdit", [this] { EditProperties(); });
    button("&Aceptar", "btnPropPost", [this] { PostProperties(); });
    button("Cancelar", "btnPropCancel", [this] { CancelProperties(); });
    propButtons->addStretch();
    pl->addLayout(propButtons);
    pl->addStretch();

    // "Insumos"
    tsIns = new QWidget;
    tsIns->setObjectName("tsIns");
    auto* il = new QVBoxLayout(tsIns);
    auto* split = new QSplitter(Qt::Horizontal, tsIns);
    split->setObjectName("split");
    split->setChildrenCollapsible(false);
    dbgItems = new QTableWidget(0, cItemColumns, split);
    dbgItems->setObjectName("dbgItems");
    dbgItems->setHorizontalHeaderLabels({qs("Nombre"), qs("Base fresca"), qs("Base Seca"), qs("%"), qs("Redondeo"),
                                         qs("Precio"), qs("Costo")});
    dbgItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgItems->setSelectionMode(QAbstractItemView::SingleSelection);
    // Item cells are never edited in place; Enter, a double click or acEditar open the item dialog
    // instead.
    dbgItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgItems->setAlternatingRowColors(true);
    dbgItems->horizontalHeader()->setSectionResizeMode(cNombre, QHeaderView::Stretch);
    dbgItems->verticalHeader()->setDefaultSectionSize(19);
    // The nutrient grid is editable: changes to its bound and R? cells reach NutrientEdited
    // through cellChanged.
    dbgNut = new QTableWidget(0, cNutColumns, split);
    dbgNut->setObjectName("dbgNut");
    dbgNut->setHorizontalHeaderLabels(
        {qs("Nombre"), qs("Unidad"), qs("Mínimo"), qs("Valor"), qs("Máximo"), qs("R?")});
    dbgNut->setAlternatingRowColors(true);
    dbgNut->horizontalHeader()->setSectionResizeMode(nNombre, QHeaderView::Stretch);
    dbgNut->verticalHeader()->setDefaultSectionSize(19);
    dbgNut->verticalHeader()->hide();
    split->addWidget(dbgItems);
    split->addWidget(dbgNut);
    il->addWidget(split, 1);
    auto* tb = new QToolBar(tsIns);
    tb->setObjectName("tbIns");
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* n : {"acEditar", "acInsertar", "acBorrar"}) tb->addAction(actions.action(n));
    tb->addSeparator();
    for (const char* n : {"acLlevar", "acCalcular", "acVerReporte", "acCargar"}) tb->addAction(actions.action(n));
    il->addWidget(tb);
    connect(dbgItems, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A double click on the totals row, whose index equals the item count, opens nothing.
        if (mix_ && row < int(mix_->Items().size())) actions.action("acEditar")->trigger();
    });
    // Enter edits, Insert adds and Delete removes through the actions, so a disabled action does
    // nothing and the click hook runs; other keys reach the grid.
    dbgItems->installEventFilter(new GridKeys(dbgItems, [this](QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: actions.action("acEditar")->trigger(); return true;
        case Qt::Key_Insert: actions.action("acInsertar")->trigger(); return true;
        case Qt::Key_Delete: actions.action("acBorrar")->trigger(); return true;
        default: return false;
        }
    }));
    connect(dbgNut, &QTableWidget::cellChanged, this, [this](int row, int column) { NutrientEdited(row, column); });

    // "Reporte"
    tsRep = new QWidget;
    tsRep->setObjectName("tsRep");
    auto* rl = new QVBoxLayout(tsRep);
    re = NewReportEditor(tsRep);
    // The sink writes into the editor's document; VerReporte hands it to the mix.
    reSink_ = std::make_unique<TextDocumentReportSink>(re->document());
    rl->addWidget(re, 1);
    auto* tr = new QToolBar(tsRep);
    tr->setObjectName("tbRep");
    tr->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* n : {"acGuardar", "acImprimir", "acFont", "acPelvar", "acSavIns"}) tr->addAction(actions.action(n));
    rl->addWidget(tr);

    pages->addTab(tsProp, qs("Propiedades"));
    pages->addTab(tsIns, qs("Insumos"));
    pages->addTab(tsRep, qs("Reporte"));
    // The window opens on the ingredients tab.
    pages->setCurrentWidget(tsIns);
    connect(pages, &QTabWidget::currentChanged, this, [](int) { PlayClickSound(); });
}

void TfrmMManual::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The item grid takes half the page.
    ShareWidthEqually(tsIns->findChild<QSplitter*>("split"));
}

// --- opening ---------------------------------------------------------------

void TfrmMManual::OpenMix(std::int32_t group, std::int32_t mix)
{
    // A missing mix raises an error, which AbrirMezcla catches so that no window is shown.
    if (!dm->MixExists(mix)) throw std::runtime_error("Error: la mezcla no existe");
    // Loading replaces any mix already shown.
    mix_ = std::make_unique<ManualMix>(*dm, group, mix);
    setWindowTitle(qs(mix_->Caption()));
    ShowProperties();
    ShowItems();
    ShowNutrients();
}

void TfrmMManual::Recalculate()
{
    if (!mix_) return;
    // The current ingredient's code is kept across the recalculation because ShowItems rebuilds
    // every row.
    const std::int32_t current = CurrentIngredient();
    mix_->Recalculate();
    ShowItems();
    ShowNutrients();
    SelectIngredient(current);
}

// --- showing ---------------------------------------------------------------

void TfrmMManual::ShowProperties()
{
    // Read-only mode locks the header name and the Editar button; the name field and check box
    // unlock only while editingProperties_ is set.
    const bool ro = SisOpc.RO;
    const QString name = qs(mix_->Name());
    eNombre->setText(name);
    edMezcla->setText(name);
    edMezcla->setReadOnly(ro);
    cbEnMS->setChecked(mix_->DryMode());
    eNombre->setReadOnly(!editingProperties_);
    cbEnMS->setEnabled(editingProperties_);
    tsProp->findChild<QPushButton*>("btnPropEdit")->setEnabled(!ro && !editingProperties_);
    tsProp->findChild<QPushButton*>("btnPropPost")->setEnabled(editingProperties_);
    tsProp->findChild<QPushButton*>("btnPropCancel")->setEnabled(editingProperties_);
}

void TfrmMManual::ShowItems()
{
    const std::vector<MixItem>& items = mix_->Items();
    const bool dry = mix_->DryMode();
    // The dry-basis column shows only for a mix in dry mode.
    dbgItems->setColumnHidden(cSeca, !dry);
    // One extra row holds the totals. Example: 3 items fill rows 0 to 2, numbered 1 to 3, and the
    // footer sits at row 3 with a blank header.
    dbgItems->setRowCount(int(items.size()) + 1);
    QStringList numbers;
    for (int r = 0; r < int(items.size()); ++r) {
        const MixItem& it = items[std::size_t(r)];
        dbgItems->setItem(r, cNombre, cellOf(qs(it.Nombre), false));
        dbgItems->setItem(r, cFresca, cellOf(fixed(it.Valor), true));
        dbgItems->setItem(r, cSeca, cellOf(fixed(it.MS), true));
        dbgItems->setItem(r, cPerc, cellOf(fixed(it.Perc) + "%", true));
        dbgItems->setItem(r, cRed, cellOf(QString::number(it.Red), true));
        // An item without a price shows an empty price cell.
        dbgItems->setItem(r, cPrecio, cellOf(it.Precio ? fixed(*it.Precio) : QString(), true));
        dbgItems->setItem(r, cCosto, cellOf(fixed(it.Costo), true));
        numbers << QString::number(r + 1);
    }
    // The footer: the totals under their columns.
    const int f = int(items.size());
    QFont bold = dbgItems->font();
    bold.setBold(true);
    for (int c = 0; c < cItemColumns; ++c) {
        // Footer cells are bold on the button colour and cannot be selected; only name, both bases
        // and cost get a total, the cost with 2 decimals.
        QTableWidgetItem* cell = cellOf(QString(), c != cNombre);
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setFont(bold);
        cell->setBackground(dbgItems->palette().button());
        dbgItems->setItem(f, c, cell);
    }
    dbgItems->item(f, cNombre)->setText(qs("Total"));
    dbgItems->item(f, cFresca)->setText(fixed(mix_->TotalFresh()));
    dbgItems->item(f, cSeca)->setText(fixed(mix_->TotalDry()));
    dbgItems->item(f, cCosto)->setText(fixed(mix_->TotalCost(), 2));
    numbers << QString();
    dbgItems->setVerticalHeaderLabels(numbers);
    for (int c = cFresca; c < cItemColumns; ++c) dbgItems->resizeColumnToContents(c);
    const bool any = !items.empty();
    // With no items, edit, delete and "Llevar a" are off; in read-only mode insert, delete and
    // "Llevar a" are off too.
    actions.action("acEditar")->setEnabled(any);
    actions.action("acBorrar")->setEnabled(any && !SisOpc.RO);
    actions.action("acInsertar")->setEnabled(!SisOpc.RO);
    actions.action("acLlevar")->setEnabled(any && !SisOpc.RO);
    // When items exist but no item row is current, the first row is selected.
    if (any && CurrentIngredient() == 0) dbgItems->selectRow(0);
}

void TfrmMManual::ShowNutrients()
{
    // showing_ makes NutrientEdited ignore the cellChanged signals that filling the grid emits.
    showing_ = true;
    const std::vector<MixNutrient>& nuts = mix_->Nutrients();
    dbgNut->setRowCount(int(nuts.size()));
    QFont bold = dbgNut->font();
    bold.setBold(true);
    for (int r = 0; r < int(nuts.size()); ++r) {
        const MixNutrient& n = nuts[std::size_t(r)];
        dbgNut->setItem(r, nNombre, cellOf(qs(n.Nombre), false));
        dbgNut->setItem(r, nUnidad, cellOf(qs(n.Unidad), false));
        dbgNut->setItem(r, nValor, cellOf(fixed(n.Valor), true));
        // A missing bound shows as an empty cell; bound cells stay editable, unlike name, unit and
        // value.
        auto* min = new QTableWidgetItem(n.RMin ? fixed(*n.RMin) : QString());
        auto* max = new QTableWidgetItem(n.RMax ? fixed(*n.RMax) : QString());
        min->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        max->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Bounds met in blue; a bound broken in red bold; a maximum of 0 is none.
        if (n.EsRestr) {
            // A missing minimum counts as 0 in the test. Example: value 3.5 with minimum 4 paints
            // the minimum red and bold; value 4.2 with maximum 4 paints the maximum red and bold.
            const bool minOk = n.Valor >= n.RMin.value_or(Money());
            min->setForeground(minOk ? QColor(Qt::blue) : QColor(Qt::red));
            if (!minOk) min->setFont(bold);
            if (n.RMax && *n.RMax != Money()) {
                const bool maxOk = *n.RMax >= n.Valor;
                max->setForeground(maxOk ? QColor(Qt::blue) : QColor(Qt::red));
                if (!maxOk) max->setFont(bold);
            }
        }
        dbgNut->setItem(r, nMin, min);
        dbgNut->setItem(r, nMax, max);
        auto* restr = new QTableWidgetItem;
        // The R? box can be ticked by the user, but its text cannot be edited.
        restr->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        restr->setCheckState(n.EsRestr ? Qt::Checked : Qt::Unchecked);
        dbgNut->setItem(r, nRestr, restr);
    }
    for (int c = nUnidad; c < cNutColumns; ++c) dbgNut->resizeColumnToContents(c);
    showing_ = false;
}

void TfrmMManual::NutrientEdited(int row, int column)
{
    // Changes made while the grid is being filled, rows beyond the mix's nutrients, and no loaded
    // mix are all ignored.
    if (showing_ || !mix_ || row < 0 || row >= int(mix_->Nutrients().size())) return;
    MixNutrient& n = mix_->Nutrients()[std::size_t(row)];
    QTableWidgetItem* cell = dbgNut->item(row, column);
    if (!cell) return;
    // The bounds serve only for comparison: they stay in the window.
    if (column == nRestr) {
        // Ticking R? only changes whether the bounds are checked and coloured.
        n.EsRestr = cell->checkState() == Qt::Checked;
    } else if (column == nMin || column == nMax) {
        const std::string text = cell->text().trimmed().toStdString();
        std::optional<Money> v;
        // An empty cell clears the bound; text that does not parse shows an error, and the bound
        // is cleared as well because v stays empty.
        if (!text.empty()) {
            v = ParseAmount(text);
            if (!v) {
                prompts().message("Error: \"" + text + "\" no es un número válido", "", MessageKind::Error, mbOK);
            }
        }
        (column == nMin ? n.RMin : n.RMax) = v;
    } else {
        return;
    }
    // The redraw is queued so the grid is rebuilt after the cellChanged handler returns rather
    // than inside it; it then recolours the bounds.
    QMetaObject::invokeMethod(this, [this] { if (mix_) ShowNutrients(); }, Qt::QueuedConnection);
}

std::int32_t TfrmMManual::CurrentIngredient() const
{
    const int row = dbgItems->currentRow();
    // No mix, no current row or the footer row give 0.
    if (!mix_ || row < 0 || row >= int(mix_->Items().size())) return 0;
    return mix_->Items()[std::size_t(row)].CIns;
}

int TfrmMManual::RowOf(std::int32_t ingredient) const
{
    // A linear search by ingredient code; -1 when the code is not in the mix.
    for (std::size_t r = 0; mix_ && r < mix_->Items().size(); ++r)
        if (mix_->Items()[r].CIns == ingredient) return int(r);
    return -1;
}

void TfrmMManual::SelectIngredient(std::int32_t ingredient)
{
    const int row = RowOf(ingredient);
    if (row >= 0) dbgItems->selectRow(row);
}

// --- items -----------------------------------------------------------------

void TfrmMManual::Editar()
{
    const std::int32_t code = CurrentIngredient();
    if (code == 0) return;
    // CurrentIngredient returned a nonzero code, so RowOf finds it and the index is valid.
    const MixItem& item = mix_->Items()[std::size_t(RowOf(code))];
    double valor = item.Valor;
    int red = item.Red;
    // In read-only mode the dialog still shows the item, but its result is discarded.
    if (!EditMixItem(item.Nombre, valor, red) || SisOpc.RO) return;
    mix_->SetItem(code, valor, red);
    ShowItems();
    ShowNutrients();
    SelectIngredient(code);
}

void TfrmMManual::Insertar()
{
    if (!mix_ || SisOpc.RO) return;
    // Each picked ingredient is added on its own, skipping any already in the mix, and its amount
    // dialog opens at once.
    for (const std::int32_t code : PickIngredients(mix_->GroupCode(), mix_->MixCode(), false)) {
        if (RowOf(code) >= 0) continue;
        mix_->AddItems({code});
        ShowItems();
        ShowNutrients();
        SelectIngredient(code);
        // A cancelled dialog leaves the item with amount 0.
        Editar();
    }
}

void TfrmMManual::Borrar()
{
    const std::int32_t code = CurrentIngredient();
    if (code == 0 || SisOpc.RO) return;
    // The row is taken before the delete so the selection stays at the same position, or moves to
    // the new last row. Example: deleting row 4 of 5 items selects row 3.
    const int row = RowOf(code);
    mix_->DeleteItem(code);
    ShowItems();
    ShowNutrients();
    if (!mix_->Items().empty()) dbgItems->selectRow(std::min(row, int(mix_->Items().size()) - 1));
    // Deleting hides the report tab and turns off its save, print and font actions.
    ShowReportPage(false);
}

void TfrmMManual::LlevarA()
{
    if (!mix_ || SisOpc.RO) return;
    // When ScaleTo returns false the grids are left as they are.
    if (!mix_->ScaleTo()) return;
    ShowItems();
    ShowNutrients();
}

// --- properties ------------------------------------------------------------

void TfrmMManual::EditProperties()
{
    if (SisOpc.RO) return;
    editingProperties_ = true;
    ShowProperties();
    eNombre->setFocus();
}

void TfrmMManual::PostProperties()
{
    // Posting outside an edit does nothing; in read-only mode the edit ends without writing
    // anything.
    if (!editingProperties_) return;
    editingProperties_ = false;
    if (!SisOpc.RO) {
        const std::int32_t current = CurrentIngredient();
        mix_->SetProperties(eNombre->text().toStdString(), cbEnMS->isChecked() ? 1 : 0);
        ShowItems();
        ShowNutrients();
        SelectIngredient(current);
    }
    ShowProperties();
}

void TfrmMManual::CancelProperties()
{
    editingProperties_ = false;
    ShowProperties();
}

// --- nutrients and report --------------------------------------------------

void TfrmMManual::CargarRestrics()
{
    if (!mix_) return;
    const std::int32_t formula = PickFormula(mix_->GroupCode(), 0);
    // A result of -1 leaves the bounds untouched.
    if (formula == -1) return;
    // The catalogue module marks the bounds in a dataset of the nutrient rows.
    db::MemTable t({{"Codigo", db::FieldType::Long}, {"RMin", db::FieldType::Money}, {"RMax", db::FieldType::Money},
                    {"EsRestr", db::FieldType::Logical}});
    // The table gets one row per nutrient, in the mix's order, holding its present bounds and
    // flag; after the load the rows are read back by position, not by Codigo.
    t.open();
    std::vector<MixNutrient>& nuts = mix_->Nutrients();
    for (const MixNutrient& n : nuts) {
        t.append();
        t.fieldByName("Codigo").setValue(db::Value(n.Codigo));
        if (n.RMin) t.fieldByName("RMin").setValue(db::Value(*n.RMin));
        if (n.RMax) t.fieldByName("RMax").setValue(db::Value(*n.RMax));
        t.fieldByName("EsRestr").setValue(db::Value(n.EsRestr));
        t.post();
    }
    dm->LoadNutrientRestrictions(formula, t);
    // Rows are matched to nutrients by index, up to the shorter of the two, and a null bound
    // becomes no bound.
    for (int r = 0; r < t.rowCount() && r < int(nuts.size()); ++r) {
        auto money = [&](const char* f) -> std::optional<Money> {
            const db::Value& v = t.value(r, t.fieldIndex(f));
            return v.isNull() ? std::nullopt : std::optional<Money>(v.asMoney());
        };
        nuts[std::size_t(r)].RMin = money("RMin");
        nuts[std::size_t(r)].RMax = money("RMax");
        nuts[std::size_t(r)].EsRestr = t.value(r, t.fieldIndex("EsRestr")).asBoolean();
    }
    t.close();
    ShowNutrients();
}

void TfrmMManual::ShowReportPage(bool on)
{
    // Hiding the tab also disables saving, printing and changing the font of the report.
    pages->setTabVisible(pages->indexOf(tsRep), on);
    for (const char* n : {"acImprimir", "acGuardar", "acFont"}) actions.action(n)->setEnabled(on);
}

void TfrmMManual::VerReporte()
{
    if (!mix_) return;
    ShowReportPage(true);
    pages->setCurrentWidget(tsRep);
    // The report goes through the sink into the editor's document.
    mix_->WriteReport(reSink_.get());
    // The report is written in one edit block that begins by clearing the
    // document; the view lays the new text out again.
    re->document()->markContentsDirty(0, re->document()->characterCount());
    re->moveCursor(QTextCursor::Start);
    re->viewport()->update();
}

void TfrmMManual::GuardarComoInsumo()
{
    if (!mix_ || SisOpc.RO) return;
    // The new ingredient is proposed under the name in the header; rounding starts empty and comes
    // from the dialog.
    std::string name = edMezcla->text().toStdString(), rounding;
    if (!AskNewIngredient(name, rounding)) return;
    mix_->SaveAsIngredient(name, rounding);
    NoticeNewIngredient();
}

void TfrmMManual::EnviarAPelvar()
{
    if (!mix_ || SisOpc.RO) return;
    const LotDialog& dialog = lotDialog();
    // When the shared dialog tests false, nothing is sent.
    if (!dialog) return;
    mix_->SendToLot(dialog);
}

// --- closing and opening ---------------------------------------------------

void TfrmMManual::closeEvent(QCloseEvent* e)
{
    // Closing posts MC_REFRESH_WINDOW with 11 to the main window before the close proceeds.
    postMainCommand(MC_REFRESH_WINDOW, 11);
    QWidget::closeEvent(e);
}

TfrmMManual* AbrirMezcla(QWidget* frame, std::int32_t group, std::int32_t mix)
{
    // The unique_ptr owns the window until the mix is loaded, so any failure deletes it.
    auto window = std::make_unique<TfrmMManual>();
    try {
        window->OpenMix(group, mix);
        // Recalculate runs after loading so that items, totals and nutrients are current when
        // first shown.
        window->Recalculate();
    } catch (...) {
        // A mix that cannot be opened shows no window and no message.
        return nullptr;
    }
    TfrmMManual* w = window.release();
    // Inside an MDI frame the window becomes a maximized child; otherwise it is a top-level window
    // deleted on close.
    if (auto* mdi = dynamic_cast<ui::MdiFrame*>(frame)) {
        mdi->addChild(w)->showMaximized();
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
    // An empty mix starts with the ingredient picker, run under runGuarded, and the window is
    // returned either way.
    if (w->Mix().Items().empty()) ui::runGuarded([w] { w->Insertar(); });
    return w;
}

}  // namespace tavro
