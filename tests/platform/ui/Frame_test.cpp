/*
 * Tests the frame and its helpers. Action handlers run guarded, so a thrown exception becomes an
 * error box. A translator keeps menu shortcuts written as "Ctrl" under Spanish Qt texts. An MDI
 * frame opens one child per reference, tiles and cascades its windows, lists them in its Window
 * menu and merges the active child's menus into the bar. Rich-text printing is checked from the
 * PDF's text page by page. The Frame fixture builds a shown frame with a "&Ventana" menu before
 * each test and counts the children make() creates.
 */
#include "platform/ui/ActionList.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MdiFrame.h"
#include "platform/ui/PrintRichEdit.h"
#include "platform/ui/ShortcutNames.h"

#include "UiTestSupport.h"
#include "support/PdfText.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>

#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <stdexcept>

namespace tavro::test {
namespace {

// Strips spaces, tabs, CR and form feed at both ends. All blank gives an empty string.
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\f");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\f") - b + 1);
}

TEST(Guard, AnExceptionBecomesAnErrorBox)
{
    uiApplication();
    ScriptedPrompts prompts;
    prompts.results = {DialogResult::Ok};
    ui::ActionList al;
    // The fourth value comes back as the tag, 7, and the fifth as the status tip.
    al.add({"acX", "Acción", "Ctrl+X", 7, "Una acción", "document-open"});
    int hooks = 0, runs = 0;
    al.setExecuteHook([&] { ++hooks; });
    al.onExecute("acX", [&] {
        ++runs;
        throw std::runtime_error("No se pudo abrir.");
    });
    // Trigger runs the hook and then the handler. The exception thrown by the handler ends as one
    // error message and does not escape trigger.
    al.action("acX")->trigger();
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No se pudo abrir."});
    EXPECT_EQ(prompts.asked[0].kind, MessageKind::Error);
    EXPECT_EQ(ui::ActionList::tag(al.action("acX")), 7);
    EXPECT_EQ(al.action("acX")->statusTip().toStdString(), "Una acción");
    // An unknown name throws rather than returning null.
    EXPECT_THROW(al.action("acY"), std::out_of_range);
    // runGuarded returns true when the callable throws nothing.
    EXPECT_TRUE(ui::runGuarded([] {}));
}

// Under Qt's Spanish texts a menu still shows "Ctrl+A", as the desktop does.
TEST(ShortcutNames, MenusWriteCtrlUnderSpanishTexts)
{
    uiApplication();
    QTranslator spanish;
    // Qt's Spanish base texts are used if installed; without them the test still runs against the
    // untranslated texts.
    const bool loaded =
        spanish.load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) QCoreApplication::installTranslator(&spanish);
    ui::ShortcutNames names;
    // Installed after the Spanish texts, so Qt consults it first.
    QCoreApplication::installTranslator(&names);
    QAction a(QStringLiteral("Abrir"));
    a.setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(a.shortcut().toString(QKeySequence::NativeText).toStdString(), "Ctrl+A");
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+F1")).toString(QKeySequence::NativeText).toStdString(), "Ctrl+F1");
    // Every other text still comes from Qt's own.
    const QString qtShift = spanish.translate("QShortcut", "Shift");
    // Texts other than the shortcut names still come from Qt's translation, or stay "Shift" when
    // there is none.
    EXPECT_EQ(QCoreApplication::translate("QShortcut", "Shift"), qtShift.isEmpty() ? QStringLiteral("Shift") : qtShift);
    // Both translators are removed so later tests in the same process see plain texts.
    QCoreApplication::removeTranslator(&names);
    if (loaded) QCoreApplication::removeTranslator(&spanish);
}

