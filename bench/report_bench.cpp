// report_bench: times the catalogue reports on a work file.
//
//   report_bench FILE [--repeat N] [--out DIR]
//       opens FILE (e.g. one made by "workfile_bench make"), lays out the
//       largest catalogue report (every ingredient with its values) and
//       writes it to PDF and to text N times (5 by default); prints the
//       medians "report_pdf_ms" and "report_text_ms" (query, layout and
//       file together) and "report_layout_ms".  With --out, writes one PDF
//       of every report of the reports module into DIR to look at.
//
// The application-data folder is a temporary one, so the user's own is never
// touched; the report projects are the ones shipped beside this tool.

#include "platform/format/FormatSettings.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportText.h"
#include "storage/DBDefinition.h"
#include "storage/Tdmqvv.h"
#include "windows/modules/TdmRep.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tavro;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int FirstCode(db::Database& d, const char* table)
{
    db::Query q(d, std::string("SELECT MIN(Codigo) FROM ") + table);
    q.open();
    return int(q.fieldAt(0).asInteger());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string file, out;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else if (file.empty()) file = argv[i];
        else file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: report_bench FILE [--repeat N] [--out DIR]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    file = QDir::current().absoluteFilePath(QString::fromStdString(file)).toStdString();
    QTemporaryDir appData, scratch;
    setenv("XDG_DATA_HOME", appData.path().toUtf8().constData(), 1);
    Tdmqvv module;
    module.OpenWorkFile(file);
    if (module.Status != 0) return std::printf("status %d\n", module.Status), 1;
    TdmRep rep;
    rep.ReportUser = "Banco de pruebas";
    rep.ReportDatabase = DBDef.Nombre;
    rep.ReportFolder = TdmRep::shippedReportFolder();
    try {
        std::vector<double> layout, pdf, text;
        int pages = 0;
        for (int r = 0; r < repeat; ++r) {
            auto t = Clock::now();
            const report::ReportDocument doc = rep.Layout(CatalogReport::InsValAll);
            layout.push_back(Ms(t));
            pages = int(doc.pages.size());
            const double laid = layout.back();
            t = Clock::now();
            report::writeReportFile(doc, scratch.filePath("r.pdf").toStdString(), report::FileFormat::Pdf);
            pdf.push_back(laid + Ms(t));
            t = Clock::now();
            report::writeReportFile(doc, scratch.filePath("r.txt").toStdString(), report::FileFormat::Text);
            text.push_back(laid + Ms(t));
        }
        std::printf("pages %d\n", pages);
        std::printf("report_layout_ms %.1f\n", Median(layout));
        std::printf("report_pdf_ms %.1f\n", Median(pdf));
        std::printf("report_text_ms %.1f\n", Median(text));
        if (!out.empty()) {
            QDir().mkpath(QString::fromStdString(out));
            db::Database& d = module.db;
            db::Query group(d, "SELECT Nombre FROM Cat WHERE Codigo = " + std::to_string(FirstCode(d, "Cat")));
            group.open();
            const struct {
                CatalogReport report;
                const char* name;
                int code;
            } all[] = {
                {CatalogReport::ForDet, "ForDet", FirstCode(d, "LR")},
                {CatalogReport::GrupoDet, "GrupoDet", FirstCode(d, "Cat")},
                {CatalogReport::Grupo, "Grupo", 0},
                {CatalogReport::InsVal, "InsVal", FirstCode(d, "Ins")},
                {CatalogReport::Insumo, "Insumo", 0},
                {CatalogReport::NutVal, "NutVal", FirstCode(d, "Nut")},
                {CatalogReport::Nutriente, "Nutriente", 0},
                {CatalogReport::NutCla, "NutCla", 0},
            };
            for (const auto& a : all) {
                const std::string path = out + "/" + a.name + ".pdf";
                report::writeReportFile(rep.Layout(a.report, a.code, group.fieldAt(0).asString()), path,
                                        report::FileFormat::Pdf);
                std::printf("wrote %s\n", path.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    module.CloseWorkFile();
    return 0;
}
