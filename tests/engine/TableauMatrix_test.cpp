// Pivots put off give every entry the bits the pivot's walk gives it, one pivot at
// a time; and an engine that puts them off solves every formula to the same bits.

#include "engine/MemoryMixObject.h"
#include "engine/TMixObject.h"
#include "engine/TableauKernels.h"
#include "engine/TableauMatrix.h"
#include "support/FormulaGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::formulafile;

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One pivot as the walk makes it: the pivot row (already final) in place, every
// other row of 1..rows with its entry at e as factor.
struct WalkPivot {
    int row, e, width;
    bool exchange, dense;
    std::vector<double> pivotRow;
    std::vector<int> nonZeros;
};

void walk(TableauMatrix& t, const WalkPivot& k, int rows)
{
    std::memcpy(t.Row(k.row), k.pivotRow.data(), k.pivotRow.size() * sizeof(double));
    for (int i = 1; i <= rows; ++i) {
        double* r = t.Row(i);
        const double g = r[k.e];
        if (i == k.row || g == 0.0)
            continue;
        if (k.exchange)
            r[k.e] = 0.0;
        if (k.dense)
            eliminateRow(r, k.pivotRow.data(), g, k.width);
        else
            eliminateRowAt(r, k.pivotRow.data(), g, k.nonZeros);
        if (!k.exchange)
            r[k.e] = 0.0;
    }
}

// Entries with zeros of both signs, exact cancellations and sizes far apart.
double awkwardEntry(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    switch (kind(rng)) {
    case 0: case 1: case 2: return 0.0;
    case 3: return -0.0;
    case 4: return 1.0;
    case 5: return u(rng) * 1e6;
    case 6: return u(rng) * 1e-6;
    default: return u(rng);
    }
}
}  // namespace

TEST(PutOffPivots, EveryEntryAsTheWalkLeavesIt)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 rng(seed);
        const int rows = 3 + static_cast<int>(seed % 17), columns = 5 + static_cast<int>(seed % 23);
        TableauMatrix eager, putOff;
        eager.Allocate(columns, rows);
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= columns; ++j)
                eager(j, i) = awkwardEntry(rng);
        putOff = eager;
        std::uniform_int_distribution<int> rowOf(1, rows);
        const int count = 1 + static_cast<int>(seed % 40);
        std::vector<double> factor(static_cast<std::size_t>(rows) + 1), peeked(factor.size()),
            rhs(factor.size());
        const int rhsPlace = 0;
        for (int i = 1; i <= rows; ++i)
            rhs[static_cast<std::size_t>(i)] = eager.Row(i)[rhsPlace];
        for (int n = 0; n < count; ++n) {
            WalkPivot k;
            k.row = rowOf(rng);
            k.width = std::uniform_int_distribution<int>(2, columns)(rng);
            k.e = std::uniform_int_distribution<int>(1, k.width - 1)(rng);
            k.exchange = rng() % 3 != 0;
            // The row the pivot leaves, with one of its entries for the pivot.
            putOff.SettleRow(k.row);
            k.pivotRow.assign(putOff.UnsettledRow(k.row), putOff.UnsettledRow(k.row) + k.width);
            for (double& v : k.pivotRow)
                if (rng() % 4 == 0)
                    v = 0.0;
            k.pivotRow[static_cast<std::size_t>(k.e)] = k.exchange ? 0.5 : 1.0;
            for (int j = 0; j < k.width; ++j)
                if (k.pivotRow[static_cast<std::size_t>(j)] != 0.0 && (j != k.e || k.exchange))
                    k.nonZeros.push_back(j);
            k.dense = rng() % 2 == 0;
            putOff.Peek(k.e, factor.data(), rows);
            for (int i = 1; i <= rows; ++i)
                ASSERT_TRUE(sameBits(factor[static_cast<std::size_t>(i)], eager.Row(i)[k.e]))
                    << "seed " << seed << " pivot " << n << " row " << i;
            std::memcpy(putOff.UnsettledRow(k.row), k.pivotRow.data(), k.pivotRow.size() * sizeof(double));
            putOff.PutOff(k.row, k.e, k.width, k.exchange, k.dense, k.pivotRow.data(), k.nonZeros, factor.data(),
                          rows);
            walk(eager, k, rows);
            // What a pivot gathers: the right-hand sides after it, and any column.
            putOff.TakeLast(rhsPlace, rhs.data(), rows);
            rhs[static_cast<std::size_t>(k.row)] = k.pivotRow[rhsPlace];
            const int somewhere = std::uniform_int_distribution<int>(0, columns - 1)(rng);
            putOff.Peek(somewhere, peeked.data(), rows);
            for (int i = 1; i <= rows; ++i) {
                ASSERT_TRUE(sameBits(rhs[static_cast<std::size_t>(i)], eager.Row(i)[rhsPlace]))
                    << "seed " << seed << " pivot " << n << " row " << i;
                ASSERT_TRUE(sameBits(peeked[static_cast<std::size_t>(i)], eager.Row(i)[somewhere]))
                    << "seed " << seed << " pivot " << n << " row " << i << " position " << somewhere;
            }
            if (rng() % 7 == 0)
                putOff.Settle();   // a batch ends at any pivot
        }
        EXPECT_GT(putOff.PutOffCount() + count, 0);
        for (int i = 1; i <= rows; ++i)   // the first access takes every pivot
            for (int p = 0; p < columns; ++p)
                ASSERT_TRUE(sameBits(putOff.Row(i)[p], eager.Row(i)[p]))
                    << "seed " << seed << " row " << i << " position " << p;
        EXPECT_EQ(putOff.PutOffCount(), 0);
    }
}

