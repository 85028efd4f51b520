/*
 * Builds the update wizard: a tab widget with five pages (check and update for each of two
 * products, then a finished page), a read-only log, a progress bar, and the skip and exit buttons.
 * Only one tab is visible at a time. ProductUpdater chooses which page shows through its
 * OnShowPage sink, and its other sinks fill the log and the bar and enable buttons. The dialog
 * only passes button clicks on to the updater's methods. Every sink is set in the constructor
 * before CheckSelfReplacement runs. Esc, closing and destruction each call Stop on the updater.
 */
#include "updater/ui/TfrmUpdate.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tavro::updater {

namespace {

// Click handlers read back the "Tag" property; Anterior passes it to Previous. Auto-default is
// off, so a focused button does not become the dialog's default for Enter. A null parent is
// allowed because makePage later reparents the button onto its page.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, int tag)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    b->setAutoDefault(false);
    b->setMinimumWidth(88);
    return b;
}

}  // namespace

TfrmUpdate::TfrmUpdate(ProductUpdater::Options options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      updater_(std::move(options))
{
    setObjectName("frmUpdate");
    setWindowTitle(QString::fromUtf8("Actualizar productos Korvena...."));
    setFixedSize(569, 351);

    pc_ = new QTabWidget(this);
    pc_->setObjectName("pc");
    pc_->setDocumentMode(true);
    pc_->tabBar()->setFocusPolicy(Qt::NoFocus);

    // These two buttons have no parent yet; makePage reparents each one onto its check page.
    auto* check0 = makeButton(nullptr, "btCheckQuor", "&Comprobar", 0);
    auto* check2 = makeButton(nullptr, "BitBtn2", "&Comprobar", 1);
    // The order of this table sets each tab's index (0 to 4), and OnShowPage uses these indexes.
    // Each update page's Anterior button is tagged with the index of its product's check page: 0
    // for tsUpQuor and 2 for TabSheet4.
    const struct {
        const char* name;
        const char* caption;
        const char* text;
        QWidget* controls;
    } pages[] = {
        {"tsQuor", "Comprobar Quor...",
         "Bienvenido al Actualizador de Korvena.\n\nEn primer lugar, se comprobará los archivos instalados del "
         "software Quor en esta computadora. Si no lo desea, presione el botón OMITIR",
         check0},
        {"tsUpQuor", "Actualizar Quor...", "",
         makeUpdateControls(0, "btPrev", "btAct", "btAbort", "rbInt", "rbDisk")},
        {"tsTavro", "Comprobar Tavro...",
         "Se comprobará los archivos instalados del software Tavro en esta computadora. Si no lo desea, "
         "presione el botón SALIR para concliur el proceso de actualización.",
         check2},
        {"TabSheet4", "Actualizar Tavro", "",
         makeUpdateControls(2, "BitBtn3", "BitBtn4", "BitBtn5", "rbInt2", "rbDisk2")},
        {"TabSheet1", "Terminado",
         "Se concluyó el proceso de actualización. Puede ver el detalle del proceso leyendo el listado "
         "inferior.\n\nGracias por utilizar el Actualizador.",
         nullptr},
    };
    for (const auto& page : pages)
        pc_->addTab(makePage(page.name, QString::fromUtf8(page.text), page.controls), QString::fromUtf8(page.caption));
    // Only the first page starts visible; showPage reveals each later page when it switches to it.
    for (int i = 1; i < pc_->count(); ++i) pc_->setTabVisible(i, false);

    Salida_ = new QPlainTextEdit(this);
    Salida_->setObjectName("Salida");
    Salida_->setReadOnly(true);
    Salida_->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    ProgressBar1_ = new QProgressBar(this);
    ProgressBar1_->setObjectName("ProgressBar1");
    ProgressBar1_->setTextVisible(false);
    ProgressBar1_->setMaximumHeight(14);

    // The exit button only closes the dialog, and closeEvent then stops the updater.
    auto* salir = makeButton(this, "btSalir", "&Salir", 0);
    btOmitir_ = makeButton(this, "btOmitir", "&Omitir", 2);
    lv_ = new QLabel(QString::fromUtf8("Update v2.0 rev. "), this);
    lv_->setObjectName("lv");
    QFont small = lv_->font();
    // The version label is drawn at 80% of the normal font size and greyed out.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    lv_->setFont(small);
    lv_->setEnabled(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btOmitir_);
    bottom->addWidget(salir);
    bottom->addStretch();
    bottom->addWidget(lv_, 0, Qt::AlignRight | Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    layout->addWidget(pc_, 0);
    // The log has stretch 1, so it takes all the spare height of the fixed-size dialog.
    layout->addWidget(Salida_, 1);
    layout->addWidget(ProgressBar1_);
    layout->addLayout(bottom);

    // Clicks go to the updater; what it reports comes back through its sinks.
    connect(check0, &QPushButton::clicked, this, [this] { updater_.CheckProduct(0); });
    // Quor is product 0 and Tavro is product 1, the same order as their pages.
    connect(check2, &QPushButton::clicked, this, [this] { updater_.CheckProduct(1); });
    // Both Proceder buttons call the same Proceed, which takes no argument.
    for (const char* name : {"btAct", "BitBtn4"})
        connect(button(name), &QPushButton::clicked, this, [this] { updater_.Proceed(); });
    for (const char* name : {"btPrev", "BitBtn3"}) {
        QPushButton* b = button(name);
        // The tag is read at click time, so clicking BitBtn3 calls Previous(2).
        connect(b, &QPushButton::clicked, this, [this, b] { updater_.Previous(b->property("Tag").toInt()); });
    }
    for (const char* name : {"btAbort", "BitBtn5"})
        connect(button(name), &QPushButton::clicked, this, [this] { updater_.AbortTransfer(); });
    connect(btOmitir_, &QPushButton::clicked, this, [this] { updater_.Skip(); });
    connect(salir, &QPushButton::clicked, this, &QDialog::close);

    updater_.OnLog = [this](const std::string& text) { appendLog(text); };
    updater_.OnClearLog = [this] { Salida_->clear(); };
    updater_.OnShowPage = [this](int page) { showPage(page); };
    updater_.OnProgress = [this](std::int64_t maximum, std::int64_t position) { showProgress(maximum, position); };
    // The Abortar buttons on both update pages are enabled and disabled together.
    updater_.OnAbortEnabled = [this](bool enabled) {
        button("btAbort")->setEnabled(enabled);
        button("BitBtn5")->setEnabled(enabled);
    };
    // While a run is pending or going, nothing may change the table it walks.
    updater_.OnRunning = [this](bool running) {
        // The Abortar buttons are not in this list; OnAbortEnabled alone controls them.
        for (const char* name : {"btAct", "BitBtn4", "btPrev", "BitBtn3", "btOmitir"})
            button(name)->setEnabled(!running);
    };

    // The result is stored here, and EndsForReplacement reads it so that main can return before
    // the window is shown.
    replacement_ = updater_.CheckSelfReplacement();
    lv_->setText(lv_->text() + "1092");

    // The dialog is centred on the primary screen's available area; without a screen it stays
    // where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Stopping here covers destruction without a close, on top of the stops in reject and closeEvent.
TfrmUpdate::~TfrmUpdate() { updater_.Stop(); }

// Any text becomes a top-aligned, word-wrapped label with stretch 1. The controls are reparented
// onto the page and pushed to the right of their row. A page with no controls gets a trailing
// stretch, which shares the spare space with the label.
QWidget* TfrmUpdate::makePage(const char* name, const QString& text, QWidget* controls)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 8, 10, 6);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, page);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(label, 1);
    }
    if (controls) {
        controls->setParent(page);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(controls);
        layout->addLayout(row);
    }
    if (!controls) layout->addStretch();
    return page;
}

