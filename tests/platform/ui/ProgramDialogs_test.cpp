// The application's error handler around every event, the program's file
// dialogs (the save dialog's extension follows the file type chosen; sizes,
// types and dates written the Spanish way whatever the machine's locale) and
// the printer checks.

#include "platform/ui/FileDialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/PrintRichEdit.h"
#include "platform/ui/ReportOutputDialog.h"
#include "platform/ui/WidgetPrompts.h"

#include "UiTestSupport.h"
#include "support/ScriptedPrompts.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <stdexcept>

namespace tavro::test {
namespace {

// A handler that lets an exception out.
class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        throw std::runtime_error("Error: no se pudo leer la tabla");
    }
};

// Every event runs in the guard: the text is shown, the program goes on,
// and the next event is handled as usual.
TEST(GuardedApplication, AnExceptionFromAHandlerIsShownAndGoesNoFurther)
{
    uiApplication();
    ASSERT_NE(qobject_cast<ui::GuardedApplication*>(QCoreApplication::instance()), nullptr);
    ScriptedPrompts prompts;
    prompts.results = {DialogResult::Ok, DialogResult::Ok};
    Thrower thrower;
    for (int i = 0; i < 2; ++i) QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QPushButton button("Proceder");
    bool clicked = false;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        clicked = true;
        throw ui::Abort();   // a step the user declined: nothing shown
    });
    button.show();
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(thrower.handled, 2);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{"Error: no se pudo leer la tabla", "Error: no se pudo leer la tabla"}));
}

TEST(FileDialogs, TheExtensionOfAFilter)
{
    const struct {
        const char* filter;
        const char* extension;
    } cases[] = {
        {"Formato de Texto Enriquecido (*.rtf)", "rtf"}, {"Formato de Texto (*.txt)", "txt"},
        {"Todos los archivos (*)", ""}, {"Todos los Archivos (*.*)", ""},
        {"Página Web (*.html *.htm)", "html"}, {"Archivo Tavro (*.qvv)", "qvv"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::filterExtension(QString::fromUtf8(c.filter)).toStdString(), c.extension) << c.filter;
    EXPECT_EQ(ui::fileSizeText(512).toStdString(), "512 bytes");
    EXPECT_EQ(ui::fileSizeText(365865).toStdString(), "357.3 KB");
    EXPECT_EQ(ui::fileSizeText(qint64(5) << 30).toStdString(), "5.0 GB");
}

// Finds the next save dialog, chooses the filter, types the name and saves.
void saveAs(const QString& filter, const QString& name)
{
    QTimer::singleShot(0, [filter, name] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->selectNameFilter(filter);
        emit d->filterSelected(filter);   // what choosing it in the box sends
        d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        static_cast<QDialog*>(d)->accept();   // "Guardar"
    });
}

// "NAME" saved as plain text is "NAME.txt"; "Todos los archivos" keeps the
// default extension, a typed extension stays.
TEST(FileDialogs, TheSavedNameTakesTheChosenTypesExtension)
{
    uiApplication();
    QTemporaryDir dir;
    ui::WidgetPrompts p([] { return ui::ArchiveDialogTexts{}; });
    FileDialogRequest r;
    r.title = "Guardar reporte en archivo";
    r.folder = dir.path().toStdString();
    r.filters = {"Formato de Texto Enriquecido (*.rtf)", "Formato de Texto (*.txt)", "Todos los archivos (*)"};
    r.defaultExtension = "rtf";
    const struct {
        int filter;
        const char* typed;
        const char* saved;
    } cases[] = {{1, "prueba", "prueba.txt"}, {0, "prueba", "prueba.rtf"}, {2, "prueba", "prueba.rtf"},
                 {1, "notas.log", "notas.log"}};
    for (const auto& c : cases) {
        saveAs(QString::fromStdString(r.filters[std::size_t(c.filter)]), QString::fromUtf8(c.typed));
        std::string path;
        int chosen = -1;
        ASSERT_TRUE(p.saveFileWithFilter(r, path, chosen)) << c.typed;
        EXPECT_EQ(chosen, c.filter);
        EXPECT_EQ(path, dir.filePath(c.saved).toStdString());
    }
}

