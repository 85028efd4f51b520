// The windows of properties and settings, driven through their widgets: the
// database properties with the conversion between bases, the system
// settings, the about box and the key nutrients.

#include "SeededProgram.h"

#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"
#include "platform/format/Format.h"
#include "windows/rules/Complements.h"
#include "windows/dialogs/LookupCombo.h"
#include "windows/modules/TdmRep.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmAcerca.h"
#include "windows/TfrmNutClave.h"
#include "windows/TfrmOpcs.h"
#include "windows/TfrmSisOpc.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>

#include <fstream>

namespace tavro::test {
namespace {

class PropertyWindows : public SeededProgram {};

// Turning the basis to dry and back with dry matter in use: each Yes converts
// the type-0 values of the ingredients with a dry matter; No only declares
// the state.  Price and dry matter stay; the data count as changed.
TEST_F(PropertyWindows, TheOptionsWindowConvertsTheBasesAndMarksTheData)
{
    struct Case {
        bool toDry;
        DialogResult answer;
        double silageProtein, hayProtein;   // dry matter 25 and 30
    };
    const Case cases[] = {
        {true, DialogResult::Yes, 8.0, 33.333},      // factors 4 and 3.3333
        {false, DialogResult::No, 8.0, 33.333},      // only the state
        {true, DialogResult::No, 8.0, 33.333},
        {false, DialogResult::Yes, 2.0, 9.9999},     // factors 0.25 and 0.3
    };
    DBDef.UsarMS = true;
    DBDef.EnBaseFresca = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toDry ? "to dry" : "to fresh");
        DataChanged = false;
        prompts.asked.clear();
        prompts.results = {c.answer};
        if (c.answer == DialogResult::Yes) prompts.results.push_back(DialogResult::Ok);
        then<TfrmOpcs>([&](TfrmOpcs& d) {
            EXPECT_EQ(d.pages->tabText(d.pages->currentIndex()).toStdString(), "Usuario");
            EXPECT_TRUE(d.rgCN->isEnabled());
            EXPECT_EQ(d.lcbMS->key(), nMS);
            EXPECT_EQ(d.lcbMS->currentText().toStdString(), "Materia seca");
            EXPECT_EQ(d.lcbPx->currentText().toStdString(), "Precio");
            (c.toDry ? d.rbSeca : d.rbFresca)->setChecked(true);
            d.BitBtn1->click();
        });
        trigger("acProp");
        std::vector<std::string> expected{"¿Desea convertir la base de datos?"};
        if (c.answer == DialogResult::Yes) expected.push_back("Conversión terminada.");
        EXPECT_EQ(prompts.messages(), expected);
        EXPECT_EQ(DBDef.EnBaseFresca, c.toDry);
        EXPECT_TRUE(DataChanged);
        EXPECT_NEAR(valueOf(iEnsilaje, nProteina), c.silageProtein, 1e-9);
        EXPECT_NEAR(valueOf(iHeno, nProteina), c.hayProtein, 1e-9);
        EXPECT_EQ(valueOf(iEnsilaje, nPrecio), 2.0);
        EXPECT_EQ(valueOf(iEnsilaje, nMS), 25.0);
        EXPECT_EQ(valueOf(iSal, nSodio), 39.1) << "no dry matter: kept";
    }
}

// The other properties: stored on OK (texts cut to 50), DataChanged only when
// one changed, the caption refreshed; Cancel stores nothing; without dry
// matter in use the basis is not offered.
TEST_F(PropertyWindows, TheOptionsWindowStoresWhatChangedOnOkOnly)
{
    DBDef.Nombre = "Establo";
    DBDef.UsarMS = false;
    struct Case {
        const char* title;
        bool ok;
        bool changed;
    };
    const Case cases[] = {{"Establo", true, false}, {"Establo norte", false, false}, {"Establo norte", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DataChanged = false;
        handled.clear();
        then<TfrmOpcs>([&](TfrmOpcs& d) {
            EXPECT_FALSE(d.rgCN->isEnabled());
            EXPECT_TRUE(d.lcbMS->isHidden());
            EXPECT_TRUE(d.lblMS->isHidden());
            EXPECT_EQ(d.me->toPlainText().toStdString(),
                      "La base de datos contiene:\n * 8 nutrientes\n * 3 insumos\n * 1 grupos\n * 1 fórmulas\n"
                      " * 0 mezclas manuales");
            // The basis is offered only while dry-matter values are used.
            d.cbUseMS->setChecked(true);
            EXPECT_TRUE(d.rgCN->isEnabled());
            EXPECT_FALSE(d.lcbMS->isHidden());
            d.cbUseMS->setChecked(false);
            EXPECT_FALSE(d.rgCN->isEnabled());
            d.edN->setText(QString::fromUtf8(c.title));
            (c.ok ? d.BitBtn1 : d.BitBtn2)->click();
        });
        trigger("acProp");
        ASSERT_TRUE(drainPostedEvents());
        EXPECT_EQ(handledCode(MC_REFRESH_CAPTION), c.ok);
        EXPECT_EQ(DataChanged, c.changed);
        EXPECT_TRUE(prompts.messages().empty());
    }
    EXPECT_EQ(DBDef.Nombre, "Establo norte");
    EXPECT_EQ(DBDef.EnBaseFresca, false);
}

// "&Recrear lista": the question first; Yes writes the key nutrients anew
// (codes 1 to 13, assignments kept by name) and ends the dialog.
TEST_F(PropertyWindows, RecreatingTheKeyNutrientsAsksFirst)
{
    sql("DELETE FROM NutCla WHERE Codigo IN (1, 2, 12)");
    for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
        prompts.asked.clear();
        prompts.results = {answer};
        then<TfrmOpcs>([](TfrmOpcs& d) { d.BitBtn3->click(); });
        trigger("acProp");
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{"¿Desea recrear la lista de nutrientes clave?"});
        EXPECT_EQ(stored("SELECT COUNT(*) FROM NutCla").asInteger(), answer == DialogResult::Yes ? 13 : 10);
    }
    EXPECT_EQ(dm->KeyNutrientId(10), nSodio);
    EXPECT_EQ(dm->KeyNutrientId(13), nAzufre);
    EXPECT_EQ(stored("SELECT Nombre FROM NutCla WHERE Codigo = 12").asString(), "Balance electrolítico");
}

