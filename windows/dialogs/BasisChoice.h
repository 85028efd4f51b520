#pragma once
// The "Valor en" choice of the value editors: "En base &fresca" (0) or
// "En base &seca" (1), fresh checked, hidden until an editor offers it.

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QWidget;

namespace tavro {

struct BasisChoice {
    QGroupBox* box;
    QRadioButton* fresca;
    QRadioButton* seca;
    QButtonGroup* group;   // ids 0 and 1
};

BasisChoice makeBasisChoice(QWidget* parent);

}  // namespace tavro