QWidget* TfrmUpdate::makeUpdateControls(int backTag, const char* back, const char* act, const char* abort,
                                        const char* internet, const char* local)
{
    // The widgets get the object names passed in, so that button() can find them. Internet starts
    // checked and "Ubicación local" is disabled, which leaves Internet as the only choice. Abortar
    // starts disabled until the updater enables it through OnAbortEnabled.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromUtf8("Elija su fuente de actualización: desde Internet o una ubicación "
                                               "en el equipo. Recuerde que si elige Internet debe tener una "
                                               "conexión a Internet en el equipo."),
                             box);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* radios = new QHBoxLayout;
    auto* rbInt = new QRadioButton(QString::fromUtf8("Internet"), box);
    rbInt->setObjectName(internet);
    rbInt->setChecked(true);
    auto* rbDisk = new QRadioButton(QString::fromUtf8("Ubicación local"), box);
    rbDisk->setObjectName(local);
    rbDisk->setEnabled(false);
    radios->addSpacing(12);
    radios->addWidget(rbInt);
    radios->addSpacing(24);
    radios->addWidget(rbDisk);
    radios->addStretch();
    layout->addLayout(radios);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeButton(box, back, "&Anterior", backTag));
    buttons->addWidget(makeButton(box, act, "&Proceder", 0));
    QPushButton* stop = makeButton(box, abort, "Abortar", 0);
    stop->setEnabled(false);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
    box->setMinimumWidth(520);
    return box;
}

