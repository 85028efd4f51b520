// The report files a user asks for: printing without a printer offers the
// report as a PDF file, a printer that refuses the job says so, the save
// dialog opens in the report folder (made when missing, the default one with
// the report projects) and then where the last report went; and the windows
// that follow: the ingredient window after "Guardar insumo", the value
// dialog's answer to a number too large to keep.

#include "MixWindowsFixture.h"
#include "ModalDialogs.h"

#include "support/PdfText.h"

#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/NumberSpin.h"
#include "platform/ui/PrintRichEdit.h"
#include "storage/Settings.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmEst.h"
#include "windows/dialogs/TfrmEditVI.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmIns.h"
#include "windows/dialogs/TfrmSaveIns.h"
#include "windows/TfrmVals.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tavro::test {
namespace {

// A report as the windows write it: a heading sized in pixels, lines below.
void fillReport(QTextDocument& doc)
{
    QTextCursor c(&doc);
    QTextCharFormat heading;
    heading.setProperty(QTextFormat::FontPixelSize, 16);
    c.insertText("Tavro 1.1 uX", heading);
    c.insertBlock();
    c.insertText("Solución óptima", QTextCharFormat());
    c.insertBlock();
    c.insertText("Costo 1,8500");
}

// The prompts that also keep the folder each save dialog opened in.
class FolderPrompts final : public Prompts {
public:
    FolderPrompts() { installPrompts(this); }
    ~FolderPrompts() override { installPrompts(nullptr); }
    std::vector<std::string> folders, messages;
    std::deque<std::string> paths;
    std::deque<DialogResult> answers;
    int filter = 0;

    DialogResult message(const std::string& text, const std::string&, MessageKind, unsigned) override
    {
        messages.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return DialogResult::Cancel;
        }
        const DialogResult r = answers.front();
        answers.pop_front();
        return r;
    }
    bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool passwordQuery(const std::string&, const std::string&, std::string&) override { return false; }
    DialogResult confirmOverwrite(const std::string&, const std::string&, std::int64_t, std::int64_t, double,
                                  double) override
    {
        return DialogResult::No;
    }
    DialogResult continueAfterError(const std::string&, const std::string&, std::int64_t, double) override
    {
        return DialogResult::No;
    }
    bool openFile(const FileDialogRequest&, std::string&) override { return false; }
    bool saveFile(const FileDialogRequest& r, std::string& path) override
    {
        folders.push_back(r.folder);
        if (paths.empty()) return false;
        path = paths.front();
        paths.pop_front();
        return !path.empty();
    }
    bool saveFileWithFilter(const FileDialogRequest& r, std::string& path, int& index) override
    {
        index = filter;
        return saveFile(r, path);
    }
};

// The application is there before the document: it takes its fonts from it.
struct WithApplication {
    WithApplication() { application(); }
};

class ReportFiles : public ::testing::Test, private WithApplication {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(dir.isValid());
        savedData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        savedSettings_ = SisOpc;
        // A report written remembers its folder in the settings file: this test's own.
        setSettingsFilePath(path("TAVRO.INI"));
        fillReport(doc);
    }
    void TearDown() override
    {
        setSettingsFilePath({});
        SisOpc = savedSettings_;
        qputenv("XDG_DATA_HOME", savedData_);
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    QTextDocument doc;
    QByteArray savedData_;
    QuorSisOpc savedSettings_;
};

