#pragma once
// One formula open for work, without widgets: its datasets (the formula's LR
// row, the prices of its group's price nutrient, its ingredient and nutrient
// restrictions), what is done to their rows, and the least-cost solve with
// all that follows it: the engine's run, the results it writes back, the
// rereads that show them and the marks of the rows to paint.  The
// formulation window (TfrmFor) shows a session and calls its steps; the
// tests drive one on a work database.

#include "engine/NutrientContentTable.h"
#include "engine/TMixObject3.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/format/Money.h"
#include "windows/rules/FormulaRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class ReportSink;

class FormulaSession {
public:
    FormulaSession();
    virtual ~FormulaSession();
    FormulaSession(const FormulaSession&) = delete;
    FormulaSession& operator=(const FormulaSession&) = delete;

    // Line 4 of each restriction query's text holds its order, which sorting
    // by a column title replaces.
    static constexpr int kSortLine = 4;

    // Opens the formula's queries (group 0: the definition's default group);
    // throws when the formula does not exist.
    void Open(std::int32_t group, std::int32_t formula);
    FeedWeight Weight() const;
    std::int32_t FormulaCode() const;
    std::string FormulaName() const;
    // The last solve ended without error.
    bool Solved() const { return solved_; }
    // The formula is still in LR.
    bool FormulaExists() const;

    // --- the solve ---------------------------------------------------------
    // Posts the restrictions' pending edits and checks the feed weight (a
    // ration of 0 kg is refused and the previous results stay); false when
    // the formula has no ingredient to solve.
    bool PrepareSolve();
    // Runs the engine on the sink and mtCN: the engine writes the results
    // into the restriction rows and LR, the formula's row takes its time and
    // cost, the restriction queries are reread in place (their rows and
    // cursors stay), and the heading and the solution report are written.
    // A failure leaves Solved() false and goes on to the caller.
    void Solve(ReportSink* sink, bool accumulate);
    // The last solve found no mix and the engine suggests changes.
    bool HasSuggestions() const;
    // Applies every suggestion to its restriction row, in one save per
    // query; a suggestion whose row is gone changes nothing.
    void AplicarSugerencias();
    // The restriction of that code was marked by the last solve (a
    // suggestion names it, it was relaxed, or it lies outside its bounds).
    bool IngredientMarked(std::int32_t code) const;
    bool NutrientMarked(std::int32_t code) const;

    // --- the formula's properties -----------------------------------------
    // Sets a field of the LR row, putting it in edit; false when the row
    // cannot be changed (no row, read-only).
    bool EditProperty(const char* field, const db::Value& value);
    // Checks and posts the properties' edit and rereads the row; refused, the
    // row stays in edit for a correction and nothing is written.  False when
    // there was no edit.
    bool SaveProperties();
    void CancelPropertyEdit();

    // --- restriction rows --------------------------------------------------
    // The current row can be changed: a row exists and the query is not read-only.
    static bool CanChange(const db::Query& q);
    // Posts a pending edit (a modified row) or drops an untouched one.
    static void FinishEdit(db::Dataset& d);
    // Posts the row; one its checks refuse goes back to what it was before
    // the error goes on.
    static void PostOrRestore(db::Query& q);
    // The current ingredient row's bounds in the display unit (kilograms or percent).
    Money ShownIngredientMin() const;
    Money ShownIngredientMax() const;
    // Stores the ingredient editor's bounds (in the display unit) in the
    // current row and posts it.
    void StoreIngredientBounds(Money minShown, Money maxShown);
    // Stores a nutrient editor's bounds (empty: no bound) and posts the row.
    void StoreNutrientBounds(std::optional<double> min, std::optional<double> max);
    void BorrarRI();
    void BorrarRN();
    // Adds the chosen ingredients (0 to 100 %) or nutrients (no bounds) as
    // restriction rows; answers the codes added.
    std::vector<std::int32_t> AddIngredients(const std::vector<std::int32_t>& codes);
    std::vector<std::int32_t> AddNutrients(const std::vector<std::int32_t>& codes);
    // Replaces the list by that of the source formula (none: -1, or this
    // formula: nothing changes) and rereads it.
    void CopyRestrictionsFrom(bool ingredients, std::int32_t source);
    void RefrescarRI();

    // The current ingredient's price: its code, the price nutrient, and the
    // price (empty when the ingredient has none).
    struct PriceOfRow {
        std::int32_t ingredient = 0;
        std::int32_t priceNutrient = 0;
        std::optional<Money> price;
    };
    PriceOfRow CurrentPrice() const;
    // A price was added or changed: the prices and the ingredient rows are reread.
    void PriceChanged();

    // "Factorización": the nutrient row being edited and its bounds before the edit.
    struct FactorStart {
        db::Value code;
        std::optional<Money> min, max;
    };
    FactorStart StartFactor() const;
    // The factors of the edit of that row (the row is current again); empty
    // when the row is gone or neither bound gives a factor.
    struct Factors {
        std::optional<float> min, max;
    };
    std::optional<Factors> FactorsOf(const FactorStart& start);
    // Scales the bounds of every other nutrient row that has them, in one
    // save, and makes the edited row current again.
    void ScaleOtherNutrients(const FactorStart& start, const Factors& factors);

    // The formula was deleted: the pending edits are dropped.
    void DropEdits();
    // The work ends: the engine is freed and the queries but the formula's
    // row are closed (their pending edits, posted or dropped, before).
    void Close();

    std::int32_t GrupoActual = 0;
    std::unique_ptr<TMixObject3> Motor;
    // Off during bulk changes: the checks of a row and its editor are skipped.
    bool EditarConDialogo = true;

    db::UpdateSql updFor, updRI, updRN;
    std::unique_ptr<db::Query> qFor, quePx, qRI, qRN;
    NutrientContentTable mtCN;

protected:
    // Runs body as a bulk change: no check, no save after each post; one
    // save at the end.  A failure puts the failing row back, saves the rows
    // changed before it and goes on.
    void Bulk(db::Query& q, const std::function<void()>& body);

    bool solved_ = false;
    bool bulk_ = false;

private:
    void OpenQuery(db::Query& q, std::int32_t formula);
    void WireRestrictions(db::Query& q, bool ingredients);
    void KeepSolveResults();
};

}  // namespace tavro
