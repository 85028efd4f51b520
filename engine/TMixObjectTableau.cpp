// Construction, the driver Mix, the check of the restrictions and the building of
// the tableau: the 100 % row, then the ingredient rows; the binding adds the
// nutrient rows in the same shapes.

#include "engine/TMixObject.h"
#include "engine/MixRounding.h"
#include "engine/TableauKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tavro {

namespace {
constexpr std::int64_t FullMix = 1000000;   // 100 % as a raw amount

// The moment of a solve as the clock on the wall shows it.  Local time reads the
// system's zone again on every call (a look at its file); a zone's offset from
// UTC changes only at whole minutes, so each thread takes it once a minute.
QDateTime wallClockNow()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    thread_local qint64 offsetMinute = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    if (minute != offsetMinute) {
        offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        offsetMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}
}  // namespace

void throwEngineIndexError()
{
    throw std::out_of_range("Error: índice fuera de los límites de la tabla de mezcla");
}

TMixObject::TMixObject(ReportSink* reportEdit, std::int32_t formulaCode)
    : FormulaCode(formulaCode), ReportEdit(reportEdit)
{
}

TMixObject::~TMixObject()
{
    GiveBackBuffer(Tableau.ReleaseStorage());
    GiveBackBuffer(std::move(refactorWork_));
    GiveBackBuffer(std::move(originValues_));
}

void TMixObject::Mix()
{
    // A formula solved again starts with no suggestions: a met one has none.
    Sugerencias.Clear();
    pivotCount_ = 0;
    OpenValues();
    CheckRestrictions();
    LoadIngredients();
    CountNutrientRows();
    CountSumRow();
    AllocateTableau();
    std::int32_t column = 0, slack = 0, artificial = 0, row = 0;
    ClearTableau(column, slack, artificial, row);
    AddSumRow(column, slack, artificial, row);
    AddIngredientRows(column, slack, artificial, row);
    AddNutrientRows(column, slack, artificial, row);
    const bool wide = WideRanges();
    const std::vector<char> marks = IngredientMarks();
    Solve();
    const bool firstPhaseMet = firstPhaseMet_;
    if (wide && (!Feasible || relaxedAsMet_))
        SolveCarefully(marks);
    else if (wide && Feasible && !MixMeetsStrictly())
        SolveStrictly(marks);
    // Phase 1 met the formula, yet no mix that meets it came of the solve: at a
    // premix's millions per kg, the optimum's basic amount of -4e-9 % passes for
    // round-off, no dual pivot takes it out (its row's entries are below the pivot
    // floor), and as 0 it breaks a row by more than the met level.  The strict
    // rules take it out.
    if (wide && !Feasible && firstPhaseMet)
        SolveStrictly(marks, true);
    if (!SolutionSound())
        MakeMixSound();
    StoreSolution();
    FillNutrientTable();
    SolvedAt = wallClockNow();
    SaveResults();
}

void TMixObject::CheckRestrictions()
{
    IngredientColumnCount = 0;
    SlackColumnCount = 0;
    ArtificialColumnCount = 0;
    RowCount = 0;
    SumRhs = Money::fromRaw(FullMix);
    std::int32_t rowCount = 0;
    Money boundSum;
    CountIngredientRows(rowCount, boundSum);
    IngredientRowCount = RowCount;
    if (rowCount == 0)
        throw MixRangeError("Error: Se intentó mezclar una fórmula sin insumos");
    if (boundSum < SumRhs)
        throw MixRangeError("Error: La suma de máximos es menor al 100% en la lista de insumos.");
}

void TMixObject::CountIngredientRow(Money lower, Money upper)
{
    // A negative bound is no percentage of a mix; it would start the tableau from a
    // negative basis.
    if (lower.raw() < 0 || upper.raw() < 0)
        throw MixRangeError("Error: Hay límites negativos en la lista de insumos.");
    ++IngredientColumnCount;
    if (lower.raw() != 0 && lower == upper) {
        ++ArtificialColumnCount;
        ++RowCount;
        return;
    }
    if (lower.raw() != 0) {
        ++ArtificialColumnCount;
        ++SlackColumnCount;
        ++RowCount;
    }
    // A maximum of 0 is an upper bound of 0 (an empty maximum reads 100 %).
    if (upper.raw() < FullMix) {
        ++SlackColumnCount;
        ++RowCount;
    }
}

void TMixObject::CountSumRow()
{
    ++ArtificialColumnCount;
    ++RowCount;
}

