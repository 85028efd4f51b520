#pragma once
// "Propiedades de la base de datos": the title, author and comment of the
// open work database, its price and dry-matter nutrients, whether dry-matter
// values are used and on which basis the values are stored (with the
// conversion of every value), re-creating the key nutrients, and what the
// database holds.  The rules are in DatabaseOptions.h.

#include "platform/db/Query.h"
#include "platform/ui/FormDialog.h"
#include "windows/rules/DatabaseOptions.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavro {

class LookupCombo;

class TfrmOpcs : public ui::FormDialog {
public:
    explicit TfrmOpcs(QWidget* parent = nullptr);
    ~TfrmOpcs() override;

    // Fills the dialog from DBDef and the database.
    void FormShow();
    void HabilitarMS(bool on);
    // The dialog's choices.
    DatabaseOptions Options() const;
    // "&Aceptar": stores the properties (converting the values when asked)
    // and refreshes the main window's caption.
    void Aceptar();
    // "&Recrear lista": after the question, the key nutrients re-created; the
    // dialog then ends without storing anything.
    void RecrearLista();

    QTabWidget* pages;
    QLineEdit* edN;
    QLineEdit* edCr;
    QLineEdit* edCom;
    LookupCombo* lcbPx;
    QCheckBox* cbUseMS;
    QLabel* lblMS;
    LookupCombo* lcbMS;
    QGroupBox* rgCN;
    QRadioButton* rbFresca;
    QRadioButton* rbSeca;
    QProgressBar* pb;
    QPushButton* BitBtn3;   // "&Recrear lista"
    QPlainTextEdit* me;
    QPushButton* BitBtn1;   // "&Aceptar"
    QPushButton* BitBtn2;   // "Cancelar"

    db::Query quePx, queMS;

protected:
    void done(int result) override;
};

// acProp: the dialog for one use; true when it ended with OK.
bool RunDatabaseOptions();

}  // namespace tavro
