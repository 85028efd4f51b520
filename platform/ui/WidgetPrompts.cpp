/*
 * Implements Prompts with Qt dialogs. Each dialog opens over parent(), which is the window given
 * to setParent or else the active window. While a dialog is up, a DialogCursor shows the arrow
 * over any wait cursor. message turns button bit flags into buttons through kButtons. The
 * overwrite and continue dialogs fetch the archive texts at call time and are built by
 * runRowsDialog. The file dialogs share filterText and prepareFileDialog. busy keeps a count, so
 * nested busy(true) calls push the wait cursor only once, and the destructor pops whatever is
 * still pushed.
 */
#include "platform/ui/WidgetPrompts.h"

#include "platform/format/DateForms.h"
#include "platform/format/Format.h"
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Dates of the archive are days since 30 December 1899, local time, shown
// in the program's date and time forms.
QString dateText(double date)
{
    // Zero or negative dates show as empty. A date of 1.5 is the base plus 129,600,000 ms, which
    // is 31 December 1899 at 12:00.
    if (date <= 0) return {};
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return base.addMSecs(qint64(date * 86400000.0)).toString(QLatin1String(kDateTimePattern));
}

QString sizeText(std::int64_t size)
{
    // The byte count goes through Format with no decimals, followed by the word "bytes".
    return QString::fromStdString(Format("%.0n", {static_cast<long double>(size)})) + " bytes";
}

// One possible button of a message box: its bit in the caller's flags, its label, the answer it
// gives and its Qt role.
struct Button {
    unsigned flag;
    const char* text;
    DialogResult result;
    QMessageBox::ButtonRole role;
};

// The system's buttons in the order a message box shows them.
constexpr Button kButtons[] = {
    {mbYes, "&Sí", DialogResult::Yes, QMessageBox::YesRole},
    {mbNo, "&No", DialogResult::No, QMessageBox::NoRole},
    {mbOK, "Aceptar", DialogResult::Ok, QMessageBox::AcceptRole},
    {mbCancel, "Cancelar", DialogResult::Cancel, QMessageBox::RejectRole},
    {mbAbort, "&Anular", DialogResult::Abort, QMessageBox::RejectRole},
    {mbRetry, "&Reintentar", DialogResult::Retry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignorar", DialogResult::Ignore, QMessageBox::AcceptRole},
};

QString filterText(const FileDialogRequest& r)
{
    QStringList parts;
    for (const auto& f : r.filters) parts << q(f);
    // ";;" is how QFileDialog separates one filter from the next.
    return parts.join(";;");
}

}  // namespace

DialogCursor::DialogCursor()
{
    // Pushes the arrow only when some override cursor is active, such as busy()'s wait cursor. The
    // destructor pops only what this object pushed, which keeps Qt's cursor stack balanced.
    if (QApplication::overrideCursor()) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        pushed_ = true;
    }
}

DialogCursor::~DialogCursor()
{
    if (pushed_) QApplication::restoreOverrideCursor();
}

WidgetPrompts::WidgetPrompts(std::function<ArchiveDialogTexts()> texts) : texts_(std::move(texts)) {}

// Pops any wait cursors still pushed by unmatched busy(true) calls.
WidgetPrompts::~WidgetPrompts()
{
    while (busy_ > 0) busy(false);
}

QWidget* WidgetPrompts::parent() const
{
    // parent_ becomes null when its window is deleted, and the dialog then falls back to the
    // active window.
    if (parent_) return parent_;
    return QApplication::activeWindow();
}

std::string WidgetPrompts::kindCaption(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return "Aviso";
    case MessageKind::Error: return "Error";
    case MessageKind::Confirmation: return "Confirmación";
    case MessageKind::Information: break;
    }
    return "Información";
}

DialogResult WidgetPrompts::message(const std::string& text, const std::string& caption, MessageKind kind,
                                    unsigned buttons)
{
    DialogCursor cursor;
    QMessageBox box(parent());
    // An empty caption takes the caption of the kind.
    box.setWindowTitle(q(caption.empty() ? kindCaption(kind) : caption));
    box.setText(q(text));
    switch (kind) {
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    }
    // No buttons requested means a single OK.
    if (buttons == 0) buttons = mbOK;
    std::vector<std::pair<QAbstractButton*, DialogResult>> made;
    QAbstractButton* escape = nullptr;
    for (const Button& b : kButtons)
        if (buttons & b.flag) {
            QPushButton* button = box.addButton(QString::fromUtf8(b.text), b.role);
            made.emplace_back(button, b.result);
            // Cancel always becomes the Esc button; No becomes it only if nothing has been chosen
            // yet. Yes|No|Cancel escapes with Cancel, and Yes|No escapes with No.
            if (b.result == DialogResult::Cancel || (!escape && b.result == DialogResult::No)) escape = button;
        }
    // A box with a single button presses it on Esc.
    if (made.size() == 1) escape = made.front().first;
    if (escape) box.setEscapeButton(escape);
    // The default is the first button in kButtons order, for example Yes in a Yes|No box.
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    // When the box is closed without any of its buttons being clicked, the answer is None.
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button) return result;
    return DialogResult::None;
}

