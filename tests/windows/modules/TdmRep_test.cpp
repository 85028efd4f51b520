#include "windows/modules/TdmRep.h"

#include "engine/WorkDatabaseFixture.h"
#include "platform/fs/Folders.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/GridTestSupport.h"
#include "support/PdfText.h"
#include "support/ScriptedPrompts.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <deque>
#include <functional>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The reports module's dialogs, answered by the test: each picker or check
// list shown takes the next scripted step; the output dialog sends the report
// to a file.
class ScriptedReportUi final : public ReportPickerDialogs, public report::ReportOutput {
public:
    // Steps are taken front first, one per dialog shown; a step may act on the picker, such as
    // typing a name or pressing OK, before it returns the dialog's result.
    std::deque<std::function<DialogResult(RepListPicker&)>> repLists;
    std::deque<std::function<DialogResult(CheckListPicker&)>> checkLists;
    // All three kinds of dialog add to this one list, so a test can check their order across
    // pickers, check lists and the output dialog.
    std::vector<std::string> shown;   // captions of the dialogs, in order
    std::string outputFile;           // empty: the output dialog is cancelled
    // Counts every call to chooseOutput, cancelled ones included.
    int outputs = 0;

    // The caption is recorded before the check, so an unexpected picker still shows in shown. With
    // no step left the test fails and the dialog is cancelled, so the module takes its cancel
    // path.
    DialogResult showRepList(RepListPicker& p) override
    {
        shown.push_back(p.Caption);
        if (repLists.empty()) {
            ADD_FAILURE() << "unexpected picker " << p.Caption;
            return DialogResult::Cancel;
        }
        // The step is copied out before pop_front, which destroys the element it would otherwise
        // refer to.
        auto step = repLists.front();
        repLists.pop_front();
        return step(p);
    }
    DialogResult showCheckList(CheckListPicker& l) override
    {
        shown.push_back(l.Caption);
        if (checkLists.empty()) {
            ADD_FAILURE() << "unexpected check list " << l.Caption;
            return DialogResult::Cancel;
        }
        auto step = checkLists.front();
        checkLists.pop_front();
        return step(l);
    }
    // Returning false stands for a cancelled output dialog, which the test of that case relies on.
    // Otherwise the report goes to outputFile, in the format fileFormatFor derives from its name,
    // so "r1.pdf" gives PDF output.
    bool chooseOutput(const report::ReportDocument&, report::OutputChoice& choice) override
    {
        ++outputs;
        shown.push_back(report::kOutputDialogTitle);
        if (outputFile.empty()) return false;
        choice.destination = report::OutputChoice::Destination::File;
        choice.fileName = outputFile;
        choice.format = report::fileFormatFor(outputFile);
        return true;
    }
    // No test expects a preview or a printout: every report goes to a file, and either of these
    // reaching here fails the test.
    void preview(const report::ReportDocument&) override { ADD_FAILURE() << "preview"; }
    void print(const report::ReportDocument&, const report::OutputChoice&) override { ADD_FAILURE() << "print"; }
};

// Returns the file's bytes, or "(missing)" when it cannot be opened, so a failed text search
// prints that word rather than empty text.
std::string readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(missing)");
}

