#include "MixWindowsFixture.h"

#include "platform/ui/NumberSpin.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/dialogs/TfrmEditIM.h"
#include "windows/TfrmMManual.h"
#include "windows/dialogs/TfrmSaveIns.h"
#include "windows/dialogs/TfrmSelFor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <map>

namespace tavro::test {
namespace {

class ManualMixWindow : public MixWindowsTest {
protected:
    // A mix of the group with items (ingredient, amount), and its window.
    TfrmMManual* openMix(int group, int mix, const std::vector<std::pair<int, double>>& items, int enMS = 0)
    {
        dm->database().startTransaction();
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS) VALUES (" + std::to_string(mix) + ", 'Mezcla 1', " +
            std::to_string(group) + ", " + std::to_string(enMS) + ")");
        // The dry amounts as the window stores them (silage 50 %, hay 100 %, corn 88 % dry matter).
        const std::map<int, double> dryMatter = {{iSilage, 50}, {iHay, 100}, {iCorn, 88}};
        for (const auto& [ins, valor] : items)
            sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) VALUES (" + std::to_string(mix) + ", " +
                std::to_string(ins) + ", " + std::to_string(valor) + ", -4, 1, 0, " +
                std::to_string(enMS ? valor * dryMatter.at(ins) / 100 : 0) + ")");
        dm->database().commit();
        return openPair<TfrmMManual>(MC_OPEN_MIX, group, mix);
    }
    static QString cell(QTableWidget* g, int row, int column)
    {
        return g->item(row, column) ? g->item(row, column)->text() : QString();
    }
    // The fresh amounts, shares and footer of the item grid.
    static QStringList column(TfrmMManual& w, int c)
    {
        QStringList out;
        for (int r = 0; r < w.dbgItems->rowCount(); ++r) out << cell(w.dbgItems, r, c);
        return out;
    }
    std::vector<std::string> amounts(int mix)
    {
        return rows("SELECT CIns, Valor FROM MMI WHERE CMM = " + std::to_string(mix) + " ORDER BY CIns");
    }
};

// "&Calcular" shows the shares; "&Llevar a ..." scales to the total asked,
// and 0, the current total or a text that is no number change nothing.
TEST_F(ManualMixWindow, SharesAndScaling)
{
    TfrmMManual* w = openMix(1, 5, {{iSilage, 30}, {iCorn, 70}});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Mezcla manual del grupo Vacas en producción"));
    EXPECT_EQ(w->edMezcla->text(), "Mezcla 1");
    EXPECT_EQ(w->pages->currentWidget(), w->tsIns);
    EXPECT_FALSE(w->pages->isTabVisible(w->pages->indexOf(w->tsRep)));
    EXPECT_TRUE(w->dbgItems->isColumnHidden(TfrmMManual::cSeca));
    w->actions.action("acCalcular")->trigger();
    // Items by name, then the footer.
    EXPECT_EQ(column(*w, TfrmMManual::cNombre), QStringList({QString::fromUtf8("Ensilaje de maíz"),
                                                             QString::fromUtf8("Maíz molido"), "Total"}));
    EXPECT_EQ(column(*w, TfrmMManual::cPerc), QStringList({"30.0000%", "70.0000%", ""}));
    EXPECT_EQ(column(*w, TfrmMManual::cFresca), QStringList({"30.0000", "70.0000", "100.0000"}));
    // Costs: 30 × 2.0 + 70 × 1.5.
    EXPECT_EQ(column(*w, TfrmMManual::cCosto), QStringList({"60.0000", "105.0000", "165.00"}));

    struct Case {
        const char* typed;   // "" cancels the input box
        std::vector<std::string> after;
        const char* message;   // null: none
    } cases[] = {
        {"1000", {"1|300", "3|700"}, nullptr},
        {"0", {"1|300", "3|700"}, nullptr},
        {"1000", {"1|300", "3|700"}, nullptr},   // the current total
        {"mil", {"1|300", "3|700"}, "Error: \"mil\" no es una suma válida"},
        {"", {"1|300", "3|700"}, nullptr},
        {"100", {"1|30", "3|70"}, nullptr},
    };
    for (const Case& c : cases) {
        const std::size_t messages = prompts.messages().size();
        prompts.texts.push_back(c.typed);
        if (c.message) prompts.results.push_back(DialogResult::Ok);
        w->actions.action("acLlevar")->trigger();
        EXPECT_EQ(amounts(5), c.after) << c.typed;
        EXPECT_EQ(prompts.messages().size(), messages + (c.message ? 1 : 0)) << c.typed;
        if (c.message && prompts.messages().size() > messages) {
            EXPECT_EQ(prompts.messages().back(), c.message);
        }
        EXPECT_EQ(column(*w, TfrmMManual::cPerc).mid(0, 2), QStringList({"30.0000%", "70.0000%"})) << c.typed;
    }
    EXPECT_EQ(prompts.asked.front().caption, "Ajustar suma");
    EXPECT_EQ(prompts.asked.front().text, "Ajustar suma de la mezcla a");
    EXPECT_TRUE(DataChanged);
}

