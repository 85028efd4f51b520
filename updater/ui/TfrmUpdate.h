#pragma once
// The Update wizard: the pages of the two products, the log, the progress bar
// and the buttons.  All the work is ProductUpdater's; the window shows what
// its sinks report and hands it the clicks.  Every component carries its
// name as its object name ("btAct", "Salida", ...).

#include "updater/ProductUpdater.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace tavro::updater {

class TfrmUpdate : public QDialog {
public:
    explicit TfrmUpdate(ProductUpdater::Options options, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    ProductUpdater& updater() { return updater_; }
    // The start found a new copy of the updater and its script is running:
    // the program ends without showing the window.
    bool EndsForReplacement() const { return replacement_ == SelfReplacement::Started; }
    SelfReplacement Replacement() const { return replacement_; }

protected:
    void reject() override;   // Esc is "&Salir"
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makePage(const char* name, const QString& text, QWidget* controls);
    QWidget* makeUpdateControls(int backTag, const char* back, const char* act, const char* abort,
                                const char* internet, const char* local);
    void showPage(int page);
    void appendLog(const std::string& text);
    void showProgress(std::int64_t maximum, std::int64_t position);
    QPushButton* button(const char* name) const;

    ProductUpdater updater_;
    SelfReplacement replacement_ = SelfReplacement::None;
    QTabWidget* pc_ = nullptr;
    QPlainTextEdit* Salida_ = nullptr;
    QProgressBar* ProgressBar1_ = nullptr;
    QLabel* lv_ = nullptr;
    QPushButton* btOmitir_ = nullptr;
    std::int64_t progressScale_ = 1;
};

}  // namespace tavro::updater
