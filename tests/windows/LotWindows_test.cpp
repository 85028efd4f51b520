// The batch dialog, the lot dialog and the lots window of a running program,
// driven through their widgets: the batch's texts and report, a batch sent
// to a new and to an existing lot, the weight of a diet, the lot totals and
// their report, print and export.  The figures themselves are the rules'
// (BatchCalc_test, LotTotals_test); here the windows' wiring is tested.

#include "ModalDialogs.h"
#include "WindowsTestSupport.h"

#include "engine/TMixObject3.h"
#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "engine/MemoryReportSink.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"
#include "storage/Tdm.h"
#include "support/PdfText.h"
#include "support/XlsxReader.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmEst.h"
#include "windows/modules/TdmRep.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmBatch.h"
#include "windows/TfrmDieta.h"
#include "windows/TfrmFor.h"
#include "windows/dialogs/TfrmListLote.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <deque>

namespace tavro::test {
namespace {

enum : int { iSilage = 1, iHay = 2, iCorn = 3 };

class LotWindows : public RunningProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RunningProgramTest::SetUp());
        seed();
        DataChanged = false;
    }
    void TearDown() override
    {
        ui::setModalDriver({});
        RunningProgramTest::TearDown();
    }
    void seed()
    {
        dm->database().startTransaction();
        DBDef.Precio = 1;
        DBDef.MS = 2;
        DBDef.Categoria = 1;
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas', 2, 1, 20, 0)");
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (1, 'Precio', '$/Kg', 1, 1), "
            "(2, 'Materia seca', '%', 2, 2), (3, 'Proteína', '%', 0, 3)");
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 2), (1, 3)");
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES (1, 'Ensilaje de maíz', '1', 1), "
            "(2, 'Heno de alfalfa', '0', 1), (3, 'Maíz molido', '0', 3)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3)");
        const double values[3][3] = {{0.25, 50, 8}, {0.3, 90, 17}, {0.1, 88, 9}};
        for (int i = 0; i < 3; ++i)
            for (int n = 0; n < 3; ++n)
                sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(i + 1) + ", " + std::to_string(n + 1) +
                    ", " + std::to_string(values[i][n]) + ")");
        // A 60/40 formula.
        sql("INSERT INTO LR (Codigo, Nombre, Cat, MS, Precio, Cons, TCO, DefCon) VALUES (7, 'Fórmula 7', 1, 2, 1, 20, 0, 0)");
        sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (7, 1, 60, 60), (7, 3, 40, 40)");
        dm->database().commit();
    }
    TMixObject3& solve(int formula)
    {
        engine_ = std::make_unique<TMixObject3>(&sink_, formula, 0, 0.0f);
        engine_->ContentTable = &content_;
        engine_->Mix();
        return *engine_;
    }
    std::int64_t count(const std::string& select) { return stored(select).asInteger(); }
    // The grid's Redondeo cell of a row, typed in as a user does.
    static bool typeRounding(TfrmBatch& d, int row, int digit)
    {
        ui::DatasetModel* m = d.dbg->datasetModel();
        return m->setData(m->index(row, 1), digit);
    }
    // Lots and diets as the feed-lot tables hold them; diet A's rows add up
    // to 100 of its 1000 kg.
    void seedLots(const std::string& firstLot = "Lote Norte")
    {
        dm->database().startTransaction();
        clearLots();
        db::Params p;
        p["N"].setString(firstLot);
        dm->database().execute("INSERT INTO LOTES (Codigo, Nombre, Precio, Fecha) VALUES (1, :N, 0, 46000)", p);
        sql("INSERT INTO LOTES (Codigo, Nombre, Precio, Fecha) VALUES (2, 'Lote Sur', 0, 46001)");
        sql("INSERT INTO DIETAS (Codigo, Nombre, Fecha, Cant, LoteId) VALUES (1, 'Dieta A', 46000, 1000, 1), "
            "(2, 'Dieta B', 46000, 500, 1), (3, 'Dieta C', 46001, 200, 2)");
        sql("INSERT INTO DETDIE (Die, Ins, Valor) VALUES (1, 1, 60), (1, 3, 40), (2, 2, 500), (3, 3, 200)");
        dm->database().commit();
    }
    // A new database has a lot of its own.
    void clearLots()
    {
        for (const char* t : {"DETDIE", "DIETAS", "LOTES"}) sql(std::string("DELETE FROM ") + t);
    }
    std::unique_ptr<TfrmDieta> openLots()
    {
        auto w = std::make_unique<TfrmDieta>();
        w->Open();
        w->resize(1100, 700);
        w->show();
        return w;
    }
    // The 60/40 formula in its window (code 16), solved; null, with the
    // failure, when it did not open or solve.
    TfrmFor* solvedFormulaWindow()
    {
        frmMain->resize(1000, 700);
        frmMain->show();
        const std::size_t before = handled.size();
        postMainPair(MC_OPEN_FORMULA, {1, 7});
        EXPECT_TRUE(WAIT_UNTIL(handledSince(before, MC_OPEN_FORMULA)));
        auto* w = dynamic_cast<TfrmFor*>(frmMain->activeChild());
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->acLeastCostExecute();
        EXPECT_TRUE(w->Solved());
        return w->Solved() ? w : nullptr;
    }
    static void closeWindow(TfrmFor* w)
    {
        QPointer<TfrmFor> closing(w);
        w->parentWidget()->close();
        EXPECT_TRUE(WAIT_UNTIL(!closing));
    }
    static std::string text(const QTextEdit* re) { return re->toPlainText().toStdString(); }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    MemoryReportSink sink_;
    NutrientContentTable content_;
    std::unique_ptr<TMixObject3> engine_;
};

