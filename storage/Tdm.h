#pragma once
// The catalogue data module: the tables and queries that the catalogue
// windows bind to, lookups of names, units, types and values by code, value
// rows and group memberships, the inserts that copies and windows use, the
// write-back of solve results, cascade deletes, copies of catalogue items and
// the derived electrolyte-balance nutrients.  It works on the open work
// database and has no widgets; a question to the user goes through prompts().
//
// Lookups answer a default for a missing row.  Inserts raise their failure
// and leave the database as it was; an operation made of several writes
// (seeding, copies, deletes, derived nutrients) is one transaction, so it
// happens whole or not at all.  The single write-backs (SetValue,
// SaveRestrictionResult, SaveFormulaResult) ignore their failures; the
// results of a solve are written whole by SaveSolveResults, which reports a
// failure and keeps the previous results.

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/format/Money.h"
#include "platform/ipc/SharedMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

// Kinds of catalogue item that NameOf knows.
enum CatalogKind : int {
    ckGroup = 0, ckIngredient = 1, ckNutrient = 2, ckFormula = 3, ckMix = 5,
};

// The group-membership tables: ingredients of a group (EI), nutrients (EN).
enum class Membership { EI, EN };

// A lot of the feed-lot tables (LOTES).
struct LotEntry {
    std::int32_t Codigo = 0;
    std::string Nombre;
};

// One row of a diet (DETDIE): an ingredient and its kilograms.
struct DietItem {
    std::int32_t Ins = 0;
    Money Valor;
};

// Where a diet goes: an existing lot, or a new lot of that name.
struct LotTarget {
    bool NewLot = false;
    std::int32_t Lot = 0;       // the existing lot; after StoreDiet the lot used
    std::string NewLotName;     // cut to 30 characters
};

// The result of one restriction of a solved formula.
struct RestrictionResult {
    std::int32_t Code = 0;   // CNI: the ingredient or nutrient
    Money Value;
};

// What a solve writes back: the formula's time of solution and cost (LR)
// and the result of each restriction (Resul of RIn and RNu).
struct SolveResults {
    std::int32_t Formula = 0;
    double SolvedAt = 0;   // a stored date-time
    Money Cost;
    std::vector<RestrictionResult> Ingredients;
    std::vector<RestrictionResult> Nutrients;
};

// What the user reads when the results of a solve could not be written:
// the previous results stay, and cause says why.
std::string SolveResultsNotSaved(const std::string& cause);

// An item a picker offers: a nutrient or an ingredient by code and name.
struct PickerItem {
    std::int32_t Codigo = 0;
    std::string Nombre;
    bool operator==(const PickerItem&) const = default;
};

// What a picker offers: the source items in their order less, for each
// excluded code (empty ones skipped), the first item of that code; then
// sorted by name without regard to case (a name that begins another comes
// first; equal names by the decimal text of their codes), without the items
// of empty name.
std::vector<PickerItem> PickerCandidates(std::vector<PickerItem> source,
                                         const std::vector<std::optional<std::int32_t>>& excluded);

// The import block "ShareImport", shared with the import program: the
// length of the file name it produced, the name, our main window's handle
// for its notice, and its flag (not 0 once the name is valid).
namespace importblock {
constexpr const char* kName = "ShareImport";
constexpr std::size_t kSize = 212;
constexpr std::size_t kFileNameLength = 101;
constexpr std::size_t kFileName = 102;
constexpr std::size_t kFileNameMax = 100;
constexpr std::size_t kWindowHandle = 204;
constexpr std::size_t kFlag = 208;
}  // namespace importblock

class Tdm {
public:
    explicit Tdm(db::Database& database);
    ~Tdm();   // lets pending window messages through, then releases ImportShare
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    // What the program runs once the module exists: loads the settings.
    void dmCreate();

    db::Database& database() const { return db_; }

    // --- open and close ----------------------------------------------------
    // Opens tabCat, qCat and tabMM, reads the defaults of "DB.def" and
    // rereads the nutrient list.
    void OpenCatalog();
    // Price, dry-matter nutrient and default group of the open database's
    // "DB.def" into DBDef (0 when missing).
    void ReadDefaults();
    void RefreshNutrientList();
    void CloseCatalog();   // tabCat and tabMM

