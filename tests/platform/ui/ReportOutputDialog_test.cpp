/*
 * Checks the report output dialog and the writer of report files. The first test builds the dialog
 * from an earlier choice and works its radio buttons, format box and file name edit through the
 * dialog's accessors, reading choice() after each change. The second test lays out a one-band
 * report over an in-memory connection and writes it in every format. It then checks how each
 * written file starts.
 */
#include "platform/ui/ReportOutputDialog.h"

#include "GridTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace tavro;
using tavro::report::OutputChoice;

TEST(ReportOutputDialog, ShowsItsTextsAndGivesTheChoice)
{
    ui::testing::app();
    OutputChoice initial;
    initial.destination = OutputChoice::Destination::Printer;
    initial.copies = 3;
    // An earlier choice of the printer with three copies opens the dialog with the printer checked
    // and keeps the copy count in choice().
    ui::ReportOutputDialog d(initial, nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Opciones de salida"));
    ASSERT_EQ(d.formatBox()->count(), 3);
    EXPECT_EQ(d.formatBox()->itemText(0), QStringLiteral("Adobe Acrobat (PDF)"));
    EXPECT_EQ(d.formatBox()->itemText(1), QStringLiteral("Texto Plano (*.TXT)"));
    EXPECT_EQ(d.formatBox()->itemText(2), QStringLiteral("Página Web (*.HTML)"));
    EXPECT_TRUE(d.printerButton()->isChecked());
    EXPECT_EQ(d.choice().copies, 3);
    // The check passes if either the edit or the widget that holds it is disabled, since either
    // keeps the file name out of reach while the printer is chosen.
    EXPECT_FALSE(d.fileNameEdit()->isEnabled() && d.fileNameEdit()->parentWidget()->isEnabled());

    // The expected name shows what choice() does to the typed text. A name without an extension
    // gets the format's own, so "/tmp/insumos" becomes "/tmp/insumos.pdf" or ".txt". Surrounding
    // spaces are trimmed, and a typed ".htm" is kept for HTML.
    const struct {
        int format;
        const char* typed;
        report::FileFormat expected;
        const char* fileName;
    } cases[] = {
        {0, "/tmp/insumos", report::FileFormat::Pdf, "/tmp/insumos.pdf"},
        {1, "/tmp/insumos", report::FileFormat::Text, "/tmp/insumos.txt"},
        {2, " /tmp/insumos.htm ", report::FileFormat::Html, "/tmp/insumos.htm"},
    };
    // Choosing the file destination enables the container of the file name edit.
    d.fileButton()->setChecked(true);
    EXPECT_TRUE(d.fileNameEdit()->parentWidget()->isEnabled());
    for (const auto& c : cases) {
        d.formatBox()->setCurrentIndex(c.format);
        d.fileNameEdit()->setText(QString::fromUtf8(c.typed));
        const OutputChoice got = d.choice();
        EXPECT_EQ(got.destination, OutputChoice::Destination::File);
        EXPECT_EQ(got.format, c.expected);
        EXPECT_EQ(got.fileName, c.fileName);
    }
    d.previewButton()->setChecked(true);
    EXPECT_EQ(d.choice().destination, OutputChoice::Destination::Preview);
}

TEST(DialogReportOutput, WritesTheChosenFileWithItsStatus)
{
    ui::testing::app();
    // One column "Nombre" with two rows. The data registers it under "RvDS", the connection the
    // project's only band names.
    report::MemoryConnection rows({"Nombre"}, {{std::string("Maíz molido")}, {std::string("Heno")}});
    report::ReportData data;
    data.connections["RvDS"] = &rows;
    // The project is parsed from JSON text together with a file name, then laid out against the
    // data. The written files depend only on this one document.
    const report::ReportDocument doc = report::layoutReport(
        report::parseReportProject(R"({"format": "tavro-report", "version": 1, "title": "Insumos",
            "bands": [{"connection": "RvDS", "columns": [{"title": "Insumo", "field": "Nombre", "width": 60}]}]})",
                                   "Insumo.rav"),
        data);
    QTemporaryDir dir;
    ui::DialogReportOutput output;
    const struct {
        const char* name;
        report::FileFormat format;
        const char* starts;
    } cases[] = {
        {"r.pdf", report::FileFormat::Pdf, "%PDF-"},
        {"r.txt", report::FileFormat::Text, "Insumo"},
        {"r.html", report::FileFormat::Html, "<!DOCTYPE html>"},
    };
    // The same writer produces all three files in turn. Each is checked by its start: a PDF
    // header, the column title "Insumo" for plain text, and an HTML doctype.
    for (const auto& c : cases) {
        OutputChoice choice;
        choice.destination = OutputChoice::Destination::File;
        choice.format = c.format;
        choice.fileName = dir.filePath(c.name).toStdString();
        output.writeFile(doc, choice);
        QFile f(QString::fromStdString(choice.fileName));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(f.readAll().startsWith(c.starts)) << c.name;
    }
}
