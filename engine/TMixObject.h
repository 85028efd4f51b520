#pragma once
// The least-cost formulation engine.  It takes one formula (ingredient restrictions
// on percentages of the mix, nutrient restrictions on contents), builds a tableau,
// solves it with a two-phase simplex and stores the rounded mix, its nutrient
// contents, price ranges and shadow prices.  It knows nothing of the database: the
// data operations are pure virtual and filled by a binding (an in-memory one for
// tests and benchmarks, MemoryMixObject).

#include "engine/EngineArrays.h"
#include "engine/TableauMatrix.h"
#include "platform/format/Money.h"
#include "storage/ItemClasses.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

class ReportSink;
struct ReportColor;

// Errors of the engine that reach the caller of Mix, in the user's words.
class MixRangeError : public std::range_error {
public:
    using std::range_error::range_error;
};

class TMixObject {
public:
    TMixObject(ReportSink* reportEdit, std::int32_t formulaCode);   // Create
    virtual ~TMixObject();
    TMixObject(const TMixObject&) = delete;
    TMixObject& operator=(const TMixObject&) = delete;

    // The whole solve; the only operation a window calls to solve.
    void Mix();
    // The simplex pivots the last Mix took, on every tableau it solved (for
    // benchmarks, beside another solver's iteration count).
    long long PivotCount() const { return pivotCount_; }

    // From how many entries (rows times the run a pivot walks) a pivot's walk over
    // the other rows is put off (TableauMatrix::PutOff); 0 puts back the default.
    // For tests and benchmarks, which hold the two roads side by side: the results
    // are the same to the last bit.
    static void SetPutOffFrom(long long entries);
    // Whether the least-violation problem keeps one column of each negation pair
    // out of the walk (true, the default) or walks them all; the same results.
    static void SetLeaveOutTwins(bool leaveOut);

