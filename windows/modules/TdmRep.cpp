/*
 * Runs the catalog reports and the spreadsheet exports. Each CatalogReport maps to a report
 * project file and an ordered list of SQL queries. Layout loads the project, opens the queries on
 * the work database with the record code bound, exposes each under a fixed connection name and
 * lays out the document, which Run hands to the output. The report folder is made on demand, and
 * the default one is seeded with the shipped projects. Exports build a workbook and save it
 * through SaveAndOpen, into the report folder or a documents folder.
 */
#include "windows/modules/TdmRep.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/format/FormatFloat.h"
#include "platform/fs/Folders.h"
#include "platform/ui/DatasetModel.h"
#include "windows/rules/DatasetSheets.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <unordered_map>

namespace tavro {

TdmRep* dmRep = nullptr;

namespace {

// The connections the projects read, each bound to one query for good.
constexpr const char* kConnections[] = {"RvDS", "RvDSdos", "RvDS3", "RvDS4", "RvDS5"};

// One query of a report: its SQL and the name of the parameter that takes the record code.
struct QuerySpec {
    const char* sql;
    const char* param;   // bound to the routine's code; null for none
};

// The query list is ordered: the i-th query feeds the i-th name in kConnections, which the
// project's layout reads.
struct ReportSpec {
    CatalogReport report;
    const char* project;
    std::vector<QuerySpec> queries;
};

// The names of a record's price and dry-matter nutrients are joined from the
// outside: a formula, group or mix without them (a mix made in the program
// has no dry-matter nutrient) is still listed, the missing name empty.
const std::vector<ReportSpec>& reportSpecs()
{
    // InsVal and InsValAll share the InsVal project, as do NutVal and NutValAll; the single-record
    // form binds the code, and the other lists every record. No report here has more than five
    // queries, the count of connection names.
    static const std::vector<ReportSpec> specs = {
        {CatalogReport::ForDet, "ForDet",
         {{"Select A.Codigo, A.Nombre, B.Nombre as Precio, C.Nombre as MS, Cons, TCO, DefCon From LR A "
           "Left Join Nut B On (A.Precio = B.Codigo) Left Join Nut C On (A.MS = C.Codigo) Where (A.Codigo =:For)",
           "For"},
          {"Select A.*, B.Nombre From RIn A, Ins B Where (A.CNI = B.Codigo) and (A.LR =:For)", "For"},
          {"Select A.*, B.Nombre, B.Unidad From RNu A, Nut B Where (A.CNI = B.Codigo) and (A.LR =:For)", "For"}}},
        {CatalogReport::GrupoDet, "GrupoDet",
         {{"Select A.Codigo, A.Nombre, B.Nombre as Precio, C.Nombre as MS, TCO From Cat A Left Join Nut B On "
           "(A.Precio = B.Codigo) Left Join Nut C On (A.MS = C.Codigo) Where (A.Codigo =:Cat)", "Cat"},
          {"Select A.Cat, A.Nombre, B.Nombre as Precio, C.Nombre as MS, TCO, Cons From LR A Left Join Nut B On "
           "(A.Precio = B.Codigo) Left Join Nut C On (A.MS = C.Codigo) Where (A.Cat =:Cat)", "Cat"},
          {"Select A.Cat, A.Nombre, B.Nombre as MS, EnMS From MM A Left Join Nut B On (A.MS = B.Codigo) Where "
           "(A.Cat =:Cat)", "Cat"},
          {"Select A.Cat, B.Nombre as Ins From EI A, Ins B Where (A.CNI = B.Codigo) and (A.Cat =:Cat)", "Cat"},
          {"Select A.Cat, B.Nombre as Nut From EN A, Nut B Where (A.CNI = B.Codigo) and (A.Cat =:Cat)", "Cat"}}},
        {CatalogReport::Grupo, "Grupo",
         {{"Select A.Codigo, A.Nombre, B.Nombre as Precio, C.Nombre as MS, TCO From Cat A Left Join Nut B On "
           "(A.Precio = B.Codigo) Left Join Nut C On (A.MS = C.Codigo) Order by A.Nombre", nullptr},
          {"Select Cat, Count (Codigo) as QLR From LR Group By Cat", nullptr},
          {"Select Cat, Count (Codigo) as QMM From MM Group By Cat", nullptr},
          {"Select Cat, Count (CNI) as QEI From EI Group By Cat", nullptr},
          {"Select Cat, Count (CNI) as QEN From EN Group By Cat", nullptr}}},
        {CatalogReport::InsVal, "InsVal",
         {{"Select Codigo, Nombre, Redondeo From Ins Where Codigo =:Ins", "Ins"},
          {"Select B.Ins, A.Nombre, A.Unidad, B.Valor From Nut A, Val B Where (A.Codigo = B.Nut) and (B.Ins = :Ins)",
           "Ins"}}},
        {CatalogReport::InsValAll, "InsVal",
         {{"Select Codigo, Nombre, Redondeo From Ins Order by Nombre", nullptr},
          {"Select B.Ins, A.Nombre, A.Unidad, B.Valor From Nut A, Val B Where A.Codigo = B.Nut", nullptr}}},
        {CatalogReport::Insumo, "Insumo", {{"Select Nombre, Redondeo From Ins Order by Nombre", nullptr}}},
        {CatalogReport::NutVal, "NutVal",
         {{"Select Codigo, Nombre, Unidad From Nut Where Codigo =:Nut", "Nut"},
          {"Select B.Nut, A.Nombre, B.Valor From Ins A, Val B Where (A.Codigo = B.Ins) and (B.Nut = :Nut)", "Nut"}}},
        {CatalogReport::NutValAll, "NutVal",
         {{"Select Codigo, Nombre, Unidad From Nut Order by Nombre", nullptr},
          {"Select B.Nut, A.Nombre, B.Valor From Ins A, Val B Where A.Codigo = B.Ins", nullptr}}},
        {CatalogReport::Nutriente, "Nutriente",
         {{"Select A.Nombre, A.Unidad, B.Tipo From Nut A Left Join TN B On A.Tipo=B.Codigo Order by A.Nombre",
           nullptr}}},
        // Both tables have a Codigo: the key nutrient's is meant; one that names
        // no nutrient is listed with the name empty.
        {CatalogReport::NutCla, "NutCla",
         {{"Select A.Codigo, A.Nombre, B.Nombre as Nombre1 From NutCla A Left Join Nut B On A.IdNut=B.Codigo "
           "Order by A.Codigo", nullptr}}},
    };
    return specs;
}

const ReportSpec& specOf(CatalogReport r)
{
    for (const ReportSpec& s : reportSpecs())
        if (s.report == r) return s;
    // Any CatalogReport not in the table ends the run here, before a project is loaded.
    throw report::ReportError("Reporte desconocido.");
}

// A query's rows as a report connection.
class DatasetConnection final : public report::ReportConnection {
public:
    // Only a reference is held, so the query must outlive the connection; Layout ensures this by
    // declaration order.
    explicit DatasetConnection(const db::Dataset& ds) : ds_(ds) {}
    int fieldIndex(std::string_view name) const override { return ds_.fieldIndex(name); }
    int rowCount() const override { return ds_.rowCount(); }
    // Each database kind maps to the report value of the same kind; a null gives an empty report
    // value.
    report::ReportValue value(int row, int field) const override
    {
        const db::Value& v = ds_.value(row, field);
        switch (v.kind()) {
        case db::Value::Kind::Integer: return v.integer();
        case db::Value::Kind::Real: return v.real();
        case db::Value::Kind::Text: return v.text();
        case db::Value::Kind::Null: break;
        }
        return {};
    }

private:
    const db::Dataset& ds_;
};

// Closes the queries of one run in reverse order, also when the run fails.
struct OpenQueries {
    std::vector<std::unique_ptr<db::Query>> queries;
    ~OpenQueries()
    {
        for (auto it = queries.rbegin(); it != queries.rend(); ++it) (*it)->close();
    }
};

std::string dayNumberText()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Whole days since the platform's day zero, plus the elapsed fraction of today: at 18:00 the
    // fraction is 64800000 / 86400000 = 0.75.
    const double days = double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    // The platform's default float text: shortest form at 15 significant digits.
    return FormatFloat("", static_cast<long double>(days));
}

void tellWhereSaved(const std::string& path)
{
    prompts().message("No se pudo abrir la planilla con el programa del escritorio.\nSe guardó en " + path + ".",
                      "", MessageKind::Information, mbOK);
}

}  // namespace

