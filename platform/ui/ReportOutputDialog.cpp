/*
 * Builds the report output-options dialog and the windows' report output that drives it.
 * DialogReportOutput owns one high-resolution, full-page QPrinter and remembers the last accepted
 * choice. chooseOutput opens ReportOutputDialog with that choice and that printer, and on
 * acceptance keeps the dialog's choice() as the next starting point. preview, print and writeFile
 * then hand the document to report::paintReport or report::writeReportFile. print and writeFile
 * also pass a PageStatus window that advances once per page and can stop the output. The printer
 * setup reached from the dialog edits the same QPrinter that preview and print use later.
 */
#include "platform/ui/ReportOutputDialog.h"

#include "platform/ui/FileDialogs.h"
#include "platform/ui/PrintRichEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// Decodes the report module's constant texts as UTF-8.
QString q(const char* s) { return QString::fromUtf8(s); }

// The status window of an output, one step per page; false when the user
// stopped it.
class PageStatus {
public:
    // The bar runs from 0 to pages. text_ is kept so that the label can be rebuilt for each page.
    PageStatus(QWidget* parent, const char* text, int pages)
        : text_(text), dialog_(q(text), QStringLiteral("Cancelar"), 0, pages, parent)
    {
        dialog_.setWindowTitle(q(report::kStatusTitle));
        dialog_.setWindowModality(Qt::WindowModal);
        // The window appears only when the output looks like it will take longer than half a
        // second, so short outputs show nothing.
        dialog_.setMinimumDuration(500);
    }
    // Called with 1-based page numbers, and the bar shows the pages already done: with 5 pages,
    // page 3 sets the value to 2. Returning false tells the caller to stop. Because the dialog is
    // window-modal, setValue processes events, and that is what lets a Cancel click be seen here.
    bool operator()(int page)
    {
        dialog_.setLabelText(QString::fromStdString(report::statusText(text_, page)));
        dialog_.setValue(page - 1);
        return !dialog_.wasCanceled();
    }

private:
    // The pointer is not copied, so the text must outlive the status; the callers pass the report
    // module's constants.
    const char* text_;
    QProgressDialog dialog_;
};

}  // namespace

