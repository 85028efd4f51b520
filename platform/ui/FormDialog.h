#pragma once
// A small modal dialog of the windows: Enter moves the focus to the next
// control, as Tab does, unless the focused control carries a tag (OK 1,
// Cancel 2), so Enter on a button still presses it.

#include <QDialog>

#include <functional>
#include <string>

class QBoxLayout;
class QPushButton;

namespace tavro::ui {

class FormDialog : public QDialog {
public:
    explicit FormDialog(QWidget* parent = nullptr);

    // The tag that keeps Enter for a control.
    static void setTag(QWidget* widget, int tag);
    static int tag(const QWidget* widget);

    // Adds the dialog's OK (default, tag 1) and Cancel (tag 2) buttons to the
    // row, wired to accept and reject.
    void addOkCancel(QBoxLayout* row, const char* okText, const char* cancelText, QPushButton*& ok,
                     QPushButton*& cancel);

    // What OK must pass: a text the check answers is shown as an error and the
    // dialog stays open for a correction (empty: it closes).
    void setAcceptCheck(std::function<std::string()> check) { acceptCheck_ = std::move(check); }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<std::string()> acceptCheck_;
};

}  // namespace tavro::ui
