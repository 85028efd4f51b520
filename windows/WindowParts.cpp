/*
 * Shared helpers for the formulation and manual-mix windows: the header name line, the tab pages,
 * the splitter width, the monospace report editor, and report print, save and font actions. Print
 * and save go to dmEst and do nothing while it is null. NoticeNewIngredient sets the flag that
 * TfrmVals::FormActivate reads and clears.
 */
#include "windows/WindowParts.h"

#include "platform/ui/ModalDialog.h"
#include "platform/ipc/WindowMessages.h"
#include "windows/rules/CatalogRules.h"
#include "windows/MainCommands.h"
#include "windows/modules/TdmEst.h"

#include <QBoxLayout>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace tavro {

void AddWindowActions(ui::ActionList& list, QWidget& window, std::initializer_list<ui::ActionSpec> specs)
{
    for (const ui::ActionSpec& s : specs) {
        QAction* a = list.add(s);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        window.addAction(a);
    }
}

QLineEdit* AddNameHeader(QBoxLayout* header, QWidget* parent, const QString& label, const char* objectName)
{
    auto* lb = new QLabel(label, parent);
    QFont big = lb->font();
    // The font is 1.3 times the label's size, so 10 pt becomes 13 pt.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    lb->setFont(big);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFont(big);
    // The label's mnemonic moves focus to the edit.
    lb->setBuddy(edit);
    header->addWidget(lb);
    // Stretch 1 gives the edit all the spare width of the header.
    header->addWidget(edit, 1);
    return edit;
}

QTabWidget* AddPages(QBoxLayout* layout, QWidget* parent)
{
    auto* pages = new QTabWidget(parent);
    pages->setObjectName("pages");
    pages->setDocumentMode(true);
    layout->addWidget(pages, 1);
    return pages;
}

void ShareWidthEqually(QSplitter* split)
{
    if (!split) return;
    // Integer halving gives the remainder to the second panel, so a width of 501 becomes 250 and
    // 251.
    const int half = split->width() / 2;
    split->setSizes({half, split->width() - half});
}

QTextEdit* NewReportEditor(QWidget* parent, const char* objectName)
{
    auto* re = new QTextEdit(parent);
    re->setObjectName(objectName);
    re->setLineWrapMode(QTextEdit::NoWrap);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont mono(QStringLiteral("Liberation Mono"), 12);
    // The Monospace hint keeps a fixed-pitch fallback when the family is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    // The document's default font is set as well as the widget font, so text without its own
    // format is monospace too.
    re->document()->setDefaultFont(mono);
    re->setFont(mono);
    return re;
}

void PrintReport(QTextEdit& editor)
{
    if (dmEst) dmEst->PrintReport(*editor.document());
}

void SaveReportOf(QTextEdit& editor)
{
    if (dmEst) dmEst->SaveReport(*editor.document());
}

void NoticeNewIngredient()
{
    IngredientsChanged = true;
    postMainCommand(MC_REFRESH_WINDOW, 1);
}

void ChangeReportFont(QTextEdit& editor)
{
    QFontDialog dialog(editor.currentFont(), &editor);
    dialog.setObjectName("FontDlg");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // Cancel leaves both the editor and dmEst->FontDlg unchanged.
    if (ui::execModal(dialog) != QDialog::Accepted) return;
    const QFont font = dialog.selectedFont();
    // The chosen font is kept in dmEst when one exists.
    if (dmEst) dmEst->FontDlg = font;
    QTextCharFormat format;
    format.setFont(font);
    editor.mergeCurrentCharFormat(format);
}

}  // namespace tavro