// The batch dialog's texts and rows; "Hacer lote" reports the batch of the
// weight typed with the digits of the grid, a digit typed in included.
TEST_F(LotWindows, TheBatchDialogReportsTheBatchOfItsWeightAndDigits)
{
    TMixObject3& engine = solve(7);
    ASSERT_TRUE(engine.Feasible);
    struct Case { double weight; int silageDigit; std::vector<std::string> lines; };
    const Case cases[] = {
        {1000, 1,
         {"La mezcla se realiza para 1000 Kg. en BASE FRESCA",
          "Ensilaje de maíz                 600.0000   60.0000      0.2500    150.0000",
          "Maíz molido                      400.0000   40.0000      0.1000     40.0000",
          "TOTAL                           1000.0000  100.0000                190.0000"}},
        // 750 kg at digit 2 is a half: up to 800.
        {1250, 2,
         {"La mezcla se realiza para 1250 Kg. en BASE FRESCA",
          "Ensilaje de maíz                 800.0000   61.5385      0.2500    200.0000",
          "Maíz molido                      500.0000   38.4615      0.1000     50.0000",
          "TOTAL                           1300.0000  100.0000                250.0000"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.weight);
        sink_.clear();
        ModalDialogs dialogs;
        dialogs.then<TfrmBatch>([&](TfrmBatch& d) {
            EXPECT_EQ(d.windowTitle(), "Preparar un batch o lote");
            EXPECT_EQ(d.lbText->text().toStdString(), TfrmBatch::kText);
            EXPECT_EQ(d.se->text(), "1000");
            EXPECT_EQ(d.cb->text(), "&Incluir contenido nutricional");
            EXPECT_FALSE(d.rg->isVisibleTo(&d));   // the database does not formulate on dry matter
            EXPECT_EQ(d.btnLote->text(), "&Hacer lote");
            EXPECT_EQ(d.btnPelvar->text(), "&Enviar a Pelvar");
            EXPECT_EQ(d.btnCancel->text(), "Cancelar");
            ASSERT_EQ(d.mtBatch.rowCount(), 2);
            EXPECT_EQ(d.dbg->datasetModel()->displayText(0, 0).toStdString(), "Ensilaje de maíz");
            EXPECT_EQ(d.dbg->datasetModel()->displayText(0, 1), "1");
            EXPECT_EQ(d.dbg->datasetModel()->displayText(1, 1), "0");
            EXPECT_EQ(d.dbg->datasetModel()->headerData(1, Qt::Horizontal).toString(), "Redondeo");
            // A digit out of its range is refused and the row keeps its own.
            prompts.asked.clear();
            prompts.results = {DialogResult::Ok};
            EXPECT_TRUE(typeRounding(d, 0, 5));
            d.btnLote->click();
            EXPECT_EQ(prompts.messages(), std::vector<std::string>{TfrmBatch::kRoundingRange});
            EXPECT_TRUE(d.isVisible());
            d.mtBatch.cancel();
            EXPECT_EQ(d.dbg->datasetModel()->displayText(0, 1), "1");
            EXPECT_TRUE(typeRounding(d, 0, k.silageDigit));
            d.se->setValue(k.weight);
            d.btnLote->click();
        });
        EXPECT_EQ(ShowBatchDialog(engine, BatchFilter::All), TfrmBatch::MakeBatch);
        EXPECT_TRUE(dialogs.allShown());
        const std::string report = sink_.text();
        EXPECT_TRUE(has(report, "PREPARACIÓN DE UN BATCH O LOTE")) << report;
        for (const std::string& line : k.lines) EXPECT_TRUE(has(report, line)) << line << "\n" << report;
    }
    // Cancelled: no report.
    sink_.clear();
    ModalDialogs dialogs;
    dialogs.then<TfrmBatch>([](TfrmBatch& d) { d.btnCancel->click(); });
    EXPECT_EQ(ShowBatchDialog(engine, BatchFilter::All), TfrmBatch::Cancelled);
    EXPECT_EQ(sink_.text(), "");
}

// "Enviar a Pelvar": the first batch goes to a new lot (the only choice
// without lots), the second to that lot chosen in the list, and a cancelled
// lot dialog stores nothing.
TEST_F(LotWindows, ABatchGoesToANewLotAndThenToTheExistingOne)
{
    clearLots();
    TMixObject3& engine = solve(7);
    ASSERT_TRUE(engine.Feasible);
    struct Case { const char* dietName; bool newLot; bool ok; std::int64_t lots, diets; };
    const Case cases[] = {
        {"Dieta de verano", true, true, 1, 1},
        {"Fórmula 7", false, true, 1, 2},
        {"Tercera", false, false, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dietName);
        DataChanged = false;
        ModalDialogs dialogs;
        dialogs.then<TfrmBatch>([](TfrmBatch& d) { d.btnPelvar->click(); });
        dialogs.then<TfrmListLote>([&](TfrmListLote& d) {
            EXPECT_EQ(d.windowTitle(), "Enviar dieta a un lote...");
            EXPECT_EQ(d.lbText->text().toStdString(), TfrmListLote::kExplanation);
            EXPECT_EQ(d.le->text().toStdString(), "Fórmula 7");
            EXPECT_EQ(d.rbN->isChecked(), k.newLot);
            EXPECT_EQ(d.rbE->isEnabled(), !k.newLot);
            EXPECT_EQ(d.q.rowCount(), k.newLot ? 0 : 1);
            if (k.newLot) {
                d.Edit1->setText("Lote Norte");
            } else {
                EXPECT_EQ(d.dbg->datasetModel()->displayText(0, 0), "Lote Norte");
                EXPECT_TRUE(d.rbE->isChecked());
            }
            d.le->setText(QString::fromUtf8(k.dietName));
            (k.ok ? d.BitBtn1 : d.BitBtn2)->click();
        });
        EXPECT_EQ(ShowBatchDialog(engine, BatchFilter::All),
                  k.ok ? TfrmBatch::SendToPelvar : TfrmBatch::Cancelled);
        EXPECT_TRUE(dialogs.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM LOTES"), k.lots);
        EXPECT_EQ(count("SELECT COUNT(*) FROM DIETAS"), k.diets);
        EXPECT_EQ(DataChanged, k.ok);
        if (!k.ok) continue;
        const std::int64_t lot = stored("SELECT Codigo FROM LOTES").asInteger();
        const std::int64_t diet = stored("SELECT MAX(Codigo) FROM DIETAS").asInteger();
        const std::string where = " WHERE Codigo = " + std::to_string(diet);
        EXPECT_EQ(stored("SELECT Nombre FROM DIETAS" + where).asString(), k.dietName);
        EXPECT_EQ(stored("SELECT LoteId FROM DIETAS" + where).asInteger(), lot);
        EXPECT_DOUBLE_EQ(stored("SELECT Cant FROM DIETAS" + where).asFloat(), 1000);
        db::Query rows(dm->database(), "SELECT Ins, Valor FROM DETDIE WHERE Die = :D ORDER BY Ins");
        rows.param("D").setInteger(diet);
        rows.open();
        ASSERT_EQ(rows.rowCount(), 2);
        EXPECT_EQ(rows.value(0, 0).asInteger(), iSilage);
        EXPECT_DOUBLE_EQ(rows.value(0, 1).asFloat(), 600);
        EXPECT_EQ(rows.value(1, 0).asInteger(), iCorn);
        EXPECT_DOUBLE_EQ(rows.value(1, 1).asFloat(), 400);
    }
    EXPECT_EQ(stored("SELECT Nombre FROM LOTES").asString(), "Lote Norte");
}

// The formulation window's "Preparar batch" runs the dialog on its solve and
// shows the report on its results page.
TEST_F(LotWindows, TheFormulationWindowsBatchActionOpensTheDialog)
{
    TfrmFor* w = solvedFormulaWindow();
    ASSERT_NE(w, nullptr);
    ModalDialogs dialogs;
    dialogs.then<TfrmBatch>([](TfrmBatch& d) { d.btnLote->click(); });
    w->actions.action("acBatch")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_TRUE(has(text(w->re), "PREPARACIÓN DE UN BATCH O LOTE"));
    EXPECT_TRUE(has(text(w->re), "TOTAL                           1000.0000  100.0000                190.0000"));
    EXPECT_EQ(w->pages->currentWidget(), w->tsSal);
    closeWindow(w);
}

// The batch button's drop-down takes forage only or concentrate only for
// that one batch: here 1000 kg of the silage alone, at 0.25 a kilo.
TEST_F(LotWindows, TheBatchDropDownChoosesWhichIngredientsTheBatchTakes)
{
    TfrmFor* w = solvedFormulaWindow();
    ASSERT_NE(w, nullptr);
    auto* forageOnly = w->findChild<QAction*>("acBatch2");
    ASSERT_NE(forageOnly, nullptr);
    ModalDialogs dialogs;
    dialogs.then<TfrmBatch>([](TfrmBatch& d) { d.btnLote->click(); });
    forageOnly->trigger();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_TRUE(has(text(w->re), "TOTAL                           1000.0000  100.0000                250.0000"))
        << text(w->re);
    EXPECT_EQ(w->BatchTag, 0) << "the choice holds for one batch";
    closeWindow(w);
}

// "Calcula peso" writes the weight of the current diet; a step of 0 is
// refused with the reason and the weight stays.
TEST_F(LotWindows, CalculaPesoWritesTheDietsWeight)
{
    seedLots();
    auto w = openLots();
    struct Case { int animals; double consumption; int days, step; double cant; bool refused; };
    const Case cases[] = {{40, 22.5, 7, 100, 6300, false}, {37, 21.3, 5, 50, 3950, false},
                          {37, 21.3, 5, 100, 3900, false}, {40, 22.5, 7, 0, 3900, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        w->Cantidad->setValue(k.animals);
        w->Consumo->setValue(k.consumption);
        w->Dias->setValue(k.days);
        w->Redondeo->setValue(k.step);
        prompts.asked.clear();
        if (k.refused) prompts.results = {DialogResult::Ok};
        DataChanged = false;
        w->Button1->click();
        EXPECT_DOUBLE_EQ(stored("SELECT Cant FROM DIETAS WHERE Codigo = 1").asFloat(), k.cant);
        EXPECT_DOUBLE_EQ(w->tabDieta.currentValue(w->tabDieta.fieldIndex("Cant")).asFloat(), k.cant);
        EXPECT_EQ(DataChanged, !k.refused);
        EXPECT_EQ(prompts.messages(),
                  k.refused ? std::vector<std::string>{"Error: El redondeo de la preparación debe ser mayor que 0"}
                            : std::vector<std::string>{});
    }
    EXPECT_EQ(w->dbgDietas->datasetModel()->headerData(2, Qt::Horizontal).toString(), "Peso");
}

// "Calcular totales": the diets scaled to their weights, the report on the
// page "Solución", shown from then on with its print, save and export; the
// lot chosen decides the diets.
TEST_F(LotWindows, CalcularTotalesScalesTheDietsAndShowsTheReport)
{
    seedLots();
    auto w = openLots();
    EXPECT_EQ(w->luLote->count(), 2);
    EXPECT_EQ(w->luLote->currentText().toStdString(), "Lote Norte, 09/12/2025");   // Spanish whatever the locale
    EXPECT_EQ(w->luDieta->count(), 2);
    EXPECT_TRUE(w->al.action("acCalc")->isEnabled());
    for (const char* name : {"acPrint", "acGTexto", "acExcel"}) EXPECT_FALSE(w->al.action(name)->isEnabled()) << name;
    EXPECT_FALSE(w->pc->isTabVisible(1));

    w->al.action("acCalc")->trigger();
    EXPECT_TRUE(w->pc->isTabVisible(1));
    EXPECT_EQ(w->pc->currentWidget(), w->tsSol);
    for (const char* name : {"acPrint", "acGTexto", "acExcel"}) EXPECT_TRUE(w->al.action(name)->isEnabled()) << name;
    const std::string report = text(w->re);
    for (const char* line : {"Pelvar - Formulador de Lotes para Tavro", "         Lote: Lote Norte",
                             "     Dieta  1: Dieta A", "     Dieta  2: Dieta B", "TOTAL "})
        EXPECT_TRUE(has(report, line)) << line << "\n" << report;
    EXPECT_EQ(w->Report().Export.back().Insumo, "TOTAL");
    // Diet A's rows now add up to its weight; the rows page shows them.
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM DETDIE WHERE Die = 1 AND Ins = 1").asFloat(), 600);
    EXPECT_DOUBLE_EQ(stored("SELECT Valor FROM DETDIE WHERE Die = 1 AND Ins = 3").asFloat(), 400);
    w->SelectDiet(0);
    EXPECT_EQ(w->dbgDet->datasetModel()->displayText(0, 0).toStdString(), "Ensilaje de maíz");
    EXPECT_EQ(w->dbgDet->datasetModel()->displayText(0, 1), "Kg.");
    EXPECT_EQ(w->dbgDet->datasetModel()->displayText(0, 2), "600.0000");
    EXPECT_TRUE(DataChanged);

    // Another lot: its own diets.
    w->luLote->setCurrentIndex(1);
    emit w->luLote->activated(1);
    EXPECT_EQ(w->CurrentLot(), 2);
    EXPECT_EQ(w->luDieta->count(), 1);
    EXPECT_EQ(w->luDieta->itemText(0), "Dieta C");
}

// The lot report printed (a PDF here), saved as text and exported to a
// workbook whose sheet is named after the lot, made a valid sheet name.
TEST_F(LotWindows, TheLotReportIsPrintedSavedAndExported)
{
    seedLots("Norte/Sur: [1]");
    auto w = openLots();
    w->al.action("acCalc")->trigger();

    const std::string pdf = file("lote.pdf");
    dmEst->printer().setOutputFormat(QPrinter::PdfFormat);
    dmEst->printer().setOutputFileName(QString::fromStdString(pdf));
    w->al.action("acPrint")->trigger();
    EXPECT_TRUE(has(pdfText(pdf), "Lote: Norte/Sur: [1]"));
    EXPECT_EQ(w->re->document()->metaInformation(QTextDocument::DocumentTitle).toStdString(),
              std::string(TfrmDieta::kPrintTitle) + w->LotText());

    const std::string saved = file("lote.txt");
    prompts.texts = {saved};
    prompts.filters = {1};
    prompts.results = {DialogResult::No};
    w->al.action("acGTexto")->trigger();
    QFile f(QString::fromStdString(saved));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(has(f.readAll().toStdString(), "         Lote: Norte/Sur: [1]"));

    std::string opened;
    dmRep->OpenDocument = [&](const std::string& path) {
        opened = path;
        return true;
    };
    const std::string book = w->al.action("acExcel")->isEnabled() ? w->acExcelExecute() : std::string();
    ASSERT_FALSE(book.empty());
    EXPECT_EQ(opened, book);
    const std::vector<XlsxSheet> sheets = readXlsx(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Norte_Sur_ _1_");
    const std::vector<std::string> header = {"Insumo", "Unidad", "Dieta1", "Dieta2", "Cantidad", "Precio", "Costo"};
    for (int c = 0; c < int(header.size()); ++c) EXPECT_EQ(sheets[0].cell(0, c), header[c]);
    const std::size_t rows = w->Report().Export.size();
    EXPECT_EQ(sheets[0].cell(int(rows), 0), "TOTAL");
    EXPECT_EQ(sheets[0].cell(1, 0), w->Report().Export[0].Insumo);
}

// "&Lotes..." of the main menu shows the window modally on the first lot.
TEST_F(LotWindows, TheLotsActionShowsTheWindowOnTheFirstLot)
{
    seedLots();
    ModalDialogs dialogs;
    dialogs.then<TfrmDieta>([](TfrmDieta& w) {
        EXPECT_EQ(w.windowTitle(), "Dietas");
        EXPECT_EQ(w.CurrentLot(), 1);
        EXPECT_EQ(w.pc->tabText(0), QString::fromUtf8("Cálculo de consumo"));
        EXPECT_EQ(w.pc->tabText(2), "Dietas");
        w.al.action("acCerrar")->trigger();
    });
    dmVacas->al.action("acLote")->trigger();
    EXPECT_TRUE(dialogs.allShown());
}

}  // namespace
}  // namespace tavro::test
