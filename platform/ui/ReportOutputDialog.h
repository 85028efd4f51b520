#pragma once
// The output of the printed reports on the windows' side: the dialog
// "Opciones de salida" (preview, printer or file; copies, collation, duplex;
// printer setup), the preview "Vista preliminar del reporte", printing and
// file output with the status "Estado del reporte" page by page.

#include "platform/report/ReportOutput.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace tavro::ui {

class ReportOutputDialog : public QDialog {
public:
    // printer: the one "Configurar impresora..." sets up (not owned; may be null).
    ReportOutputDialog(const report::OutputChoice& initial, QPrinter* printer, QWidget* parent = nullptr);

    report::OutputChoice choice() const;

    QRadioButton* previewButton() const { return preview_; }
    QRadioButton* printerButton() const { return printer_; }
    QRadioButton* fileButton() const { return file_; }
    QComboBox* formatBox() const { return format_; }
    QLineEdit* fileNameEdit() const { return fileName_; }
    QSpinBox* copiesBox() const { return copies_; }

    void accept() override;

private:
    void browse();
    void updateEnabled();

    QPrinter* device_;
    QRadioButton *preview_, *printer_, *file_;
    QComboBox* format_;
    QLineEdit* fileName_;
    QSpinBox* copies_;
    QCheckBox *collate_, *duplex_;
    QWidget *fileRow_, *printerRow_;
};

// The output the windows install in the reports module.
class DialogReportOutput final : public report::ReportOutput {
public:
    explicit DialogReportOutput(QWidget* parent = nullptr);
    ~DialogReportOutput() override;

    bool chooseOutput(const report::ReportDocument& doc, report::OutputChoice& choice) override;
    void preview(const report::ReportDocument& doc) override;
    void print(const report::ReportDocument& doc, const report::OutputChoice& choice) override;
    void writeFile(const report::ReportDocument& doc, const report::OutputChoice& choice) override;

private:
    QWidget* parent_;
    std::unique_ptr<QPrinter> printer_;
    report::OutputChoice last_;   // the dialog opens with the previous choice
};

}  // namespace tavro::ui
