// The formula list of a running program: the first window after start-up,
// one group's formulas with their counts, new formulas named in their dialog,
// copies, deletes that take the restrictions along, and opening formulas
// (codes above 65535 included) through the main window's command.

#include "WindowsTestSupport.h"

#include "platform/db/Query.h"
#include "platform/ui/DatasetModel.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalDialog.h"
#include "storage/Tdm.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmEdForm.h"
#include "platform/ui/Guard.h"
#include "windows/TfrmLRV.h"
#include "windows/rules/CatalogRules.h"
#include "windows/TfrmCat.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tavro::test {
namespace {

struct Opened {
    std::int32_t group, formula;
    friend bool operator==(const Opened&, const Opened&) = default;
};

class FormulaList : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The formulation window's stand-in: what the list asks to open.
        registerPairOpener(PairWindow::AbrirFormula, [this](QWidget*, std::int32_t g, std::int32_t f) { opened.push_back({g, f}); });
        ASSERT_NO_FATAL_FAILURE(startRunning());
        seed();
        frmMain->resize(1000, 700);
        frmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain, int(kPatience.count())));
        DataChanged = false;
    }
    void TearDown() override
    {
        ui::setModalDriver({});
        ProgramTest::TearDown();
    }

    void seed()
    {
        dm->database().startTransaction();
        DBDef.Precio = 1;
        DBDef.MS = 2;
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas en producción', 2, 1, 20, 0), "
            "(70000, 'Novillas', 2, 1, 20, 0), (3, 'Toros', 2, 1, 20, 0)");
        sql("INSERT INTO LR (Codigo, Nombre, Cat, MS, Precio, Cons, TCO, DefCon) VALUES "
            "(1, 'Lactancia', 1, 2, 1, 20, 0, 0), (2, 'Secas', 1, 2, 1, 18, 0, 1), "
            "(70001, 'Recría', 70000, 2, 1, 20, 0, 0)");
        sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (1, 1, 0, 40), (1, 2, 10, NULL), (1, 3, NULL, 30), (2, 1, 0, 100)");
        sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (1, 3, 16, NULL), (1, 5, 0.6, 1), (2, 3, 12, NULL)");
        dm->database().commit();
    }
    std::int64_t count(const std::string& select) { return stored(select).asInteger(); }

    // The list as code 8 shows it.
    TfrmLRV* showList(std::int64_t group = -1)
    {
        command(MC_SHOW_FORMULAS, group);
        ui::letMessagesThrough();
        return dynamic_cast<TfrmLRV*>(dmVacas->LRVWindow.data());
    }
    static std::vector<std::string> names(TfrmLRV& w)
    {
        std::vector<std::string> out;
        const int c = w.que.fieldIndex("Nombre");
        for (int r = 0; r < w.que.rowCount(); ++r) out.push_back(w.que.value(r, c).asString());
        return out;
    }
    // "Grupos", opened beside the list.
    static TfrmCat* showGroups()
    {
        dmVacas->al.action("acCat")->trigger();
        ui::letMessagesThrough();
        return dynamic_cast<TfrmCat*>(frmMain->activeChild());
    }
    static QString cell(TfrmLRV& w, int row, int column) { return w.model()->displayText(row, column); }
    static void settle() { EXPECT_TRUE(drainPostedEvents()); }

    std::vector<Opened> opened;
};

