#include "windows/ReportEditorActions.h"

#include "platform/ui/ModalDialog.h"
#include "platform/ui/PrintRichEdit.h"
#include "windows/TdmEst.h"

#include <QFontDialog>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace tavro {

void PrintReport(QTextEdit& editor)
{
    ui::PrintRichEdit(*editor.document(), dmEst ? &dmEst->printer() : nullptr);
}

void SaveReportOf(QTextEdit& editor)
{
    if (dmEst) dmEst->SaveReport(*editor.document());
}

void ChangeReportFont(QTextEdit& editor)
{
    QFontDialog dialog(editor.currentFont(), &editor);
    dialog.setObjectName("FontDlg");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (ui::execModal(dialog) != QDialog::Accepted) return;
    const QFont font = dialog.selectedFont();
    if (dmEst) dmEst->FontDlg = font;
    QTextCharFormat format;
    format.setFont(font);
    editor.mergeCurrentCharFormat(format);
}

}  // namespace tavro
