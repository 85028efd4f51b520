/*
 * Tests the outputs of a solved formula window: reports written into its rich text editor, which
 * actions are enabled after each solve, the workbook export, saving the solution as an ingredient
 * or as a manual mix, and printing, saving and fonts. The fixture adds formula 1 of group 1, and
 * solved() opens it through the main window's pair command and runs the least-cost solve, so every
 * test that needs results starts there. Messages are answered from the queued prompts.results,
 * modal windows are driven by dialogs.then or dialogs.cancel, and savedFile recovers the path that
 * a save message reported.
 */
#include "MixWindowsFixture.h"

#include "support/PdfText.h"
#include "support/XlsxReader.h"

#include "storage/GenProcDb.h"
#include "windows/rules/CatalogRules.h"
#include "windows/rules/FormulaOutputs.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmEst.h"
#include "windows/modules/TdmRep.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmMManual.h"
#include "windows/dialogs/TfrmSaveIns.h"

#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPrinter>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolBar>

#include <fstream>
#include <sstream>

namespace tavro::test {
namespace {

class FormulaResults : public MixWindowsTest {
protected:
    void SetUp() override
    {
        MixWindowsTest::SetUp();
        // Formula 1 bounds silage at 0–100, hay at 0–40 and corn at 10–30, and fixes salt at 0 by
        // giving it equal minimum and maximum, which keeps salt out of the solution in the manual
        // mix test.
        addFormula(1, "Fórmula 1", 1, {{iSilage, 0, 100}, {iHay, 0, 40}, {iCorn, 10, 30}, {iSalt, 0, 0}});
    }
    // Each ingredient entry is {code, minimum, maximum}, and the code is cast back to int. Every
    // formula gets the same two nutrient rows: nutrient 3 at least 16, and nutrient 5 between 0.2
    // and 1. Cons, TCO and DefCon are all 0.
    void addFormula(int code, const std::string& name, int group, const std::vector<std::vector<double>>& ingredients)
    {
        // One transaction, so the formula and its restrictions are committed together.
        dm->database().startTransaction();
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (" + std::to_string(code) + ", '" + name +
            "', " + std::to_string(group) + ", 0, 0, 0)");
        // std::to_string of a double writes six decimals, so a bound of 10 goes into the SQL as
        // 10.000000.
        for (const auto& b : ingredients)
            sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " +
                std::to_string(int(b[0])) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) + ")");
        sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", 3, 16, NULL), (" +
            std::to_string(code) + ", 5, 0.2, 1)");
        dm->database().commit();
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. On failure it returns nullptr, and each caller asserts on that.
    TfrmFor* solved(int formula = 1)
    {
        TfrmFor* w = openPair<TfrmFor>(MC_OPEN_FORMULA, 1, formula);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->actions.action("acLeastCost")->trigger();
        EXPECT_TRUE(w->Solved());
        return w;
    }
    std::string reportText(TfrmFor& w) { return w.re->document()->toPlainText().toStdString(); }
    static int occurrences(const std::string& text, const std::string& part)
    {
        int n = 0;
        // Each search restarts one character past the last match, so overlapping matches count:
        // "aa" occurs twice in "aaa".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // The path of the file the last "Se guardó en ..." message named.
    std::string savedFile()
    {
        // Walks the asked messages newest first, so the latest save message wins.
        for (auto it = prompts.asked.rbegin(); it != prompts.asked.rend(); ++it) {
            const std::size_t at = it->text.find("Se guardó en ");
            if (at == std::string::npos) continue;
            std::string path = it->text.substr(at + std::string("Se guardó en ").size());
            // Drops the message's last character, which means the path must be followed by exactly
            // one character.
            path.pop_back();
            return path;
        }
        return {};
    }
};

struct ReportCase {
    const char* action;
    const char* title;   // a line only this report writes
};
// The accumulate check expects the price sensitivity report before the ingredient sensitivity
// report, which matches the order of this array.
const ReportCase kReports[] = {
    {"acSol", "SOLUCIÓN ÓPTIMA"},
    {"acSolFrac", "FRACCIONADA"},
    {"acVCN", "CONTENIDO NUTRICIONAL DE LA SOLUCIÓN"},
    {"acRepAportNut", "APORTE"},
    {"acVR", "RESUMEN"},
    {"acVSP", "ANALISIS DE SENSIBILIDAD DE PRECIOS"},
    {"acVSI", "ANALISIS DE SENSIBILIDAD DE INSUMOS"},
    {"acVSN", "SENSIBILIDAD DE NUTRIENTES"},
};

// Each report replaces the editor's text with the heading and itself; with
// "Acumular" checked each is appended below the ones before.
TEST_F(FormulaResults, EachReportWritesTheHeadingAndItsReport)
{
    TfrmFor* w = solved();
    ASSERT_NE(w, nullptr);
    // The solve alone must leave the solution report pressed.
    EXPECT_TRUE(w->actions.action("acSol")->isChecked());   // the solution is what a solve shows
    for (const ReportCase& c : kReports) {
        w->actions.action(c.action)->trigger();
        const std::string text = reportText(*w);
        // A single heading and a single formula line show that the report replaced the editor's
        // text instead of adding to it.
        EXPECT_EQ(occurrences(text, "Base de datos:"), 1) << c.action;
        EXPECT_EQ(occurrences(text, "Fórmula: Fórmula 1"), 1) << c.action;
        EXPECT_GE(occurrences(text, c.title), 1) << c.action << "\n" << text;
        // Run again, it replaces itself.
        w->actions.action(c.action)->trigger();
        // Running the same report a second time must give exactly the same text.
        EXPECT_EQ(reportText(*w), text) << c.action;
    }
    // The three reports of the top bar are pressed one at a time; another
    // report releases them.
    struct Pressed {
        const char* action;
        const char* pressed;   // null: none
    } presses[] = {{"acVR", "acVR"}, {"acSolFrac", "acSolFrac"}, {"acSolFrac", "acSolFrac"}, {"acVSP", nullptr},
                   {"acSol", "acSol"}};
    for (const Pressed& p : presses) {
        w->actions.action(p.action)->trigger();
        for (const char* a : {"acSol", "acSolFrac", "acVR"})
            EXPECT_EQ(w->actions.action(a)->isChecked(), p.pressed && std::string(a) == p.pressed) << p.action << " " << a;
    }
    w->actions.action("acAcumular")->trigger();
    ASSERT_TRUE(w->actions.action("acAcumular")->isChecked());
    for (const ReportCase& c : kReports) w->actions.action(c.action)->trigger();
    const std::string text = reportText(*w);
    // With eight reports accumulated, the heading still appears only once.
    EXPECT_EQ(occurrences(text, "Base de datos:"), 1);
    for (const ReportCase& c : kReports) EXPECT_GE(occurrences(text, c.title), 1) << c.action;
    // In the order they were asked for.
    std::size_t at = 0;
    for (const char* t : {"ANALISIS DE SENSIBILIDAD DE PRECIOS", "ANALISIS DE SENSIBILIDAD DE INSUMOS"}) {
        // Each search starts where the last title was found. If the first title is missing, at
        // becomes npos and the second search fails as well.
        const std::size_t found = text.find(t, at);
        EXPECT_NE(found, std::string::npos) << t;
        at = found;
    }
}

// Before a solve, and after a solve that failed, no report or output of a
// solution can be asked for; printing, saving and the font always can.
TEST_F(FormulaResults, OutputsFollowTheLastSolve)
{
    TfrmFor* w = openPair<TfrmFor>(MC_OPEN_FORMULA, 1, 1);
    ASSERT_NE(w, nullptr);
    const char* const solution[] = {"acSol",  "acSolFrac", "acVCN",  "acRepAportNut", "acVR",     "acVSP",
                                    "acVSI",  "acVSN",     "acExcel", "acSavIns",     "acAMezcla"};
    struct Case {
        const char* step;
        bool enabled;
    } cases[] = {{"opened", false}, {"solved", true}, {"failed", false}};
    for (const Case& c : cases) {
        if (std::string(c.step) == "solved") w->actions.action("acLeastCost")->trigger();
        if (std::string(c.step) == "failed") {
            // Sets every maximum of formula 1 to 20, salt's included, and the test expects the
            // next solve to fail. ReopenQuery makes the window read the new bounds, and the queued
            // Ok answers the failure message.
            sql("UPDATE RIn SET Max = 20 WHERE LR = 1");
            ReopenQuery(*w->qRI);
            prompts.results.push_back(DialogResult::Ok);
            w->actions.action("acLeastCost")->trigger();
        }
        for (const char* a : solution) EXPECT_EQ(w->actions.action(a)->isEnabled(), c.enabled) << c.step << " " << a;
        // Print, save and font stay enabled in every step, whatever became of the solve.
        for (const char* a : {"acPrtSol", "acSavSol", "acFont"})
            EXPECT_TRUE(w->actions.action(a)->isEnabled()) << c.step << " " << a;
    }
    // The tool bars of the results page hold the actions.
    auto* top = w->tsSal->findChild<QToolBar*>("tbResultados");
    auto* side = w->tsSal->findChild<QToolBar*>("tbSalidas");
    ASSERT_TRUE(top && side);
    EXPECT_TRUE(side->actions().contains(w->actions.action("acExcel")));
    EXPECT_TRUE(top->actions().contains(w->actions.action("acAcumular")));
}

// A read-only work file offers no ingredient and no mix from the solution.
TEST_F(FormulaResults, ReadOnlyOffersNoNewRows)
{
    // SisOpc.RO is global state. It is cleared at the end so later tests see a writable work file.
    SisOpc.RO = true;
    TfrmFor* w = solved();
    ASSERT_NE(w, nullptr);
    // Reports stay available in read-only mode. Only the two actions that write rows are turned
    // off.
    EXPECT_TRUE(w->actions.action("acSol")->isEnabled());
    EXPECT_FALSE(w->actions.action("acSavIns")->isEnabled());
    EXPECT_FALSE(w->actions.action("acAMezcla")->isEnabled());
    SisOpc.RO = false;
}

// Three sheets named after the formula, cut to 31 characters, with the
// shown columns only.
TEST_F(FormulaResults, ExportReadsBackFromTheWorkbook)
{
    // The name is 37 characters long, so each sheet name must be cut. For example, "Ins " plus the
    // first 27 characters gives 31, and "Cont " plus the first 26 also gives 31.
    const std::string longName = "Fórmula de prueba con un nombre largo";
    // Formula 2 has no salt row, which is why the ingredient sheet expects three rows.
    addFormula(2, longName, 1, {{iSilage, 0, 100}, {iHay, 0, 40}, {iCorn, 10, 30}});
    TfrmFor* w = solved(2);
    ASSERT_NE(w, nullptr);
    // OpenDocument is emptied and ReportFolder is set under the test root. The queued Ok answers
    // the message that names the saved file.
    dmRep->OpenDocument = {};
    dmRep->ReportFolder = root + "/files";
    prompts.results = {DialogResult::Ok};
    w->actions.action("acExcel")->trigger();
    const std::string path = savedFile();
    ASSERT_FALSE(path.empty());
    const std::vector<XlsxSheet> sheets = readXlsx(path);
    ASSERT_EQ(sheets.size(), 3u);
    struct Case {
        const char* name;
        std::vector<std::string> header;
        int rows;
    } cases[] = {
        {"Ins Fórmula de prueba con un no", {"Nombre", "Unidad", "Mínimo", "Resultado", "Máximo", "Precio"}, 3},
        {"Nut Fórmula de prueba con un no", {"Nombre", "Unidad", "Mínimo", "Resultado", "Máximo"}, 2},
        {"Cont Fórmula de prueba con un n", {"Nombre", "Unidad", "Valor"}, int(w->mtCN.size())},
    };
    for (std::size_t s = 0; s < 3; ++s) {
        const Case& c = cases[s];
        EXPECT_EQ(sheets[s].name, c.name);
        // The length is counted in QString characters, so "ó" counts as one.
        EXPECT_EQ(QString::fromStdString(sheets[s].name).size(), 31);
        for (std::size_t col = 0; col < c.header.size(); ++col)
            EXPECT_EQ(sheets[s].cell(0, int(col)), c.header[col]) << c.name << " column " << col;
        // An empty cell right after the last expected header shows that no hidden column was
        // exported.
        EXPECT_EQ(sheets[s].cell(0, int(c.header.size())), "") << c.name;   // nothing hidden shows
        // The extra row is the header.
        EXPECT_EQ(sheets[s].rowCount(), c.rows + 1) << c.name;
    }
    // The corn row: its bounds in percent, its result and its price.
    const XlsxSheet& ins = sheets[0];
    int corn = -1;
    for (int r = 1; r < ins.rowCount(); ++r)
        if (ins.cell(r, 0) == "Maíz molido") corn = r;
    ASSERT_GT(corn, 0);
    EXPECT_EQ(ins.cell(corn, 1), "%");
    EXPECT_DOUBLE_EQ(std::stod(ins.cell(corn, 2)), 10);
    EXPECT_DOUBLE_EQ(std::stod(ins.cell(corn, 4)), 30);
    // Column 2 is the minimum, column 4 the maximum and column 5 the price. The test expects
    // corn's price to be 1.5.
    EXPECT_DOUBLE_EQ(std::stod(ins.cell(corn, 5)), 1.5);
    EXPECT_TRUE(ins.isNumber(corn, 3));
    EXPECT_EQ(sheets[2].cell(1, 0), w->mtCN.front().Nombre);

    // By a feed weight of 25 kg the content sheet tells what the feed holds.
    const sheet::Workbook byWeight = FormulaWorkbook(longName, FeedWeight{1, 25}, *w->qRI, *w->quePx, *w->qRN, w->mtCN);
    const sheet::Sheet& cont = *byWeight.sheets()[2];
    EXPECT_EQ(cont.header(), (std::vector<std::string>{"Nombre", "Unidad", "Valor", "Peso"}));
    ASSERT_EQ(cont.rows().size(), w->mtCN.size());
    for (std::size_t r = 0; r < cont.rows().size(); ++r)
        EXPECT_EQ(std::get<Money>(cont.rows()[r][3]), Money::fromDouble(w->mtCN[r].Valor.toExtended() * 25 / 100)) << r;
}

// The new ingredient holds the solution's content of the group's nutrients
// and 0 for every other nutrient, in this group only; Cancel writes nothing.
TEST_F(FormulaResults, SolutionSavedAsAnIngredient)
{
    TfrmFor* w = solved();
    ASSERT_NE(w, nullptr);
    // This count helper takes a table name, optionally followed by a WHERE clause.
    const std::int64_t before = count("Ins");
    dialogs.cancel<TfrmSaveIns>();
    w->actions.action("acSavIns")->trigger();
    EXPECT_EQ(count("Ins"), before);
    // A blank name is refused: the dialog says why and stays open; the rule
    // behind it writes nothing either.
    prompts.results.push_back(DialogResult::Ok);
    dialogs.then<TfrmSaveIns>([](TfrmSaveIns& d) {
        d.eInsumo->setText(" ");
        d.btnOk->click();
        EXPECT_TRUE(d.isVisible());
        d.btnCancel->click();
    });
    w->actions.action("acSavIns")->trigger();
    EXPECT_EQ(prompts.messages().back(), kEmptyNameText);
    // The rule itself throws std::runtime_error on an empty name, without any dialog.
    EXPECT_THROW(SaveSolutionAsIngredient(*dm, 1, "", "0", w->mtCN), std::runtime_error);
    EXPECT_EQ(count("Ins"), before);
    // The dialog offers the formula's name and a rounding of 0. The rounding of -2 chosen here is
    // expected back as the text "-2".
    dialogs.then<TfrmSaveIns>([](TfrmSaveIns& d) {
        EXPECT_EQ(d.eInsumo->text(), QString::fromUtf8("Fórmula 1"));
        EXPECT_EQ(d.seFR->value(), 0);
        d.eInsumo->setText(QString::fromUtf8("Concentrado de la fórmula"));
        d.seFR->setValue(-2);
        d.btnOk->click();
    });
    w->actions.action("acSavIns")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    const auto code = std::int32_t(stored("SELECT MAX(Codigo) FROM Ins").asInteger());
    EXPECT_EQ(stored("SELECT Nombre FROM Ins WHERE Codigo = " + std::to_string(code)).asString(),
              "Concentrado de la fórmula");
    EXPECT_EQ(stored("SELECT Redondeo FROM Ins WHERE Codigo = " + std::to_string(code)).asString(), "-2");
    // A single EI row ties the new ingredient to group 1 only.
    EXPECT_EQ(rows("SELECT Cat FROM EI WHERE CNI = " + std::to_string(code)), std::vector<std::string>{"1"});
    // One Val row per nutrient in Nut: the group's nutrients take the solution's content, and
    // every other nutrient takes 0.
    EXPECT_EQ(count("Val WHERE Ins = " + std::to_string(code)), count("Nut"));
    for (const NutrientContentRow& row : w->mtCN)
        EXPECT_EQ(stored("SELECT Valor FROM Val WHERE Ins = " + std::to_string(code) +
                         " AND Nut = " + std::to_string(row.Codigo))
                      .asMoney(),
                  row.Valor)
            << row.Nombre;
    EXPECT_EQ(stored("SELECT Valor FROM Val WHERE Ins = " + std::to_string(code) + " AND Nut = " +
                     std::to_string(nPhosphorus))
                  .asFloat(),
              0.0);   // not a nutrient of the group
    EXPECT_TRUE(DataChanged);
}

// The mix holds the ingredients above 0, largest first, at the solution's
// amounts (not rounded by the ingredients' digits for kilograms), and opens.
TEST_F(FormulaResults, SolutionBecomesAManualMix)
{
    // Corn gets 1 rounding digit and every other ingredient gets 2. The mix must still hold the
    // solution's exact amounts.
    sql("UPDATE Ins SET Redondeo = '2'");
    sql("UPDATE Ins SET Redondeo = '1' WHERE Codigo = " + std::to_string(iCorn));
    TfrmFor* w = solved();
    ASSERT_NE(w, nullptr);
    std::vector<std::pair<std::int32_t, Money>> expected;
    // The expected list follows OrdenSolucion and keeps only amounts above zero.
    for (int i = 0; i < w->Motor->OrdenSolucion.Count(); ++i) {
        const TInsumo& ins = w->Motor->Insumos.Items(w->Motor->OrdenSolucion.Items(i).Codigo);
        if (ins.Valor > Money()) expected.push_back({ins.Codigo, ins.Valor});
    }
    ASSERT_GE(expected.size(), 2u);
    ASSERT_LT(expected.size(), 4u);   // salt stays out at 0
    w->actions.action("acAMezcla")->trigger();
    const auto mix = std::int32_t(stored("SELECT MAX(Codigo) FROM MM").asInteger());
    EXPECT_EQ(rows("SELECT Nombre, Cat, EnMS FROM MM WHERE Codigo = " + std::to_string(mix)),
              std::vector<std::string>{"Fórmula 1|1|0"});
    EXPECT_EQ(count("MMI WHERE CMM = " + std::to_string(mix)), std::int64_t(expected.size()));
    // Checks that the solution order is itself largest first, i.e. not increasing.
    for (std::size_t i = 1; i < expected.size(); ++i) EXPECT_GE(expected[i - 1].second, expected[i].second);
    // Amounts are compared as Money, so they must match exactly.
    for (const auto& [code, amount] : expected)
        EXPECT_EQ(stored("SELECT Valor FROM MMI WHERE CMM = " + std::to_string(mix) + " AND CIns = " +
                         std::to_string(code))
                      .asMoney(),
                  amount);
    const auto mixes = windowsOf<TfrmMManual>();
    ASSERT_EQ(mixes.size(), 1u);
    EXPECT_EQ(mixes[0]->Mix().MixCode(), mix);
    ASSERT_EQ(mixes[0]->Mix().Items().size(), expected.size());
    // The open mix window's items are matched to the expected list by ingredient code and compared
    // as doubles.
    for (const MixItem& item : mixes[0]->Mix().Items())
        for (const auto& [code, amount] : expected)
            if (code == item.CIns) {
                EXPECT_DOUBLE_EQ(item.Valor, amount.toDouble()) << code;
            }
    EXPECT_EQ(mixes[0]->windowTitle().toStdString(), "Mezcla manual del grupo Vacas en producción");
    // The fresh total must be 100, within 1e-4.
    EXPECT_NEAR(mixes[0]->Mix().TotalFresh(), 100.0, 1e-4);
}

// Printing draws the report on the printer; saving writes it as plain or
// rich text; the font dialog's choice reaches the selected text.
TEST_F(FormulaResults, PrintSaveAndFont)
{
    TfrmFor* w = solved();
    ASSERT_NE(w, nullptr);
    const std::string pdf = file("reporte.pdf");
    // The shared printer is sent to a PDF file, and the test then searches the PDF's extracted
    // text.
    dmEst->printer().setOutputFormat(QPrinter::PdfFormat);
    dmEst->printer().setOutputFileName(QString::fromStdString(pdf));
    w->actions.action("acPrtSol")->trigger();
    EXPECT_NE(pdfText(pdf).find("Fórmula 1"), std::string::npos);

    struct Case {
        const char* name;
        int filter;
        const char* starts;
    } cases[] = {{"reporte.txt", 1, ""}, {"reporte.rtf", 0, "{\\rtf1"}};
    for (const Case& c : cases) {
        prompts.texts.push_back(file(c.name));
        prompts.filters.push_back(c.filter);
        // The queued No declines opening the saved report.
        prompts.results.push_back(DialogResult::No);   // "¿Desea abrir el reporte?"
        w->actions.action("acSavSol")->trigger();
        std::ifstream in(file(c.name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // rfind with position 0 only matches at the start, which makes it a starts-with check.
        EXPECT_EQ(bytes.str().rfind(c.starts, 0), 0u) << c.name;
        // "SOLUCI" stops before the accented letter, so the same search works for both file
        // formats.
        EXPECT_NE(bytes.str().find("SOLUCI"), std::string::npos) << c.name;
    }

    QTextCursor cursor(w->re->document());
    // Selects from the start of the document through the first word, so the font change applies to
    // that selection.
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    w->re->setTextCursor(cursor);
    dialogs.then<QFontDialog>([](QFontDialog& d) {
        QFont f(QString::fromUtf8("Liberation Serif"), 15);
        f.setBold(true);
        d.setCurrentFont(f);
        d.accept();
    });
    w->actions.action("acFont")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    QTextCursor first(w->re->document());
    // QTextCursor::charFormat gives the format of the character before the cursor, so one step
    // forward reads the first character.
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().font().pointSize(), 15);
    EXPECT_TRUE(first.charFormat().font().bold());
}

}  // namespace
}  // namespace tavro::test