bool WidgetPrompts::query(const std::string& caption, const std::string& prompt, std::string& value, bool password)
{
    DialogCursor cursor;
    QInputDialog dialog(parent());
    dialog.setWindowTitle(q(caption));
    dialog.setLabelText(q(prompt));
    dialog.setTextValue(q(value));
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText("Aceptar");
    dialog.setCancelButtonText("Cancelar");
    // On cancel the caller's value is left unchanged.
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue().toStdString();
    return true;
}

bool WidgetPrompts::inputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return query(caption, prompt, value, false);
}

bool WidgetPrompts::passwordQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return query(caption, prompt, value, true);
}

namespace {
// A dialog of labelled rows and a row of buttons; the answer of the button pressed.
DialogResult runRowsDialog(QWidget* parent, const QString& title, const QList<QPair<QString, QString>>& rows,
                           const QString& footer, const QList<QPair<QString, DialogResult>>& buttons)
{
    DialogCursor cursor;
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [label, value] : rows) {
        auto* l = new QLabel(label);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        auto* v = new QLabel(value);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(v, row, 1);
        ++row;
    }
    layout->addLayout(grid);
    if (!footer.isEmpty()) layout->addWidget(new QLabel(footer));
    auto* box = new QDialogButtonBox;
    // Only the button handlers set the answer, so closing the dialog any other way returns None.
    // The handlers capture answer by reference, which holds because exec() runs within this call.
    DialogResult answer = DialogResult::None;
    for (const auto& [text, result] : buttons) {
        QPushButton* b = box->addButton(text, QDialogButtonBox::ActionRole);
        const DialogResult r = result;
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &answer, r] {
            answer = r;
            dialog.done(1);
        });
    }
    layout->addWidget(box);
    dialog.exec();
    return answer;
}
}  // namespace

DialogResult WidgetPrompts::confirmOverwrite(const std::string& existingName, const std::string& newName,
                                             std::int64_t existingSize, std::int64_t newSize, double existingDate,
                                             double newDate)
{
    // The texts are fetched each time a dialog opens, so they are current.
    const ArchiveDialogTexts t = texts_();
    return runRowsDialog(parent(), q(t.ConfirmFileOverwrite),
                         {{q(t.ReplaceFile), q(existingName) + "\n" + sizeText(existingSize) + "  " + dateText(existingDate)},
                          {q(t.WithFile), q(newName) + "\n" + sizeText(newSize) + "  " + dateText(newDate)}},
                         {},
                         {{q(t.Yes), DialogResult::Yes}, {q(t.YesToAll), DialogResult::YesToAll},
                          {q(t.No), DialogResult::No}, {q(t.Cancel), DialogResult::Cancel}});
}

DialogResult WidgetPrompts::continueAfterError(const std::string& errorText, const std::string& fileName,
                                               std::int64_t size, double date)
{
    const ArchiveDialogTexts t = texts_();
    // The error text sits in a second row with no label, under the file's details.
    return runRowsDialog(parent(), q(t.Confirmation),
                         {{q(t.File), q(fileName) + "\n" + sizeText(size) + "  " + dateText(date)},
                          {QString(), q(errorText)}},
                         q(t.CanContinue),
                         {{q(t.Yes), DialogResult::Yes}, {q(t.YesToAll), DialogResult::YesToAll},
                          {q(t.No), DialogResult::No}});
}

bool WidgetPrompts::openFile(const FileDialogRequest& r, std::string& path)
{
    DialogCursor cursor;
    QFileDialog dialog(parent(), q(r.title), q(r.folder), filterText(r));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepareFileDialog(dialog);
    // Preselects the suggested name and sets the suffix added to names typed without an extension.
    if (!r.fileName.empty()) dialog.selectFile(q(r.fileName));
    if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(q(r.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}

bool WidgetPrompts::saveFile(const FileDialogRequest& r, std::string& path)
{
    int filter = 0;
    // The chosen filter index is thrown away.
    return saveFileWithFilter(r, path, filter);
}

bool WidgetPrompts::saveFileWithFilter(const FileDialogRequest& r, std::string& path, int& filterIndex)
{
    DialogCursor cursor;
    QFileDialog dialog(parent(), q(r.title), q(r.folder), filterText(r));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    prepareFileDialog(dialog);
    if (!r.fileName.empty()) dialog.selectFile(q(r.fileName));
    // An out-of-range index leaves the dialog on its first filter.
    if (r.filterIndex >= 0 && r.filterIndex < int(r.filters.size()))
        dialog.selectNameFilter(q(r.filters[std::size_t(r.filterIndex)]));
    // "NAME" saved as plain text is "NAME.txt", not "NAME.rtf".
    followFilterExtension(dialog, q(r.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front().toStdString();
    // 0 when the chosen filter matches none of the request's filters; with duplicate filters the
    // last match wins.
    filterIndex = 0;
    for (std::size_t i = 0; i < r.filters.size(); ++i)
        if (q(r.filters[i]) == dialog.selectedNameFilter()) filterIndex = int(i);
    return true;
}

void WidgetPrompts::busy(bool on)
{
    // Without a QApplication there is no cursor to change, and the count stays untouched.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on) {
        // Only the change from 0 to 1 pushes the cursor and only the change from 1 to 0 pops it;
        // busy(false) at 0 is ignored. The sequence on, on, off leaves the wait cursor up with the
        // count at 1.
        if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_ > 0) {
        if (--busy_ == 0) QApplication::restoreOverrideCursor();
    }
}

}  // namespace tavro::ui