TdmRep::TdmRep() = default;

std::string TdmRep::shippedReportFolder()
{
    return programDataFolder("reports");
}

namespace {

bool isDefaultReportFolder(const QDir& folder)
{
    const QString defaultFolder = QString::fromStdString(joinPath(appDataFolder(), "Reportes"));
    // Both paths are made absolute and cleaned, so a trailing slash or a ".." step still matches
    // the default folder.
    return QDir::cleanPath(folder.absolutePath()) == QDir::cleanPath(defaultFolder);
}

}  // namespace

bool TdmRep::MakeReportFolder(const std::string& path)
{
    const QDir folder(QString::fromStdString(path));
    // An empty path is refused before anything is made; an existing folder is accepted as it is,
    // with no projects copied into it.
    if (path.empty()) return false;
    if (folder.exists()) return true;
    if (!QDir().mkpath(folder.absolutePath())) return false;
    // The settings' default folder holds the shipped projects from the start.
    if (isDefaultReportFolder(folder)) {
        const QDir shipped(QString::fromStdString(shippedReportFolder()));
        // Only *.rav files are copied, from the shipped folder into the folder just made.
        for (const QString& name : shipped.entryList({QStringLiteral("*.rav")}, QDir::Files))
            QFile::copy(shipped.filePath(name), folder.filePath(name));
    }
    return true;
}

