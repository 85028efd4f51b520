#include "windows/CatalogWindows.h"

#include "windows/rules/CatalogPickers.h"
#include "windows/TfrmIns.h"
#include "windows/dialogs/TfrmInsNut.h"
#include "windows/TfrmNut.h"
#include "windows/TfrmVals.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tavro {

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

void registerCatalogWindows()
{
    registerCatalogueWindow<TfrmNut>(ChildWindow::TfrmNut);
    registerCatalogueWindow<TfrmIns>(ChildWindow::TfrmIns);
    registerCatalogueWindow<TfrmVals>(ChildWindow::TfrmVals);
    registerCatalogueWindow<TfrmValN>(ChildWindow::TfrmValN);
    installCatalogPickers();
}

}  // namespace tavro