    // Virtual operations, in the order of their slots.
    virtual void CheckRestrictions();
    virtual void CountIngredientRows(std::int32_t& rowCount, Money& boundSum) = 0;
    virtual void CountNutrientRows() = 0;
    virtual void AddSumRow(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                           std::int32_t& artificialColumn, std::int32_t& row);
    virtual void AddNutrientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                                 std::int32_t& artificialColumn, std::int32_t& row) = 0;
    virtual void StoreSolution();
    virtual void FillNutrientTable() = 0;
    virtual void LoadIngredients() = 0;
    virtual void ReportSolution();
    virtual void ReportHeader() = 0;
    virtual Money NutrientValue(std::int32_t ingredient, std::int32_t nutrient) = 0;
    // Nutrient k's values (of Nutrientes), by ingredient of Insumos, as NutrientValue
    // gives them, where the engine holds them so; else null.
    virtual const double* NutrientValues(int) { return nullptr; }
    virtual void OpenValues() = 0;
    virtual double ScaleAmount(double x);
    virtual std::string ItemName(std::int32_t kind, std::int32_t code) = 0;
    virtual std::string NutrientUnit(std::int32_t code) = 0;
    virtual void SaveResults() = 0;

    // Counting and building of the tableau.
    void CountIngredientRow(Money lower, Money upper);
    void CountSumRow();
    void AllocateTableau();
    void ClearTableau(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                      std::int32_t& artificialColumn, std::int32_t& row);
    void AddIngredientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                           std::int32_t& artificialColumn, std::int32_t& row);

    // Two-phase simplex and suggestions.
    void Solve();
    void Iterate();
    std::int32_t SelectEntering();
    std::int32_t SelectLeaving(std::int32_t column);
    void Pivot(std::int32_t column, std::int32_t row);
    void SaveReducedCosts();
    bool IsFeasible();
    bool CollectSuggestions();
    void RelaxSuggested();
    void ReduceInfeasibility();
    void ClearBlockCounts();
    void CountBlockedRows();
    double BlockScore(std::int32_t column);
    void ChooseReductionPivot();
    void DropArtificialRows();
    void DropArtificialColumns();

    // Solution storage, rounding and sensitivity.
    void CostRanging();
    void ShadowPrices();
    bool IsBasic(std::int32_t column);
    void RoundToTotal(TItemList<TInsumo>& list);
    // RoundToTotal's units of 0.0001 % for amounts in percent; empty where they
    // round to nothing at all (the amounts are then left as they are).
    static std::vector<std::int32_t> UnitsToTotal(const std::vector<double>& amounts);
    // The ingredients that carry nutrients into the mix, in the order their
    // contents are added up: those shown in the solution, then those too small to
    // show.
    struct Share {
        std::int32_t ingredient;   // code
        double amount;             // percent, every decimal kept
        int item;                  // its place in Insumos
    };
    std::vector<Share> MixShares();
    void NutrientContent(int k, const std::vector<Share>& shares);
    void SetNutrientSuggestion(int k, Money content);
    Money RowShadowPrice(std::int32_t row);
    void ConvertBasis();

    // Text reports (TMixObjectReports.cpp); ReportSolution is the virtual above.
    struct ContributionGrid;
    void ReportSolutionTable();
    void ReportSolutionTableDry();
    void ReportRelaxations();
    void ReportIngredientRelaxations();
    void ReportNutrientRelaxations();
    void ReportContribution(bool byWeight);
    void ReportContributionBlock(const ContributionGrid& grid, int first, int last);
    void ReportIngredientSensitivity();
    void ReportNutrientSensitivity();
    void ReportPriceSensitivity();
    void WriteTitle(std::string_view text, ReportColor colour);

    // Fields, in the order of the engine's record.
    std::int32_t PriceNutrient = 0;
    std::int32_t DryMatterNutrient = 0;
    std::int32_t ColumnCount = 0;
    std::int32_t RowCount = 0;
    std::int32_t RhsColumn = 0;
    std::int32_t FormulaCode = 0;
    std::int32_t IngredientRowCount = 0;
    std::int32_t IngredientColumnCount = 0;
    std::int32_t SlackColumnCount = 0;
    std::int32_t ArtificialColumnCount = 0;
    QDateTime SolvedAt;
    TableauMatrix Tableau;              // [column, row]; column RhsColumn is the right-hand side
    Array1<double> SavedReducedCosts;   // entry RhsColumn is the objective
    Array1<double> ReducedCosts;
    Array2<std::int32_t> RowInfo;       // [1..2, row]: kind (1, 2, 3), catalogue code
    Array1<std::int32_t> Basis;
    Array1<double> ColumnPrice;
    Array1<std::int32_t> ColumnCode;
    Array1<std::int32_t> RowSlack;
    Array2<float> Ranging;              // [1..2, ingredient column]: lower, upper price
    Array1<float> ShadowPrice;
    Array2<std::int32_t> ColumnInfo;    // [1..5, column]: kind, code, row, bound kind, item index
    Array1<double> Costs;
    ReportSink* ReportEdit = nullptr;   // not owned
    bool AsFed = false;
    bool DryBasis = false;
    bool Accumulate = false;
    bool Feasible = false;
    Money Cons;
    Money SolutionCost;
    Money SumRhs;
    TItemList<TNutriente> Nutrientes;
    TItemList<TInsumo> Insumos;
    TItemList<TOrden> OrdenSolucion;
    TItemList<TRecom> Sugerencias;
    TItemList<TInsumo> Convertidos;
    std::int32_t SolutionCount = 0;
    float FreshTotal = 0.0f;

protected:
    // Rebuilds the tableau from scratch with the counts of the first build.
    void RebuildTableau();
    // Builds row `row` of a restriction of the item at `index` (kind 2 ingredient,
    // 3 nutrient; bound 6 minimum, 7 maximum, 8 equality): its slack or surplus and
    // artificial columns, right-hand side, basis and bookkeeping; advances the
    // counters and returns the row.  The caller fills the ingredient columns.
    std::int32_t AddBoundRow(std::int32_t kind, std::int32_t bound, int index, TNutriente& item,
                             std::int32_t& slackColumn, std::int32_t& artificialColumn,
                             std::int32_t& row);