std::string TdmRep::reportFolder() const
{
    // With no folder set, the shipped projects are read in place.
    if (ReportFolder.empty()) return shippedReportFolder();
    const QDir folder(QString::fromStdString(ReportFolder));
    if (folder.exists()) return ReportFolder;
    // The settings' default folder is made on first use, with the shipped projects in it.
    if (!isDefaultReportFolder(folder)) return ReportFolder;
    // If the default folder cannot be made, the shipped folder is used instead.
    if (!MakeReportFolder(ReportFolder)) return shippedReportFolder();
    return ReportFolder;
}

std::string TdmRep::projectFile(const std::string& name) const
{
    return fileInFolder(reportFolder(), name + ".rav");
}

report::ReportDocument TdmRep::Layout(CatalogReport which, int code, const std::string& group)
{
    const ReportSpec& spec = specOf(which);
    // The project first: a missing or damaged one runs no query.
    const report::ReportProject project = report::loadReportProject(projectFile(spec.project));
    db::Database& database = db::Database::alias(db::kWorkDatabaseAlias);
    OpenQueries open;
    // Declared after open, so the connections are destroyed first and none outlives the query it
    // reads; data, declared later still, goes before both.
    std::vector<std::unique_ptr<DatasetConnection>> connections;
    report::ReportData data;
    for (std::size_t i = 0; i < spec.queries.size(); ++i) {
        auto q = std::make_unique<db::Query>(database, spec.queries[i].sql);
        // Every parameterised query takes the same code; for example, ForDet with code 12 binds
        // :For to 12 in all three of its queries.
        if (spec.queries[i].param) q->param(spec.queries[i].param).setInteger(code);
        // The query is moved into open before open() runs, so one whose open throws is still
        // closed on the way out.
        open.queries.push_back(std::move(q));
        open.queries.back()->open();
        connections.push_back(std::make_unique<DatasetConnection>(*open.queries.back()));
        // Connection names follow the query's position: the second query is RvDSdos, the third
        // RvDS3.
        data.connections[kConnections[i]] = connections.back().get();
    }
    data.parameters["Usuario"] = ReportUser;
    data.parameters["DB"] = ReportDatabase;
    // The group text reaches only the ForDet layout; other reports ignore it.
    if (which == CatalogReport::ForDet) data.parameters["Grupo"] = group;
    return report::layoutReport(project, data);
}

