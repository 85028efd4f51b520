#pragma once
// The about window: borderless on top as the splash while the program starts
// ("Inicializando Tavro 1.1" / "Por favor espere..."), and as the about box
// of the help menu, 42 pixels taller to show its link and its OK button.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavro {

class TfrmAcerca : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAcerca(QWidget* parent = nullptr, bool splash = true);
    QLabel* Mensaje;      // the two-line message
    QLabel* lVer;         // the build
    QLabel* lbFileVer;    // schema version of the open database (0 with none)
    QLabel* lnkWeb;       // the maker's web site
    QPushButton* BitBtn1; // "OK", below the splash's edge

    static constexpr int kWidth = 466;
    static constexpr int kHeight = 227;
    static constexpr int kAboutExtra = 42;

    void showEvent(QShowEvent* event) override;
};

// The splash: made by the start-up, closed at its end (CloseSplash), nullptr
// from then on.
extern TfrmAcerca* frmAcerca;

// The end of start-up: closes the splash, which goes with the next round of
// events.  Nothing when there is none.
void CloseSplash();

// The maker's web site behind the about box's link.
inline constexpr const char* kMakerSite = "https://www.korvena.com";

// acAcerca: the about box with the user and company of the settings, modal.
void ShowAboutBox();

}  // namespace tavro