    // --- lookups by code (defaults for missing rows) -----------------------
    Money ValueOf(std::int32_t ingredient, std::int32_t nutrient);
    std::int32_t FirstFormulaOf(std::int32_t group);
    // Name of the item of that kind; empty for a missing row or another kind.
    std::string NameOf(int kind, std::int32_t code);
    std::string UnitOf(std::int32_t nutrient);
    std::int32_t PriceNutrientOf(std::int32_t group);
    std::uint8_t EnMSOf(std::int32_t group);
    // Redondeo read as a number; -4 when empty; DbError Conversion for text
    // that is no number.
    std::int32_t RoundingOf(std::int32_t ingredient);
    std::int32_t IngredientTypeOf(std::int32_t ingredient);
    // 2 when the nutrient does not exist; an empty Tipo reads 0.
    std::int32_t NutrientTypeOf(std::int32_t nutrient);
    std::string NutrientTypeName(std::int32_t nutrient);
    std::int32_t MaxNutrientOrder();
    // The nutrient assigned to the key-nutrient code (NutCla); 0 when none.
    std::int32_t KeyNutrientId(std::int32_t keyCode);
    bool NutrientExists(std::int32_t nutrient);
    bool MixExists(std::int32_t mix);
    // The ingredient's value of the dry-matter nutrient of DBDef; 0 when none.
    Money DryMatterOf(std::int32_t ingredient);
    // The value on dry (toDry) or fresh basis; unchanged when that is the
    // basis the database stores.
    Money ToBasis(std::int32_t ingredient, bool toDry, Money value);

    // --- value rows and group memberships ----------------------------------
    void InitNutrientValues(std::int32_t nutrient);       // a 0 value in every ingredient
    void InitIngredientValues(std::int32_t ingredient);   // a 0 value for every nutrient
    void AddCategoryIngredient(std::int32_t group, std::int32_t ingredient);
    void AddAllIngredients(std::int32_t group);
    void AddAllNutrients(std::int32_t group);
    void AddToAllCategories(std::int32_t code, Membership table);
    // The group's members become exactly these, in one transaction: on a
    // failure the old members stay and the failure passes on.
    void ReplaceMembers(Membership table, std::int32_t group, const std::vector<std::int32_t>& members);

    // --- inserts (raise their failure) and write-backs (ignore it) ---------
    // An empty optional writes an empty field.
    void SetValue(std::int32_t ingredient, std::int32_t nutrient, Money value);
    void AddValue(std::int32_t ingredient, std::int32_t nutrient, std::optional<Money> value);
    // Each returns the code of the row it inserted.
    std::int32_t AddIngredient(const std::string& name, const std::string& rounding,
                               std::optional<std::int32_t> type);
    std::int32_t AddNutrient(const std::string& name, const std::string& unit,
                             std::optional<std::int32_t> itId, std::optional<std::int32_t> tipo,
                             std::optional<std::int32_t> orden);
    void AddIngredientRestriction(std::int32_t formula, std::int32_t ingredient,
                                  std::optional<Money> min, std::optional<Money> max,
                                  std::optional<Money> resul);
    // A Max of 0 is written empty (no upper bound).
    void AddNutrientRestriction(std::int32_t formula, std::int32_t nutrient,
                                std::optional<Money> min, std::optional<Money> max,
                                std::optional<Money> resul);
    void AddMixItem(std::int32_t mix, std::int32_t ingredient, std::optional<Money> valor,
                    std::optional<std::int32_t> red, std::optional<bool> defRed, Money perc,
                    Money ms);
    // Ultima 0 and Valor 0 are written empty (an unsolved formula).
    std::int32_t AddFormula(const std::string& name, std::optional<std::int32_t> group,
                            std::optional<std::int32_t> ms, std::optional<std::int32_t> precio,
                            std::optional<std::int32_t> tco, double ultima, float valor);
    // table is "RIN" or "RNU" (any case, with or without ".DB").
    void SaveRestrictionResult(const std::string& table, std::int32_t formula, std::int32_t code,
                               Money value);
    void SaveFormulaResult(std::int32_t formula, double solvedAt, Money cost);
    // The results of a solve in one transaction (or inside the caller's): on
    // a failure the previous results all stay and a DbError with the user's
    // text passes on.  The tables reach their files with the next flush, as
    // other edits do.
    void SaveSolveResults(const SolveResults& results);