// A mix without items asks for ingredients at once; each new item's dialog
// follows; Enter edits, Delete deletes without a question.
TEST_F(ManualMixWindow, ItemsThroughTheDialogs)
{
    std::vector<std::int32_t> offered;
    catalogPickers().PickIngredients = [&](std::int32_t group, std::int32_t mix, bool forFormula) {
        EXPECT_EQ(group, 70000);
        EXPECT_EQ(mix, 70010);
        EXPECT_FALSE(forFormula);
        return std::vector<std::int32_t>{iSilage, iCorn};
    };
    auto answer = [&](const char* name, double valor, int red, bool ok) {
        dialogs.then<TfrmEditIM>([=](TfrmEditIM& d) {
            EXPECT_EQ(d.lbNombre->text(), QString::fromUtf8(name));
            d.Va->setValue(valor);
            d.Re->setValue(red);
            (ok ? d.btnOk : d.btnCancel)->click();
        });
    };
    answer("Ensilaje de maíz", 125, 1, true);   // kind 1: tens, halves to even
    answer("Maíz molido", 50, -4, false);       // cancelled: stays at 0
    TfrmMManual* w = openMix(70000, 70010, {});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_EQ(rows("SELECT CIns, Valor, Red, DefRed FROM MMI WHERE CMM = 70010 ORDER BY CIns"),
              (std::vector<std::string>{"1|120|1|1", "3|0|-4|1"}));
    EXPECT_EQ(w->windowTitle(), "Mezcla manual del grupo Novillas");

    // Enter on the corn row opens its dialog.
    w->dbgItems->selectRow(w->RowOf(iCorn));
    answer("Maíz molido", 80, -4, true);
    QTest::keyClick(w->dbgItems, Qt::Key_Return);
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_EQ(column(*w, TfrmMManual::cPerc).mid(0, 2), QStringList({"60.0000%", "40.0000%"}));

    // Delete removes the current item; the report page goes away.
    w->actions.action("acVerReporte")->trigger();
    EXPECT_TRUE(w->pages->isTabVisible(w->pages->indexOf(w->tsRep)));
    w->pages->setCurrentWidget(w->tsIns);
    w->dbgItems->setFocus();
    w->dbgItems->selectRow(w->RowOf(iSilage));
    QTest::keyClick(w->dbgItems, Qt::Key_Delete);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(amounts(70010), std::vector<std::string>{"3|80"});
    EXPECT_FALSE(w->pages->isTabVisible(w->pages->indexOf(w->tsRep)));
    EXPECT_EQ(column(*w, TfrmMManual::cPerc).front(), "100.0000%");
}

// In dry mode the dry amounts show and the shares come from them.
TEST_F(ManualMixWindow, DryMode)
{
    DBDef.UsarMS = true;
    TfrmMManual* w = openMix(70000, 6, {{iCorn, 100}, {iSilage, 100}}, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->dbgItems->isColumnHidden(TfrmMManual::cSeca));
    // Corn 88 % and silage 50 % dry matter.
    EXPECT_EQ(column(*w, TfrmMManual::cSeca), QStringList({"50.0000", "88.0000", "138.0000"}));
    EXPECT_EQ(column(*w, TfrmMManual::cPerc).mid(0, 2), QStringList({"36.2319%", "63.7681%"}));
    EXPECT_TRUE(w->cbEnMS->isChecked());
    // An amount set in the dialog gets its dry amount: 200 of silage at 50 %.
    w->dbgItems->selectRow(w->RowOf(iSilage));
    dialogs.then<TfrmEditIM>([](TfrmEditIM& d) {
        d.Va->setValue(200);
        d.btnOk->click();
    });
    w->actions.action("acEditar")->trigger();
    EXPECT_EQ(column(*w, TfrmMManual::cSeca), QStringList({"100.0000", "88.0000", "188.0000"}));
    EXPECT_EQ(rows("SELECT MS FROM MMI WHERE CMM = 6 AND CIns = 1"), std::vector<std::string>{"100"});

    // Back to fresh basis through the properties page.
    w->pages->setCurrentWidget(w->tsProp);
    w->tsProp->findChild<QPushButton*>("btnPropEdit")->click();
    w->cbEnMS->setChecked(false);
    w->tsProp->findChild<QPushButton*>("btnPropPost")->click();
    EXPECT_EQ(stored("SELECT EnMS FROM MM WHERE Codigo = 6").asInteger(), 0);
    EXPECT_TRUE(w->dbgItems->isColumnHidden(TfrmMManual::cSeca));
    EXPECT_EQ(column(*w, TfrmMManual::cPerc).mid(0, 2), QStringList({"66.6667%", "33.3333%"}));
}

