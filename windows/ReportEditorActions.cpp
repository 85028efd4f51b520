/*
 * Builds the monospaced report editor and runs its print, save and font actions through the shared
 * module dmEst when it exists.
 */
#include "windows/ReportEditorActions.h"

#include "platform/ui/ModalDialog.h"
#include "platform/ui/PrintRichEdit.h"
#include "windows/TdmEst.h"

#include <QFontDialog>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace tavro {

QTextEdit* NewReportEditor(QWidget* parent, const char* objectName)
{
    auto* re = new QTextEdit(parent);
    re->setObjectName(objectName);
    re->setLineWrapMode(QTextEdit::NoWrap);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont mono(QStringLiteral("Liberation Mono"), 12);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    re->document()->setDefaultFont(mono);
    re->setFont(mono);
    return re;
}

void PrintReport(QTextEdit& editor)
{
    // With no dmEst a null printer is passed on.
    ui::PrintRichEdit(*editor.document(), dmEst ? &dmEst->printer() : nullptr);
}

void SaveReportOf(QTextEdit& editor)
{
    // Without dmEst nothing is saved.
    if (dmEst) dmEst->SaveReport(*editor.document());
}

void ChangeReportFont(QTextEdit& editor)
{
    QFontDialog dialog(editor.currentFont(), &editor);
    dialog.setObjectName("FontDlg");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // Cancel leaves both the stored font and the editor unchanged.
    if (ui::execModal(dialog) != QDialog::Accepted) return;
    const QFont font = dialog.selectedFont();
    // The chosen font is also kept in dmEst->FontDlg, then merged into the current format so that
    // only font properties change.
    if (dmEst) dmEst->FontDlg = font;
    QTextCharFormat format;
    format.setFont(font);
    editor.mergeCurrentCharFormat(format);
}

}  // namespace tavro