TEST(PutOffPivots, CopiesAndMovesTakeThemFirst)
{
    TableauMatrix t;
    t.Allocate(4, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j)
            t(j, i) = i + 0.25 * j;
    std::vector<double> factor(4);
    t.Peek(1, factor.data(), 3);
    const std::vector<int> none;
    double pivotRow[4] = {0.5, 1.0, 2.0, 4.0};
    std::memcpy(t.UnsettledRow(2), pivotRow, sizeof pivotRow);
    t.PutOff(2, 1, 4, true, true, pivotRow, none, factor.data(), 3);
    TableauMatrix copy = t, moved = std::move(t);
    EXPECT_EQ(copy.PutOffCount(), 0);
    EXPECT_EQ(moved.PutOffCount(), 0);
    for (int i = 1; i <= 3; ++i)
        for (int p = 0; p < 4; ++p)
            EXPECT_TRUE(sameBits(copy.Row(i)[p], moved.Row(i)[p]));
    // Row 1 took 1.5 times the pivot row (its entry at 1), that place computed for
    // the leaving column.
    EXPECT_DOUBLE_EQ(moved.Row(1)[0], 1.25 - 1.5 * 0.5);
    EXPECT_DOUBLE_EQ(moved.Row(1)[1], -1.5);
}

namespace {
// Every result a solve leaves, as text with every double's bits.
std::string solved(const Formula& f)
{
    MemoryMixObject e(nullptr);
    loadFormula(f, e);
    e.Mix();
    std::ostringstream out;
    auto bits = [&out](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        out << ' ' << std::hex << b << std::dec;
    };
    out << e.Feasible << ' ' << e.SolutionCost.raw();
    for (int k = 0; k < e.Insumos.Count(); ++k) {
        const TInsumo& i = e.Insumos[k];
        out << " | " << i.Valor.raw() << ' ' << i.PrecioMin.raw() << ' ' << i.PrecioMax.raw() << ' '
            << i.PrecioSombra.raw() << ' ' << i.Marcado;
        bits(i.ValorReal);
    }
    for (int k = 0; k < e.Nutrientes.Count(); ++k) {
        const TNutriente& n = e.Nutrientes[k];
        out << " | " << n.Valor.raw() << ' ' << n.PrecioSombra.raw() << ' ' << n.Marcado;
        bits(n.ValorReal);
    }
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        out << " | " << int(s.Clase) << ' ' << int(s.Limite) << ' ' << s.Codigo << ' ' << s.Cambio.raw() << ' '
            << s.Sugerido.raw();
    }
    return out.str();
}

struct PutOffFrom {
    explicit PutOffFrom(long long entries) { TMixObject::SetPutOffFrom(entries); }
    ~PutOffFrom() { TMixObject::SetPutOffFrom(0); }
};
}  // namespace

TEST(PutOffPivots, AnEngineSolvesToTheSameBits)
{
    using Kind = FormulaGenerator::Kind;
    const struct {
        Kind kind;
        int ingredients, nutrients;
    } classes[] = {
        {Kind::Restricted, 40, 30}, {Kind::WideRange, 30, 40}, {Kind::Equalities, 25, 20},
        {Kind::Prices, 30, 20},     {Kind::Unmet, 40, 30},     {Kind::Dense, 60, 30},
    };
    int formulas = 0;
    for (const auto& c : classes)
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            FormulaGenerator gen(seed * 7919 + c.ingredients);
            const Formula f = gen.generate(c.ingredients, c.nutrients, c.kind);
            std::string walked, putOff;
            {
                PutOffFrom never(1LL << 62);
                walked = solved(f);
            }
            {
                PutOffFrom always(1);
                putOff = solved(f);
            }
            ASSERT_EQ(walked, putOff) << "kind " << int(c.kind) << " seed " << seed;
            ++formulas;
        }
    EXPECT_EQ(formulas, 72);
}

namespace {
struct LeaveOutTwins {
    explicit LeaveOutTwins(bool leaveOut) { TMixObject::SetLeaveOutTwins(leaveOut); }
    ~LeaveOutTwins() { TMixObject::SetLeaveOutTwins(true); }
};
}  // namespace

// The least-violation problem walks one column of each pair that are one another's
// negation and makes the other from it when it enters: formulas that cannot be met,
// solved with every column walked, give the same bits, on both roads of the walk.
TEST(NegationTwins, LeftOutTheyGiveTheSameBits)
{
    using Kind = FormulaGenerator::Kind;
    const struct {
        std::optional<Kind> kind;   // none: the ordinary formulas
        int ingredients, nutrients;
    } classes[] = {
        {std::nullopt, 40, 60}, {Kind::Unmet, 40, 60},      {Kind::Unmet, 20, 30},
        {Kind::WideRange, 40, 60}, {Kind::Restricted, 30, 30}, {Kind::Dense, 60, 30},
    };
    int unmet = 0;
    for (const auto& c : classes)
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            FormulaGenerator gen(seed * 104729 + c.ingredients);
            const Formula f = c.kind ? gen.generate(c.ingredients, c.nutrients, *c.kind)
                                     : gen.generate(c.ingredients, c.nutrients);
            for (const long long putOff : {1LL << 62, 1LL}) {
                PutOffFrom road(putOff);
                std::string walked, leftOut;
                {
                    LeaveOutTwins no(false);
                    walked = solved(f);
                }
                leftOut = solved(f);
                ASSERT_EQ(walked, leftOut) << "kind " << (c.kind ? int(*c.kind) : -1) << " seed " << seed << " put off " << putOff;
            }
            unmet += solved(f)[0] == '0';
        }
    EXPECT_GE(unmet, 20);   // a dozen of them go through the least-violation problem
}