struct Frame : ::testing::Test {
    void SetUp() override
    {
        uiApplication();
        frame_ = std::make_unique<ui::MdiFrame>();
        frame_->resize(800, 600);
        QMenu* window = frame_->menuBar()->addMenu("&Ventana");
        window->addAction("&Cascada");
        // With the Window menu set, the frame fills it with the list of open windows.
        frame_->setWindowMenu(window);
        frame_->show();
    }
    // Made once the application exists (each test may run in a process of its own).
    std::unique_ptr<ui::MdiFrame> frame_;
    // Counts calls of make, showing whether showChild reused a window or built a new one.
    int made = 0;
    QWidget* make(const char* title)
    {
        ++made;
        auto* w = new QWidget;
        w->setWindowTitle(title);
        return w;
    }
};

TEST_F(Frame, OneChildPerReference)
{
    QPointer<QWidget> ref;
    // A second call with the same live reference returns the same widget without calling the
    // factory.
    QWidget* a = frame_->showChild(ref, [&] { return make("Nutrientes"); });
    EXPECT_EQ(frame_->showChild(ref, [&] { return make("Nutrientes"); }), a);
    EXPECT_EQ(made, 1);
    auto* sub = qobject_cast<QMdiSubWindow*>(a->parentWidget());
    sub->showMinimized();
    // The minimized child comes back maximized.
    frame_->showChild(ref, [&] { return make("Nutrientes"); });
    EXPECT_TRUE(sub->isMaximized());
    sub->close();
    // The closed window is deleted once pending events run, and the QPointer becomes null.
    ui::letMessagesThrough();
    EXPECT_FALSE(ref);
    frame_->showChild(ref, [&] { return make("Nutrientes"); });
    EXPECT_EQ(made, 2);
    QPointer<QWidget> none;
    // A null reference with an empty factory gives nullptr.
    EXPECT_EQ(frame_->showChild(none, {}), nullptr);
}

TEST_F(Frame, TilingAndTheWindowList)
{
    QWidget* a = frame_->addChild(make("Uno"))->widget();
    frame_->addChild(make("Dos"));
    frame_->addChild(make("Tres"));
    const QRect area = frame_->mdiArea()->viewport()->rect();
    // Each window spans the full width, and their tops step by area.height() / 3 in whole pixels:
    // a height of 500 gives 0, 166 and 332.
    frame_->tileHorizontal();
    QList<QMdiSubWindow*> subs = frame_->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subs[i]->width(), area.width());
        EXPECT_EQ(subs[i]->y(), i * (area.height() / 3));
    }
    frame_->tileVertical();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subs[i]->height(), area.height());
        EXPECT_EQ(subs[i]->x(), i * (area.width() / 3));
    }
    QMenu* window = frame_->menuBar()->actions().back()->menu();
    // Showing the menu rebuilds its window list, numbered &1, &2, &3 in creation order after
    // "&Cascada".
    emit window->aboutToShow();
    QStringList items;
    for (QAction* act : window->actions())
        if (!act->isSeparator()) items << act->text();
    EXPECT_EQ(items, (QStringList{"&Cascada", "&1 Uno", "&2 Dos", "&3 Tres"}));
    EXPECT_EQ(frame_->children().front(), a);
}

// Cascading keeps the windows large: all of one size, each a title bar below
// and right of the one before, the last reaching the frame's corner, the
// active one on top.
TEST_F(Frame, CascadeFillsTheFrameWithEveryTitleInView)
{
    for (const char* t : {"Uno", "Dos", "Tres", "Cuatro"}) frame_->addChild(make(t));
    QList<QMdiSubWindow*> subs = frame_->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    frame_->mdiArea()->setActiveSubWindow(subs[1]);
    const QRect area = frame_->mdiArea()->viewport()->rect();
    frame_->cascade();
    // The active window, subs[1], is placed last and so on top. The others follow creation order.
    const QList<QMdiSubWindow*> order = {subs[0], subs[2], subs[3], subs[1]};
    const int step = order[1]->x() - order[0]->x();
    EXPECT_GT(step, 8);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(order[i]->isMaximized());
        EXPECT_EQ(order[i]->pos(), area.topLeft() + QPoint(i * step, i * step));
        EXPECT_EQ(order[i]->size(), order[0]->size());
    }
    // The last window reaches the area's corner, so every window is the area less three steps.
    EXPECT_EQ(order[3]->geometry().bottomRight(), area.bottomRight());
    EXPECT_GE(order[0]->width(), area.width() * 2 / 3);
    EXPECT_GE(order[0]->height(), area.height() * 2 / 3);
    EXPECT_EQ(frame_->mdiArea()->activeSubWindow(), subs[1]);

    // Many windows: the steps start again, the windows stay as large.
    for (int i = 0; i < 30; ++i) frame_->addChild(make("Otra"));
    frame_->cascade();
    for (QMdiSubWindow* s : frame_->mdiArea()->subWindowList()) {
        EXPECT_TRUE(area.contains(s->geometry())) << s->windowTitle().toStdString();
        EXPECT_GE(s->height(), area.height() * 2 / 3);
    }
}