void TMixObject::AllocateTableau()
{
    ColumnCount = ArtificialColumnCount + IngredientColumnCount + SlackColumnCount;
    RhsColumn = ColumnCount + 1;
    Tableau.Allocate(RhsColumn, RowCount);
    tableauZero_ = true;
    originRowsKept_ = false;   // a new build: its rows are kept in full
    Costs.Allocate(RhsColumn);
    SavedReducedCosts.Allocate(RhsColumn);
    ReducedCosts.Allocate(RhsColumn);
    ColumnInfo.Allocate(5, RhsColumn);
    RowInfo.Allocate(2, RowCount);
    RowSlack.Allocate(RowCount);
    Basis.Allocate(RowCount);
    ColumnPrice.Allocate(IngredientColumnCount);
    ColumnCode.Allocate(IngredientColumnCount);
    builtRows_.assign(static_cast<std::size_t>(RowCount) + 1, BuiltRow{});
}

void TMixObject::ClearTableau(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                              std::int32_t& artificialColumn, std::int32_t& row)
{
    Nutrientes.Clear();
    OrdenSolucion.Clear();
    Convertidos.Clear();
    ingredientColumn = 0;
    slackColumn = IngredientColumnCount + 1;
    artificialColumn = IngredientColumnCount + SlackColumnCount + 1;
    row = 1;
    // The tableau that AllocateTableau just created is zero already.
    if (!tableauZero_)
        Tableau.Fill(0.0);
    tableauZero_ = false;
    SavedReducedCosts.Fill(0.0);
    Costs.Fill(0.0);
    // A rebuild starts from the built shapes again, not from the last solve.
    RowSlack.Fill(0);
    Basis.Fill(0);
}

void TMixObject::AddSumRow(std::int32_t&, std::int32_t&, std::int32_t& artificialColumn,
                           std::int32_t& row)
{
    const std::int32_t r = row, a = artificialColumn;
    RowInfo(1, r) = 1;
    RowInfo(2, r) = 0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j)
        Tableau(j, r) = 1.0;
    Tableau(a, r) = 1.0;
    ColumnInfo(1, a) = 1;
    ColumnInfo(2, a) = 0;
    ColumnInfo(3, a) = r;
    Tableau(RhsColumn, r) = SumRhs.toDouble();
    if (static_cast<std::size_t>(r) < builtRows_.size())
        builtRows_[r] = {1, 8, 0, SumRhs.toDouble()};
    Costs[a] = 1.0;
    Basis[r] = a;
    ++artificialColumn;
    ++row;
}

std::int32_t TMixObject::AddBoundRow(std::int32_t kind, std::int32_t bound, int index, TNutriente& item,
                                      std::int32_t& slackColumn, std::int32_t& artificialColumn,
                                      std::int32_t& row)
{
    const std::int32_t r = row++;
    auto info = [&](std::int32_t column) {
        ColumnInfo(1, column) = kind;
        ColumnInfo(2, column) = item.Codigo;
        ColumnInfo(3, column) = r;
        ColumnInfo(4, column) = bound;
        ColumnInfo(5, column) = index;
    };
    RowInfo(1, r) = kind;
    RowInfo(2, r) = item.Codigo;
    Tableau(RhsColumn, r) = (bound == 7 ? item.Max : item.Min).toDouble();
    if (static_cast<std::size_t>(r) < builtRows_.size())
        builtRows_[r] = {kind, bound, index, Tableau(RhsColumn, r)};
    if (bound != 8) {   // a surplus (minimum) or slack (maximum) column
        const std::int32_t s = slackColumn++;
        Tableau(s, r) = bound == 6 ? -1.0 : 1.0;
        RowSlack[r] = s;
        (bound == 6 ? item.ColMin : item.ColMax) = s;
        info(s);
        if (bound == 7)
            Basis[r] = s;
    }
    if (bound != 7) {   // an artificial column, basic and of cost 1 in phase 1
        const std::int32_t a = artificialColumn++;
        Tableau(a, r) = 1.0;
        Costs[a] = 1.0;
        Basis[r] = a;
        info(a);
    }
    (bound == 7 ? item.FilaMax : item.FilaMin) = r;
    if (bound == 8 && kind == 3)
        item.FilaMax = r;   // a nutrient's equality is its minimum and its maximum
    return r;
}