// The file list of the dialogs: sizes, folders and dates the Spanish way,
// the C locale of the tests notwithstanding.
TEST(FileDialogs, TheFileListIsWrittenTheSpanishWay)
{
    uiApplication();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    QFile f(dir.filePath("Bench.QVV"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(365865, 'x'));
    f.close();
    const QDateTime when(QDate(2026, 12, 16), QTime(19, 45, 4));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    QFileSystemModel files;
    const QModelIndex root = files.setRootPath(dir.path());
    // The model reads the folder on a thread of its own.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (files.canFetchMore(root)) files.fetchMore(root);
            return files.rowCount(root) == 2;
        },
        "the folder is read"));
    ui::SpanishFileColumns shown;
    shown.setSourceModel(&files);
    const QModelIndex bench = shown.mapFromSource(files.index(dir.filePath("Bench.QVV")));
    const QModelIndex sub = shown.mapFromSource(files.index(dir.filePath("sub")));
    EXPECT_EQ(shown.index(bench.row(), 1, bench.parent()).data().toString().toStdString(), "357.3 KB");
    EXPECT_EQ(shown.index(bench.row(), 3, bench.parent()).data().toString().toStdString(), "16/12/2026 19:45");
    EXPECT_EQ(shown.index(sub.row(), 2, sub.parent()).data().toString().toStdString(), "Carpeta");
    EXPECT_EQ(shown.index(sub.row(), 1, sub.parent()).data().toString().toStdString(), "");
    EXPECT_EQ(shown.index(bench.row(), 0, bench.parent()).data().toString().toStdString(), "Bench.QVV");

    // The dialogs show them so.
    QFileDialog dialog(nullptr, {}, dir.path());
    ui::prepareFileDialog(dialog);
    EXPECT_NE(dynamic_cast<ui::SpanishFileColumns*>(dialog.proxyModel()), nullptr);
}

// With no printer installed Qt's printer is a PDF writer without a file:
// nothing would come out of it.  A printer pointed at a file that cannot be
// made refuses the job with a message.
TEST(Printing, ThePrinterMustLeadSomewhere)
{
    uiApplication();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName({});
    EXPECT_FALSE(ui::printerReady(printer));
    printer.setOutputFileName(dir.filePath("r.pdf"));
    EXPECT_TRUE(ui::printerReady(printer));

    QTextDocument doc;
    doc.setPlainText("Solución óptima");
    printer.setOutputFileName(dir.filePath("no/hay/r.pdf"));
    try {
        ui::PrintRichEdit(doc, &printer);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No se pudo escribir el reporte en el archivo \"" + dir.filePath("no/hay/r.pdf").toStdString() + "\".");
    }
}

// "Opciones de salida" without a printer: the printer cannot be chosen and
// says why; a last choice of the printer becomes the file (a PDF); the
// printer's own output refuses with the way out.
TEST(Printing, TheOutputOptionsWithoutAPrinterOfferTheFile)
{
    uiApplication();
    QPrinter none(QPrinter::HighResolution);
    none.setOutputFormat(QPrinter::PdfFormat);
    none.setOutputFileName({});
    report::OutputChoice last;
    last.destination = report::OutputChoice::Destination::Printer;
    ui::ReportOutputDialog d(last, &none);
    EXPECT_FALSE(d.printerButton()->isEnabled());
    EXPECT_TRUE(d.printerButton()->text().contains(QStringLiteral("no hay ninguna instalada")));
    EXPECT_TRUE(d.fileButton()->isChecked());
    EXPECT_EQ(d.choice().format, report::FileFormat::Pdf);
}

}  // namespace
}  // namespace tavro::test
