#pragma once
// The item picker of the report actions: the kind's caption, the text field
// `Texto` under the kind's label (typing moves the list to the first name
// that begins with the text, letter case counting), the list of names `dbg`
// and the buttons "Ver Reporte" (OK, the default: the picker's Tag takes the
// chosen code) and "&Cancelar".  It shows the state of a RepListPicker,
// which outlives it.

#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "windows/rules/RepListPicker.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace tavro {

class TfrmRepList : public QDialog {
public:
    explicit TfrmRepList(RepListPicker& picker, QWidget* parent = nullptr);
    ~TfrmRepList() override;

    RepListPicker& picker() const { return picker_; }

    QLabel* lbTexto;
    QLineEdit* Texto;
    ui::DbGrid* dbg;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    void TextoChange(const QString& text);
    void BitBtn1Click();

    RepListPicker& picker_;
    std::unique_ptr<ui::DatasetModel> model_;
};

}  // namespace tavro
