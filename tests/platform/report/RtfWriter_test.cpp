/*
 * Checks documentToRtf, which writes a QTextDocument as RTF text. fillReport builds three lines:
 * accented text, a red bold run, and a line with braces, a backslash and characters outside
 * Latin-1. The first test looks for the expected RTF pieces in the output. It checks that all of
 * it is 7-bit and that balanced finds one well-nested group. The second test needs the unrtf
 * program on the path, and checks that it reads the text back.
 */
#include "platform/report/RtfWriter.h"

#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <fstream>

namespace tavro {
namespace {

// Fonts need a GUI application, so each test calls this before building a document.
QGuiApplication& app() { return test::testApplication<QGuiApplication>(); }

// A report of three lines: plain, red and bold, and one with the characters
// RTF must escape.
void fillReport(QTextDocument& doc)
{
    doc.setDefaultFont(QFont("Liberation Mono", 9));
    QTextCursor c(&doc);
    c.insertText("Fórmula: Vacas en producción");
    c.insertBlock();
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    c.insertText("Costo   1,8500 $/kg", red);
    c.insertBlock();
    c.insertText("Llaves {a} y \\b; año Ñandú €", QTextCharFormat());
}

// Skipping the character after a backslash keeps escaped braces out of the count. The result is
// false when a closing brace has no opening one. It is also false when depth falls back to zero
// with anything but line ends after it, because the RTF must be one group.
bool balanced(const std::string& rtf)
{
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') { ++i; continue; }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}' && --depth < 0) return false;
        if (depth == 0 && i + 1 < rtf.size() && rtf.find_first_not_of("\r\n", i + 1) != std::string::npos) return false;
    }
    return depth == 0;
}

TEST(RtfWriter, StructureColoursAndEscapes)
{
    app();
    QTextDocument doc;
    fillReport(doc);
    const std::string rtf = documentToRtf(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_TRUE(balanced(rtf));
    // Only ASCII may appear, so other characters must be written as escapes.
    for (unsigned char ch : rtf) EXPECT_LT(ch, 0x80) << "7-bit clean";
    struct Case { const char* piece; };
    for (const Case& c : {Case{"{\\fonttbl{\\f0\\fnil Liberation Mono;}"}, Case{"\\red255\\green0\\blue0;"},
                          Case{"\\cf2\\b Costo   1,8500 $/kg}"}, Case{"F\\'f3rmula"}, Case{"Llaves \\{a\\} y \\\\b;"},
                          Case{"\\u8364?"}, Case{"\\fs18"}, Case{"\\par\n"}})
        EXPECT_NE(rtf.find(c.piece), std::string::npos) << c.piece << "\n" << rtf;
    QTextDocument empty;
    // Even an empty document gives a single closed group.
    EXPECT_TRUE(balanced(documentToRtf(empty)));
}

// A reader of RTF gets the text back, accents included.
TEST(RtfWriter, AnRtfReaderReadsTheText)
{
    app();
    // A missing unrtf fails the test rather than skipping it.
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    ASSERT_FALSE(unrtf.isEmpty()) << "unrtf is one of the packages the tests need";
    QTextDocument doc;
    fillReport(doc);
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.rtf").toStdString();
    std::ofstream(path, std::ios::binary) << documentToRtf(doc);
    QProcess p;
    p.start(unrtf, {"--text", QString::fromStdString(path)});
    // Waits up to 60 seconds for the reader to end.
    ASSERT_TRUE(p.waitForFinished(60000)) << "unrtf did not end";
    EXPECT_EQ(p.exitCode(), 0);
    // The reader folds runs of blanks; the text is compared without them.
    // Its text output keeps the document's code page, 1252.
    const QString text = QString::fromLatin1(p.readAllStandardOutput()).simplified();
    for (const char* line : {"Fórmula: Vacas en producción", "Costo   1,8500 $/kg", "Llaves {a} y \\b; año Ñandú"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line).simplified())) << line << "\n" << text.toStdString();
}

}  // namespace
}  // namespace tavro