// The report of the mix as the rules write it, then printed, saved and the
// font changed only while it is shown.
TEST_F(ManualMixWindow, ReportPage)
{
    TfrmMManual* w = openMix(1, 7, {{iSilage, 30}, {iCorn, 70}});
    ASSERT_NE(w, nullptr);
    for (const char* a : {"acImprimir", "acGuardar", "acFont"}) EXPECT_FALSE(w->actions.action(a)->isEnabled()) << a;
    w->actions.action("acVerReporte")->trigger();
    EXPECT_EQ(w->pages->currentWidget(), w->tsRep);
    for (const char* a : {"acImprimir", "acGuardar", "acFont"}) EXPECT_TRUE(w->actions.action(a)->isEnabled()) << a;
    const QStringList shown = lines(*w->re);
    std::vector<std::string> expected;
    for (const std::string& l : w->Mix().ReportLines("NOW"))
        for (const QString& part : QString::fromStdString(l).split("\r\n")) expected.push_back(part.toStdString());
    // The lines after the date line are the rules' lines.
    // Short date, a blank, long time, whatever the machine's locale.
    const int from = int(shown.indexOf(QRegularExpression("^ Fecha y hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")));
    ASSERT_GT(from, 0);
    ASSERT_GE(shown.size() - from, int(expected.size()) - 4);
    const auto date = std::find(expected.begin(), expected.end(), " Fecha y hora: NOW");
    ASSERT_NE(date, expected.end());
    int row = from;
    for (auto it = date; it != expected.end(); ++it, ++row) {
        if (it == date) continue;
        EXPECT_EQ(shown[row].toStdString(), *it) << row;
    }
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Mezcla manual: Mezcla 1")));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Fórmula en BASE FRESCA")));
}

// Saving the content as an ingredient: one value per nutrient of the group,
// in this group only.
TEST_F(ManualMixWindow, SavedAsAnIngredient)
{
    TfrmMManual* w = openMix(1, 8, {{iSilage, 50}, {iHay, 50}});
    ASSERT_NE(w, nullptr);
    w->actions.action("acVerReporte")->trigger();
    dialogs.then<TfrmSaveIns>([](TfrmSaveIns& d) {
        EXPECT_EQ(d.eInsumo->text(), "Mezcla 1");
        EXPECT_EQ(d.seFR->value(), 0);
        d.btnOk->click();
    });
    w->actions.action("acSavIns")->trigger();
    const auto code = std::to_string(stored("SELECT MAX(Codigo) FROM Ins").asInteger());
    EXPECT_EQ(rows("SELECT Nombre, Redondeo FROM Ins WHERE Codigo = " + code), std::vector<std::string>{"Mezcla 1|0"});
    EXPECT_EQ(rows("SELECT Cat FROM EI WHERE CNI = " + code), std::vector<std::string>{"1"});
    // Protein: (20 + 10) / 2; price (2 + 3) / 2; the group's five nutrients only.
    EXPECT_EQ(rows("SELECT Nut, Valor FROM Val WHERE Ins = " + code + " ORDER BY Nut"),
              (std::vector<std::string>{"1|2.5", "2|75", "3|15", "4|1.35", "5|0.825"}));
}

// Sending the mix to a lot: the diet, its quantity, its rows and the notice.
TEST_F(ManualMixWindow, SentToALot)
{
    TfrmMManual* w = openMix(1, 9, {{iSilage, 30}, {iCorn, 70}});
    ASSERT_NE(w, nullptr);
    std::string offered;
    TfrmMManual::lotDialog() = [&](LotTarget& target, std::string& name) {
        offered = name;
        target.NewLot = true;
        target.NewLotName = "Lote de prueba";
        return true;
    };
    w->actions.action("acVerReporte")->trigger();
    prompts.results.push_back(DialogResult::Ok);
    w->actions.action("acPelvar")->trigger();
    TfrmMManual::lotDialog() = {};
    EXPECT_EQ(offered, "Mezcla 1");
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().back(), "Se ha creado el lote \"Mezcla 1\"");
    EXPECT_EQ(rows("SELECT D.Nombre, D.Cant, L.Nombre FROM DIETAS D INNER JOIN LOTES L ON (L.Codigo = D.LoteId)"),
              std::vector<std::string>{"Mezcla 1|100|Lote de prueba"});
    EXPECT_EQ(rows("SELECT Ins, Valor FROM DETDIE ORDER BY Ins"), (std::vector<std::string>{"1|30", "3|70"}));
}