class TdmRepTest : public WorkDatabase {
protected:
    void SetUp() override
    {
        ui::testing::app();   // fonts for the PDF output
        WorkDatabase::SetUp();
        ASSERT_TRUE(out_.isValid());
        rep_.ReportUser = "Ana Pérez";
        // Every report's header shows this name as "Base de datos: …", one of the lines each
        // rendered case checks.
        rep_.ReportDatabase = DBDef.Nombre;
        // Reports are read straight from the shipped project folder unless a test points
        // ReportFolder elsewhere.
        rep_.ReportFolder = TdmRep::shippedReportFolder();
        rep_.Pickers = &ui_;
        rep_.Output = &ui_;
        // Records the path and reports success, so no outside program starts; the export tests
        // compare opened_ with the returned file.
        rep_.OpenDocument = [this](const std::string& path) {
            opened_.push_back(path);
            return true;
        };
        // A second group with no formulas and no ingredients, used by the empty group report and
        // the formula picker that finds no rows.
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (2, 'Vaquillas', 2, 1, 8, 1)");
        // Formula 7 of group 1 with the ingredient and nutrient bounds whose numbers the ForDet
        // case looks for, such as 10.0000 and 60.0000 for the silage.
        addFormula(7, {{iSilage, 10, 60}, {iHay, std::nullopt, 30}}, {{nProtein, 16, 18}, {nEnergy, 1.6, {}}}, 1, 21.5);
        sql("UPDATE LR SET MS = 2, Precio = 1 WHERE Codigo = 7");
        // A manual mix in group 1; the group detail report lists it under "Mezclas manuales".
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS, MS) VALUES (1, 'Mezcla del tambo', 1, 1, 2)");
        // Links key nutrient 4 to nutrient 3, so the key nutrients report has a linked nutrient to
        // show; its case looks for both spellings of the protein name.
        sql("UPDATE NUTCLA SET IdNut = 3 WHERE Codigo = 4");
    }

    std::string out(const std::string& name) const { return out_.filePath(QString::fromStdString(name)).toStdString(); }
    // How many datasets are still registered on the database; zero means the module closed every
    // one it opened.
    int openDatasets() const { return int(database_->datasets().size()); }

    QTemporaryDir out_;
    ScriptedReportUi ui_;
    test::ScriptedPrompts prompts_;
    std::vector<std::string> opened_;
    // Declared last, so it is destroyed before ui_, which its Pickers and Output pointers refer
    // to.
    TdmRep rep_;
};

// code is the record a report is about (formula, group, ingredient or nutrient), 0 for the
// listings; group is passed as Run's third argument, and every text must appear in the output.
struct ReportCase {
    CatalogReport report;
    int code;
    const char* group;
    std::vector<std::string> texts;
};

}  // namespace

TEST_F(TdmRepTest, EveryReportRendersToPdfTextAndHtmlWithItsParameters)
{
    const std::vector<ReportCase> cases = {
        {CatalogReport::ForDet, 7, "Vacas en producción",
         {"Reporte de fórmula", "Grupo: Vacas en producción", "Fórmula 7", "Por peso de alimento", "21.50",
          "Restricciones de insumos", "Ensilaje de maíz", "10.0000", "60.0000", "Heno de alfalfa", "30.0000",
          "Restricciones de nutrientes", "Proteína cruda", "16.0000", "18.0000", "Energía neta", "Mcal/Kg"}},
        {CatalogReport::GrupoDet, 1, "",
         {"Detalle del grupo", "Grupo: Vacas en producción", "Fórmulas", "Fórmula 7", "Mezclas manuales",
          "Mezcla del tambo", "Insumos del grupo", "Maíz molido", "Nutrientes del grupo", "Calcio"}},
        {CatalogReport::GrupoDet, 2, "", {"Grupo: Vaquillas", "El grupo no tiene fórmulas.", "El grupo no tiene insumos."}},
        {CatalogReport::Grupo, 0, "", {"Listado de grupos", "Vacas en producción", "Vaquillas", "Materia seca", "Nutrientes"}},
        {CatalogReport::InsVal, iCorn, "", {"Contenido de nutrientes por insumo", "Insumo: Maíz molido", "Proteína cruda",
                                            "12.0000", "Mcal/Kg"}},
        {CatalogReport::InsValAll, 0, "", {"Insumo: Ensilaje de maíz", "Insumo: Heno de alfalfa", "Insumo: Maíz molido",
                                           "1.4000", "88.0000"}},
        {CatalogReport::Insumo, 0, "", {"Listado de insumos", "Ensilaje de maíz", "Heno de alfalfa", "-4"}},
        {CatalogReport::NutVal, nPrice, "", {"Contenido del nutriente en los insumos", "Nutriente: Precio", "$/Kg",
                                             "Heno de alfalfa", "3.0000", "1.5000"}},
        {CatalogReport::NutValAll, 0, "", {"Nutriente: Calcio", "Nutriente: Fósforo", "0.3000", "Nutriente: Proteína cruda"}},
        {CatalogReport::Nutriente, 0, "", {"Listado de nutrientes", "Proteína cruda", "Mcal/Kg", "Materia seca"}},
        {CatalogReport::NutCla, 0, "", {"Listado de nutrientes clave", "Balance electrolítico", "Proteina cruda",
                                        "Proteína cruda", "13"}},
    };
    // Header and footer lines every report carries; each case fits on one page.
    const std::vector<std::string> always = {"Formulador/Productor: Ana Pérez", "Base de datos: Establo La Esperanza",
                                             "Página 1 de 1"};
    // Numbers the outputs across cases and formats so that each file is new: 11 cases by 3 formats
    // give r1.pdf up to r33.html.
    int n = 0;
    for (const ReportCase& c : cases) {
        for (const char* ext : {"pdf", "txt", "html"}) {
            ui_.outputFile = out("r" + std::to_string(++n) + "." + ext);
            rep_.Run(c.report, c.code, c.group);
            const std::string bytes = readFile(ui_.outputFile);
            std::string text = bytes;
            // The PDF is checked by its leading bytes and then read through its text, since the
            // raw bytes need not hold the strings in plain form.
            if (std::string(ext) == "pdf") {
                EXPECT_EQ(bytes.substr(0, 5), "%PDF-") << n;
                text = test::pdfText(ui_.outputFile);
            } else if (std::string(ext) == "html") {
                // What a browser shows: the texts without their tags.
                text = QString::fromStdString(bytes).remove(QRegularExpression("<[^>]*>")).toStdString();
            }
            // The case's own texts plus the lines every report shares.
            std::vector<std::string> expected = c.texts;
            expected.insert(expected.end(), always.begin(), always.end());
            for (const std::string& t : expected)
                EXPECT_NE(text.find(t), std::string::npos) << "report " << n << " (" << ext << "): " << t << "\n" << text;
            // Checked after each run, so a dataset left open is tied to the report that left it.
            EXPECT_EQ(openDatasets(), 0) << n;
        }
    }
    // One output dialog per run, 33 in all.
    EXPECT_EQ(ui_.outputs, n);
}

