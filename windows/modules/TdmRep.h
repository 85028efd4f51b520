#pragma once
// The reports module: the printed catalogue reports (report projects
// "<folder>/<Name>.rav" filled from queries on the work database), the item
// pickers of the report actions, and the spreadsheet exports of grids and of
// the whole database.  It shows nothing itself: the pickers, the output
// dialog and the opening of a workbook go through interfaces the windows
// install (tests script them).

#include "platform/db/Dataset.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportOutput.h"
#include "platform/spreadsheet/Workbook.h"
#include "windows/rules/DatasetSheets.h"
#include "windows/rules/ReportPickerDialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

namespace ui {
class DatasetModel;
}

// The reports the module runs; each names its project file.
enum class CatalogReport { ForDet, GrupoDet, Grupo, InsVal, InsValAll, Insumo, NutVal, NutValAll, Nutriente, NutCla };

class TdmRep {
public:
    TdmRep();

    // Filled by the actions module from the settings and the definition file.
    std::string ReportUser;
    std::string ReportDatabase;
    std::string ReportFolder;

    // Where the module turns to the user; not owned, null for none (every
    // dialog then cancels and nothing is printed).
    ReportPickerDialogs* Pickers = nullptr;
    report::ReportOutput* Output = nullptr;
    // Opens a saved workbook with the desktop's program; false when nothing
    // opened it (the user is then told where it was saved).
    std::function<bool(const std::string& path)> OpenDocument;

    // The report projects shipped with the program: "reports" beside it (a
    // build tree), else those of an installation (PREFIX/share/tavro/reports).
    static std::string shippedReportFolder();
    // Where the projects are read from: the report folder of the settings;
    // when the settings name none, the shipped projects; the default folder
    // of the settings, when it does not exist yet, is made and the shipped
    // projects are copied into it.
    std::string reportFolder() const;
    // Makes a report folder that does not exist (with its parents): the
    // settings' default folder with the shipped projects in it, any other
    // empty.  False when it cannot be made.
    static bool MakeReportFolder(const std::string& folder);
    std::string projectFile(const std::string& name) const;

    // Lays the report out on the open work database with its parameters
    // ("Usuario", "DB", and "Grupo" for ForDet).  A missing or damaged
    // project and a failing query throw (report::ReportError, db::DbError);
    // the queries are closed again in every case.
    report::ReportDocument Layout(CatalogReport report, int code = 0, const std::string& group = {});
    // Lays it out and hands it to the output (dialog, then preview, printer
    // or file).
    void Run(CatalogReport report, int code = 0, const std::string& group = {});

    void RunForDet(int formula, const std::string& group) { Run(CatalogReport::ForDet, formula, group); }
    void RunGrupoDet(int group) { Run(CatalogReport::GrupoDet, group); }
    void RunGrupo() { Run(CatalogReport::Grupo); }
    void RunInsVal(int ingredient) { Run(CatalogReport::InsVal, ingredient); }
    void RunInsValAll() { Run(CatalogReport::InsValAll); }
    void RunInsumo() { Run(CatalogReport::Insumo); }
    void RunNutVal(int nutrient) { Run(CatalogReport::NutVal, nutrient); }
    void RunNutValAll() { Run(CatalogReport::NutValAll); }
    void RunNutriente() { Run(CatalogReport::Nutriente); }
    void RunNutCla() { Run(CatalogReport::NutCla); }

    // The picker of that kind (1 to 4) with its query open, or none: another
    // kind, or nothing to list ("No hay items a mostrar." is shown).
    std::unique_ptr<RepListPicker> ShowReportPicker(int kind);
    // A group picker shown once; for kind 4, after OK, the same picker
    // switched to the formulas of the chosen group (possibly none).
    std::unique_ptr<RepListPicker> PickFormulaOfGroup(int kind);

    // The grid's columns given (every column when none; lookup and
    // calculated ones too) and every row, the current one kept, as the grid
    // shows them, into a new workbook in the export folder, which is then
    // opened.  Returns the file.
    std::string ExportGrid(const ui::DatasetModel& grid, const std::vector<int>& columns = {});
    // The database listing: ingredients and nutrients chosen in two check
    // lists, a sheet "Listado" of every chosen nutrient's value in every
    // chosen ingredient.  Cancelling or choosing nothing throws
    // report::ReportError ("Eligió cancelar.", "No eligió ningún insumo.",
    // "No eligió ningún nutriente.").  Returns the file.
    std::string ListDatabase();

    // A sheet of the grid's columns (all when none): titles and cells as the
    // grid shows them.
    static void AddGridSheet(sheet::Workbook& book, const std::string& name, const ui::DatasetModel& grid,
                             const std::vector<int>& columns = {});
    // Where exports are saved: the report folder (made when missing) when it
    // can be written, else the user's documents folder.  Every export of the
    // program goes there.
    std::string exportFolder() const;
    // "QuorRep" + the current date and time as a day number + ".xlsx".
    static std::string exportFileName();
    // Saves the workbook into the export folder and opens it; returns the file.
    std::string SaveAndOpen(const sheet::Workbook& book, const std::string& fileName);

    static constexpr const char* kNothingToShow = "No hay items a mostrar.";
    static constexpr const char* kCancelled = "Eligió cancelar.";
    static constexpr const char* kNoIngredient = "No eligió ningún insumo.";
    static constexpr const char* kNoNutrient = "No eligió ningún nutriente.";
};

extern TdmRep* dmRep;

}  // namespace tavro
