/*
 * Builds the "Valor en" group box with the fresh and dry radio buttons side by side, joined in a
 * button group that reports fresh as id 0 and dry as id 1.
 */
#include "windows/dialogs/BasisChoice.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace tavro {

BasisChoice makeBasisChoice(QWidget* parent)
{
    BasisChoice c;
    c.box = new QGroupBox(QString::fromUtf8("Valor en"), parent);
    c.box->setObjectName("rgCN");
    auto* row = new QHBoxLayout(c.box);
    c.fresca = new QRadioButton(QString::fromUtf8("En base &fresca"), c.box);
    c.seca = new QRadioButton(QString::fromUtf8("En base &seca"), c.box);
    row->addWidget(c.fresca);
    row->addWidget(c.seca);
    // The group is a child of the box, so it goes when the box goes, and its ids are what
    // QButtonGroup::idClicked reports.
    c.group = new QButtonGroup(c.box);
    c.group->addButton(c.fresca, 0);
    c.group->addButton(c.seca, 1);
    c.fresca->setChecked(true);
    c.box->setVisible(false);
    return c;
}

}  // namespace tavro
