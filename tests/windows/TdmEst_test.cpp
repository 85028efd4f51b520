#include "WindowsTestSupport.h"

#include "windows/modules/TdmEst.h"

#include <QTextCursor>
#include <QTextDocument>

#include <fstream>
#include <sstream>

namespace tavro::test {
namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first and the third filter save rich text whatever the extension, the
// second plain text; each save asks whether to open the report.
TEST(SaveReport, RichOrPlainTextByTheChosenFilter)
{
    application();
    QTemporaryDir dir;
    // Each save keeps its folder in the settings: a file of this test's own.
    const QuorSisOpc savedSettings = SisOpc;
    setSettingsFilePath(dir.filePath("TAVRO.INI").toStdString());
    ScriptedPrompts prompts;
    TdmEst est;
    EXPECT_EQ(est.SaveDlg.title, "Guardar reporte en archivo");
    EXPECT_EQ(est.SaveDlg.defaultExtension, "rtf");
    EXPECT_EQ(est.SaveDlg.filters.size(), 3u);
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("Solución óptima");
    c.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("Costo 1,8500", bold);
    struct Case { int filter; const char* name; bool rtf; };
    for (const Case& k : {Case{0, "a.rtf", true}, Case{1, "b.rtf", false}, Case{2, "c.txt", true}}) {
        SCOPED_TRACE(k.name);
        const std::string path = dir.filePath(k.name).toStdString();
        prompts.texts = {path};
        prompts.filters = {k.filter};
        prompts.results = {DialogResult::No};
        prompts.asked.clear();
        EXPECT_TRUE(est.SaveReport(doc));
        const std::string bytes = readAll(path);
        if (k.rtf) {
            EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
            EXPECT_NE(bytes.find("\\b Costo 1,8500}"), std::string::npos);
        } else {
            EXPECT_EQ(bytes, "Solución óptima\nCosto 1,8500");
        }
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{"¿Desea abrir el reporte?"});
    }
    // Cancelled: nothing written, nothing asked.
    prompts.texts = {""};
    prompts.asked.clear();
    EXPECT_FALSE(est.SaveReport(doc));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].what, "save");
    // A folder that does not exist: the failure reaches the caller with its text.
    prompts.texts = {dir.filePath("none/x.rtf").toStdString()};
    EXPECT_THROW(est.SaveReport(doc), std::runtime_error);
    setSettingsFilePath({});
    SisOpc = savedSettings;
}

TEST(ImageLists, StandardNamesWithDisabledTwins)
{
    application();
    TdmEst est;
    EXPECT_EQ(est.il32.count(), est.il32n.count());
    EXPECT_GE(est.il32.indexOf("document-open"), 0);
    for (int i = 0; i < est.il32.count(); ++i) {
        EXPECT_FALSE(est.il32.icon(i).isNull()) << est.il32.name(i);
        EXPECT_FALSE(est.il32n.icon(i).isNull()) << est.il32n.name(i);
    }
    EXPECT_TRUE(est.il32.icon(est.il32.count()).isNull());
}

}  // namespace
}  // namespace tavro::test