// The settings: OK stores the fields (names cut to 50), refreshes the caption
// at once and writes the settings file; Cancel changes nothing.
TEST_F(PropertyWindows, TheSettingsWindowStoresOnOkAndRefreshesTheCaption)
{
    handled.clear();
    then<TfrmSisOpc>([](TfrmSisOpc& d) {
        EXPECT_EQ(d.pages->tabText(d.pages->currentIndex()).toStdString(), "Usuario");
        d.edG->setText("Otro establo");
        d.BitBtn2->click();
    });
    trigger("acSisOpc");
    EXPECT_EQ(SisOpc.Granja, "");
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_FALSE(handledCode(MC_REFRESH_CAPTION));

    handled.clear();
    const std::string longName(60, 'x');
    then<TfrmSisOpc>([&](TfrmSisOpc& d) {
        EXPECT_EQ(d.de->text().toStdString(), root + "/files");
        EXPECT_TRUE(d.de->isReadOnly());
        EXPECT_TRUE(d.RepDir->isReadOnly());
        d.edF->setText("Ana");
        d.edCia->setText(QString::fromStdString(longName));
        d.edG->setText("La Esperanza");
        d.cbRead->setChecked(true);
        d.BitBtn1->click();
    });
    trigger("acSisOpc");
    ASSERT_TRUE(WAIT_UNTIL(handledCode(MC_REFRESH_CAPTION)));
    EXPECT_EQ(SisOpc.Usuario, "Ana");
    EXPECT_EQ(SisOpc.Compania, std::string(50, 'x'));
    EXPECT_TRUE(SisOpc.RO);
    EXPECT_TRUE(frmMain->windowTitle().endsWith(QString::fromUtf8(" [Sólo lectura]")))
        << frmMain->windowTitle().toStdString();
    QuorSisOpc saved;
    LoadSettings(saved, settings, root + "/data/Tavro");
    EXPECT_EQ(saved.Granja, "La Esperanza");
    EXPECT_TRUE(saved.RO);

    // The next start prints the same names in the report headings.
    app.reset();
    SisOpc = QuorSisOpc{};
    ASSERT_EQ(start({}), TavroApplication::Outcome::Running);
    EXPECT_EQ(SisOpc.Usuario, "Ana");
    EXPECT_EQ(SisOpc.Compania, std::string(50, 'x'));
    ASSERT_NE(dmRep, nullptr);
    EXPECT_EQ(dmRep->ReportUser, "Ana");
}

// The complement list: shown from "Aplicativos.ini", rebuilt through
// "&Actualizar" from the registry-like file (names cut to 20, versions to 5,
// a program without its INI file dropped from both).
TEST_F(PropertyWindows, TheSettingsWindowRebuildsTheComplementList)
{
    const std::string program = root + "/program";
    QDir().mkpath(QString::fromStdString(program));
    dmVacas->programDir = program;
    std::ofstream(program + "/Modelo NRC vacas lecheras 2001.ini") << "[Principal]\r\nVer=2.0.15\r\n";
    const std::string registry = ComplementRegistryPath();
    QDir().mkpath(QFileInfo(QString::fromStdString(registry)).path());
    std::ofstream(registry) << "[Aplicativos]\r\nModelo NRC vacas lecheras 2001=" << program
                            << "/Modelo NRC vacas lecheras 2001\r\nPerdido=" << program << "/Perdido\r\n";
    dmVacas->Aplicativo.Items = {{"Anterior", "/nowhere/Anterior", "1.0", false}};
    then<TfrmSisOpc>([&](TfrmSisOpc& d) {
        ASSERT_EQ(d.lv->rowCount(), 1);
        EXPECT_EQ(d.lv->item(0, 0)->text().toStdString(), "Anterior");
        EXPECT_EQ(d.lv->horizontalHeaderItem(1)->text().toStdString(), "Ubicación");
        d.bbAct->click();
        ASSERT_EQ(d.lv->rowCount(), 1);
        EXPECT_EQ(d.lv->item(0, 0)->text().toStdString(), "Modelo NRC vacas lec");
        EXPECT_EQ(d.lv->item(0, 1)->text().toStdString(), program + "/Modelo NRC vacas lecheras 2001");
        EXPECT_EQ(d.lv->item(0, 2)->text().toStdString(), "2.0.1");
        d.BitBtn2->click();
    });
    trigger("acSisOpc");
    const IniFile list(program + "/Aplicativos.ini");
    EXPECT_EQ(list.readInteger("Principal", "Cantidad", -1), 1);
    EXPECT_EQ(list.readString("0", "Ver", ""), "2.0.1");
    EXPECT_EQ(IniFile(registry).keys("Aplicativos"), std::vector<std::string>{"Modelo NRC vacas lecheras 2001"});
}