TEST_F(TdmRepTest, MissingOrForeignProjectFailsClearlyAndChangesNothing)
{
    // An empty folder: at first no project file exists.
    QTemporaryDir folder;
    rep_.ReportFolder = folder.path().toStdString();
    // The cases run in order on one file name: the first finds no file, the second writes non-JSON
    // bytes, the third replaces them, since WriteOnly truncates, with JSON of a newer version.
    const struct {
        const char* contents;   // nullptr: no file
        std::string error;
    } cases[] = {
        {nullptr, "No se encontró el proyecto de reporte \"" + folder.filePath("NutCla.rav").toStdString() + "\"."},
        {"\x7f\x01\x02\x03 binary bytes, no JSON", "El archivo \"NutCla.rav\" no es un proyecto de reporte de Tavro."},
        {R"({"format": "tavro-report", "version": 9})",
         "El proyecto de reporte \"NutCla.rav\" fue hecho por una versión más reciente del programa."},
    };
    // Set so the final check can show that no output was written, even though the dialog would
    // accept.
    ui_.outputFile = out("nada.pdf");
    for (const auto& c : cases) {
        if (c.contents) {
            QFile f(folder.filePath("NutCla.rav"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        // Each failure arrives as a ReportError with the user's message; none reaches the output
        // dialog, so outputs stays zero.
        try {
            rep_.RunNutCla();
            ADD_FAILURE() << "no error";
        } catch (const report::ReportError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(openDatasets(), 0);
    }
    EXPECT_EQ(ui_.outputs, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ui_.outputFile)));
    // The other reports of the folder are not touched by the failure.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"NutCla.rav"});
}

TEST_F(TdmRepTest, CancelledOutputDialogWritesNothing)
{
    // An empty name makes chooseOutput answer as a cancel; the dialog is shown once and nothing is
    // written.
    ui_.outputFile.clear();
    rep_.RunInsumo();
    EXPECT_EQ(ui_.outputs, 1);
    EXPECT_EQ(openDatasets(), 0);
    EXPECT_TRUE(QDir(out_.path()).isEmpty());
}

TEST_F(TdmRepTest, ReportFolderFallsBackToTheShippedProjects)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points at an empty folder for this test and is put back at its end.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // With no folder set, reportFolder() falls back to the reports folder next to the program,
    // which holds the ForDet project.
    rep_.ReportFolder.clear();
    EXPECT_EQ(rep_.reportFolder(), joinPath(programFolder(), "reports"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(rep_.projectFile("ForDet"))));

    // The settings' default folder, missing, is made with the shipped projects.
    rep_.ReportFolder = joinPath(appDataFolder(), "Reportes");
    // Running a report into the missing default folder makes that folder and fills it with the
    // shipped projects, 8 files afterwards.
    ui_.outputFile = out("insumos.txt");
    rep_.RunInsumo();
    EXPECT_NE(readFile(ui_.outputFile).find("Listado de insumos"), std::string::npos);
    EXPECT_EQ(QDir(QString::fromStdString(rep_.ReportFolder)).entryList({"*.rav"}, QDir::Files).size(), 8);
    // A folder the user named stays as it is.
    rep_.ReportFolder = home.filePath("otra").toStdString();
    // A folder the user named is returned as it is, and asking for it does not create it.
    EXPECT_EQ(rep_.reportFolder(), rep_.ReportFolder);
    EXPECT_FALSE(QDir(home.filePath("otra")).exists());
    qputenv("XDG_DATA_HOME", saved);
}

// Kinds 1 to 3 list ingredients, nutrients and groups; kind 4 lists the formulas of the group in
// Tag, so group 2 gives no rows.
TEST_F(TdmRepTest, PickersOfEveryKind)
{
    const struct {
        int kind;
        int tag;   // group for the formula kind
        const char* caption;
        const char* label;
        std::vector<std::string> names;
    } cases[] = {
        {1, 0, "Listado de insumos", "Insumo", {"Ensilaje de maíz", "Heno de alfalfa", "Maíz molido"}},
        {2, 0, "Listado de nutrientes", "Nutriente",
         {"Calcio", "Energía neta", "Fósforo", "Materia seca", "Precio", "Proteína cruda"}},
        {3, 0, "Listado de grupos", "Grupo", {"Vacas en producción", "Vaquillas"}},
        {4, 1, "Listado de fórmulas", "Fórmulas", {"Fórmula 7"}},
        {4, 2, "Listado de fórmulas", "Fórmulas", {}},
    };
    for (const auto& c : cases) {
        // A new picker per case, so no query or position carries over between kinds.
        RepListPicker p(*database_);
        p.Tag = c.tag;
        ASSERT_TRUE(p.setKind(c.kind));
        EXPECT_EQ(p.Caption, c.caption);
        EXPECT_EQ(p.Label, c.label);
        std::vector<std::string> names;
        for (int r = 0; r < p.que.rowCount(); ++r) names.push_back(p.que.value(r, 1).asString());
        EXPECT_EQ(names, c.names) << c.kind;
    }
    // An unknown kind is refused without opening the query; ShowReportPicker(0) likewise returns
    // null, and unlike an empty list it shows no message.
    RepListPicker other(*database_);
    EXPECT_FALSE(other.setKind(5));
    EXPECT_FALSE(other.que.active());
    EXPECT_EQ(rep_.ShowReportPicker(0), nullptr);
    EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(TdmRepTest, PickerSearchesByCaseSensitivePrefix)
{
    // A lowercase name sorts after the capitalised ones, giving the lowercase prefix a row of its
    // own.
    sql("INSERT INTO Ins (Codigo, Nombre, Redondeo) VALUES (4, 'heno picado', '-4')");
    auto p = rep_.ShowReportPicker(1);
    ASSERT_NE(p, nullptr);
    // Rows in name order: Ensilaje de maíz, Heno de alfalfa, Maíz molido, heno picado.
    const struct {
        const char* typed;
        const char* current;   // the name of the current row afterwards
    } steps[] = {
        {"M", "Maíz molido"}, {"H", "Heno de alfalfa"}, {"h", "heno picado"}, {"Hx", "heno picado"},
        {"Maíz m", "Maíz molido"}, {"maíz", "Maíz molido"}, {"", "Ensilaje de maíz"},
    };
    // Each typed text moves the current row to the first name it prefixes, case counted: "Hx" and
    // "maíz" match nothing, so the row stays where the step before left it, while an empty text
    // goes back to the first row.
    for (const auto& s : steps) {
        p->TextoChange(s.typed);
        EXPECT_EQ(p->que.fieldByName("Nombre").asString(), s.current) << s.typed;
    }
    // "Heno" lands on Heno de alfalfa, and OK stores that row's code in Tag.
    p->TextoChange("Heno");
    p->BitBtn1Click();
    EXPECT_EQ(p->Tag, iHay);
}

TEST_F(TdmRepTest, NothingToPickSaysSo)
{
    sql("DELETE FROM Ins");
    // Answers the message box that tells the user the list is empty.
    prompts_.results.push_back(DialogResult::Ok);
    EXPECT_EQ(rep_.ShowReportPicker(1), nullptr);
    EXPECT_EQ(prompts_.messages(), std::vector<std::string>{"No hay items a mostrar."});
    EXPECT_EQ(openDatasets(), 0);
}

TEST_F(TdmRepTest, FormulaPickerFollowsTheChosenGroup)
{
    // Makes a step that types a group name, presses OK so Tag takes that group's code, and returns
    // the given result.
    auto pickGroup = [](const char* name, DialogResult r) {
        return [name, r](RepListPicker& p) {
            p.TextoChange(name);
            p.BitBtn1Click();
            return r;
        };
    };
    // OK on a group: the same picker lists its formulas, also when it has none.
    for (const auto& [group, formulas] :
         std::vector<std::pair<const char*, int>>{{"Vacas", 1}, {"Vaquillas", 0}}) {
        ui_.repLists.push_back(pickGroup(group, DialogResult::Ok));
        // The group picker is shown first; after OK the same picker turns to kind 4 for the chosen
        // group. "Vacas" prefixes Vacas en producción, with one formula; Vaquillas has none.
        auto p = rep_.PickFormulaOfGroup(4);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind(), 4);
        EXPECT_EQ(p->Caption, "Listado de fórmulas");
        EXPECT_EQ(p->que.rowCount(), formulas) << group;
    }
    ui_.repLists.push_back(pickGroup("Vacas", DialogResult::Cancel));
    // Cancelling the group picker gives no formula picker.
    EXPECT_EQ(rep_.PickFormulaOfGroup(4), nullptr);
    ui_.repLists.push_back(pickGroup("Vacas", DialogResult::Ok));
    // A kind other than the formula kind still shows the group list but gives null.
    EXPECT_EQ(rep_.PickFormulaOfGroup(3), nullptr);
    // Two loop rounds, the cancel and kind 3: four group lists, with no other dialog between them.
    EXPECT_EQ(ui_.shown, std::vector<std::string>(4, "Listado de grupos"));
    EXPECT_EQ(openDatasets(), 0);
}

// What the grid shows goes to the sheet: its titles, its lookup and
// calculated columns, and each number as its display format shows it,
// written as a number (no float noise of the stored value).
TEST_F(TdmRepTest, GridExportWritesEveryColumnAsTheGridShowsIt)
{
    QTemporaryDir folder;
    rep_.ReportFolder = folder.path().toStdString();
    // Each ingredient with its value of nutrient 3 and, through the left join, its result in
    // formula 7; ingredients without a result there get a null Resul, an empty cell.
    db::Query q(*database_, "SELECT A.Codigo, A.Nombre, A.ItId, B.Valor, C.Resul FROM Ins A, Val B LEFT JOIN RIn C "
                            "ON C.CNI = A.Codigo AND C.LR = 7 WHERE B.Ins = A.Codigo AND B.Nut = 3 ORDER BY A.Nombre");
    db::Query types(*database_, "SELECT Codigo, Nombre FROM TI");
    types.open();
    // Stored values with float noise or extra decimals: 55.12345 is written as 55.1234,
    // 804.0555000000001 as 804.0555, and 0.1 + 0.2 as 0.3.
    sql("UPDATE RIn SET Resul = 55.12345 WHERE LR = 7 AND CNI = 1");
    sql("UPDATE Val SET Valor = 804.0555000000001 WHERE Ins = 2 AND Nut = 3");
    sql("UPDATE Val SET Valor = 0.1 + 0.2 WHERE Ins = 3 AND Nut = 3");
    q.open();
    // The current row is moved off the first, so the check after the export shows the export puts
    // it back at 1.
    q.moveTo(1);
    ui::DatasetModel grid(q);
    grid.addColumn("Nombre", "Insumo");
    // Shows the name from TI whose code matches the row's ItId, such as Forraje, in place of the
    // code.
    grid.addLookup("Tipo", "ItId", types, "Codigo", "Nombre");
    const int valor = grid.addColumn("Valor", "Proteína");
    // The format rounds the value, but the cell stays a number: 20 under "#.0000" reads back as
    // "20", the same as the column without a format.
    grid.setDisplayFormat(valor, "#.0000");
    grid.addColumn("Valor", "Sin formato");
    grid.addColumn("Resul", "Resultado");
    // Twice the row's code, as a Long: code 3 gives 6.
    grid.addCalculated("Doble", [](const db::Dataset& ds, int row) {
        return db::Value(ds.value(row, ds.fieldIndex("Codigo")).asInteger() * 2);
    }, db::FieldType::Long);
    grid.addColumn("Codigo", "Codigo");
    // Writes a QuorRep….xlsx into the report folder, hands it to OpenDocument and returns its
    // path.
    const std::string file = rep_.ExportGrid(grid);
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).absolutePath(), folder.path());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).fileName().startsWith("QuorRep"));
    EXPECT_TRUE(QString::fromStdString(file).endsWith(".xlsx"));
    EXPECT_EQ(opened_, std::vector<std::string>{file});

    const auto sheets = test::readXlsx(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Hoja1");
    const std::vector<std::vector<std::string>> expected = {
        {"Insumo", "Tipo", "Proteína", "Sin formato", "Resultado", "Doble", "Codigo"},
        {"Ensilaje de maíz", "Forraje", "20", "20", "55.1234", "2", "1"},   // the amount's four decimals
        {"Heno de alfalfa", "Forraje", "804.0555", "804.0555", "", "4", "2"},
        {"Maíz molido", "Energético", "0.3", "0.3", "", "6", "3"},
    };
    ASSERT_EQ(sheets[0].rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(sheets[0].cell(r, c), expected[r][c]) << r << "," << c;
    // Every column from the protein value on is written as a number in the first data row; the
    // name and the lookup are text.
    for (int c : {2, 3, 4, 5, 6}) EXPECT_TRUE(sheets[0].isNumber(1, c)) << c;

    // Only the columns given, in the order given.
    const auto some = test::readXlsx(rep_.ExportGrid(grid, {6, 0}));
    // Indices follow the grid's columns: 6 is Codigo and 0 is Insumo, so Codigo heads the first
    // column and row 3's second cell is Maíz molido.
    EXPECT_EQ(some.at(0).cell(0, 0), "Codigo");
    EXPECT_EQ(some.at(0).cell(3, 1), "Maíz molido");
}

TEST_F(TdmRepTest, ExportsMakeAMissingReportFolderAndGoToDocumentsOnlyWhenItCannotBeMade)
{
    QTemporaryDir home;
    // HOME and the config folder move into the test's folder and XDG_DOCUMENTS_DIR is unset, so
    // the documents folder resolves to Documents under the new HOME; all three are put back at the
    // end.
    const QByteArray savedHome = qgetenv("HOME"), savedDocs = qgetenv("XDG_DOCUMENTS_DIR"),
                     savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    db::Query q(*database_, "SELECT Nombre FROM Ins ORDER BY Nombre");
    q.open();
    ui::DatasetModel grid(q);

    // The first export of all finds the report folder missing: it is made,
    // so that this export and every later one land in one place.
    rep_.ReportFolder = home.filePath("Tavro/Reportes").toStdString();
    // The report folder, missing, is made by this first export, which lands in it.
    const std::string first = rep_.ExportGrid(grid);
    EXPECT_EQ(QFileInfo(QString::fromStdString(first)).absolutePath(), home.filePath("Tavro/Reportes"));
    sheet::Workbook book;
    book.addSheet("Lote");
    // A workbook saved under a chosen name goes into the same folder.
    EXPECT_EQ(QFileInfo(QString::fromStdString(rep_.SaveAndOpen(book, "lote.xlsx"))).absolutePath(),
              home.filePath("Tavro/Reportes"));

    // A report folder that cannot be made: the documents folder, and the
    // user is told where when nothing opens the workbook.
    QFile blocker(home.filePath("archivo"));
    // A plain file named archivo stands where a folder would have to be made, so Reportes cannot
    // be created beneath it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rep_.ReportFolder = home.filePath("archivo/Reportes").toStdString();
    // With nothing opening the workbook, the module tells the user where it went; the scripted Ok
    // answers that message.
    rep_.OpenDocument = [](const std::string&) { return false; };
    prompts_.results.push_back(DialogResult::Ok);
    const std::string file = rep_.ExportGrid(grid);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).absolutePath(), home.filePath("Documents"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    ASSERT_EQ(prompts_.messages().size(), 1u);
    EXPECT_NE(prompts_.messages()[0].find("Se guardó en " + file), std::string::npos);
    EXPECT_EQ(test::readXlsx(file).at(0).cell(3, 0), "Maíz molido");
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    // XDG_DOCUMENTS_DIR is set again only if it had a value before; otherwise it stays unset.
    if (!savedDocs.isEmpty()) qputenv("XDG_DOCUMENTS_DIR", savedDocs);
}

TEST_F(TdmRepTest, DatabaseListingAddressesColumnsByPositionWithEqualNames)
{
    QTemporaryDir folder;
    rep_.ReportFolder = folder.path().toStdString();
    // A copy of an ingredient shares its name; one of its values is missing.
    sql("INSERT INTO Ins (Codigo, Nombre, Redondeo) VALUES (4, 'Maíz molido', '-4')");
    sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (4, 3, 9.5)");
    // Removes one stored value, so Heno de alfalfa's Calcio cell is empty.
    sql("DELETE FROM Val WHERE Ins = 2 AND Nut = 5");
    // The ingredients list opens with all four rows ticked and is accepted as it is.
    ui_.checkLists.push_back([](CheckListPicker& l) {
        EXPECT_EQ(l.count(), 4);
        for (int i = 0; i < l.count(); ++i) EXPECT_TRUE(l.selected(i)) << i;
        return DialogResult::Ok;
    });
    // The nutrients list: untick all, then tick just two rows.
    ui_.checkLists.push_back([](CheckListPicker& l) {
        // Calcio and Proteína cruda only.
        l.btSelAllClick(0);
        for (int i = 0; i < l.count(); ++i)
            if (l.name(i) == "Calcio" || l.name(i) == "Proteína cruda") l.dbgCellClick(i);
        return DialogResult::Ok;
    });
    // One sheet named Listado: a row per chosen nutrient, with name and unit, then a column per
    // chosen ingredient in name order.
    const std::string file = rep_.ListDatabase();
    EXPECT_EQ(ui_.shown, (std::vector<std::string>{"Lista de Insumos", "Lista de Nutrientes"}));
    const auto sheets = test::readXlsx(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Listado");
    const std::vector<std::vector<std::string>> expected = {
        {"Nutrientes", "Unidad", "Ensilaje de maíz", "Heno de alfalfa", "Maíz molido", "Maíz molido"},
        {"Calcio", "%", "0.25", "", "0.03", ""},
        {"Proteína cruda", "%", "20", "10", "12", "9.5"},
    };
    ASSERT_EQ(sheets[0].rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(sheets[0].cell(r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(opened_, std::vector<std::string>{file});
}

TEST_F(TdmRepTest, DatabaseListingStopsWhenCancelledOrNothingChosen)
{
    QTemporaryDir folder;
    rep_.ReportFolder = folder.path().toStdString();
    // Makes a check-list step that optionally unticks every row and then returns r.
    auto answer = [](DialogResult r, bool untickAll) {
        return [r, untickAll](CheckListPicker& l) {
            if (untickAll) l.btSelAllClick(0);
            return r;
        };
    };
    const struct {
        std::vector<std::function<DialogResult(CheckListPicker&)>> steps;
        const char* error;
    } cases[] = {
        {{answer(DialogResult::Cancel, false)}, "Eligió cancelar."},
        {{answer(DialogResult::Ok, true)}, "No eligió ningún insumo."},
        {{answer(DialogResult::Ok, false), answer(DialogResult::Cancel, false)}, "Eligió cancelar."},
        {{answer(DialogResult::Ok, false), answer(DialogResult::Ok, true)}, "No eligió ningún nutriente."},
    };
    // The listing stops at the first cancel or empty choice with a ReportError; an empty queue
    // afterwards shows it asked for exactly the lists given, so no nutrient list follows a stop on
    // the ingredients.
    for (const auto& c : cases) {
        for (const auto& s : c.steps) ui_.checkLists.push_back(s);
        try {
            rep_.ListDatabase();
            ADD_FAILURE() << "no error";
        } catch (const report::ReportError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_TRUE(ui_.checkLists.empty());
    }
    // No case wrote a file or opened one.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(openDatasets(), 0);
}

TEST_F(TdmRepTest, CheckListTogglesSetsAndKeepsTicks)
{
    // The caption is "Lista de " followed by the given name.
    CheckListPicker l(*database_, "Insumos", "SELECT CODIGO, NOMBRE FROM INS ORDER BY NOMBRE");
    EXPECT_EQ(l.Caption, "Lista de Insumos");
    // FillList(false) leaves every row unticked, as the first step's result shows.
    l.FillList(false);
    ASSERT_EQ(l.count(), 3);
    EXPECT_EQ(l.tab.recNo(), 0);
    EXPECT_EQ(l.name(2), "Maíz molido");
    EXPECT_EQ(l.code(2), iCorn);
    // A click toggles that row and makes it current; "all" with 1 ticks and with 0 unticks every
    // row without moving the current row; a click on row 7, past the three rows, changes nothing.
    const struct {
        const char* action;
        int arg;
        std::vector<bool> ticks;
        int current;
    } steps[] = {
        {"click", 1, {false, true, false}, 1}, {"click", 2, {false, true, true}, 2},
        {"click", 1, {false, false, true}, 1}, {"all", 1, {true, true, true}, 1},
        {"all", 0, {false, false, false}, 1},  {"click", 0, {true, false, false}, 0},
        {"click", 7, {true, false, false}, 0},
    };
    for (const auto& s : steps) {
        if (std::string(s.action) == "click") l.dbgCellClick(s.arg);
        else l.btSelAllClick(s.arg);
        std::vector<bool> ticks;
        for (int i = 0; i < l.count(); ++i) ticks.push_back(l.selected(i));
        EXPECT_EQ(ticks, s.ticks) << s.action << " " << s.arg;
        EXPECT_EQ(l.tab.recNo(), s.current) << s.action << " " << s.arg;
    }
    // Only row 0 is ticked at this point, so keeping the ticked rows leaves Ensilaje de maíz
    // alone.
    l.KeepSelected();
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l.name(0), "Ensilaje de maíz");
    EXPECT_EQ(openDatasets(), 0);
}

namespace {

// A formula, group or mix without a price or dry-matter nutrient (a mix made
// in the program never gets one) is still listed, the missing name empty;
// so are a nutrient of a type the table lacks and a key nutrient that names
// no nutrient.
TEST_F(TdmRepTest, ReportsListWhatExistsWithoutItsPriceOrDryMatterNutrient)
{
    // Group 3 with 0 for its dry-matter and price nutrients, so neither has a nutrient to name.
    sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (3, 'Terneras', 0, 0, 5, 0)");
    // Formula 8 in the new group and formula 9 in group 1, both without a price.
    sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (8, 'Sin precio', 3, 0, 0, 0), "
        "(9, 'Otra sin precio', 1, 0, 0, 0)");
    sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS) VALUES (2, 'Mezcla de la planta', 3, 0)");
    // Type 99 is a nutrient type the tables have no entry for, yet the nutrient list still shows
    // it.
    sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (7, 'Lignina', '%', 99, 7)");
    const struct {
        CatalogReport report;
        int code;
        std::vector<std::string> shown;
        const char* denial;
    } cases[] = {
        {CatalogReport::ForDet, 8, {"Sin precio"}, "No se encontró la fórmula."},
        {CatalogReport::GrupoDet, 3, {"Grupo: Terneras", "Sin precio", "Mezcla de la planta"},
         "El grupo no tiene fórmulas."},
        {CatalogReport::GrupoDet, 1, {"Fórmula 7", "Otra sin precio", "Mezcla del tambo"}, "El grupo no tiene"},
        {CatalogReport::Grupo, 0, {"Terneras", "Vaquillas", "Vacas en producción"}, nullptr},
        {CatalogReport::Nutriente, 0, {"Lignina", "Proteína cruda"}, nullptr},
    };
    int n = 0;
    // denial is a text that must not appear: ForDet on formula 8 must not say the formula was not
    // found, and for group 1 the prefix "El grupo no tiene" rules out every "has none" line.
    for (const auto& c : cases) {
        ui_.outputFile = out("sin" + std::to_string(++n) + ".txt");
        rep_.Run(c.report, c.code);
        const std::string text = readFile(ui_.outputFile);
        for (const std::string& t : c.shown) EXPECT_NE(text.find(t), std::string::npos) << n << ": " << t << "\n" << text;
        if (c.denial) EXPECT_EQ(text.find(c.denial), std::string::npos) << n << "\n" << text;
    }
    // Every key nutrient is listed, those without a nutrient too.
    sql("UPDATE NUTCLA SET IdNut = 0 WHERE Codigo = 13");
    ui_.outputFile = out("claves.txt");
    rep_.RunNutCla();
    const std::string keys = readFile(ui_.outputFile);
    EXPECT_NE(keys.find("Azufre"), std::string::npos) << keys;
    EXPECT_NE(keys.find("Balance electrolítico"), std::string::npos) << keys;
}

}  // namespace