    // Marks in the memory table of nutrients (fields Codigo, RMin, RMax,
    // EsRestr) the nutrient restrictions of the formula.
    void LoadNutrientRestrictions(std::int32_t formula, db::Dataset& nutrients);

    // --- cascade deletes (the caller deletes the master row) ---------------
    void DeleteIngredient(std::int32_t ingredient);
    void DeleteNutrient(std::int32_t nutrient);
    void DeleteFormulaRestrictions(std::int32_t formula);
    void DeleteMixItems(std::int32_t mix);
    // The group's memberships, its formulas with their restrictions and its
    // mixes with their items.
    void DeleteCategory(std::int32_t group);

    // --- copies: each returns the new master row's code (0 when the source
    // does not exist); names are copied unchanged, empty fields stay empty.
    std::int32_t CopyIngredient(std::int32_t ingredient);
    std::int32_t CopyNutrient(std::int32_t nutrient);
    // group -1: the source's group.
    std::int32_t CopyFormula(std::int32_t formula, std::int32_t group = -1);
    std::int32_t CopyMix(std::int32_t mix, std::int32_t group = -1);
    std::int32_t CopyCategory(std::int32_t group);
    void CopyIngredientRestrictions(std::int32_t source, std::int32_t target);
    void CopyNutrientRestrictions(std::int32_t source, std::int32_t target);
    void ReplaceIngredientRestrictions(std::int32_t source, std::int32_t target);
    void ReplaceNutrientRestrictions(std::int32_t source, std::int32_t target);

    // --- derived electrolyte-balance nutrients -----------------------------
    // With target 0 the nutrient is created first (next display order, type
    // 0, a value in every ingredient, a member of every group).  A nutrient
    // code 0 makes its term 0.  Returns the target's code.
    std::int32_t AddElectrolyteBalance(std::int32_t sodium, std::int32_t potassium,
                                       std::int32_t chlorine, std::int32_t target);
    std::int32_t AddCowElectrolyteBalance(std::int32_t sodium, std::int32_t potassium,
                                          std::int32_t chlorine, std::int32_t sulphur,
                                          std::int32_t target);

    // --- basis of the stored values and key nutrients ----------------------
    // Every value of a type-0 nutrient of every ingredient with a dry matter
    // (the nutrient MS of DBDef) other than 0, converted to dry (toDry) or
    // to fresh basis, in one transaction.  The factor keeps four decimals.
    // progress(done, total) after each ingredient.  Sets DataChanged;
    // returns the number of ingredients converted.
    int ConvertValuesBasis(bool toDry,
                           const std::function<void(int done, int total)>& progress = {});
    // "Limpiar": the key nutrient is assigned no nutrient.
    void ClearKeyNutrient(std::int32_t keyCode);
    // The list of key nutrients written anew as a new database gets it
    // (codes 1 to 13 in order); a row found by its name keeps its nutrient.
    // The number of rows that were missing.
    int RecreateKeyNutrients();

    // --- lots and diets read by the feed-lot program -----------------------
    // The lots by name.
    std::vector<LotEntry> Lots();
    // Stores a diet in one transaction: the new lot when one is asked for
    // (Precio 0, Fecha now), the DIETAS row (name cut to 30 characters) and
    // one DETDIE row per item; the tables reach their files when it commits.
    // Sets DataChanged; returns the diet's code and leaves the lot's code in
    // target.Lot.  A failure leaves the tables as they were and passes on.
    std::int32_t StoreDiet(LotTarget& target, const std::string& name, double fecha, Money cant,
                           const std::vector<DietItem>& items);

    // Runs the change as one transaction (or inside the caller's); on failure
    // rolls back and passes the failure on.
    void atomically(const std::function<void()>& change);

    // --- what the pickers offer (PickerCandidates of these sources) --------
    // Every nutrient without a value row for the ingredient.
    std::vector<PickerItem> NutrientsWithoutValue(std::int32_t ingredient);
    // Every ingredient without a value row for the nutrient.
    std::vector<PickerItem> IngredientsWithoutValue(std::int32_t nutrient);
    // The group's nutrients without a restriction in the formula.
    std::vector<PickerItem> GroupNutrientsNotIn(std::int32_t group, std::int32_t formula);
    // The group's ingredients without a restriction in formula code
    // (forFormula) or without an item in mix code.
    std::vector<PickerItem> GroupIngredientsNotIn(std::int32_t group, std::int32_t code, bool forFormula);

