// Complement programs started from a formulation window: a stand-in program
// (tests/windows/fake) reads the block the window made, writes its answer
// and posts WM_FORMULACMD 4 to the handle in the block; the window turns the
// answer into restrictions, refuses what it must, and lets a second block of
// the same name fail.

#include "SeededProgram.h"

#include "platform/ipc/PeerEndpoint.h"
#include "platform/ui/DbGrid.h"
#include "windows/rules/Complements.h"
#include "windows/ComplementPrograms.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmFor.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace tavro::test {
namespace {

class ComplementRun : public SeededProgram {
protected:
    void SetUp() override
    {
        SeededProgram::SetUp();
        ComplementBlockName() = "CxRun" + std::to_string(QCoreApplication::applicationPid() % 100000);
        program = root + "/program";
        QDir().mkpath(QString::fromStdString(program));
        dmVacas->programDir = program;
        // Protein on key 1, calcium (restricted 1 to 2) on key 2.
        sql("UPDATE NutCla SET IdNut = 3 WHERE Codigo = 1");
        sql("UPDATE NutCla SET IdNut = 8 WHERE Codigo = 2");
        log = root + "/fake.log";
        setenv("TAVRO_FAKE_BLOCK", ComplementBlockName().c_str(), 1);
        setenv("TAVRO_FAKE_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        for (QMdiSubWindow* s : frmMain->mdiArea()->subWindowList()) s->close();
        EXPECT_TRUE(WAIT_UNTIL(frmMain->mdiArea()->subWindowList().isEmpty()));
        ComplementBlockName() = complementblock::kName;
        unsetenv("TAVRO_FAKE_ANSWER");
        SeededProgram::TearDown();
    }

    // The stand-in installed as a program of the list, with its INI file.
    void install(const std::string& name, int nutrients)
    {
        const std::string exe = program + "/" + name;
        ASSERT_TRUE(QFile::copy(TAVRO_FAKE_COMPLEMENT, QString::fromStdString(exe)));
        std::ofstream ini(exe + ".ini");
        ini << "[Principal]\r\nVer=1.0\r\n[Estructura]\r\nNutrientes=" << nutrients << "\r\n";
        for (int i = 0; i < nutrients; ++i) ini << "[N" << i << "]\r\nCodigo=" << i + 1 << "\r\n";
        dmVacas->Aplicativo.Items.push_back({name, exe, "1.0", true});
    }
    TfrmFor* openFormula() { return AbrirFormula(frmMain, 1, 1); }
    std::string readLog()
    {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the first program of the window's menu with this answer and waits
    // until the window took it.
    void run(TfrmFor& w, const std::string& answer)
    {
        setenv("TAVRO_FAKE_ANSWER", answer.c_str(), 1);
        w.btnAplicativos->menu()->actions().front()->trigger();
        ASSERT_TRUE(w.DatosAplicativo) << "the exchange did not start";
        ASSERT_TRUE(WAIT_UNTIL(!w.DatosAplicativo)) << readLog();
    }
    db::Value bound(const char* field, int nutrient)
    {
        return stored(std::string("SELECT \"") + field + "\" FROM RNu WHERE LR = 1 AND CNI = " +
                      std::to_string(nutrient));
    }

    std::string program, log;
};

// The block holds the window's handle, the feed weight and TCO; the answer
// 15000/0 gives Min 1.5 and no Max, 0/0 leaves the row, and a negative value
// and a minimum above the maximum replace both bounds as answered, without
// the nutrient dialog's checks.
TEST_F(ComplementRun, TheAnswerBecomesRestrictionsAsAnswered)
{
    install("Modelo", 2);
    TfrmFor* w = openFormula();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->btnAplicativos->menu()->actions().size(), 1);
    EXPECT_EQ(w->btnAplicativos->menu()->actions().front()->text().toStdString(), "Modelo");

    struct Case {
        const char* answer;   // min and max of key 1, then of key 2 (x 10^4)
        std::vector<std::string> messages;
        std::optional<double> proteinMin, proteinMax, calciumMin, calciumMax;
    };
    const Case cases[] = {
        {"15000 0 0 0", {}, 1.5, {}, 1, 2},
        {"-10000 0 30000 20000", {}, -1, {}, 3, 2},
        {"16000 18000 5000 9000", {}, 1.6, 1.8, 0.5, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        prompts.asked.clear();
        prompts.results.assign(c.messages.size(), DialogResult::Ok);
        std::remove(log.c_str());
        DataChanged = false;
        ASSERT_NO_FATAL_FAILURE(run(*w, c.answer));
        const auto* endpoint = w->findChild<ipc::PeerEndpoint*>();
        ASSERT_NE(endpoint, nullptr);
        EXPECT_EQ(readLog(), "handle=" + std::to_string(endpoint->handle()) + " cons=20 tco=7\nposted=0\n");
        EXPECT_EQ(prompts.messages(), c.messages);
        auto same = [&](const char* field, int nutrient, std::optional<double> expected) {
            const db::Value v = bound(field, nutrient);
            if (!expected) EXPECT_TRUE(v.isNull()) << field << " " << nutrient;
            else EXPECT_EQ(v.asMoney(), Money::fromDouble(*expected)) << field << " " << nutrient;
        };
        same("Min", nProteina, c.proteinMin);
        same("Max", nProteina, c.proteinMax);
        same("Min", nCalcio, c.calciumMin);
        same("Max", nCalcio, c.calciumMax);
        EXPECT_TRUE(DataChanged);
        // The grid shows the rows as stored, and the nutrient dialog is back.
        EXPECT_EQ(w->qRN->rowCount(), 2);
        EXPECT_TRUE(w->EditarConDialogo);
        EXPECT_TRUE(w->dbg2->updatesEnabled());
    }
}

// A block of that name held by another window is not written through: the
// second run fails with a message and starts nothing; a program whose file
// is gone says so.  A late answer to a window without an exchange is ignored.
TEST_F(ComplementRun, ASecondBlockIsRefusedAndAMissingProgramIsReported)
{
    install("Modelo", 2);
    TfrmFor* first = openFormula();
    TfrmFor* second = openFormula();
    ASSERT_TRUE(first && second);

    // The first exchange waits: its program answers only when told to.
    dmVacas->Aplicativo.Items.front().Dir = program + "/Ausente";
    std::ofstream(program + "/Ausente.ini") << "[Estructura]\r\nNutrientes=2\r\n";
    prompts.results = {DialogResult::Ok, DialogResult::Ok};
    first->btnAplicativos->menu()->actions().front()->trigger();
    EXPECT_TRUE(first->DatosAplicativo) << "the block stays until the next run or the close";
    second->btnAplicativos->menu()->actions().front()->trigger();
    EXPECT_FALSE(second->DatosAplicativo);
    const auto messages = prompts.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "No existe el aplicativo " + program + "/Ausente");
    EXPECT_EQ(messages[1].rfind("Error: No se pudo crear el bloque compartido \"" + ComplementBlockName() + "\"", 0),
              0u)
        << messages[1];

    // The second window ignores an answer; the first's exchange ends with its close.
    postWindowMessage(second, WM_FORMULACMD, FC_COMPLEMENT_DONE, 0);
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_EQ(bound("Min", nCalcio).asMoney(), Money::fromUnits(1));
    QPointer<TfrmFor> closing(first);
    first->parentWidget()->close();
    ASSERT_TRUE(WAIT_UNTIL(!closing));
    prompts.asked.clear();
    dmVacas->Aplicativo.Items.front().Dir = program + "/Modelo";
    ASSERT_NO_FATAL_FAILURE(run(*second, "25000 0 0 0"));
    EXPECT_EQ(bound("Min", nProteina).asMoney(), Money::fromDouble(2.5));
    EXPECT_TRUE(prompts.messages().empty());
}

}  // namespace
}  // namespace tavro::test
