#pragma once
// The about window, shown borderless on top as the splash while the program
// starts ("Inicializando Tavro 1.1" / "Por favor espere...").

#include <QDialog>

class QLabel;

namespace tavro {

class TfrmAcerca : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAcerca(QWidget* parent = nullptr, bool splash = true);
    QLabel* Mensaje;      // the two-line message of the splash
    QLabel* lbVersion;    // program version
    QLabel* lbDbVersion;  // schema version of the open database (0 with none)

    void showEvent(QShowEvent* event) override;
};

extern TfrmAcerca* frmAcerca;

}  // namespace tavro