// First the widgets are built, then the initial choice is applied, and only then are the signals
// connected, so applying the choice fires no handlers.
ReportOutputDialog::ReportOutputDialog(const report::OutputChoice& initial, QPrinter* printer, QWidget* parent)
    : QDialog(parent), device_(printer)
{
    setWindowTitle(q(report::kOutputDialogTitle));
    auto* layout = new QVBoxLayout(this);

    auto* destination = new QGroupBox(QStringLiteral("Destino del reporte"), this);
    auto* d = new QVBoxLayout(destination);
    preview_ = new QRadioButton(QStringLiteral("Vista preliminar"), destination);
    printer_ = new QRadioButton(QStringLiteral("Impresora"), destination);
    file_ = new QRadioButton(QStringLiteral("Archivo"), destination);
    d->addWidget(preview_);
    d->addWidget(printer_);

    printerRow_ = new QWidget(destination);
    auto* p = new QHBoxLayout(printerRow_);
    // The 20-pixel left margin indents each detail row under its radio button.
    p->setContentsMargins(20, 0, 0, 0);
    p->addWidget(new QLabel(QStringLiteral("Copias:"), printerRow_));
    copies_ = new QSpinBox(printerRow_);
    // An initial copy count below 1 becomes 1 further down, and the spin box caps it at 999.
    copies_->setRange(1, 999);
    p->addWidget(copies_);
    collate_ = new QCheckBox(QStringLiteral("Intercalar"), printerRow_);
    duplex_ = new QCheckBox(QStringLiteral("Doble faz"), printerRow_);
    p->addWidget(collate_);
    p->addWidget(duplex_);
    auto* setup = new QPushButton(QStringLiteral("Configurar impresora..."), printerRow_);
    // "Configurar impresora..." has nothing to set up without a printer.
    setup->setEnabled(device_ != nullptr);
    p->addWidget(setup);
    p->addStretch();
    d->addWidget(printerRow_);

    d->addWidget(file_);
    fileRow_ = new QWidget(destination);
    auto* f = new QHBoxLayout(fileRow_);
    f->setContentsMargins(20, 0, 0, 0);
    format_ = new QComboBox(fileRow_);
    // The combo lists renderers in table order, so a combo index is also a kFileRenderers index in
    // browse() and choice().
    for (const auto& r : report::kFileRenderers) format_->addItem(q(r.name));
    f->addWidget(format_);
    fileName_ = new QLineEdit(fileRow_);
    fileName_->setMinimumWidth(260);
    f->addWidget(fileName_, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), fileRow_);
    browse->setToolTip(QStringLiteral("Elegir el archivo"));
    browse->setMaximumWidth(36);
    f->addWidget(browse);
    d->addWidget(fileRow_);
    layout->addWidget(destination);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    using D = report::OutputChoice::Destination;
    D where = initial.destination;
    // Without a printer the report goes to the preview or to a file (a PDF
    // by default), and the dialog says why the printer cannot be chosen.
    if (device_ && !printerReady(*device_)) {
        printer_->setEnabled(false);
        printer_->setText(QStringLiteral("Impresora (no hay ninguna instalada: elija Archivo para guardar un PDF)"));
        setup->setEnabled(false);
        // A saved Printer choice falls back to File when the printer cannot receive the job.
        if (where == D::Printer) where = D::File;
    }
    (where == D::Printer ? printer_ : where == D::File ? file_ : preview_)->setChecked(true);
    // When no renderer matches the saved format, the combo stays on its first entry.
    for (int i = 0; i < int(std::size(report::kFileRenderers)); ++i)
        if (report::kFileRenderers[i].format == initial.format) format_->setCurrentIndex(i);
    fileName_->setText(QString::fromStdString(initial.fileName));
    copies_->setValue(std::max(1, initial.copies));
    collate_->setChecked(initial.collate);
    duplex_->setChecked(initial.duplex);

    for (QRadioButton* b : {preview_, printer_, file_}) connect(b, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
    // The exec result is not checked, because settings the user accepts in QPrintDialog are
    // written into device_ itself.
    connect(setup, &QPushButton::clicked, this, [this] {
        QPrintDialog dialog(device_, this);
        dialog.setWindowTitle(QStringLiteral("Configurar impresora"));
        dialog.exec();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the enabled state once by hand, since the radio buttons were checked before their
    // toggled signals were connected.
    updateEnabled();
}

void ReportOutputDialog::updateEnabled()
{
    // Each detail row is enabled only for its own destination; with the preview chosen, both rows
    // are disabled.
    fileRow_->setEnabled(file_->isChecked());
    printerRow_->setEnabled(printer_->isChecked());
}

void ReportOutputDialog::browse()
{
    // std::max guards the -1 index that a combo with no selection reports.
    const auto& r = report::kFileRenderers[std::max(0, format_->currentIndex())];
    // A renderer with filter "*.a;*.b" becomes "Name (*.a *.b)", with spaces separating the
    // patterns as QFileDialog expects.
    const QString filter = q(r.name) + QStringLiteral(" (") + q(r.filter).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                           QLatin1Char(')');
    QFileDialog dialog(this, QStringLiteral("Guardar reporte"), fileName_->text(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    prepareFileDialog(dialog);
    // The dialog adds the format's extension to a name typed without one.
    dialog.setDefaultSuffix(q(r.extension));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fileName_->setText(dialog.selectedFiles().front());
}

report::OutputChoice ReportOutputDialog::choice() const
{
    using D = report::OutputChoice::Destination;
    report::OutputChoice c;
    c.destination = printer_->isChecked() ? D::Printer : file_->isChecked() ? D::File : D::Preview;
    const auto& r = report::kFileRenderers[std::max(0, format_->currentIndex())];
    c.format = r.format;
    QString name = fileName_->text().trimmed();
    // The name " informe " becomes "informe" plus the chosen format's extension. A name that
    // already has any suffix is kept as typed, and an empty name stays empty.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QLatin1Char('.') + q(r.extension);
    c.fileName = name.toStdString();
    c.copies = copies_->value();
    c.collate = collate_->isChecked();
    c.duplex = duplex_->isChecked();
    return c;
}

void ReportOutputDialog::accept()
{
    // The same trimming as in choice(), so a name of only spaces counts as missing. The dialog
    // stays open with focus on the name field.
    if (file_->isChecked() && fileName_->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Escriba el nombre del archivo del reporte."));
        fileName_->setFocus();
        return;
    }
    QDialog::accept();
}

DialogReportOutput::DialogReportOutput(QWidget* parent)
    : parent_(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // With a full page, painting is measured from the paper's corner rather than from the
    // printable area.
    printer_->setFullPage(true);
    printer_->setDocName(q(report::kPrintJobTitle));
}

DialogReportOutput::~DialogReportOutput() = default;

bool DialogReportOutput::chooseOutput(const report::ReportDocument&, report::OutputChoice& choice)
{
    ReportOutputDialog dialog(last_, printer_.get(), parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A cancelled dialog leaves both the caller's choice and last_ untouched.
    choice = last_ = dialog.choice();
    return true;
}

void DialogReportOutput::preview(const report::ReportDocument& doc)
{
    report::registerReportFonts();
    QPrintPreviewDialog dialog(printer_.get(), parent_);
    dialog.setWindowTitle(q(report::kPreviewTitle));
    // paintRequested can fire many times while the preview is open. Capturing doc by reference
    // holds because exec() blocks inside this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter* printer) { report::paintReport(doc, *printer); });
    // If the preview widget is found it opens at 100%; otherwise Qt's default zoom stays.
    if (auto* widget = dialog.findChild<QPrintPreviewWidget*>()) {
        widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
        widget->setZoomFactor(1.0);
    }
    dialog.setWindowState(Qt::WindowMaximized);
    dialog.exec();
}

void DialogReportOutput::print(const report::ReportDocument& doc, const report::OutputChoice& choice)
{
    // Refuses before any settings change when the job would reach nothing.
    if (!printerReady(*printer_))
        throw report::ReportError(std::string(kNoPrinterText) +
                                  " Elija \"Archivo\" en \"Opciones de salida\" para guardar el reporte como PDF.");
    printer_->setDocName(q(report::kPrintJobTitle));
    // The settings are written into the shared printer on every print, so each job uses its own
    // choice.
    printer_->setCopyCount(choice.copies);
    printer_->setCollateCopies(choice.collate);
    printer_->setDuplex(choice.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    PageStatus status(parent_, report::kPrinterStatus, int(doc.pages.size()));
    // std::ref makes paintReport call this very status, whose dialog cannot be copied.
    report::paintReport(doc, *printer_, std::ref(status));
}

void DialogReportOutput::writeFile(const report::ReportDocument& doc, const report::OutputChoice& choice)
{
    // Writing a file needs no printer, so there is no readiness check here.
    PageStatus status(parent_, report::kFileStatus, int(doc.pages.size()));
    report::writeReportFile(doc, choice.fileName, choice.format, std::ref(status));
}

}  // namespace tavro::ui
