/*
 * Two value windows built on TValueWindow: TfrmVals lists the nutrient values of the selected
 * ingredient, and TfrmValN lists the ingredient values of the selected nutrient. Each constructor
 * sets the query text, the grid columns, the sort texts and the search field. Its FormCreate sets
 * the window kind and a zero "Codigo", runs the base creation, sets the sort line and reloads the
 * list. FormActivate reloads the list when the shared IngredientsChanged or NutrientsChanged flag
 * is set, then clears that flag. pickNew, fillNew and editValue give the base class the codes to
 * add, a new row's fields and the value edit, with the roles of ingredient and nutrient swapped
 * between the two windows.
 */
#include "windows/TfrmVals.h"

#include "platform/ui/Icons.h"
#include "storage/Tdm.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmEditVI.h"
#include "windows/TfrmIns.h"
#include "windows/dialogs/TfrmInsNut.h"
#include "windows/TfrmMain.h"
#include "windows/rules/WindowQueries.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QMdiSubWindow>

namespace tavro {

// --- values by ingredient -----------------------------------------------------

TfrmVals::TfrmVals() : TValueWindow(dm->qlbIns, "Nombre", "Insumo seleccionado")
{
    setObjectName("frmVals");
    setWindowTitle(QString::fromUtf8("Ver contenido nutricional por insumo"));
    np->setCaption(QString::fromUtf8("Ver contenido nutricional por insumo"));
    np->setImage(ui::themeIcon("x-office-spreadsheet"));
    que.setSql(windowquery::ValuesOfIngredient.select);
    model()->addColumn("Nombre", QString::fromUtf8("Nombre"));
    model()->addColumn("Unidad", QString::fromUtf8("Unidad"));
    const int valor = model()->addColumn("Valor", QString::fromUtf8("Valor"));
    // The value column is shown with four decimal places.
    model()->setDisplayFormat(valor, "#.0000");
    // These are the order texts for columns 0, 1 and 2, in the order the columns were added above.
    model()->setSortText(0, "N.Nombre");
    model()->setSortText(1, "N.Unidad");
    model()->setSortText(2, "Valor");
    fd->setSearchFields({{"Nombre", QString::fromUtf8("Nombre")}});
}

void TfrmVals::FormCreate()
{
    WindowKind = 2;
    // The parameter has a value before the base creation runs; it stays 0 until an ingredient is
    // selected.
    que.param("Codigo").setInteger(0);
    TValueWindow::FormCreate();
    // The sort line is set after the base creation, so this value is the one kept.
    setSortLine(windowquery::ValuesOfIngredient.sortLine);
    reloadList();
    // The window starts in the standalone layout; showEvent switches to the linked layout when
    // LinkedView asks for it.
    LinkedShown = false;
}

void TfrmVals::showEvent(QShowEvent* event)
{
    TValueWindow::showEvent(event);
    // Only the first show event runs the rest, so later shows keep the user's selection and
    // layout.
    if (shown_) return;
    shown_ = true;
    // When nothing is selected, the first entry is picked so the grid shows values; an empty list
    // leaves the window unselected.
    if (!selected() && clbIns->count() > 0) clbIns->setCurrentIndex(0);
    // The layout changes only when the wanted layout (LinkedView) differs from the one on screen.
    if (LinkedView != LinkedShown) ApplyLinkedView(LinkedView);
}

void TfrmVals::ApplyLinkedView(bool on)
{
    // When linked, the navigator is both hidden and disabled, and bg is shown in its place.
    nav->setVisible(!on);
    nav->setEnabled(!on);
    bg->setVisible(on);
    // Half the width leaves no room for the lookup box's caption.
    lbIns->setVisible(!on);
    // The lookup box is 180 wide when linked and 260 when alone.
    clbIns->setMinimumWidth(on ? 180 : 260);
    LinkedShown = on;
    // Only the return to standalone maximizes the window, and only when its parent is an MDI
    // subwindow.
    if (!on)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

void TfrmVals::ActualizarInfo()
{
    // Refresh only ever leaves the linked layout; entering it is done elsewhere through
    // ApplyLinkedView(true).
    if (LinkedShown && !LinkedView) ApplyLinkedView(false);
}

void TfrmVals::FormActivate()
{
    TValueWindow::FormActivate();
    // IngredientsChanged is set by NoticeNewIngredient; the list is reloaded once and the flag is
    // cleared.
    if (IngredientsChanged) {
        reloadList();
        IngredientsChanged = false;
    }
}

void TfrmVals::FormClose(QCloseEvent* event)
{
    TValueWindow::FormClose(event);
    // If the base close refused the event, the window stays as it is.
    if (!event->isAccepted()) return;
    postMainCommand(MC_REFRESH_WINDOW, 1);
    // The ingredient window beside this one stands alone again.
    if (LinkedShown && dmVacas && dmVacas->InsWindow)
        if (auto* ins = dynamic_cast<TfrmIns*>(dmVacas->InsWindow.data())) ins->SetLinkedView(false);
    LinkedShown = false;
}

std::vector<std::int32_t> TfrmVals::pickNew() { return PickNutrients(selected()); }

void TfrmVals::fillNew(std::int32_t code)
{
    // For a new row, the picked code is the nutrient and the selection is the ingredient. For
    // example, ingredient 12 with picked nutrient 5 gives Ins 12, Nut 5 and Valor 0.0.
    que.fieldByName("Nombre").setValue(db::Value(dm->NameOf(ckNutrient, code)));
    que.fieldByName("Ins").setValue(db::Value(std::int64_t(selected())));
    que.fieldByName("Nut").setValue(db::Value(std::int64_t(code)));
    que.fieldByName("Valor").setValue(db::Value(0.0));
}

bool TfrmVals::editValue()
{
    // The ingredient comes from the selection and the nutrient from the current row.
    return EditValueOfNutrient(que.fieldByName("Nombre"), que.fieldByName("Valor"), selected(),
                               std::int32_t(que.fieldByName("Nut").asInteger()));
}

// --- values by nutrient -------------------------------------------------------

TfrmValN::TfrmValN() : TValueWindow(dm->qNutUni, "NomUni", "Nutriente")
{
    setObjectName("frmValN");
    setWindowTitle(QString::fromUtf8("Ver valores por nutrientes"));
    np->setCaption(QString::fromUtf8("Ver valores por nutrientes"));
    np->setImage(ui::themeIcon("view-refresh"));
    que.setSql(windowquery::ValuesOfNutrient.select);
    model()->addColumn("Nombre", QString::fromUtf8("Insumo"));
    const int valor = model()->addColumn("Valor", QString::fromUtf8("Contenido"));
    model()->setDisplayFormat(valor, "#.0000");
    model()->setSortText(0, "Nombre");
    model()->setSortText(1, "Valor");
    fd->setSearchFields({{"Nombre", QString::fromUtf8("Insumo")}});
}

void TfrmValN::FormCreate()
{
    WindowKind = 8;
    que.param("Codigo").setInteger(0);
    TValueWindow::FormCreate();
    setSortLine(windowquery::ValuesOfNutrient.sortLine);
    reloadList();
    // Unlike TfrmVals, this window makes the first-entry selection at creation rather than on its
    // first show.
    if (!selected() && clbIns->count() > 0) clbIns->setCurrentIndex(0);
}

void TfrmValN::FormActivate()
{
    TValueWindow::FormActivate();
    if (NutrientsChanged) {
        reloadList();
        NutrientsChanged = false;
    }
}

std::vector<std::int32_t> TfrmValN::pickNew() { return PickIngredientsForValues(selected()); }

void TfrmValN::fillNew(std::int32_t code)
{
    // The roles are the reverse of TfrmVals: the picked code is the ingredient and the selection
    // is the nutrient.
    que.fieldByName("Nombre").setValue(db::Value(dm->NameOf(ckIngredient, code)));
    que.fieldByName("Ins").setValue(db::Value(std::int64_t(code)));
    que.fieldByName("Nut").setValue(db::Value(std::int64_t(selected())));
    que.fieldByName("Valor").setValue(db::Value(0.0));
}

bool TfrmValN::editValue()
{
    // The ingredient comes from the row and the nutrient from the selection.
    return EditValueOfIngredient(que.fieldByName("Nombre"), que.fieldByName("Valor"),
                                 std::int32_t(que.fieldByName("Ins").asInteger()), selected());
}

}  // namespace tavro