// No printer installed (Qt's printer is then a PDF writer without a file):
// "Imprimir reporte" says so and offers the PDF; declined, nothing is written.
TEST_F(ReportFiles, PrintingWithoutAPrinterOffersAPdf)
{
    FolderPrompts prompts;
    TdmEst est;
    est.printer().setOutputFormat(QPrinter::PdfFormat);
    est.printer().setOutputFileName({});
    SisOpc.RepPath = path("reportes");
    const std::string question =
        "No hay ninguna impresora instalada en este equipo.\n¿Desea guardar el reporte como archivo PDF?";

    prompts.answers = {DialogResult::No};
    EXPECT_FALSE(est.PrintReport(doc));
    EXPECT_EQ(prompts.messages, std::vector<std::string>{question});
    EXPECT_TRUE(prompts.folders.empty());

    prompts.messages.clear();
    prompts.answers = {DialogResult::Yes, DialogResult::No};   // the PDF, then "¿Desea abrir el reporte?"
    prompts.paths = {path("reportes/solucion")};
    EXPECT_TRUE(est.PrintReport(doc));
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{question, "¿Desea abrir el reporte?"}));
    EXPECT_EQ(prompts.folders, std::vector<std::string>{path("reportes")});   // made when missing
    const std::string pdf = path("reportes/solucion.pdf");
    EXPECT_NE(pdfText(pdf).find("Solución óptima"), std::string::npos);
    EXPECT_EQ(QDir(dir.filePath("reportes")).entryList(QDir::Files | QDir::Hidden), QStringList{"solucion.pdf"});
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "a report, not a private temporary file";
}

// A printer or a file that refuses the job is never a silent nothing.
TEST_F(ReportFiles, APrinterThatRefusesTheJobSaysSo)
{
    FolderPrompts prompts;
    TdmEst est;
    est.printer().setOutputFormat(QPrinter::PdfFormat);
    est.printer().setOutputFileName(QString::fromStdString(path("falta/carpeta/r.pdf")));
    try {
        est.PrintReport(doc);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No se pudo escribir el reporte en el archivo \"" + path("falta/carpeta/r.pdf") + "\".");
    }
    // The PDF offered in its place, into a folder that cannot be written.
    est.printer().setOutputFileName({});
    prompts.answers = {DialogResult::Yes};
    prompts.paths = {path("falta/r.pdf")};
    EXPECT_THROW(est.PrintReport(doc), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("falta/r.pdf")));
}

// "Configurar impresora" with no printer says so and offers the paper of the
// PDF files: declined, no dialog; cancelled, the paper stays; accepted, the
// next PDF is written on the paper chosen.
TEST_F(ReportFiles, PrinterSetupWithoutAPrinterSetsThePaperOfThePdfFiles)
{
    FolderPrompts prompts;
    ModalDialogs dialogs;
    TdmEst est;
    est.printer().setOutputFormat(QPrinter::PdfFormat);
    est.printer().setOutputFileName({});
    est.printer().setPageOrientation(QPageLayout::Portrait);
    SisOpc.RepPath = path("reportes");
    const std::string question =
        "No hay ninguna impresora instalada en este equipo.\nLos reportes pueden guardarse como archivo PDF: "
        "\"Imprimir reporte\" lo ofrece, y en \"Opciones de salida\" se elige \"Archivo\".\n"
        "¿Desea elegir el papel y los márgenes de los archivos PDF?";
    // Landscape and a top margin of 30 mm chosen in the dialog, then OK or
    // Cancel.  This platform's page set-up hands the choice to the printer
    // as its own exec ends, so the step runs it and answers from inside.
    const auto choose = [](bool ok) {
        return [ok](QPageSetupDialog& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Papel de los archivos PDF"));
            auto* landscape = d.findChild<QRadioButton*>("landscape");
            auto* top = d.findChild<QDoubleSpinBox*>("topMargin");
            auto* unit = d.findChild<QComboBox*>("unitCombo");
            ASSERT_TRUE(landscape && top && unit) << "the paper, orientation and margins are offered";
            QTimer::singleShot(0, &d, [&d, ok, landscape, top, unit] {
                landscape->click();
                for (int i = 0; i < unit->count(); ++i)
                    if (unit->itemData(i).toInt() == int(QPageLayout::Millimeter)) unit->setCurrentIndex(i);
                top->setValue(30);
                ok ? d.accept() : d.reject();
            });
            d.exec();
        };
    };
    struct Case {
        DialogResult answer;
        bool dialog, ok;
        QPageLayout::Orientation after;
    } cases[] = {
        {DialogResult::No, false, false, QPageLayout::Portrait},
        {DialogResult::Yes, true, false, QPageLayout::Portrait},
        {DialogResult::Yes, true, true, QPageLayout::Landscape},
    };
    const double topBefore = est.printer().pageLayout().margins(QPageLayout::Millimeter).top();
    ASSERT_GT(std::abs(topBefore - 30), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog << " ok " << c.ok);
        prompts.messages.clear();
        prompts.answers = {c.answer};
        dialogs.shown = 0;
        if (c.dialog) dialogs.then<QPageSetupDialog>(choose(c.ok));
        est.RunPrinterSetup();
        EXPECT_EQ(prompts.messages, std::vector<std::string>{question});
        EXPECT_EQ(dialogs.shown, c.dialog ? 1 : 0);
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(est.printer().pageLayout().orientation(), c.after);
        EXPECT_NEAR(est.printer().pageLayout().margins(QPageLayout::Millimeter).top(), c.ok ? 30 : topBefore, 0.5);
    }
    EXPECT_FALSE(ui::printerReady(est.printer())) << "the set-up does not make a printer of the PDF writer";

    prompts.messages.clear();
    prompts.answers = {DialogResult::Yes, DialogResult::No};   // the PDF, then "¿Desea abrir el reporte?"
    prompts.paths = {path("reportes/apaisado")};
    ASSERT_TRUE(est.PrintReport(doc));
    const auto [width, height] = pdfPageSize(path("reportes/apaisado.pdf"));
    EXPECT_GT(width, height) << "the PDF is on the paper chosen";
    EXPECT_NE(pdfText(path("reportes/apaisado.pdf")).find("Solución óptima"), std::string::npos);
}

