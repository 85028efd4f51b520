/*
 * Shows a group's ingredient or nutrient membership as a two-column check grid and edits it
 * through a MembershipList. Cargar builds the list for a group and fills the grid. Clicks, Space
 * and the two mark buttons change the list first and then redraw the ticks from it, so the list,
 * not the grid, holds the selection, and Guardar saves it. Until Cargar runs, Flip and MarcarTodos
 * do nothing and Guardar returns false. TfrmListaI and TfrmListaN only pick the table and the
 * caption.
 */
#include "windows/TfrmLista.h"

#include "storage/Tdm.h"
#include "windows/GenProcUi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavro {

TfrmLista::TfrmLista(Membership table, const char* caption, QWidget* parent)
    : ui::FormDialog(parent), table_(table)
{
    // The object name follows the table: EI gives frmListaI, any other table frmListaN.
    setObjectName(table == Membership::EI ? "frmListaI" : "frmListaN");
    setWindowTitle(QString::fromUtf8(caption));
    // No buttons in the title bar: the list ends through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(520, 560);
    auto* layout = new QVBoxLayout(this);
    grid = new QTableWidget(0, 2, this);
    grid->setObjectName("dbg");
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Seleccionado"), QString::fromUtf8("Nombre")});
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(19);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // No cell is editable; a tick changes only through Flip, which keeps it equal to the list.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    // The filter catches Space on the grid; see eventFilter.
    grid->installEventFilter(this);
    layout->addWidget(grid, 1);
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int) { Flip(row); });
    auto* buttons = new QHBoxLayout;
    btnTodos = new QPushButton(QString::fromUtf8("Seleccionar Todos"), this);
    btnNinguno = new QPushButton(QString::fromUtf8("Deseleccionar Todos"), this);
    btnTodos->setObjectName("btnTodos");
    btnNinguno->setObjectName("btnNinguno");
    // Neither button is auto-default, so giving one of them focus does not make it the button that
    // Enter presses.
    btnTodos->setAutoDefault(false);
    btnNinguno->setAutoDefault(false);
    connect(btnTodos, &QPushButton::clicked, this, [this] { MarcarTodos(true); });
    connect(btnNinguno, &QPushButton::clicked, this, [this] { MarcarTodos(false); });
    buttons->addWidget(btnTodos);
    buttons->addWidget(btnNinguno);
    buttons->addStretch();
    addOkCancel(buttons, "Aceptar", "Cancelar", btnOk, btnCancel);
    layout->addLayout(buttons);
}

TfrmLista::~TfrmLista() = default;

void TfrmLista::Cargar(std::int32_t group, const std::string& groupName)
{
    // Each call replaces the previous list, dropping any unsaved ticks, and the list's Caption
    // replaces the caption passed to the constructor.
    list_ = std::make_unique<MembershipList>(*dm, table_, group, groupName);
    setWindowTitle(QString::fromStdString(list_->Caption()));
    ShowRows();
    if (grid->rowCount() > 0) grid->selectRow(0);
}

void TfrmLista::ShowRows()
{
    const std::vector<MemberRow>& rows = list_->Rows();
    // The grid is rebuilt whole from the list's rows; setItem takes ownership of each new item and
    // replaces the old one.
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* tick = new QTableWidgetItem;
        // Without ItemIsUserCheckable Qt does not toggle the box on a click; only Flip changes it.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(rows[std::size_t(r)].Sel ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, 0, tick);
        auto* name = new QTableWidgetItem(QString::fromStdString(rows[std::size_t(r)].Nombre));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(r, 1, name);
    }
}

void TfrmLista::Flip(int row)
{
    // With no list yet, or a row outside the list (such as -1 from currentRow when no cell is
    // current), nothing happens.
    if (!list_ || row < 0 || row >= int(list_->Rows().size())) return;
    list_->Toggle(std::size_t(row));
    // The tick is read back from the list after Toggle instead of being inverted in place.
    grid->item(row, 0)->setCheckState(list_->Rows()[std::size_t(row)].Sel ? Qt::Checked : Qt::Unchecked);
}

void TfrmLista::MarcarTodos(bool on)
{
    if (!list_) return;
    PlayClickSound();
    // ShowRows rebuilds every row, so the current row is remembered and selected again afterwards.
    const int current = grid->currentRow();
    list_->MarkAll(on);
    ShowRows();
    if (current >= 0) grid->selectRow(current);
}

// False when no list is loaded; otherwise whatever Save reports.
bool TfrmLista::Guardar() { return list_ && list_->Save(); }

bool TfrmLista::eventFilter(QObject* watched, QEvent* event)
{
    // Space flips the current row and is consumed so the grid does not handle it too; other keys
    // and objects go to the base filter.
    if (watched == grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Flip(grid->currentRow());
        return true;
    }
    return ui::FormDialog::eventFilter(watched, event);
}

TfrmListaI::TfrmListaI(QWidget* parent)
    : TfrmLista(Membership::EI, "Modificar lista de insumos del grupo ", parent)
{
}

TfrmListaN::TfrmListaN(QWidget* parent)
    : TfrmLista(Membership::EN, "Modificar lista de nutrientes del grupo ", parent)
{
}

}  // namespace tavro