// The start-up's code 8 shows the list first, on the first group; a group
// code shows that group's formulas, with their counts and the way each one
// is solved.
TEST_F(FormulaList, StartUpShowsTheListAndCodeEightChoosesTheGroup)
{
    TfrmLRV* w = dynamic_cast<TfrmLRV*>(frmMain->activeChild());
    ASSERT_NE(w, nullptr) << "the formula list is the first window";
    EXPECT_EQ(w->np->caption().toStdString(), "Listado de fórmulas");
    EXPECT_EQ(w->windowKind(), 4);
    w->ActualizarInfo();   // the rows seeded after it opened

    struct Case { std::int64_t group; std::vector<std::string> names; };
    for (const Case& k : {Case{70000, {"Recría"}}, Case{1, {"Lactancia", "Secas"}}, Case{-1, {"Lactancia", "Secas"}}}) {
        SCOPED_TRACE(k.group);
        ASSERT_EQ(showList(k.group), w);   // one list at a time
        EXPECT_EQ(names(*w), k.names);
    }
    const std::vector<QString> titles = {"Nombre", "R. Ins", "R. Nutr", QString::fromUtf8("Ultima formulación"),
                                         "Valor", "Formular en"};
    for (int c = 0; c < int(titles.size()); ++c) EXPECT_EQ(w->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(cell(*w, 0, TfrmLRV::colRIns), "3");
    EXPECT_EQ(cell(*w, 0, TfrmLRV::colRNuts), "2");
    EXPECT_EQ(cell(*w, 0, TfrmLRV::colDefCon), "Porcentaje");
    EXPECT_EQ(cell(*w, 1, TfrmLRV::colRIns), "1");
    EXPECT_EQ(cell(*w, 1, TfrmLRV::colDefCon), "Consumo");
    EXPECT_FALSE(w->al.action("DataSetPost1")->isVisible());
    EXPECT_FALSE(w->al.action("DataSetCancel1")->isVisible());
}

// "Nuevo": the row's defaults, the name dialog, and the new formula opened;
// cancelled, nothing stays and nothing opens.
TEST_F(FormulaList, NewFormulaTakesItsDefaultsAndItsNameFromTheDialog)
{
    TfrmLRV* w = showList(70000);
    ASSERT_NE(w, nullptr);
    struct Case { bool ok; const char* typed; };
    for (const Case& k : {Case{false, "No queda"}, Case{true, "Recría de invierno"}}) {
        SCOPED_TRACE(k.typed);
        opened.clear();
        std::string shownName;
        int dialogs = 0;
        ui::setModalDriver([&](QDialog& d) {
            ++dialogs;
            auto& dialog = dynamic_cast<TfrmEdForm&>(d);
            shownName = dialog.eNombre->text().toStdString();
            dialog.eNombre->setText(QString::fromUtf8(k.typed));
            (k.ok ? dialog.btnOk : dialog.btnCancel)->click();
        });
        const std::int64_t before = count("SELECT COUNT(*) FROM LR");
        w->al.action("DataSetInsert1")->trigger();
        settle();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(shownName, "Nueva fórmula");
        if (!k.ok) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM LR"), before);
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(names(*w), std::vector<std::string>{"Recría"});
            continue;
        }
        const std::int32_t code = std::int32_t(stored("SELECT MAX(Codigo) FROM LR").asInteger());
        db::Query row(dm->database(), "SELECT Nombre, Cat, DefCon, Cons, Precio, MS FROM LR WHERE Codigo = :C");
        row.param("C").setInteger(code);
        row.open();
        EXPECT_EQ(row.value(0, 0).asString(), "Recría de invierno");
        EXPECT_EQ(row.value(0, 1).asInteger(), 70000);
        EXPECT_EQ(row.value(0, 2).asInteger(), 0);
        EXPECT_DOUBLE_EQ(row.value(0, 3).asFloat(), 20);
        EXPECT_EQ(row.value(0, 4).asInteger(), 1);
        EXPECT_EQ(row.value(0, 5).asInteger(), 2);
        EXPECT_EQ(opened, (std::vector<Opened>{{70000, code}}));
        EXPECT_EQ(w->CurrentFormula(), code);   // the list shows the new row with its code
        EXPECT_TRUE(DataChanged);
    }
}

