#pragma once
// The search dialog of the catalogue windows ("Búsqueda"): the user types a
// text, chooses one of the window's search fields and presses "Buscar"; the
// dataset moves to the first row, counted from the first record, whose field
// matches (by default: begins with the text, letter case counting).  A text
// that matches no row is reported and the cursor stays.  Modeless, as a find
// dialog is: the user may search again without closing it.

#include <QDialog>

#include <string>
#include <vector>

#include "platform/db/Dataset.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavro::ui {

class DbFindDialog : public QDialog {
public:
    struct SearchField {
        std::string field;   // the dataset's field
        QString title;       // as the chooser shows it
    };

    explicit DbFindDialog(QWidget* parent = nullptr);

    // Not owned; it outlives the dialog or is taken away first.
    void setDataset(db::Dataset* dataset) { ds_ = dataset; }
    db::Dataset* dataset() const { return ds_; }
    void setSearchFields(std::vector<SearchField> fields);
    const std::vector<SearchField>& searchFields() const { return fields_; }
    void setMatch(db::LocateMatch match) { match_ = match; }
    db::LocateMatch match() const { return match_; }
    void setCaseInsensitive(bool on) { caseInsensitive_ = on; }
    bool caseInsensitive() const { return caseInsensitive_; }

    // Shows the dialog (again) with its text selected.
    void execute();
    // The search of the "Buscar" button on the chosen field; false (and the
    // user told) when no row matches.
    bool find(const QString& text);
    bool find() { return find(text()); }

    QString text() const;
    void setText(const QString& text);
    int fieldIndex() const;          // the chosen search field
    void setFieldIndex(int index);
    QPushButton* findButton() const { return find_; }

    // "No se encontró "texto"."
    static std::string notFoundText(const QString& text);

private:
    db::Dataset* ds_ = nullptr;
    std::vector<SearchField> fields_;
    db::LocateMatch match_ = db::LocateMatch::Prefix;
    bool caseInsensitive_ = false;
    QLineEdit* text_;
    QLabel* fieldLabel_;
    QComboBox* field_;
    QPushButton* find_;
};

}  // namespace tavro::ui
