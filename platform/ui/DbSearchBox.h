#pragma once
// A text box that moves a dataset to the first row whose field begins with
// what is typed (the grids' prefix search); without a match the cursor stays.

#include <QLineEdit>

#include <string>

namespace tavro::db {
class Dataset;
}

namespace tavro::ui {

class DbSearchBox : public QLineEdit {
public:
    explicit DbSearchBox(QWidget* parent = nullptr);

    // Not owned; it outlives the box or is taken away first.
    void setTarget(db::Dataset* dataset, std::string field, bool caseInsensitive);
    // Searches for the text now; true when a row begins with it.
    bool search(const QString& text);

private:
    db::Dataset* ds_ = nullptr;
    std::string field_;
    bool caseInsensitive_ = false;
};

}  // namespace tavro::ui