void TMixObject::AddIngredientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                                   std::int32_t& artificialColumn, std::int32_t& row)
{
    for (int k = 0; k < Insumos.Count(); ++k) {
        TInsumo& item = Insumos[k];
        const std::int32_t x = ++ingredientColumn;
        ColumnCode[x] = item.Codigo;
        ColumnPrice[x] = item.Precio.toDouble();
        ColumnInfo(1, x) = 2;
        ColumnInfo(2, x) = item.Codigo;
        ColumnInfo(3, x) = row;
        auto add = [&](std::int32_t bound) {
            const std::int32_t r = AddBoundRow(2, bound, k, item, slackColumn, artificialColumn, row);
            Tableau(x, r) = 1.0;
            ColumnInfo(3, x) = r;
            ColumnInfo(4, x) = bound;
            ColumnInfo(5, x) = k;
        };
        if (item.Fijo) {
            item.ConMin = true;
            add(8);
            continue;
        }
        item.ConMin = item.Min.raw() != 0;
        if (item.ConMin)
            add(6);
        item.ConMax = item.Max.raw() >= 0 && item.Max.raw() < FullMix;
        if (item.ConMax)
            add(7);
    }
}

void TMixObject::RebuildTableau()
{
    // The solve may have dropped rows and columns; the arrays kept their size.
    if (builtRowCount_ > 0) {
        RowCount = builtRowCount_;
        ColumnCount = builtColumnCount_;
        RhsColumn = ColumnCount + 1;
    }
    std::int32_t column = 0, slack = 0, artificial = 0, row = 0;
    ClearTableau(column, slack, artificial, row);
    AddSumRow(column, slack, artificial, row);
    AddIngredientRows(column, slack, artificial, row);
    AddNutrientRows(column, slack, artificial, row);
    // The rows as built are kept at the first pivot, with whatever right-hand
    // sides the relaxations set before it.
    droppedArtificials_.clear();
    originPending_ = true;
    reduced_ = false;
}

bool TMixObject::WideRanges()
{
    // Premixes at millions per kg next to trace minerals at hundredths.
    // The least entry that is not zero, and the largest.
    double low = HUGE_VAL, high = 0.0;
    const bool inOrder = Tableau.InColumnOrder();   // as built: the entries side by side
    const std::vector<int> position = Tableau.Positions(inOrder ? 0 : IngredientColumnCount);
    std::vector<double> gathered(inOrder ? 0 : static_cast<std::size_t>(IngredientColumnCount));
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        if (RowInfo(1, i) != 3)
            continue;
        const double* row = Tableau.Row(i);
        if (!inOrder) {
            for (std::int32_t j = 1; j <= IngredientColumnCount; ++j)
                gathered[j - 1] = row[position[j]];
            row = gathered.data();
        }
        foldEntrySizes(row, IngredientColumnCount, low, high);
    }
    return low < HUGE_VAL && high > 1e6 * low;
}

std::vector<char> TMixObject::IngredientMarks()
{
    std::vector<char> marks;
    for (int k = 0; k < Insumos.Count(); ++k)
        marks.push_back(Insumos[k].Marcado);
    return marks;
}

double TMixObject::MixFault()
{
    // How far the mix is from one that can be given: its shortfall or excess over
    // 100 % and its negative amounts; 0 for "ÓPTIMA", which Solve checked.
    if (Feasible)
        return 0.0;
    const std::vector<double> x = SolvedAmounts();
    double total = 0.0, negative = 0.0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        total += x[j];
        negative += std::max(0.0, -x[j]);
    }
    return std::fabs(total - 100.0) + negative;
}

bool TMixObject::SolutionSound()
{
    return Feasible || (AlternativeMixHolds() && MixFault() <= 1e-7);
}

void TMixObject::MakeMixSound()
{
    // The last resort when round-off has the better of every solve: the amounts the
    // solve reached, without negative ones and scaled to 100 %, with every
    // restriction that mix breaks named.  Never seen on formulas whose values stay
    // within six orders of magnitude.
    double total = 0.0;
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] <= IngredientColumnCount)
            total += std::max(0.0, Tableau(RhsColumn, i));
    if (total <= 0.0)
        return;
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] <= IngredientColumnCount)
            Tableau(RhsColumn, i) = std::max(0.0, Tableau(RhsColumn, i)) * (100.0 / total);
    SuggestFromMix();
    SolutionCost = roundedOr(MixCost() / 100.0, Money());
}