// A new formula needs a name and a group: the name dialog refuses a blank name
// and stays open; a list that shows no group refuses "Nuevo" with a message.
TEST_F(FormulaList, ANewFormulaNeedsANameAndAGroup)
{
    TfrmLRV* w = showList(70000);
    ASSERT_NE(w, nullptr);
    const std::int64_t before = count("SELECT COUNT(*) FROM LR");
    prompts.results.push_back(DialogResult::Ok);
    bool refused = false;
    ui::setModalDriver([&](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmEdForm&>(d);
        dialog.eNombre->setText("   ");
        dialog.btnOk->click();
        refused = dialog.isVisible();
        dialog.btnCancel->click();
    });
    w->al.action("DataSetInsert1")->trigger();
    settle();
    EXPECT_TRUE(refused);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kEmptyNameText});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LR"), before);
    EXPECT_TRUE(opened.empty());

    // No group at all: the first road of a new work file.
    sql("DELETE FROM RIn");
    sql("DELETE FROM RNu");
    sql("DELETE FROM LR");
    sql("DELETE FROM Cat");
    w->ActualizarInfo();
    ASSERT_EQ(w->clbCat->count(), 0);
    ui::setModalDriver([](QDialog& d) { ADD_FAILURE() << "no dialog expected: " << d.objectName().toStdString(); });
    prompts.results.push_back(DialogResult::Ok);
    w->al.action("DataSetInsert1")->trigger();
    settle();
    EXPECT_EQ(prompts.messages().back(), TfrmLR::kNoGroupText);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LR"), 0);
    EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
}

// A group made in "Grupos" reaches the open list at once: its combo offers it
// and shows its (empty) list of formulas.
TEST_F(FormulaList, AGroupMadeInGruposReachesTheOpenList)
{
    sql("DELETE FROM RIn");
    sql("DELETE FROM RNu");
    sql("DELETE FROM LR");
    sql("DELETE FROM Cat");
    TfrmLRV* w = showList();
    ASSERT_NE(w, nullptr);
    w->ActualizarInfo();
    ASSERT_EQ(w->clbCat->count(), 0);
    TfrmCat* groups = showGroups();
    ASSERT_NE(groups, nullptr);
    groups->al.action("DataSetInsert1")->trigger();
    ASSERT_TRUE(groups->model()->setData(groups->model()->index(groups->que.recNo(), 0), QString::fromUtf8("Vacas secas")));
    groups->al.action("DataSetPost1")->trigger();
    ASSERT_TRUE(pumpUntil([&] { return w->clbCat->count() == 1; })) << "the list never offered the new group";
    EXPECT_EQ(w->clbCat->currentText(), QString::fromUtf8("Vacas secas"));
    EXPECT_EQ(w->CurrentGroup(), std::int32_t(stored("SELECT MAX(Codigo) FROM Cat").asInteger()));
    EXPECT_TRUE(w->al.action("DataSetInsert1")->isEnabled());
}

// A group copied in "Grupos" is in the open list at once, even when the edit
// of its name that follows the copy is cancelled.
TEST_F(FormulaList, ACopiedGroupReachesTheOpenList)
{
    TfrmLRV* w = showList(1);
    ASSERT_NE(w, nullptr);
    w->ActualizarInfo();
    ASSERT_EQ(w->clbCat->count(), 3);
    TfrmCat* groups = showGroups();
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(groups->que.locate("Codigo", {db::Value(1)}));
    groups->al.action("acCopiar")->trigger();
    const auto copy = std::int32_t(stored("SELECT MAX(Codigo) FROM Cat").asInteger());
    ASSERT_EQ(groups->currentCode(), copy);
    ASSERT_EQ(groups->que.state(), db::DatasetState::Edit);
    groups->al.action("DataSetCancel1")->trigger();
    ASSERT_TRUE(pumpUntil([&] { return w->clbCat->findData(int(copy)) >= 0; }))
        << "the list never offered the copied group";
    EXPECT_EQ(w->clbCat->count(), 4);
    EXPECT_EQ(w->clbCat->itemText(w->clbCat->findData(int(copy))), QString::fromUtf8("Vacas en producción"));
    EXPECT_EQ(w->CurrentGroup(), 1) << "the list stays on the group it showed";
}

// "Copiar": the formula and its restrictions in the same group, the copy opened.
TEST_F(FormulaList, CopyTakesTheRestrictionsAndOpensTheCopy)
{
    TfrmLRV* w = showList(1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->que.locate("Codigo", {db::Value(1)}));
    ASSERT_TRUE(w->al.action("acCopiar")->isEnabled());
    w->al.action("acCopiar")->trigger();
    settle();
    const std::int32_t copy = std::int32_t(stored("SELECT MAX(Codigo) FROM LR").asInteger());
    ASSERT_NE(copy, 70001);
    EXPECT_EQ(stored("SELECT Cat FROM LR WHERE Codigo = " + std::to_string(copy)).asInteger(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RIn WHERE LR = " + std::to_string(copy)), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RNu WHERE LR = " + std::to_string(copy)), 2);
    EXPECT_EQ(opened, (std::vector<Opened>{{1, copy}}));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Lactancia", "Lactancia", "Secas"}));
    EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
    EXPECT_EQ(w->CurrentFormula(), copy);
    EXPECT_EQ(cell(*w, w->que.recNo(), TfrmLRV::colRIns), "3");
    // A group without formulas has nothing to copy.
    w->SelectGroup(3);
    EXPECT_TRUE(names(*w).empty());
    EXPECT_FALSE(w->al.action("acCopiar")->isEnabled());
}

