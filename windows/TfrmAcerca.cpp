/*
 * Builds the about dialog, which also serves as the startup splash. The constructor lays out fixed
 * labels on a silver background and sizes the window once. Each time the window is shown,
 * showEvent fills the two version labels and centres the window on the primary screen. The
 * database version is read only when dmqvv exists and its connection is up; otherwise the label
 * shows 0.00.
 */
#include "windows/TfrmAcerca.h"

#include "storage/DBDefinition.h"
#include "storage/Tdmqvv.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tavro {

TfrmAcerca* frmAcerca = nullptr;

TfrmAcerca::TfrmAcerca(QWidget* parent, bool splash) : QDialog(parent)
{
    setObjectName("frmAcerca");
    // In splash mode the window has no frame and stays above other windows, so no title is set;
    // the plain about mode gets a title instead.
    if (splash) {
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } else {
        setWindowTitle("Acerca de Tavro 1.1");
    }
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));   // silver
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);
    auto* title = new QLabel("Tavro 1.1");
    QFont big = title->font();
    // Doubled plus four points: a 9-point default font gives a 22-point title.
    big.setPointSize(big.pointSize() * 2 + 4);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel("Formulación de raciones de mínimo costo para ganado lechero");
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    lbVersion = new QLabel;
    lbVersion->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbVersion);
    lbDbVersion = new QLabel;
    lbDbVersion->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbDbVersion);
    Mensaje = new QLabel("Inicializando Tavro 1.1\nPor favor espere...");
    Mensaje->setAlignment(Qt::AlignCenter);
    QFont bold = Mensaje->font();
    bold.setBold(true);
    Mensaje->setFont(bold);
    layout->addWidget(Mensaje);
    // The window is fixed at no less than 420 by 220. The size hint is taken while the version
    // labels are still empty, so texts set later in showEvent cannot grow the window.
    setFixedSize(sizeHint().expandedTo(QSize(420, 220)));
}

void TfrmAcerca::showEvent(QShowEvent* event)
{
    lbVersion->setText("Versión 1.1 uX");
    // The short-circuit keeps DBDef from being read with no dmqvv or a closed connection; the 'f',
    // 2 format then shows the 0 as 0.00.
    const double version = (dmqvv && dmqvv->db.connected()) ? DBDef.Ver.toDouble() : 0.0;
    lbDbVersion->setText(QString("Versión de la base de datos: %1").arg(version, 0, 'f', 2));
    // Centring uses the dialog's own rect, which the fixed size already settles; with no primary
    // screen the position is left as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

}  // namespace tavro
