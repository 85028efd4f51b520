/*
 * Keeps the resources the windows share: two image lists over one fixed list of theme icon names
 * (normal and disabled), the report save dialog settings, the report editors' font and a printer
 * created on first use. SaveReport runs the save dialog, writes through WriteReportFile in the
 * format of the chosen filter, then offers to open the file. WriteReportFile goes through
 * QSaveFile, so a failed write leaves any earlier file in place.
 */
#include "windows/TdmEst.h"

#include "platform/report/RtfWriter.h"
#include "platform/ui/Icons.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <stdexcept>

namespace tavro {

TdmEst* dmEst = nullptr;

ImageList::ImageList(std::vector<std::string> names, bool disabled) : names_(std::move(names)), disabled_(disabled) {}

QIcon ImageList::icon(int index) const
{
    // An index outside the list gives an empty icon instead of an error.
    if (index < 0 || index >= count()) return {};
    const char* name = names_[std::size_t(index)].c_str();
    return disabled_ ? ui::disabledIcon(name) : ui::themeIcon(name);
}

int ImageList::indexOf(const std::string& name) const
{
    // A linear search; with a repeated name, the first index wins.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return int(i);
    return -1;
}

const std::vector<std::string>& TdmEst::imageNames()
{
    // Built once on first call. Each ImageList copies it, so the order here fixes the index of
    // every icon.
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

// Both lists share the same names and indices; the second one gives disabled icons.
TdmEst::TdmEst() : il32(imageNames()), il32n(imageNames(), true)
{
    SaveDlg.title = "Guardar reporte en archivo";
    // The order matters: SaveReport treats index 1, the text filter, as plain text.
    SaveDlg.filters = {"Formato de Texto Enriquecido (*.rtf)", "Formato de Texto (*.txt)",
                       "Todos los archivos (*)"};
    SaveDlg.defaultExtension = "rtf";
    // The system fixed-pitch font at 8 points.
    FontDlg = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FontDlg.setPointSize(8);
}

TdmEst::~TdmEst() = default;

QPrinter& TdmEst::printer()
{
    // Created on first use and kept, so choices made in the set-up dialog carry into later
    // printing.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void WriteReportFile(const QTextDocument& report, const std::string& path, bool plainText)
{
    // Plain text is written as UTF-8, with any Unicode paragraph separator (U+2029) turned into a
    // newline.
    const QByteArray bytes = plainText ? report.toPlainText().replace(QChar(0x2029), '\n').toUtf8()
                                       : QByteArray::fromStdString(documentToRtf(report));
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(QString::fromStdString(path));
    // A failed open, a short write or a failed commit all throw, giving the path and Qt's error
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("No se pudo guardar el reporte en \"" + path + "\": " +
                                 file.errorString().toStdString());
}

bool TdmEst::SaveReport(const QTextDocument& report)
{
    std::string path;
    int filter = 0;
    // A cancelled dialog or an empty path returns false before anything is written.
    if (!prompts().saveFileWithFilter(SaveDlg, path, filter) || path.empty()) return false;
    // Filter 1 means plain text; filters 0 and 2 mean RTF.
    WriteReportFile(report, path, filter == 1);
    // Reached only after a successful write, since WriteReportFile throws on failure.
    if (prompts().message("¿Desea abrir el reporte?", {}, MessageKind::Confirmation, mbYes | mbNo) ==
        DialogResult::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));   // outcome ignored
    return true;
}

void TdmEst::RunPrinterSetup()
{
    // The dialog works directly on the shared printer.
    QPageSetupDialog dialog(&printer());
    dialog.exec();
}

}  // namespace tavro