// Deleting a formula asks; Yes takes its restrictions along, and no other
// formula's; No keeps everything.
TEST_F(FormulaList, DeleteTakesTheRestrictionsAlongOnlyWhenConfirmed)
{
    TfrmLRV* w = showList(1);
    ASSERT_NE(w, nullptr);
    struct Case { DialogResult answer; std::int64_t formulas, ingredientRows, nutrientRows; };
    for (const Case& k : {Case{DialogResult::No, 3, 4, 3}, Case{DialogResult::Yes, 2, 1, 1}}) {
        SCOPED_TRACE(k.formulas);
        ASSERT_TRUE(w->que.locate("Codigo", {db::Value(1)}));
        prompts.results = {k.answer};
        prompts.asked.clear();
        w->al.action("DataSetDelete1")->trigger();
        settle();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text, "¿Desea borrar la fórmula \"Lactancia\" y sus restricciones?");
        EXPECT_EQ(count("SELECT COUNT(*) FROM LR"), k.formulas);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RIn"), k.ingredientRows);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RNu"), k.nutrientRows);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RIn WHERE LR = 2"), 1);
    }
    EXPECT_EQ(names(*w), std::vector<std::string>{"Secas"});
    EXPECT_TRUE(DataChanged);
    // The files on disk hold the delete.
    dm->database().flush();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RNu WHERE LR = 1"), 0);
}

// Every way of starting an edit opens the formula and leaves its row as it
// was; a code above 65535 travels whole.
TEST_F(FormulaList, EditingARowOpensItsFormula)
{
    TfrmLRV* w = showList(1);
    ASSERT_NE(w, nullptr);
    struct Case { const char* how; std::int32_t group, formula; };
    const Case cases[] = {{"double click", 1, 2}, {"edit action", 1, 1}, {"Enter", 70000, 70001}, {"edit button", 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        w->SelectGroup(k.group);
        ASSERT_TRUE(w->que.locate("Codigo", {db::Value(k.formula)}));
        const std::string name = w->que.fieldByName("Nombre").asString();
        opened.clear();
        const std::string how = k.how;
        if (how == "double click") {
            const QRect r = w->dbg->visualRect(w->model()->index(w->que.recNo(), 0));
            QTest::mouseDClick(w->dbg->viewport(), Qt::LeftButton, {}, r.center());
        } else if (how == "Enter") {
            w->dbg->setFocus();
            QTest::keyClick(w->dbg, Qt::Key_Return);
        } else if (how == "edit button") {
            w->bEdit->click();
        } else {
            w->al.action("DataSetEdit1")->trigger();
        }
        settle();
        EXPECT_EQ(opened, (std::vector<Opened>{{k.group, k.formula}}));
        EXPECT_EQ(w->que.state(), db::DatasetState::Browse);
        EXPECT_EQ(w->que.fieldByName("Nombre").asString(), name);
        EXPECT_EQ(stored("SELECT Nombre FROM LR WHERE Codigo = " + std::to_string(k.formula)).asString(), name);
    }
    EXPECT_FALSE(DataChanged);
}

// The main window's code 16 carries both codes whole in-process.
TEST_F(FormulaList, CodeSixteenOpensAFormulaOfAGroupAboveSixtyFiveThousand)
{
    postMainPair(MC_OPEN_FORMULA, {70000, 70001});
    ASSERT_TRUE(WAIT_UNTIL(!opened.empty()));
    EXPECT_EQ(opened, (std::vector<Opened>{{70000, 70001}}));
}

}  // namespace
}  // namespace tavro::test
