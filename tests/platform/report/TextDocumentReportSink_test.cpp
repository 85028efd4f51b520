/*
 * Checks TextDocumentReportSink, which appends report lines to a QTextDocument and keeps a
 * selection that formatting calls act on. addLine and addColoredLine return where the new text
 * starts, and a CR LF inside the text begins a new line. A coloured line colours only its own
 * characters, and the selection setters set pixel height and font family on the selected text.
 * beginUpdate, clear and endUpdate rebuild the text, and the views are told of the change no later
 * than endUpdate. GuiEnvironment makes the one QGuiApplication all these tests share.
 */
#include "platform/report/TextDocumentReportSink.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Fonts need a GUI application; tests run it on the offscreen platform.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static because QGuiApplication keeps using argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "platform_report_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};

// Registered during static setup, so gtest runs SetUp before the first test and TearDown after the
// last.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

QTextCharFormat formatAt(QTextDocument& doc, int position)
{
    QTextCursor c(&doc);
    // charFormat reports the character before the cursor, so the cursor goes one past the position
    // asked for.
    c.setPosition(position + 1);   // the format of the character before the cursor
    return c.charFormat();
}

}  // namespace

TEST(TextDocumentReportSink, AppendsLinesAndColoursOnlyTheTitle)
{
    QTextDocument doc;
    tavro::TextDocumentReportSink sink(&doc);
    EXPECT_EQ(sink.lineCount(), 0);
    // An empty line starts at 0 and still counts as a line.
    EXPECT_EQ(sink.addLine(""), 0);
    EXPECT_EQ(sink.lineCount(), 1);
    const int titleStart = sink.addColoredLine("SOLUCIÓN ÓPTIMA", tavro::ReportColor::blue());
    // The empty line takes position 0, and its line break puts the title at 1.
    EXPECT_EQ(titleStart, 1);
    EXPECT_EQ(sink.selStart(), titleStart);
    // After a coloured line the selection sits at the title's start with length zero.
    EXPECT_EQ(sink.selLength(), 0);
    sink.addLine("Base de datos: x\r\n      Fórmula: y");
    // The CR LF splits the text into two lines and is not kept, so the count goes from 2 to 4.
    EXPECT_EQ(sink.lineCount(), 4);
    EXPECT_EQ(doc.toPlainText().toStdString(), "\nSOLUCIÓN ÓPTIMA\nBase de datos: x\n      Fórmula: y");
    // characterCount includes the document's final paragraph separator, which textLength leaves
    // out.
    EXPECT_EQ(sink.textLength(), doc.characterCount() - 1);
    EXPECT_EQ(sink.selStart(), sink.textLength());

    EXPECT_EQ(formatAt(doc, titleStart).foreground().color(), QColor(0, 0, 255));
    // "SOLUCIÓN ÓPTIMA" is 15 characters, so titleStart + 14 is its last letter. titleStart + 15
    // is the line break, and titleStart + 16 is the first letter of the next line, which has no
    // colour.
    EXPECT_EQ(formatAt(doc, titleStart + 14).foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(formatAt(doc, titleStart + 16).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(TextDocumentReportSink, SetsHeightAndFontOnTheSelection)
{
    QTextDocument doc;
    tavro::TextDocumentReportSink sink(&doc);
    sink.addLine("Tavro 1.1");
    sink.addLine("rest");
    sink.setSelStart(0);
    // Positions 0 to 8 cover "Tavro 1.1"; position 10 is the start of "rest".
    sink.setSelLength(9);
    EXPECT_EQ(sink.selLength(), 9);
    sink.setSelHeight(16);
    sink.setSelFontName("Arial");
    const QTextCharFormat f = formatAt(doc, 0);
    // The height is stored as a pixel size, not a point size.
    EXPECT_EQ(f.property(QTextFormat::FontPixelSize).toInt(), 16);
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_FALSE(formatAt(doc, 10).hasProperty(QTextFormat::FontPixelSize));

    sink.setSelLength(1000);   // clamped to the text
    // A length past the end is clamped to the text.
    EXPECT_EQ(sink.selLength(), sink.textLength());

    sink.beginUpdate();
    // Clearing between beginUpdate and endUpdate empties both lines and length.
    sink.clear();
    sink.endUpdate();
    EXPECT_EQ(sink.lineCount(), 0);
    EXPECT_EQ(sink.textLength(), 0);
}

// A clear within an update (a report written anew) ends with the update: the
// views hear of the new lines then, and of every later change.
TEST(TextDocumentReportSink, AClearWithinAnUpdateEndsWithIt)
{
    QTextDocument doc;
    tavro::TextDocumentReportSink sink(&doc);
    int changes = 0;
    QObject::connect(&doc, &QTextDocument::contentsChanged, [&] { ++changes; });
    // The second round shows that a later rebuild also reaches the views.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = changes;
        sink.beginUpdate();
        sink.clear();
        sink.addLine("Lote: Norte");
        sink.endUpdate();
        EXPECT_GT(changes, before);
        EXPECT_EQ(sink.lineCount(), 1);
    }
    const int before = changes;
    // After endUpdate a plain addLine signals a change at once.
    sink.addLine("TOTAL");
    EXPECT_GT(changes, before);
}