// The search is recursive by object name and returns null when nothing matches. Callers use the
// result directly, so every name they pass must be one of the names given in the constructor.
QPushButton* TfrmUpdate::button(const char* name) const { return findChild<QPushButton*>(name); }

void TfrmUpdate::showPage(int page)
{
    // An index outside the tabs is ignored.
    if (page < 0 || page >= pc_->count()) return;
    const int before = pc_->currentIndex();
    // The new tab is shown and selected before the old one is hidden, so the tab bar never has to
    // pick a current tab on its own.
    pc_->setTabVisible(page, true);
    pc_->setCurrentIndex(page);
    if (before != page) pc_->setTabVisible(before, false);
    // Once the finished page is reached, Omitir is hidden; nothing in this file shows it again.
    if (page == pgDone) btOmitir_->setVisible(false);
}

void TfrmUpdate::appendLog(const std::string& text)
{
    QString line = QString::fromStdString(text);
    // CRLF pairs become plain line feeds so that no carriage returns stay in the log. Each call
    // adds one new paragraph.
    line.replace("\r\n", "\n");
    Salida_->appendPlainText(line);
}

void TfrmUpdate::showProgress(std::int64_t maximum, std::int64_t position)
{
    // A negative maximum keeps the previous range and scale and only moves the position. Worked
    // example: maximum = 5,000,000,000 and INT_MAX = 2,147,483,647, so the scale is 5e9/INT_MAX +
    // 1 = 3 and the range is 0..1,666,666,666. Position 3e9 then shows as 1,000,000,000. Any
    // maximum up to INT_MAX gives a scale of 1.
    if (maximum >= 0) {
        // The bar counts in int: large files are shown in steps.
        progressScale_ = maximum / INT_MAX + 1;
        ProgressBar1_->setRange(0, static_cast<int>(maximum / progressScale_));
    }
    // The value is capped at the bar's maximum, so a position past the total shows a full bar.
    ProgressBar1_->setValue(static_cast<int>(std::min(position / progressScale_,
                                                      static_cast<std::int64_t>(ProgressBar1_->maximum()))));
}

void TfrmUpdate::reject()
{
    // The updater is stopped before the dialog finishes, which main connects to quitting the
    // application.
    updater_.Stop();
    QDialog::reject();
}

void TfrmUpdate::closeEvent(QCloseEvent* event)
{
    updater_.Stop();
    QDialog::closeEvent(event);
}

}  // namespace tavro::updater
