/*
 * Holds the windows' shared resources and the report output paths: two image lists over one
 * icon-name table, the save-dialog settings, the report font and a printer made on first use.
 * SaveReport and PrintToPdf both take their start folder from ReportSaveFolder, ask for a path and
 * write the file. Both then end in Written, which stores the folder and offers to open the file.
 * PrintReport and RunPrinterSetup branch on whether the printer is ready, falling back to PDF
 * output and to the PDF paper set-up.
 */
#include "windows/modules/TdmEst.h"

#include "platform/format/SystemError.h"
#include "platform/fs/WholeFile.h"
#include "platform/ini/IniFile.h"
#include "platform/report/RtfWriter.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/PrintRichEdit.h"
#include "storage/Settings.h"
#include "windows/modules/TdmRep.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

TdmEst* dmEst = nullptr;

ImageList::ImageList(std::vector<std::string> names, bool disabled) : names_(std::move(names)), disabled_(disabled) {}

QIcon ImageList::icon(int index) const
{
    // Negative or past-the-end indexes give an empty icon rather than reading outside the vector.
    if (index < 0 || index >= count()) return {};
    const char* name = names_[std::size_t(index)].c_str();
    return disabled_ ? ui::disabledIcon(name) : ui::themeIcon(name);
}

int ImageList::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return int(i);
    return -1;
}

const std::vector<std::string>& TdmEst::imageNames()
{
    // Each name's position is its image index. il32 and il32n are both built from this list, so
    // they index the same pictures; inserting a name shifts every later index.
    static const std::vector<std::string> names{
        "document-open", "document-save", "document-save-as", "document-new", "go-jump",
        "document-properties", "document-print", "preferences-system", "system-log-out",
        "x-office-spreadsheet", "x-office-address-book", "folder", "emblem-important",
        "accessories-calculator", "view-refresh", "x-office-document", "edit-copy",
        "document-print-preview", "text-x-generic", "go-home", "applications-science",
        "help-browser", "window-new", "process-stop", "edit-find", "list-add", "list-remove",
        "media-playback-start", "go-previous", "go-next", "go-first", "go-last",
    };
    return names;
}

TdmEst::TdmEst() : il32(imageNames()), il32n(imageNames(), true)
{
    SaveDlg.title = "Guardar reporte en archivo";
    SaveDlg.filters = {"Formato de Texto Enriquecido (*.rtf)", "Formato de Texto (*.txt)",
                       "Todos los archivos (*)"};
    SaveDlg.defaultExtension = "rtf";
    FontDlg = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FontDlg.setPointSize(8);
}

TdmEst::~TdmEst() = default;