// A child with menus of its own shows them in the frame's bar while active.
class ChildWithMenu : public QWidget, public ui::MergedMenus {
public:
    ChildWithMenu() : menu("&Fórmula") {}
    // The menu is a member and the method is const, hence the const_cast.
    QList<QMenu*> mergedMenus() const override { return {const_cast<QMenu*>(&menu)}; }
    QMenu menu;
};

TEST_F(Frame, MergedMenusOfTheActiveChild)
{
    auto* child = new ChildWithMenu;
    QMdiSubWindow* sub = frame_->addChild(child);
    frame_->addChild(make("Otro"));
    frame_->mdiArea()->setActiveSubWindow(sub);
    QStringList bar;
    for (QAction* a : frame_->menuBar()->actions()) bar << a->text();
    // While the child is active its menu comes before "&Ventana", and it goes when another child
    // is active.
    EXPECT_EQ(bar, (QStringList{"&Fórmula", "&Ventana"}));
    frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().back());
    bar.clear();
    for (QAction* a : frame_->menuBar()->actions()) bar << a->text();
    EXPECT_EQ(bar, QStringList{"&Ventana"});
}

// Read back from the PDF as a reader sees it: each page carries, in its text
// rectangle (the page less an inch each way, 700 twips in), the lines that
// fall on it, in order, and every line comes exactly once.
TEST(PrintRichEdit, PageByPage)
{
    uiApplication();
    QTemporaryDir dir;
    // An empty document prints no page, 3 lines fit one page, and 400 need more than one.
    for (const int count : {0, 3, 400}) {
        SCOPED_TRACE(count);
        const std::string file = dir.filePath(QString("r%1.pdf").arg(count)).toStdString();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        QTextDocument doc;
        QStringList lines;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            lines << QString("Línea %1 del reporte").arg(i);
            expected.push_back(lines.back().toStdString());
        }
        doc.setPlainText(lines.join('\n'));
        const int pages = ui::PrintRichEdit(doc, &printer);
        if (count == 0) {
            EXPECT_EQ(pages, 0);
            continue;
        }
        ASSERT_EQ(pdfPages(file), pages);
        const auto [width, height] = pdfPageSize(file);
        ASSERT_GT(width, 72);
        std::vector<std::string> all;
        for (int page = 1; page <= pages; ++page) {
            // 700 twips is 35 points and an inch is 72, so the text is read from a box 35 points
            // in from the corner.
            std::istringstream text(pdfTextIn(file, page, 35, 35, int(width) - 72, int(height) - 72));
            int onPage = 0;
            for (std::string line; std::getline(text, line);)
                if (const auto t = trimmed(line); !t.empty() && t != "\f") all.push_back(t), ++onPage;
            EXPECT_GT(onPage, 0) << "page " << page;
        }
        // Joined page after page, the lines equal the document's, in order, each once.
        EXPECT_EQ(all, expected);
        if (count == 400) EXPECT_GT(pages, 1);
        else EXPECT_EQ(pages, 1);
    }
}

}  // namespace
}  // namespace tavro::test
