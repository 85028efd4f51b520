#pragma once
// The suggestion dialog "Sugerencias": the restrictions to relax so that a
// formula that cannot be met can be; "&Cambiar y Reformular" accepts them.

#include "storage/ItemClasses.h"

#include <QDialog>

class QTableWidget;
class QPushButton;

namespace tavro {

class TfrmSug : public QDialog {
public:
    explicit TfrmSug(QWidget* parent = nullptr);

    // The engine's list; the rows are filled when the dialog is shown.
    const TItemList<TRecom>* ListaSug = nullptr;
    void fillRows();

    QTableWidget* lv;
    QPushButton* btnCambiar;
    QPushButton* btnDejar;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToRows();

    bool filled_ = false;
};

}  // namespace tavro