QPrinter& TdmEst::printer()
{
    // The printer is made at high resolution on the first call and kept, so set-up choices carry
    // over to later printing and PDFs.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void WriteReportFile(const QTextDocument& report, const std::string& path, bool plainText)
{
    // Plain text is UTF-8 with each U+2029 paragraph separator turned into a newline; otherwise
    // the bytes come from documentToRtf.
    const QByteArray bytes = plainText ? report.toPlainText().replace(QChar(0x2029), '\n').toUtf8()
                                       : QByteArray::fromStdString(documentToRtf(report));
    try {
        replaceFileWhole(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const WholeFileError& e) {
        throw std::runtime_error("No se pudo guardar el reporte en \"" + path + "\": " + e.what());
    }
}

std::string TdmEst::ReportSaveFolder()
{
    const std::string& last = SisOpc.LastRepPath;
    if (!last.empty() && QFileInfo(QString::fromStdString(last)).isDir()) return last;
    const std::string folder = !SisOpc.RepPath.empty() ? SisOpc.RepPath : SaveDlg.folder;
    // A folder that cannot be made leaves the dialog where it opens by itself.
    return TdmRep::MakeReportFolder(folder) ? folder : std::string();
}

void TdmEst::Written(const std::string& path)
{
    try {
        SaveLastReportFolder(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    } catch (const IniError&) {
        // The report is written; a settings file that refuses the folder only
        // costs the next start its way back there (this run keeps it).
    }
    if (prompts().message("¿Desea abrir el reporte?", {}, MessageKind::Confirmation, mbYes | mbNo) ==
        DialogResult::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));   // outcome ignored
}

bool TdmEst::SaveReport(const QTextDocument& report)
{
    // This is a copy, so the folder chosen here never sticks to SaveDlg.
    FileDialogRequest request = SaveDlg;
    request.folder = ReportSaveFolder();
    std::string path;
    int filter = 0;
    if (!prompts().saveFileWithFilter(request, path, filter) || path.empty()) return false;
    // filter is the zero-based index of the chosen filter: 1 is "*.txt", so 0 and 2 both write
    // RTF.
    WriteReportFile(report, path, filter == 1);
    Written(path);
    return true;
}

void WriteReportPdf(const QTextDocument& report, const std::string& path, const QPrinter& paper)
{
    const QFileInfo target(QString::fromStdString(path));
    const auto failed = [&](int error) {
        return std::runtime_error("No se pudo guardar el reporte en \"" + path + "\": " + SystemErrorText(error));
    };
    // A hidden new file beside the report, which takes its name once whole.
    struct Temporary {
        std::string name;
        bool kept = false;
        ~Temporary()
        {
            // Removes the temporary on any early exit, including a throw from printing or rename;
            // kept stops this once the name is gone or never existed.
            if (!kept) ::unlink(name.c_str());
        }
    } temp{(target.absolutePath() + "/." + target.fileName()).toLocal8Bit().toStdString() + ".XXXXXX.tmp"};
    // mkostemps fills the six X's and keeps the last four characters, ".tmp", as the suffix, so
    // /r/informe.pdf is first written under a name like /r/.informe.pdf.a1B2c3.tmp.
    const int fd = ::mkostemps(temp.name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        temp.kept = true;   // nothing was made
        throw failed(errno);
    }
    ::close(fd);
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    // The PDF copies the printer's page layout and document name, so the paper chosen in
    // RunPrinterSetup applies to it.
    pdf.setPageLayout(paper.pageLayout());
    pdf.setDocName(paper.docName());
    pdf.setOutputFileName(QString::fromLocal8Bit(temp.name));
    ui::PrintRichEdit(report, &pdf);
    // The modes a file made in that folder gets (an old report's own when it is replaced),
    // not those of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    // For example, with no old report and a mask of 022 the file gets 0644; replacing a 0640
    // report keeps 0640.
    const mode_t mode = ::stat(target.absoluteFilePath().toLocal8Bit().constData(), &old) == 0
                            ? (old.st_mode & 07777)
                            : (0666 & ~mask);
    ::chmod(temp.name.c_str(), mode);
    // The temporary is in the same folder as the report, so rename can move it over the old report
    // in one step.
    if (std::rename(temp.name.c_str(), target.absoluteFilePath().toLocal8Bit().constData()) != 0) throw failed(errno);
    temp.kept = true;   // it is the report now
}

bool TdmEst::PrintToPdf(const QTextDocument& report)
{
    if (prompts().message(std::string(ui::kNoPrinterText) + "\n¿Desea guardar el reporte como archivo PDF?", {},
                          MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes)
        return false;
    FileDialogRequest request;
    request.title = "Guardar reporte como PDF";
    request.folder = ReportSaveFolder();
    request.filters = {"Adobe Acrobat (PDF) (*.pdf)"};
    request.defaultExtension = "pdf";
    std::string path;
    if (!prompts().saveFile(request, path) || path.empty()) return false;
    // Only a name with no suffix gets .pdf: "informe" becomes "informe.pdf", while "informe.v2" is
    // kept.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".pdf";
    WriteReportPdf(report, path, printer());
    Written(path);
    return true;
}

bool TdmEst::PrintReport(const QTextDocument& report)
{
    if (!ui::printerReady(printer())) return PrintToPdf(report);
    ui::PrintRichEdit(report, &printer());
    return true;
}

void TdmEst::RunPrinterSetup()
{
    if (!ui::printerReady(printer())) {
        // The paper of the PDF files is what there is to set up.
        if (prompts().message(std::string(ui::kNoPrinterText) +
                                  "\nLos reportes pueden guardarse como archivo PDF: \"Imprimir reporte\" lo ofrece, y "
                                  "en \"Opciones de salida\" se elige \"Archivo\".\n"
                                  "¿Desea elegir el papel y los márgenes de los archivos PDF?",
                              {}, MessageKind::Confirmation, mbYes | mbNo) != DialogResult::Yes)
            return;
        // The dialog edits the same printer object whose page layout WriteReportPdf copies.
        QPageSetupDialog dialog(&printer());
        dialog.setWindowTitle(QStringLiteral("Papel de los archivos PDF"));
        ui::execModal(dialog);
        return;
    }
    // The printer first, then its paper through "Propiedades".
    QPrintDialog dialog(&printer());
    dialog.setWindowTitle(QStringLiteral("Configurar impresora"));
    dialog.setOptions({});
    // Relabels OK only where the dialog is built of Qt widgets; a dialog without a button box is
    // left alone.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("Aceptar"));
    ui::execModal(dialog);
}

}  // namespace tavro