// The about box: the user and company, the build and the database's version,
// 42 pixels taller than the splash so that its OK button shows.
TEST_F(PropertyWindows, TheAboutBoxShowsTheUserAndItsButton)
{
    SisOpc.Usuario = "Ana";
    SisOpc.Compania = "Lácteos del Sur";
    then<TfrmAcerca>([](TfrmAcerca& d) {
        d.show();
        EXPECT_EQ(d.Mensaje->text().toStdString(), "Usuario: Ana\nRazón Social: Lácteos del Sur");
        EXPECT_EQ(d.lVer->text().toStdString(), "1991");
        EXPECT_EQ(d.lbFileVer->text().toStdString(), Format("%f", {DBDef.Ver.toDouble()}));
        EXPECT_EQ(d.height(), TfrmAcerca::kHeight + TfrmAcerca::kAboutExtra);
        EXPECT_LE(d.BitBtn1->geometry().bottom(), d.height());
        EXPECT_GE(d.BitBtn1->geometry().top(), TfrmAcerca::kHeight);
        d.BitBtn1->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    trigger("acAcerca");
}

class KeyNutrientWindow : public SeededProgram {
protected:
    TfrmNutClave* open()
    {
        trigger("acNutCla");
        return dynamic_cast<TfrmNutClave*>(dmVacas->frmNutClave.data());
    }
    std::string shown(TfrmNutClave& w, int keyCode)
    {
        const int row = keyCode - 1;
        const QModelIndex i = w.dbg->model()->index(row, w.colIdNut);
        return w.nutrientDelegate->displayText(i.data(), QLocale()).toStdString();
    }
};

// The rows show their nutrients by name; deletes and inserts are refused
// silently; "Limpiar" empties the current row's nutrient; a nutrient picked
// in the column is stored; the list follows a re-creation.
TEST_F(KeyNutrientWindow, DeletesAreRefusedLimpiarEmptiesAndPicksAreStored)
{
    TfrmNutClave* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Registro de nutrientes clave");
    EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Código");
    ASSERT_EQ(w->tab.rowCount(), 13);
    EXPECT_EQ(shown(*w, 10), "Sodio");
    EXPECT_EQ(shown(*w, 1), "");
    EXPECT_FALSE(w->bDel->isVisible());
    EXPECT_FALSE(w->al.action("DataSetDelete1")->isEnabled());

    w->tab.moveTo(9);   // Sodio
    w->al.action("DataSetDelete1")->trigger();
    EXPECT_THROW(w->tab.remove(), ui::Abort);
    EXPECT_EQ(w->tab.rowCount(), 13);
    EXPECT_THROW(w->tab.append(), ui::Abort);
    EXPECT_EQ(w->tab.rowCount(), 13);
    EXPECT_TRUE(prompts.messages().empty());

    DataChanged = false;
    w->tab.moveTo(9);
    w->btLimpiar->click();
    EXPECT_TRUE(stored("SELECT IdNut FROM NutCla WHERE Codigo = 10").isNull());
    EXPECT_EQ(shown(*w, 10), "");
    EXPECT_TRUE(DataChanged);

    // A nutrient picked in the column's list.
    const QModelIndex cell = w->dbg->model()->index(0, w->colIdNut);
    std::unique_ptr<QWidget> editor(w->nutrientDelegate->createEditor(w->dbg->viewport(), {}, cell));
    auto* combo = dynamic_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText("Materia seca"));
    w->nutrientDelegate->setModelData(combo, w->dbg->model(), cell);
    w->tab.post();
    EXPECT_EQ(dm->KeyNutrientId(1), nMS);
    EXPECT_EQ(shown(*w, 1), "Materia seca");

    // Re-created from the properties: the window shows the new rows.
    sql("DELETE FROM NutCla WHERE Codigo = 13");
    w->ActualizarInfo();
    EXPECT_EQ(w->tab.rowCount(), 12);
    prompts.results = {DialogResult::Yes};
    then<TfrmOpcs>([](TfrmOpcs& d) { d.BitBtn3->click(); });
    trigger("acProp");
    EXPECT_EQ(w->tab.rowCount(), 13);
    EXPECT_EQ(shown(*w, 1), "Materia seca");
}

}  // namespace
}  // namespace tavro::test