void TdmRep::Run(CatalogReport which, int code, const std::string& group)
{
    const report::ReportDocument doc = Layout(which, code, group);
    report::deliverReport(Output, doc);
}

std::unique_ptr<RepListPicker> TdmRep::ShowReportPicker(int kind)
{
    // Kinds outside 1 to 4 get no picker and no message.
    if (kind < 1 || kind > 4) return nullptr;
    auto picker = std::make_unique<RepListPicker>(db::Database::alias(db::kWorkDatabaseAlias));
    picker->setKind(kind);
    // A non-empty list goes back with its query open; an empty one is closed and the user told,
    // and the caller gets null.
    if (!picker->que.isEmpty()) return picker;
    picker->que.close();
    prompts().message(kNothingToShow, "", MessageKind::Information, mbOK);
    return nullptr;
}

std::unique_ptr<RepListPicker> TdmRep::PickFormulaOfGroup(int kind)
{
    // The kind-3 list is shown whatever kind is asked; kind only decides what comes back.
    std::unique_ptr<RepListPicker> picker = ShowReportPicker(3);
    if (!picker) return nullptr;
    const DialogResult r = Pickers ? Pickers->showRepList(*picker) : DialogResult::Cancel;
    // Any result but Cancel counts as a choice. With kind 4 the picker is switched and returned; a
    // cancel, a missing Pickers or another kind gets null, freeing the picker here.
    if (r != DialogResult::Cancel && kind == 4) {
        picker->setKind(4);   // Tag holds the chosen group
        return picker;
    }
    return nullptr;
}

std::string TdmRep::exportFolder() const
{
    if (!ReportFolder.empty()) {
        // Made as a report run makes it (the default one with the shipped
        // projects), so that the first export lands where the later ones do.
        reportFolder();
        // mkpath also makes a non-default folder that reportFolder left unmade.
        QDir().mkpath(QString::fromStdString(ReportFolder));
    }
    const QFileInfo folder(QString::fromStdString(ReportFolder));
    // The folder is used only if it exists and can be written; otherwise the documents folder is
    // tried, then home.
    if (!ReportFolder.empty() && folder.isDir() && folder.isWritable()) return ReportFolder;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || !QDir().mkpath(docs)) docs = QDir::homePath();
    return docs.toStdString();
}

std::string TdmRep::exportFileName()
{
    // The day number carries the time to the millisecond, so exports at different moments start
    // from different names.
    return sheet::workbookFileName("QuorRep" + dayNumberText() + ".xls");
}

std::string TdmRep::SaveAndOpen(const sheet::Workbook& book, const std::string& fileName)
{
    const std::string path = joinPath(exportFolder(), fileName);
    book.save(path);
    // OpenDocument is an optional hook; when it is unset or reports failure, the user is told the
    // path instead. The path is returned either way.
    if (!OpenDocument || !OpenDocument(path)) tellWhereSaved(path);
    return path;
}