// The heading sized in screen pixels keeps its size on paper: on a printer
// of 1200 dots an inch 16 pixels were a speck.
TEST_F(ReportFiles, TheHeadingKeepsItsSizeOnPaper)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("r.pdf"));
    ASSERT_EQ(ui::PrintRichEdit(doc, &printer), 1);
    QProcess p;
    p.start("pdftotext", {"-bbox", dir.filePath("r.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // The height of a word's box, in points.
    const auto heightOf = [&](const QString& word) {
        const QRegularExpression box("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">" + word + "<");
        const QRegularExpressionMatch m = box.match(html);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : 0.0;
    };
    EXPECT_GT(heightOf("Tavro"), 8.0) << html.toStdString();   // 12 points
    EXPECT_GT(heightOf("Tavro"), heightOf("Costo") * 0.9);
}

// The save dialog opens in the report folder, made when missing (the
// settings' default one with the report projects in it), then where the
// last report went; a new report folder in the options forgets that one.
TEST_F(ReportFiles, TheSaveDialogOpensInTheReportFolderThenTheLastOne)
{
    FolderPrompts prompts;
    TdmEst est;
    SisOpc.RepPath = joinPath(appDataFolder(), "Reportes");
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(SisOpc.RepPath)));
    prompts.paths = {""};
    EXPECT_FALSE(est.SaveReport(doc));
    EXPECT_EQ(prompts.folders, std::vector<std::string>{SisOpc.RepPath});
    EXPECT_EQ(QDir(QString::fromStdString(SisOpc.RepPath)).entryList({"*.rav"}, QDir::Files).size(), 8)
        << "the reports still find their projects there";

    QDir().mkpath(dir.filePath("otra"));
    prompts.filter = 1;
    prompts.paths = {path("otra/lote.txt"), ""};
    prompts.answers = {DialogResult::No};
    EXPECT_TRUE(est.SaveReport(doc));
    EXPECT_FALSE(est.SaveReport(doc));
    EXPECT_EQ(prompts.folders.back(), path("otra"));
    EXPECT_EQ(est.ReportSaveFolder(), path("otra"));
    // A user-named folder that does not exist is made, empty; naming it in
    // the options forgets the last folder.
    TdmEst other;
    QuorSisOpc options = SisOpc;
    options.RepPath = path("mis reportes");
    ApplySettings(options);
    EXPECT_EQ(other.ReportSaveFolder(), SisOpc.RepPath);
    EXPECT_TRUE(QDir(dir.filePath("mis reportes")).isEmpty());
}

// The folder of the last report is kept in the settings file: the next start's
// save dialog opens there, and in the report folder once that folder is gone.
TEST_F(ReportFiles, TheNextStartOpensWhereTheLastReportWent)
{
    FolderPrompts prompts;
    SisOpc.RepPath = path("reportes");
    SaveSettings();
    QDir().mkpath(dir.filePath("lotes"));
    {
        TdmEst est;
        prompts.paths = {path("lotes/vacas.rtf")};
        prompts.answers = {DialogResult::No};
        ASSERT_TRUE(est.SaveReport(doc));
    }
    EXPECT_EQ(IniFile(path("TAVRO.INI")).readString("Dirs", "LastRepPath", ""), path("lotes"));

    struct Case {
        bool folderThere;
        const char* opensIn;
    } cases[] = {{true, "lotes"}, {false, "reportes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opensIn);
        if (!c.folderThere) ASSERT_TRUE(QDir(dir.filePath("lotes")).removeRecursively());
        SisOpc = QuorSisOpc{};
        LoadSettings();   // the next start
        TdmEst est;
        prompts.folders.clear();
        prompts.paths = {""};
        EXPECT_FALSE(est.SaveReport(doc));
        EXPECT_EQ(prompts.folders, std::vector<std::string>{path(c.opensIn)});
    }
}

class WindowsThatFollow : public MixWindowsTest {
protected:
    void SetUp() override
    {
        MixWindowsTest::SetUp();
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (1, 'Fórmula 1', 1, 0, 0, 0)");
        sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (1, 1, 0, 100), (1, 2, 0, 40), (1, 3, 10, 30)");
        sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (1, 3, 12, NULL)");
    }
};

// "Guardar insumo" of the results page: the open ingredient window counts
// the new ingredient without being reopened.
TEST_F(WindowsThatFollow, TheIngredientWindowShowsAnIngredientSavedFromAFormula)
{
    dmVacas->al.action("acIns")->trigger();
    auto* ins = dynamic_cast<TfrmIns*>(dmVacas->InsWindow.data());
    ASSERT_NE(ins, nullptr);
    const int before = ins->que.rowCount();
    TfrmFor* w = openPair<TfrmFor>(MC_OPEN_FORMULA, 1, 1);
    ASSERT_NE(w, nullptr);
    w->actions.action("acLeastCost")->trigger();
    ASSERT_TRUE(w->Solved());
    dialogs.then<TfrmSaveIns>([](TfrmSaveIns& d) {
        d.eInsumo->setText(QString::fromUtf8("Concentrado de la fórmula"));
        d.btnOk->click();
    });
    w->actions.action("acSavIns")->trigger();
    ASSERT_TRUE(dialogs.allShown());
    EXPECT_TRUE(pumpUntil([&] { return ins->que.rowCount() == before + 1; }))
        << "the ingredient window still counts " << ins->que.rowCount();
    EXPECT_TRUE(IngredientsChanged) << "the value windows reread their ingredients when next shown";
}

// A number too large to keep with four decimals gets a Spanish message and
// the value dialog stays open; nothing is stored.
TEST_F(WindowsThatFollow, AValueTooLargeIsRefusedInTheDialog)
{
    command(MC_SHOW_CONTENTS, iSilage);
    auto* vals = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
    ASSERT_NE(vals, nullptr);
    ASSERT_TRUE(vals->que.locate("Nut", {db::Value(std::int64_t(nProtein))}));
    prompts.results = {DialogResult::Ok};
    bool stayedOpen = false;
    dialogs.then<TfrmEditVI>([&](TfrmEditVI& d) {
        d.Min->setValue(99999999999999999.0);
        d.btnOk->click();
        stayedOpen = d.result() != QDialog::Accepted;
        d.btnCancel->click();
    });
    vals->al.action("DataSetEdit1")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"Error: valor fuera de rango. El valor no puede ser mayor que "
                                       "922,337,203,685,477."});
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 3").asFloat(), 20);
}

}  // namespace
}  // namespace tavro::test