// Everything Solve reads or leaves, the item lists aside (KeepSolve copies them).
#define TAVRO_SOLVE_PARTS(X)                                                                  \
    X(ColumnCount) X(RowCount) X(RhsColumn) X(Tableau) X(SavedReducedCosts) X(ReducedCosts)   \
    X(RowInfo) X(Basis) X(ColumnPrice) X(ColumnCode) X(RowSlack) X(Ranging) X(ShadowPrice)    \
    X(ColumnInfo) X(Costs) X(Feasible) X(SolutionCost) X(BlockCounts) X(builtRows_)           \
    X(originValues_) X(originRhs_) X(originWidth_) X(originRowScale_) X(originRowStart_)      \
    X(originNonZeros_) X(originUnitRow_) X(droppedArtificials_) X(suggestedLevel_)            \
    X(relaxedMix_) X(originPending_) X(auxiliary_) X(pivotsSinceRefactor_) X(refactorWanted_) \
    X(reduced_) X(columnScale_) X(costScale_) X(predictedEntering_) X(predictedBland_)        \
    X(builtRowCount_) X(builtColumnCount_) X(reductionColumn_) X(reductionRow_)               \
    X(tableauZero_) X(bland_) X(phaseOne_) X(careful_) X(strict_) X(relaxedAsMet_)            \
    X(degenerateRun_) X(unperturbedRhs_) X(perturbations_) X(perturbSeed_)

struct TMixObject::SolveState {
#define TAVRO_SOLVE_MEMBER(name) decltype(TMixObject::name) name;
    TAVRO_SOLVE_PARTS(TAVRO_SOLVE_MEMBER)
#undef TAVRO_SOLVE_MEMBER
    TItemList<TInsumo> insumos;
    TItemList<TNutriente> nutrientes;
    TItemList<TRecom> sugerencias;
};

namespace {
void copyItem(TNutriente& to, const TNutriente& from)
{
    to.Codigo = from.Codigo;
    to.Valor = from.Valor;
    to.Min = from.Min;
    to.Max = from.Max;
    to.PrecioSombra = from.PrecioSombra;
    to.ValorReal = from.ValorReal;
    to.Fijo = from.Fijo;
    to.Marcado = from.Marcado;
    to.FilaMin = from.FilaMin;
    to.FilaMax = from.FilaMax;
    to.ColMin = from.ColMin;
    to.ColMax = from.ColMax;
    to.ConMin = from.ConMin;
    to.ConMax = from.ConMax;
}

void copyItem(TInsumo& to, const TInsumo& from)
{
    copyItem(static_cast<TNutriente&>(to), from);
    to.Precio = from.Precio;
    to.MS = from.MS;
    to.PrecioMin = from.PrecioMin;
    to.PrecioMax = from.PrecioMax;
    to.ItId = from.ItId;
    to.Parte = from.Parte;
}

void copyItem(TRecom& to, const TRecom& from)
{
    to.Codigo = from.Codigo;
    to.Indice = from.Indice;
    to.Fila = from.Fila;
    to.Clase = from.Clase;
    to.Limite = from.Limite;
    to.Cambio = from.Cambio;
    to.Sugerido = from.Sugerido;
}

// The kept list goes aside whole; the engine goes on with a copy of its items.
template <class T>
void keepList(TItemList<T>& live, TItemList<T>& kept)
{
    kept = std::move(live);
    live = TItemList<T>();
    for (int k = 0; k < kept.Count(); ++k)
        copyItem(live.Add(), kept[k]);
}
}  // namespace

std::unique_ptr<TMixObject::SolveState> TMixObject::KeepSolve()
{
    auto state = std::make_unique<SolveState>();
#define TAVRO_SOLVE_KEEP(name) state->name = name;
    TAVRO_SOLVE_PARTS(TAVRO_SOLVE_KEEP)
#undef TAVRO_SOLVE_KEEP
    keepList(Insumos, state->insumos);
    keepList(Nutrientes, state->nutrientes);
    keepList(Sugerencias, state->sugerencias);
    return state;
}

void TMixObject::PutBackSolve(SolveState& state)
{
#define TAVRO_SOLVE_PUT_BACK(name) std::swap(name, state.name);
    TAVRO_SOLVE_PARTS(TAVRO_SOLVE_PUT_BACK)
#undef TAVRO_SOLVE_PUT_BACK
    Insumos = std::move(state.insumos);
    Nutrientes = std::move(state.nutrientes);
    Sugerencias = std::move(state.sugerencias);
}

