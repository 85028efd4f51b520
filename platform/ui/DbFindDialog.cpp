/*
 * Builds the modeless search dialog and runs its search. find reads the chosen field's index, asks
 * the dataset to locate the text from the first row with the dialog's match and case options, and
 * reports a miss through the prompts.
 */
#include "platform/ui/DbFindDialog.h"

#include "platform/Prompts.h"
#include "platform/ui/Guard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

DbFindDialog::DbFindDialog(QWidget* parent)
    : QDialog(parent), text_(new QLineEdit(this)), fieldLabel_(new QLabel(QStringLiteral("&En:"), this)),
      field_(new QComboBox(this)), find_(new QPushButton(QStringLiteral("&Buscar"), this))
{
    setWindowTitle(QStringLiteral("Búsqueda"));
    // Modeless, so execute can show it again later and the window behind stays usable between
    // searches.
    setModal(false);
    auto* form = new QFormLayout;
    auto* textLabel = new QLabel(QStringLiteral("&Texto:"), this);
    textLabel->setBuddy(text_);
    fieldLabel_->setBuddy(field_);
    text_->setMinimumWidth(220);
    form->addRow(textLabel, text_);
    form->addRow(fieldLabel_, field_);
    auto* buttons = new QDialogButtonBox(this);
    find_->setDefault(true);
    buttons->addButton(find_, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The button calls find() without an argument, which reads the line edit's text; the call goes
    // through runGuarded.
    connect(find_, &QPushButton::clicked, this, [this] { runGuarded([this] { find(); }); });
    // Close hides the dialog rather than destroying it, so the fields, the chosen field and the
    // text are kept for the next execute.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // With no fields the label and chooser are hidden and the chooser's index is -1, so find
    // returns false until fields are set.
    setSearchFields({});
}

void DbFindDialog::setSearchFields(std::vector<SearchField> fields)
{
    fields_ = std::move(fields);
    field_->clear();
    // An empty title falls back to the field's own name.
    for (const SearchField& f : fields_) field_->addItem(f.title.isEmpty() ? QString::fromStdString(f.field) : f.title);
    // One field needs no choosing.
    fieldLabel_->setVisible(fields_.size() > 1);
    field_->setVisible(fields_.size() > 1);
}

QString DbFindDialog::text() const { return text_->text(); }
void DbFindDialog::setText(const QString& text) { text_->setText(text); }
int DbFindDialog::fieldIndex() const { return field_->currentIndex(); }
void DbFindDialog::setFieldIndex(int index) { field_->setCurrentIndex(index); }

void DbFindDialog::execute()
{
    show();
    raise();
    activateWindow();
    text_->setFocus();
    text_->selectAll();
}

std::string DbFindDialog::notFoundText(const QString& text)
{
    return "No se encontró \"" + text.toStdString() + "\".";
}

bool DbFindDialog::find(const QString& text)
{
    const int index = fieldIndex();
    // No dataset, a closed one, or an index outside the fields (-1 for an empty chooser) returns
    // false without telling the user.
    if (!ds_ || !ds_->active() || index < 0 || index >= int(fields_.size())) return false;
    db::LocateOptions o;
    o.caseInsensitive = caseInsensitive_;
    o.match = match_;
    // The search starts at row 0, not at the current row, so searching the same text again finds
    // the same row.
    o.fromRow = 0;
    if (ds_->locate(fields_[std::size_t(index)].field, {db::Value(text.toStdString())}, o)) return true;
    // Only a miss is reported here, with the dialog's title as caption; an exception from locate
    // goes to the caller.
    prompts().message(notFoundText(text), windowTitle().toStdString(), MessageKind::Information, mbOK);
    return false;
}

}  // namespace tavro::ui