// A formula's nutrient bounds loaded for comparison colour the content.
TEST_F(ManualMixWindow, BoundsOfAFormula)
{
    dm->database().startTransaction();
    sql("INSERT INTO LR (Codigo, Nombre, Cat) VALUES (3, 'Fórmula 3', 1)");
    sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (3, 3, 16, 18), (3, 5, 0.1, 0)");
    dm->database().commit();
    TfrmMManual* w = openMix(1, 10, {{iSilage, 50}, {iHay, 50}});   // protein 15, calcium 0.825
    ASSERT_NE(w, nullptr);
    dialogs.then<TfrmSelFor>([](TfrmSelFor& d) {
        ASSERT_TRUE(d.que.locate("Nombre", {db::Value("Fórmula 3")}));
        d.btnOk->click();
    });
    w->actions.action("acCargar")->trigger();
    EXPECT_TRUE(dialogs.allShown());
    auto rowOf = [&](const char* name) {
        for (int r = 0; r < w->dbgNut->rowCount(); ++r)
            if (w->dbgNut->item(r, TfrmMManual::nNombre)->text() == QString::fromUtf8(name)) return r;
        return -1;
    };
    struct Case {
        const char* nutrient;
        const char* min;
        const char* max;
        QColor minColour, maxColour;
        bool minBold;
    } cases[] = {
        {"Proteína cruda", "16.0000", "18.0000", Qt::red, Qt::blue, true},
        {"Calcio", "0.1000", "", Qt::blue, QColor(), false},   // a maximum of 0 is never coloured
    };
    for (const Case& c : cases) {
        const int r = rowOf(c.nutrient);
        ASSERT_GE(r, 0) << c.nutrient;
        QTableWidgetItem* min = w->dbgNut->item(r, TfrmMManual::nMin);
        QTableWidgetItem* max = w->dbgNut->item(r, TfrmMManual::nMax);
        EXPECT_EQ(min->text(), c.min) << c.nutrient;
        EXPECT_EQ(max->text(), c.max) << c.nutrient;
        EXPECT_EQ(min->foreground().color(), c.minColour) << c.nutrient;
        EXPECT_EQ(min->font().bold(), c.minBold) << c.nutrient;
        if (c.maxColour.isValid()) {
            EXPECT_EQ(max->foreground().color(), c.maxColour) << c.nutrient;
        } else {
            EXPECT_EQ(max->foreground().style(), Qt::NoBrush) << c.nutrient;
        }
        EXPECT_EQ(w->dbgNut->item(r, TfrmMManual::nRestr)->checkState(), Qt::Checked) << c.nutrient;
    }
}

// A mix that does not exist opens no window; closing one tells the mix list.
TEST_F(ManualMixWindow, OpeningAndClosing)
{
    EXPECT_EQ(openPair<TfrmMManual>(MC_OPEN_MIX, 1, 999), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    TfrmMManual* w = openMix(70000, 70011, {{iSilage, 10}});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Mix().MixCode(), 70011);
    EXPECT_TRUE(w->parentWidget()->isMaximized());
    const std::size_t before = handled.size();
    w->parentWidget()->close();
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_REFRESH_WINDOW)));
    EXPECT_TRUE(windowsOf<TfrmMManual>().empty());
}

// In read-only mode a mix whose stored shares are out of date still opens,
// recalculated on screen, and nothing is written.
TEST_F(ManualMixWindow, AReadOnlyMixOpensRecalculatedWithoutWriting)
{
    dm->database().startTransaction();
    sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS) VALUES (5, 'Mezcla vieja', 1, 0)");
    sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) VALUES (5, 1, 30, -4, 1, 0, 0), "
        "(5, 3, 70, -4, 1, 0, 0)");
    dm->database().commit();
    const std::vector<std::string> before = rows("SELECT CIns, Valor, Perc FROM MMI WHERE CMM = 5 ORDER BY CIns");
    // Saved, then opened again with the read-only setting.
    DataChanged = true;
    dmqvv->SaveWorkFile();
    ASSERT_EQ(dmqvv->Status, 0);
    SisOpc.RO = true;
    dmqvv->OpenWorkFile(WorkFileName);
    ASSERT_EQ(dmqvv->Status, 0);
    ASSERT_TRUE(dm->database().readOnly());
    dm->OpenCatalog();
    prompts.asked.clear();
    TfrmMManual* w = openPair<TfrmMManual>(MC_OPEN_MIX, 1, 5);
    ASSERT_NE(w, nullptr) << "the read-only mix did not open";
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(column(*w, TfrmMManual::cPerc), QStringList({"30.0000%", "70.0000%", ""}));
    EXPECT_EQ(rows("SELECT CIns, Valor, Perc FROM MMI WHERE CMM = 5 ORDER BY CIns"), before);
}

}  // namespace
}  // namespace tavro::test
