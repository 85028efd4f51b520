/*
 * Builds the about window at a fixed pixel geometry on a silver background and serves its two
 * uses: the frameless splash that stays on top, held in frmAcerca during start-up, and the modal
 * about box. Both use one layout that is kWidth by kHeight. The OK button sits below kHeight, so
 * only the about box shows it, because ShowAboutBox enlarges the window by kAboutExtra. Each show
 * fills the version labels again and centres the window on the primary screen.
 */
#include "windows/dialogs/TfrmAcerca.h"

#include "platform/format/Format.h"
#include "platform/ui/ModalDialog.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace tavro {

TfrmAcerca* frmAcerca = nullptr;

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Makes a label whose point size is shifted by sizeDelta but never goes below 6: a 9-point font
// with -1 gives 8, and with -5 it gives 6 rather than 4. The text is always centred vertically.
QLabel* label(const char* text, QWidget* parent, int sizeDelta, bool bold, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(qs(text), parent);
    QFont f = l->font();
    f.setPointSize(std::max(6, f.pointSize() + sizeDelta));
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

}  // namespace

TfrmAcerca::TfrmAcerca(QWidget* parent, bool splash) : QDialog(parent)
{
    setObjectName("frmAcerca");
    // Both uses are frameless and stay on top; only the splash also gets the SplashScreen flag.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   (splash ? Qt::SplashScreen : Qt::WindowFlags()));
    setWindowTitle(qs("Acerca de Tavro 1.1"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));   // silver
    setPalette(p);

    // The banner across the top, the titles, then the message; the link and
    // the button lie from the client area's bottom edge down, so the splash
    // (227 pixels) shows neither.
    auto* banner = new QWidget(this);
    banner->setGeometry(0, 0, kWidth, 56);
    banner->setAutoFillBackground(true);
    QPalette bp = banner->palette();
    QLinearGradient g(0, 0, kWidth, 0);
    g.setColorAt(0, QColor(101, 118, 66));
    g.setColorAt(1, QColor(180, 191, 148));
    bp.setBrush(QPalette::Window, g);
    banner->setPalette(bp);
    auto* maker = label("KORVENA", banner, 8, true);
    maker->setGeometry(18, 8, 220, 40);
    QPalette white = maker->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    maker->setPalette(white);
    auto* software = label("SOFTWARE", banner, 0, true, Qt::AlignRight);
    software->setGeometry(kWidth - 140, 8, 122, 20);
    auto* pecuario = label("PECUARIO", banner, 0, true, Qt::AlignRight);
    pecuario->setGeometry(kWidth - 140, 28, 122, 20);
    software->setPalette(white);
    pecuario->setPalette(white);

    auto* title = label("Tavro 1.1", this, 10, true);
    title->setGeometry(18, 64, 300, 40);
    auto* subtitle = label("SOFTWARE PARA LA FORMULACIÓN DE RACIONES AL MÍNIMO COSTO PARA VACAS", this, -1, true);
    subtitle->setWordWrap(true);
    subtitle->setGeometry(18, 106, kWidth - 36, 36);
    lVer = label("", this, -1, false, Qt::AlignRight);
    lVer->setGeometry(kWidth - 138, 72, 120, 18);
    lbFileVer = label("", this, -1, false, Qt::AlignRight);
    lbFileVer->setGeometry(kWidth - 138, 90, 120, 18);
    Mensaje = label("Inicializando Tavro 1.1\nPor favor espere...", this, 0, true);
    Mensaje->setGeometry(18, 148, kWidth - 36, 44);

    lnkWeb = new QLabel(QString("<a href=\"%1\">%2</a>").arg(kMakerSite, QString(kMakerSite).mid(8)), this);
    lnkWeb->setOpenExternalLinks(true);
    lnkWeb->setGeometry(18, kHeight - 22, 240, 20);
    BitBtn1 = new QPushButton(qs("OK"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    // At kHeight + 6 the button runs from 233 to 261, past the 227-pixel area, and fits only
    // within the about box's 269 pixels.
    BitBtn1->setGeometry(kWidth - 98, kHeight + 6, 80, 28);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // ShowAboutBox replaces this fixed size after construction.
    setFixedSize(kWidth, kHeight);
}

void TfrmAcerca::showEvent(QShowEvent* event)
{
    lVer->setText(qs("1991"));
    // dmqvv is tested before its database, so a splash shown before the data module exists still
    // shows 0.
    const double version = (dmqvv && dmqvv->db.connected()) ? DBDef.Ver.toDouble() : 0.0;
    lbFileVer->setText(QString::fromStdString(Format("%f", {version})));
    // Moves the window's centre to the centre of the primary screen's available area; with no
    // screen the position stays as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void CloseSplash()
{
    // The global is cleared before closing, so it never points at a window that is waiting for
    // deletion, and a second call finds nullptr and returns.
    TfrmAcerca* splash = std::exchange(frmAcerca, nullptr);
    if (!splash) return;
    splash->close();
    // deleteLater frees the window only once control is back in the event loop, not while its
    // close is still being handled.
    splash->deleteLater();
}

void ShowAboutBox()
{
    // The about box lives on the stack for the single modal run only.
    TfrmAcerca about(nullptr, false);
    // The start-up message is replaced by the user and company from SisOpc.
    about.Mensaje->setText(QString::fromStdString("Usuario: " + SisOpc.Usuario + "\nRazón Social: " + SisOpc.Compania));
    about.setFixedSize(TfrmAcerca::kWidth, TfrmAcerca::kHeight + TfrmAcerca::kAboutExtra);
    ui::execModal(about);
}

}  // namespace tavro
