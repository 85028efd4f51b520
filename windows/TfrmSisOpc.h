#pragma once
// "Opciones del sistema": the user, company and farm names, the work-file
// folder, the default work file and the report folder, the read-only mode,
// and the list of complement programs with its rebuild from the registry-like
// file of the user's configuration.

#include "platform/ui/FormDialog.h"
#include "storage/Settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tavro {

class TAplicativo;

class TfrmSisOpc : public ui::FormDialog {
public:
    explicit TfrmSisOpc(QWidget* parent = nullptr);

    // Fills the dialog from the settings and lists the complement programs.
    void FormShow();
    // "&Actualizar": the list rebuilt from the registry and shown again.
    void bbActClick();
    // "&Aceptar": the dialog's fields into the settings; the caption refreshed.
    void Aceptar();
    // The settings as the dialog's fields hold them.
    QuorSisOpc Fields() const;

    QTabWidget* pages;
    QLineEdit* edF;
    QLineEdit* edCia;
    QLineEdit* edG;
    QLineEdit* de;       // folder of the work files (chosen, not typed)
    QLineEdit* fe;       // default work file
    QLineEdit* RepDir;   // report folder (chosen, not typed)
    QCheckBox* cbRead;
    QTableWidget* lv;
    QPushButton* bbAct;
    QPushButton* BitBtn1;   // "&Aceptar"
    QPushButton* BitBtn2;   // "Cancelar"

private:
    void Listar();
    void pickFolder(QLineEdit* edit);
    void pickFile();
};

// acSisOpc: the dialog for one use; true when it ended with OK (the caller
// then writes the settings file).
bool RunSystemOptions();

}  // namespace tavro