void TdmRep::AddGridSheet(sheet::Workbook& book, const std::string& name, const ui::DatasetModel& grid,
                          const std::vector<int>& columns)
{
    // An empty column list means every grid column, in order.
    std::vector<int> cols = columns;
    if (cols.empty())
        for (int c = 0; c < grid.columnCount(); ++c) cols.push_back(c);
    std::vector<std::string> titles;
    for (int c : cols) titles.push_back(grid.headerData(c, Qt::Horizontal).toString().toStdString());
    sheet::Sheet& s = book.addSheet(name);
    s.setHeader(titles);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (const char* format = dateFormatOf(grid.columnType(cols[i]))) s.setNumberFormat(int(i), format);
    for (int row = 0; row < grid.rowCount(); ++row) {
        std::vector<sheet::Cell> cells;
        cells.reserve(cols.size());
        // shownCell builds each cell from the value together with the column's type and display
        // format.
        for (int c : cols) cells.push_back(shownCell(grid.value(row, c), grid.columnType(c), grid.displayFormat(c)));
        s.addRow(std::move(cells));
    }
}

std::string TdmRep::ExportGrid(const ui::DatasetModel& grid, const std::vector<int>& columns)
{
    // Read by row: the dataset's cursor, and so the grid's current row, stays.
    sheet::Workbook book;
    AddGridSheet(book, "Hoja1", grid, columns);
    return SaveAndOpen(book, exportFileName());
}

std::string TdmRep::ListDatabase()
{
    db::Database& database = db::Database::alias(db::kWorkDatabaseAlias);
    // Cancelling either list, or keeping nothing in it, throws ReportError with kCancelled or that
    // list's own message, so no workbook is made.
    auto choose = [&](const char* kind, const char* sql, const char* none) {
        auto list = std::make_unique<CheckListPicker>(database, kind, sql);
        list->FillList(true);
        const DialogResult r = Pickers ? Pickers->showCheckList(*list) : DialogResult::Cancel;
        if (r != DialogResult::Ok) throw report::ReportError(kCancelled);
        list->KeepSelected();
        if (list->count() == 0) throw report::ReportError(none);
        return list;
    };
    const auto ingredients = choose("Insumos", "SELECT CODIGO, NOMBRE FROM INS ORDER BY NOMBRE", kNoIngredient);
    const auto nutrients = choose("Nutrientes", "SELECT CODIGO, NOMBRE FROM NUT ORDER BY NOMBRE", kNoNutrient);

    // Columns by position: copies of an ingredient share its name.
    std::unordered_map<int, std::size_t> columnOf;
    std::vector<std::string> header = {"Nutrientes", "Unidad"};
    for (int i = 0; i < ingredients->count(); ++i) {
        // emplace keeps the first column for a code, so a code listed twice gets its values only
        // in its first column.
        columnOf.emplace(ingredients->code(i), header.size());
        header.push_back(ingredients->name(i));
    }
    sheet::Workbook book;
    sheet::Sheet& s = book.addSheet("Listado");
    s.setHeader(header);
    // One query is reused for every nutrient: it is closed before the parameter is rebound, then
    // reopened.
    db::Query q4(database, "SELECT INS, VALOR, UNIDAD FROM NUT, VAL WHERE (NUT = CODIGO) AND (NUT = :Nut) ORDER BY INS");
    for (int n = 0; n < nutrients->count(); ++n) {
        q4.close();
        q4.param("Nut").setInteger(nutrients->code(n));
        q4.open();
        // Cells left unset stay empty, for an ingredient with no value for this nutrient or with a
        // null value.
        std::vector<sheet::Cell> row(header.size());
        row[0] = nutrients->name(n);
        // The unit comes from the first row, so a nutrient no ingredient has a value for gets no
        // unit.
        row[1] = q4.isEmpty() ? std::string() : q4.value(0, 2).asString();
        for (int r = 0; r < q4.rowCount(); ++r) {
            // Rows for ingredients that were not chosen find no column and are skipped.
            const auto it = columnOf.find(static_cast<int>(q4.value(r, 0).asInteger()));
            if (it != columnOf.end() && !q4.value(r, 1).isNull()) row[it->second] = q4.value(r, 1).asMoney();
        }
        s.addRow(std::move(row));
    }
    q4.close();
    return SaveAndOpen(book, exportFileName());
}

}  // namespace tavro