bool TMixObject::MeetsAfterAll()
{
    const std::unique_ptr<SolveState> optimum = KeepSolve();
    SolveAsUnmet();
    if (MixMeetsAll())
        return true;
    // At a premix's millions per kg the tableau's basic values can miss a row by
    // more than the met level where the optimum meets it exactly.
    const std::unique_ptr<SolveState> alternative = KeepSolve();
    PutBackSolve(*optimum);
    const std::unique_ptr<SolveState> unrefined = KeepSolve();   // a state is put back once
    if (RefineBasicValues() && MixMeetsAll())
        return true;
    // At a premix's millions per kg, amounts too small to show (1e-6 %) move a
    // content past its bound, where the amounts shown meet every restriction.
    PutBackSolve(*unrefined);
    if (TakeShownAmounts() && MixMeetsAll())
        return true;
    PutBackSolve(*alternative);
    return false;
}

bool TMixObject::TakeShownAmounts()
{
    const std::vector<double> x = SolvedAmounts();
    const std::vector<std::int32_t> units = UnitsToTotal(std::vector<double>(x.begin() + 1, x.end()));
    if (units.empty())
        return false;
    const int rhs = Tableau.Position(RhsColumn);
    bool moved = false;
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        if (b > IngredientColumnCount)
            continue;
        const double shown = units[b - 1] / 10000.0;
        moved = moved || shown != Tableau.Row(i)[rhs];
        Tableau.Row(i)[rhs] = shown;
    }
    byRowValid_ = false;
    return moved;
}

void TMixObject::SolveCarefully(const std::vector<char>& marks)
{
    // Where values span many orders of magnitude, the ratio test and the end of
    // phase 1 are at the limits of double arithmetic: the formula is solved again
    // with rules made for that (see careful_), and that solve is kept when it
    // meets the formula, or when the first one gave no sound mix and it gives a
    // better one.  Else the first solve's state is put back.
    const bool firstSound = SolutionSound();
    // Proved unmet, a sound first answer stands: the careful solve could not meet
    // the formula, and only a careful solve that meets it replaces a sound answer.
    if (!Feasible && firstSound && provedUnmet_)
        return;
    const double firstFault = MixFault();
    const std::unique_ptr<SolveState> first = KeepSolve();
    try {
        // A sound first answer gives way only to one that meets the formula.
        SolveAgain(marks, false, firstSound);
        if (Feasible || (!firstSound && (SolutionSound() || MixFault() < firstFault)))
            return;
    } catch (const std::exception&) {
        // the first answer stands, whatever stopped this one
    }
    PutBackSolve(*first);
}

void TMixObject::SolveAgain(const std::vector<char>& marks, bool strict, bool onlyIfMet)
{
    // From the rows as built, with the ingredients' marks as the first solve had
    // them, under the careful rules (and the strict ones when asked).
    RebuildTableau();
    for (int k = 0; k < Insumos.Count() && k < static_cast<int>(marks.size()); ++k)
        Insumos[k].Marcado = marks[k];
    Sugerencias.Clear();
    pivotsSinceRefactor_ = 0;
    refactorWanted_ = false;
    Feasible = false;
    careful_ = true;
    strict_ = strict;
    onlyIfMet_ = onlyIfMet;
    try {
        Solve();
    } catch (...) {
        careful_ = strict_ = onlyIfMet_ = false;
        throw;
    }
    careful_ = strict_ = onlyIfMet_ = false;
}

bool TMixObject::MixMeetsStrictly()
{
    return BrokenRows(MixAmounts(), Break::RoundOff).empty();
}

void TMixObject::SolveStrictly(const std::vector<char>& marks, bool replacesUnmet)
{
    // A basic value below zero by less than the feasibility tolerance is taken
    // for round-off.  With a premix's millions and a hundredth in the same
    // column, that hair of a broken maximum buys hundredths of another row's
    // minimum: the mix meets every restriction by the met rule and costs less
    // than any mix that meets them exactly.  Such a mix is solved again with
    // round-off held to 1e-9, and that answer is kept when it meets the formula
    // without a break beyond round-off and its cost is another at four decimals;
    // else the first one stands (its hair of a break bought nothing that shows).
    const Money firstCost = SolutionCost;
    const std::unique_ptr<SolveState> first = KeepSolve();
    try {
        SolveAgain(marks, true, true);
        if (Feasible && MixMeetsStrictly() && (replacesUnmet || SolutionCost != firstCost))
            return;
    } catch (const std::exception&) {
        // the first answer stands
    }
    PutBackSolve(*first);
}

#undef TAVRO_SOLVE_PARTS

double TMixObject::ScaleAmount(double x)
{
    return x;
}

}  // namespace tavro