private:
    bool IsArtificial(std::int32_t column) const
    {
        return column > IngredientColumnCount + SlackColumnCount;
    }
    // Values from hundredths to millions in the nutrient rows (premixes and trace
    // minerals in one formula).
    bool WideRanges();
    std::vector<char> IngredientMarks();
    // The result is "ÓPTIMA" (Solve checked its mix), or an alternative mix with no
    // negative amount that adds up to 100 %.
    bool SolutionSound();
    double MixFault();
    void MakeMixSound();
    void SolveCarefully(const std::vector<char>& marks);
    // replacesUnmet: the first answer is an alternative mix, which a strict answer
    // that meets the formula replaces whatever it costs.
    void SolveStrictly(const std::vector<char>& marks, bool replacesUnmet = false);
    // onlyIfMet: its answer will be kept only where it meets the formula, so the
    // solve stops once its phase 1 shows that it cannot.
    void SolveAgain(const std::vector<char>& marks, bool strict, bool onlyIfMet);
    bool MixMeetsStrictly();
    // What a solve leaves in the engine: kept before the careful solve, so that the
    // first answer is put back when it stands instead of being solved again.
    struct SolveState;
    std::unique_ptr<SolveState> KeepSolve();
    void PutBackSolve(SolveState& state);
    // An optimum whose mix misses a built row: the least-violation problem's mix,
    // or else the optimum's basic values solved again from the built rows, or else
    // its amounts as shown, the first of them that meets the formula (whether one
    // does).
    bool MeetsAfterAll();
    bool RefineBasicValues();
    // The basic amounts as the solution will show them (StoreSolution's rounding to
    // a total of 100 %): whether any moved.
    bool TakeShownAmounts();
    // The formula solved as one that cannot be met: the least-violation problem's
    // phase 1, then its phase 2.
    void SolveAsUnmet();
    void ComputeColumnScales();
    void RecomputeReducedCosts();
    double PivotTolerance(std::int32_t column, std::int32_t row) const;
    double FeasibilityTolerance(std::int32_t row) const;
    double MetLevel(std::int32_t row) const;
    // Every artificial within `slack` times round-off, or within `floor`, and
    // within the met level.
    bool ArtificialsMet(double slack, double floor = 0.0);
    bool RelaxesNothing() const;
    bool RetireArtificial(std::int32_t row);
    // sparingSuggested: rows that a suggestion names keep their artificial.
    void RetireMetArtificials(bool sparingSuggested = false);
    bool IsSuggested(std::int32_t artificial) const;
    bool AlternativeMixHolds();
    void SolveLeastViolation();
    void SecondPhase();

    // Against drift (TMixObjectCheck.cpp): the rows as built (with the right-hand
    // sides that relaxations moved) are kept, the tableau is rebuilt from them and
    // the current basis, and every answer is checked on them.
    struct BuiltRow {
        std::int32_t kind = 0;    // 1 the 100 % row, 2 ingredient, 3 nutrient
        std::int32_t bound = 0;   // 6 minimum, 7 maximum, 8 equality
        int index = 0;            // item of Insumos or Nutrientes
        double rhs = 0.0;         // the bound as built
    };
    void KeepBuiltRows();
    // The built rows are held, for a tableau of this width.
    bool BuiltRowsKept(std::size_t width) const
    {
        return originWidth_ == width && originRhs_.size() == static_cast<std::size_t>(builtRowCount_) &&
               originRowStart_.size() == static_cast<std::size_t>(builtRowCount_) + 1;
    }
    void ShiftBuiltRhs(std::int32_t artificial, double delta);
    bool Refactor();
    // Whether the tableau still says what the built rows say, far inside what any
    // later check can tell apart; LookAgain rebuilds it only when it does not.
    bool TableauAgrees();
    // The built rows whose artificials were dropped (by built row), for a tableau
    // of this width; false where a dropped artificial is not a unit column there.
    bool DroppedBuiltRows(std::size_t width, std::vector<char>& dropped) const;
    bool LookAgain();
    // Dual pivots until every basic value is >= 0; whether it pivoted.
    bool RestoreFeasibility();
    bool TableauHolds();
    std::vector<double> MixAmounts();      // by ingredient column, none below 0
    std::vector<double> SolvedAmounts();   // the basic values as they are
    double RowActivity(std::int32_t builtRow, const std::vector<double>& x) const;
    // Every built row's activity (by built row, entry 0 unused), as RowActivity gives
    // it.  The checks of one mix ask for the same amounts many times: the last
    // ones are kept, until other amounts are asked for or the rows are built again.
    const std::vector<double>& RowActivities(const std::vector<double>& x) const;
    // How far a row must be broken to count: by more than the met level, by more
    // than round-off, or by either.
    enum class Break { MetLevel, RoundOff, Either };
    // Built rows whose restriction the amounts break, in row order.
    std::vector<std::int32_t> BrokenRows(const std::vector<double>& x, Break how = Break::MetLevel) const;
    bool MixMeetsAll();
    void SuggestFromMix();
    void DropMetSuggestions();
    bool SuggestionsNameEveryBreak();
    // A suggested bound: its built row, the bound and the side it moves (the
    // suggestion's Limite: 6 the minimum, 7 the maximum, 8 both).  A built equality
    // moved on one side keeps its other side, as the formulation window applies it.
    struct SuggestedBound {
        std::int32_t row;
        double bound;
        std::int32_t side;
    };
    using SuggestedBounds = std::vector<SuggestedBound>;
    // A built equality that the suggestion moves on its minimum or its maximum only.
    bool MovesOneSide(const SuggestedBound& b) const;
    // The amounts meet every built row, with `bounds` in place of those built.
    bool MixMeetsBounds(const std::vector<double>& x, const SuggestedBounds& bounds) const;
    // From the mix the tableau holds, one step along one of its edges to the one
    // bound of `bounds` that the mix misses: whether that reaches a mix that meets
    // them all (MixMeetsBounds).
    bool MixStepsToBounds(const SuggestedBounds& bounds);
    // A built row's least and greatest activity with `bounds` in place (either may
    // not apply: a minimum has no greatest, a maximum no least).
    struct RowLimits {
        double least, greatest;
    };
    RowLimits LimitsOf(std::int32_t row, const SuggestedBounds& bounds) const;
    // Whether a built row's activity misses its limits by more than round-off; with
    // `target`, the limit it misses.
    bool MissesBound(std::int32_t row, double activity, const SuggestedBounds& bounds,
                     double* target = nullptr) const;
    bool SuggestionsLeadToMet();
    // Phase 1 just ended short: its multipliers prove that no mix meets the formula.
    bool ProvesUnmet();
    bool SpecifiedAlternativeSound();
    double MixCost();

    Array1<float> BlockCounts;
    std::vector<BuiltRow> builtRows_;           // by built row number (entry 0 unused)
    // The built rows, by their entries that are not zero (the right-hand side
    // aside): row r from originRowStart_[r] to originRowStart_[r + 1], the column
    // (from 0) in originNonZeros_ and the entry in originValues_, in column order.
    std::vector<std::int32_t> originRowStart_;
    std::vector<std::int32_t> originNonZeros_;
    std::vector<double> originValues_;
    std::vector<double> originRhs_;             // by built row (from 0)
    std::size_t originWidth_ = 0;               // the tableau's width when they were kept
    std::vector<double> originRowScale_;
    // By column: the one built row where a slack, surplus or artificial column is not
    // zero (-1 for ingredient columns and any column with more than one).
    std::vector<std::int32_t> originUnitRow_;
    std::vector<double> refactorWork_;          // Refactor's copy of the built rows
    mutable std::vector<double> activityMix_, activityOfMix_;   // RowActivities' last amounts, and theirs
    // TableauAgrees' weights, while the built rows stay the same: by built row (0
    // where dropped), and each column's weighted sum, for the rows dropped.  A
    // formula that cannot be met goes from phase 1 (none dropped) to phase 2 and
    // back to a phase 1 for its check: two sets are kept.
    struct Agreement {
        std::vector<char> dropped;
        std::vector<double> rowWeight, columnSum;
        bool kept = false;
    };
    Agreement agreements_[2];
    int lastAgreement_ = 0;
    std::vector<std::int32_t> droppedArtificials_;
    std::vector<double> suggestedLevel_;        // by built row: how far phase 1 left it
    std::vector<double> relaxedMix_;            // the amounts phase 1 reached on the relaxed formula
    bool originPending_ = false;   // the tableau is as built: keep it at the first pivot
    bool originRowsKept_ = false;  // the built rows held are this build's (KeepBuiltRows)
    bool auxiliary_ = false;       // Iterate runs on the least-violation problem
    std::int32_t unlistedColumns_ = 0;   // columns it leaves out (SolveLeastViolation)
    // There, each column's negation twin (0 for none): through every pivot its
    // entries are its twin's with the sign turned, to the bit.  Of each pair one is
    // kept out of the walk while Iterate runs (leftOut_, its entries stale) and
    // made again from its twin when it is wanted (MakeLive).
    std::vector<std::int32_t> negationTwin_;
    std::vector<char> leftOut_;
    std::int32_t leftOutCount_ = 0;
    void LeaveOutTwins();
    void MakeLive(std::int32_t column);
    void TakeTwinsPlace(std::int32_t column);
    void MakeAllLive();
    long long pivotsSinceRefactor_ = 0;
    long long pivotCount_ = 0;   // PivotCount; not part of a kept solve state
    bool refactorWanted_ = false;
    bool reduced_ = false;         // ReduceInfeasibility pivoted since the last build
    // Natural size of each column's variable (1 for percentages, the size of a
    // nutrient row's coefficients for its slack and artificial): makes the
    // tolerances relative where nutrient values span many orders of magnitude.
    std::vector<double> columnScale_;
    double costScale_ = 1.0;
    std::vector<int> pivotRowNonZeros_;
    std::vector<double> pivotQuotients_;   // Pivot's divisions, reused from pivot to pivot
    // Within Iterate: each row's right-hand side, and its entry in the column the
    // last pivot expects to enter next (nextColumn_, 0 for none), by row number;
    // a pivot gathers them while it has each row at hand.
    std::int32_t ChooseEntering() const;
    void GatherByRow();
    std::vector<double> rhsByRow_, nextColumnByRow_;
    bool byRowValid_ = false;
    std::int32_t nextColumn_ = 0;
    // The entering column the last pivot chose on the reduced costs it left, and
    // under which rule; -1 once anything else changes them.
    std::int32_t predictedEntering_ = -1;
    bool predictedBland_ = false;
    std::int32_t builtRowCount_ = 0;
    std::int32_t builtColumnCount_ = 0;
    int reductionColumn_ = 0;
    int reductionRow_ = 1;
    bool tableauZero_ = false;   // the tableau is as AllocateTableau made it
    bool bland_ = false;
    bool phaseOne_ = false;   // Iterate runs a phase 1 of the engine's own tableau
    // The careful solve of a formula with wide ranges: a pivot floor of 1e-14, ties
    // in the ratio test no wider than the other row's tolerance, and phase 1 going
    // on while an artificial is above round-off.
    bool careful_ = false;
    // The strict solve (SolveStrictly): a basic value below zero by more than 1e-9
    // is a broken restriction, not round-off, and any entry above 1e-14 may mend it.
    bool strict_ = false;
    // The last solve gave up an artificial above round-off as met, relaxing its row.
    bool relaxedAsMet_ = false;
    // The last solve's first phase 1 proved the formula unmet (ProvesUnmet).
    bool provedUnmet_ = false;
    // The last solve's first phase 1 met the formula.
    bool firstPhaseMet_ = false;
    // Solve stops after a phase 1 that leaves the formula unmet (SolveAgain).
    bool onlyIfMet_ = false;
    int degenerateRun_ = 0;
    // A stall of degenerate pivots is broken by lifting the right-hand sides at
    // zero by amounts below the feasibility tolerance; the built right-hand sides
    // are kept here meanwhile and put back before Iterate ends.
    bool Perturb();
    bool RemovePerturbation();
    std::vector<double> unperturbedRhs_;
    int perturbations_ = 0;
    unsigned perturbSeed_ = 0;
};

}  // namespace tavro
