/*
 * Checks the prompts that show real Qt dialogs: message boxes, the overwrite confirmation, the
 * question after an error, text queries and the busy cursor. Each prompt blocks inside its modal
 * dialog. So pressWhenShown sets a zero-delay timer before the call, and that timer finds the
 * active modal widget once the dialog runs. It records the dialog's title and button texts, then
 * presses the button with the wanted text or rejects the dialog. The prompts get their texts from
 * spanishTexts, passed as a function.
 */
#include "platform/ui/WidgetPrompts.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tavro::test {
namespace {

ui::ArchiveDialogTexts spanishTexts()
{
    // The braced list fills ArchiveDialogTexts in the order its fields are declared, so this list
    // must follow that order.
    return {"&Sí", "Sí a &todo", "&No", "&Cancelar", "Reemplazar el archivo :", "Con el archivo :",
            "Confirmar sobrescritura", "Archivo", "¿ Desea continuar ?", "Confirmación"};
}

// Presses the button with that text in the next modal dialog, and records
// every button text it showed.
void pressWhenShown(const QString& text, QStringList& shown, QString* title = nullptr)
{
    // A zero-delay timer fires once the prompt's dialog has entered its event loop, so
    // activeModalWidget is that dialog, not null.
    QTimer::singleShot(0, [text, &shown, title] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        if (title) *title = w->windowTitle();
        // All button texts are recorded before any press, so the list is complete even when the
        // wanted button comes first.
        for (QPushButton* b : w->findChildren<QPushButton*>()) shown << b->text();
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text) {
                b->click();
                return;
            }
        // When no button has the text, as with "(closed)", rejecting stands in for closing the
        // window. The archive test expects DialogResult::None then.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
}

// The flags choose the buttons. Sí and No carry their ampersands while Aceptar and Cancelar have
// none, and a Confirmation box is titled "Confirmación".
TEST(WidgetPrompts, MessageBoxesWithTheSystemsButtons)
{
    uiApplication();
    ui::WidgetPrompts p(spanishTexts);
    struct Case { unsigned buttons; const char* press; DialogResult answer; QStringList shown; };
    const std::vector<Case> cases = {
        {mbYes | mbNo, "&Sí", DialogResult::Yes, {"&Sí", "&No"}},
        {mbYes | mbNo, "&No", DialogResult::No, {"&Sí", "&No"}},
        {mbYes | mbNo | mbCancel, "Cancelar", DialogResult::Cancel, {"&Sí", "&No", "Cancelar"}},
        {mbOK, "Aceptar", DialogResult::Ok, {"Aceptar"}},
        {mbOK | mbCancel, "Cancelar", DialogResult::Cancel, {"Aceptar", "Cancelar"}},
        {mbAbort | mbRetry | mbIgnore, "&Reintentar", DialogResult::Retry, {"&Anular", "&Reintentar", "&Ignorar"}},
    };
    for (const Case& c : cases) {
        QStringList shown;
        QString title;
        pressWhenShown(QString::fromUtf8(c.press), shown, &title);
        EXPECT_EQ(p.message("¿Desea guardar la base de datos actual?", {}, MessageKind::Confirmation, c.buttons),
                  c.answer);
        // Both lists are sorted because findChildren need not give the buttons in the order they
        // are shown.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.press;
        EXPECT_EQ(title.toStdString(), "Confirmación");
    }
    // The other kinds only need a caption that is not empty.
    for (MessageKind k : {MessageKind::Warning, MessageKind::Error, MessageKind::Information})
        EXPECT_FALSE(ui::WidgetPrompts::kindCaption(k).empty());
}

TEST(WidgetPrompts, ArchiveDialogsUseItsTexts)
{
    uiApplication();
    ui::WidgetPrompts p(spanishTexts);
    struct Case { const char* press; DialogResult answer; };
    for (const Case& c : {Case{"&Sí", DialogResult::Yes}, Case{"Sí a &todo", DialogResult::YesToAll},
                          Case{"&No", DialogResult::No}, Case{"&Cancelar", DialogResult::Cancel},
                          Case{"(closed)", DialogResult::None}}) {
        QStringList shown;
        QString title;
        pressWhenShown(QString::fromUtf8(c.press), shown, &title);
        // Every press maps to its own result, the dialog is titled with the overwrite text, and
        // four buttons are shown each time.
        EXPECT_EQ(p.confirmOverwrite("Vacas.DB", "Vacas.DB", 2048, 4096, 45000.5, 45001.5), c.answer) << c.press;
        EXPECT_EQ(title.toStdString(), "Confirmar sobrescritura");
        EXPECT_EQ(shown.size(), 4);
    }
    QStringList shown;
    pressWhenShown(QString::fromUtf8("&No"), shown);
    // After an error only three buttons are offered; Cancelar is not among them.
    EXPECT_EQ(p.continueAfterError("Error de CRC", "Nut.DB", 10, 45000), DialogResult::No);
    EXPECT_EQ(shown, (QStringList{"&Sí", "Sí a &todo", "&No"}));
}

TEST(WidgetPrompts, QueriesAndTheHourglass)
{
    uiApplication();
    ui::WidgetPrompts p(spanishTexts);
    // The query's OK button reads "Aceptar", and accepting copies the text typed in the dialog
    // into value.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->okButtonText(), "Aceptar");
        d->setTextValue("clave");
        d->accept();
    });
    std::string value = "old";
    EXPECT_TRUE(p.passwordQuery("Contraseña", "Escriba la contraseña", value));
    EXPECT_EQ(value, "clave");
    // Closing the input dialog answers false and leaves value as it was.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(p.inputQuery("Carpeta", "Nombre", value));
    EXPECT_EQ(value, "clave");

    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // busy nests: after two busy(true) calls, the first busy(false) still leaves an override
    // cursor, and only the second removes it. A DialogCursor shows the arrow for its lifetime, and
    // the wait cursor is back when it goes.
    p.busy(true);
    p.busy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
        ui::DialogCursor during;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    p.busy(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    p.busy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tavro::test