    // --- datasets that the windows bind to ---------------------------------
    db::Table tabCat, tabTN, tabVal, tabMM, tabEI, tabEN, tabDD, tabDieta;
    db::Query qCat, qIns, qNut, qFor, qlbIns, qlbTI, qlbTN, qNutUni, qNutxIns;
    db::Query qGetGrupoEnMS, qTipoNut, q01;
    db::Query qUpdVal, qAddVal, qAddIns, qAddNut, qAddRI, qAddRN, qAddMMI, qAddFor;
    db::Query queDelValIns, queDelEIIns, queDelRINIns, queDelMMIIns;
    db::Query queDelValNut, queDelENNut, queDelRNuNut;
    db::Query qDelForRI, qDelForRN, qDelFor, qDelCatEI, qDelCatEN, qDelMMI;
    // Ready lists of a group's, formula's, mix's, ingredient's or nutrient's rows.
    db::Query queCopyIns, queCopyNut, queCopyForI, queCopyForN, qCopyMM;
    db::Query qCopyCatEI, qCopyCatEN, qCopyCatF, qCopyCatM;

    // The import block while an import runs, released at the latest when
    // the module is destroyed.
    SharedMemRec ImportShare;
    // The block's name; tests running side by side give each its own.
    std::string ImportShareName = importblock::kName;
    // Readies ImportShare for an import: the block already held is reused
    // (an import started again before the first answered), else it is
    // created; the flag is set to 0 and the window's handle written.  false
    // when no block could be made; the import then goes on without one.
    bool PrepareImportShare(std::uint32_t windowHandle);
    // The work file name the import program left, as its bytes (code page
    // 1252), the length clamped to the 100 bytes reserved for it; empty while
    // the flag is 0 or with no block.
    std::string ImportedFileName() const;

private:
    struct BalanceTerm {
        std::int32_t nutrient;
        int sign;           // +1 or -1
        Money fixedDivisor; // used when floatDivisor is 0
        double floatDivisor;
    };
    std::int32_t addBalance(const char* name, const char* unit,
                            const std::vector<BalanceTerm>& terms, std::int32_t target);

    // Rereads those component tables that are open and not being edited, so
    // that windows bound to them see what an operation changed.
    void reread(std::initializer_list<db::Table*> tables);

    using RestrictionInsert = void (Tdm::*)(std::int32_t, std::int32_t, std::optional<Money>,
                                            std::optional<Money>, std::optional<Money>);
    void copyRestrictions(db::Query& list, std::int32_t source, std::int32_t target,
                          RestrictionInsert add);
    void runDelete(db::Query& query, const char* param, std::int32_t code);
    void updateValue(std::int32_t ingredient, std::int32_t nutrient, Money value);
    void insertMembers(Membership table, const std::vector<std::int32_t>& groups,
                       const std::vector<std::int32_t>& codes);
    // Opens the list for the code, calls each(row) for every row, closes it.
    void eachRow(db::Query& list, const char* param, std::int32_t code,
                 const std::function<void(int row)>& each);
    std::vector<std::int32_t> codes(db::Query& query, const char* param, std::int32_t code);
    // The first column of the query's first row for the code; missing when none.
    std::int64_t firstOf(db::Query& query, const char* param, std::int32_t code,
                         std::int64_t missing);
    void insertRestriction(db::Query& insert, std::int32_t formula, std::int32_t code,
                           std::optional<Money> min, std::optional<Money> max,
                           std::optional<Money> resul);
    std::vector<std::int32_t> allCodes(const char* table);
    std::int32_t lastInsertedCode();

    db::Database& db_;
};

// The catalogue module of the program (created at start).
extern Tdm* dm;

// The program-wide value table from which the engine and the manual-mix
// window read nutrient values; it follows the work database of the alias
// "dbQuor".  LookupValue never fails: a missing row, an empty value, a closed
// table or any failure gives 0.
void OpenValueTable();
void CloseValueTable();
bool ValueTableOpen();
Money LookupValue(std::int32_t ingredient, std::int32_t nutrient);

}  // namespace tavro
