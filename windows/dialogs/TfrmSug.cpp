/*
 * Shows the engine's suggestions in a read-only table of six columns, one row per suggestion, with
 * one button that accepts and one that rejects. ListaSug must be set before the first show, which
 * fills the rows (resolving names and units through dm) and grows the window to fit them. Calling
 * fillRows directly also marks the rows as filled, so the next show neither refills nor resizes.
 */
#include "windows/dialogs/TfrmSug.h"

#include "storage/Tdm.h"
#include "windows/rules/FormulaRules.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

TfrmSug::TfrmSug(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSug");
    setWindowTitle(QString::fromUtf8("Sugerencias"));
    auto* layout = new QVBoxLayout(this);
    lv = new QTableWidget(0, 6, this);
    lv->setObjectName("lv");
    lv->setHorizontalHeaderLabels({QString::fromUtf8("Tipo"), QString::fromUtf8("Min/Max"), QString::fromUtf8("Nombre"),
                                   QString::fromUtf8("Unidad"), QString::fromUtf8("Actual"),
                                   QString::fromUtf8("Sugerido")});
    lv->setShowGrid(true);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->verticalHeader()->setVisible(false);
    lv->horizontalHeader()->setHighlightSections(false);
    const int widths[] = {110, 65, 200, 70, 90, 90};
    for (int c = 0; c < 6; ++c) lv->setColumnWidth(c, widths[c]);
    // Only the name column takes the width left over when the window widens.
    lv->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(lv);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCambiar = new QPushButton(QString::fromUtf8("&Cambiar y Reformular"), this);
    btnCambiar->setObjectName("btnCambiar");
    btnDejar = new QPushButton(QString::fromUtf8("&Dejar igual"), this);
    btnDejar->setObjectName("btnDejar");
    btnCambiar->setDefault(true);
    buttons->addWidget(btnCambiar);
    buttons->addWidget(btnDejar);
    layout->addLayout(buttons);
    connect(btnCambiar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDejar, &QPushButton::clicked, this, &QDialog::reject);
    resize(680, 300);
}

void TfrmSug::showEvent(QShowEvent* event)
{
    if (!filled_) {
        fillRows();
        fitToRows();
    }
    QDialog::showEvent(event);
}

void TfrmSug::fitToRows()
{
    // Tall enough for every row, up to nine tenths of the screen (the list
    // scrolls beyond that); never shorter than it was made.
    int table = lv->horizontalHeader()->sizeHint().height() + 2 * lv->frameWidth();
    for (int r = 0; r < lv->rowCount(); ++r) table += lv->rowHeight(r);
    if (lv->horizontalScrollBar()->isVisible()) table += lv->horizontalScrollBar()->sizeHint().height();
    // chrome is the height of everything but the table, taken as the layout's wish less the
    // table's.
    const int chrome = layout()->sizeHint().height() - lv->sizeHint().height();
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int most = shown ? shown->availableGeometry().height() * 9 / 10 : 700;
    // The upper bound is raised to the current height so std::clamp never gets a lower bound above
    // it. For example, header 25, frames 2, three rows of 30 and chrome 60 make 177, so a 300-high
    // window stays 300; twenty such rows make 687, under 900 on a 1000-high screen.
    resize(width(), std::clamp(chrome + table, height(), std::max(most, height())));
}

void TfrmSug::fillRows()
{
    // This is set before the early return, so a null ListaSug also counts as filled.
    filled_ = true;
    // With sorting on, setting an item could move its row while that row is still being filled.
    lv->setSortingEnabled(false);
    lv->setRowCount(0);
    if (!ListaSug) return;
    // The figures are right-aligned in ten characters: a fixed-pitch font keeps them in line.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < ListaSug->Count(); ++i) {
        const TRecom& s = ListaSug->Items(i);
        // Class 2 names an ingredient and class 3 a nutrient with a unit; other classes, or no dm,
        // pass an empty name and unit to DescribeSuggestion.
        const int kind = s.Clase == 2 ? ckIngredient : ckNutrient;
        const std::string name = (s.Clase == 2 || s.Clase == 3) && dm ? dm->NameOf(kind, s.Codigo) : "";
        const std::string unit = s.Clase == 3 && dm ? dm->UnitOf(s.Codigo) : "";
        const SuggestionRow r = DescribeSuggestion(s, name, unit);
        const int row = lv->rowCount();
        lv->insertRow(row);
        const std::string texts[] = {r.tipo, r.minMax, r.nombre, r.unidad, r.actual, r.sugerido};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(texts[c]));
            if (c >= 4) {
                item->setTextAlignment(Qt::AlignCenter);
                item->setFont(fixed);
            }
            lv->setItem(row, c, item);
        }
    }
    // Kept in order of the first column; equal texts stay in list order.
    lv->setSortingEnabled(true);
    lv->sortByColumn(0, Qt::AscendingOrder);
}

}  // namespace tavro
