#pragma once
// The simplex tableau.  It is indexed like Array2 (column first, from 1, checked on
// every access), but it keeps its columns in an order of its own, the same in every
// row, so that a pivot walks one contiguous run of entries: first the columns that
// are not basic and the right-hand side (the active run), then the basic columns.
// A basic column is a unit vector and every other pivot row is 0 there, so a pivot
// leaves it exactly as it is; skipping it changes no value.
//
// On large tableaux a pivot's walk over the other rows may be put off (PutOff): each
// row takes the pivots later, several while it is in the cache, and gets exactly
// the values it would have got taking them one by one.  Every access to the
// entries takes them first (Settle); only the pivot's own road reads the rows as
// they are stored (UnsettledRow) and the entries they will have (Peek).

#include "engine/EngineArrays.h"
#include "engine/SpareBuffers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace tavro {

class TableauMatrix {
public:
    // Copies keep the solve's spare storage turning (SpareBuffers.h): a copy of a
    // large tableau in fresh pages costs more than the copy itself.
    TableauMatrix() = default;
    TableauMatrix(const TableauMatrix& other) { *this = other; }
    TableauMatrix(TableauMatrix&& other) noexcept { *this = std::move(other); }
    TableauMatrix& operator=(const TableauMatrix& other)
    {
        if (this == &other)
            return *this;
        const_cast<TableauMatrix&>(other).Settle();
        DropPutOff();
        if (data_.capacity() < other.data_.size()) {
            GiveBackBuffer(std::move(data_));
            data_ = TakeSpareBuffer(other.data_.size());
        }
        data_.assign(other.data_.begin(), other.data_.end());
        position_ = other.position_;
        column_ = other.column_;
        takeShape(other);
        return *this;
    }
    TableauMatrix& operator=(TableauMatrix&& other) noexcept
    {
        if (this == &other)
            return *this;
        other.Settle();
        DropPutOff();
        GiveBackBuffer(std::move(data_));
        data_ = std::move(other.data_);
        other.data_ = {};
        position_ = std::move(other.position_);
        column_ = std::move(other.column_);
        takeShape(other);
        return *this;
    }
    ~TableauMatrix() { GiveBackBuffer(std::move(data_)); }

    void Allocate(int columns, int rows)
    {
        columns_ = columns > 0 ? columns : 0;
        rows_ = rows > 0 ? rows : 0;
        const std::size_t size = static_cast<std::size_t>(columns_) * rows_;
        DropPutOff();
        if (data_.capacity() < size) {
            GiveBackBuffer(std::move(data_));
            data_ = TakeSpareBuffer(size);
        }
        data_.assign(size, 0.0);
        ResetOrder();
    }
    // The storage, for a later solve (SpareBuffers.h); the matrix is empty after.
    std::vector<double> ReleaseStorage()
    {
        DropPutOff();
        columns_ = rows_ = 0;
        ResetOrder();
        return std::move(data_);
    }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    double& operator()(int column, int row)
    {
        if (column < 1 || column > columns_ || row < 1 || row > rows_)
            throwEngineIndexError();
        if (!putOff_.empty())
            Settle();
        return data_[static_cast<std::size_t>(row - 1) * columns_ + position_[column - 1]];
    }
    const double& operator()(int column, int row) const { return const_cast<TableauMatrix&>(*this)(column, row); }
    // The stored row: the entry of column j is at Row(r)[Position(j)].
    double* Row(int row)
    {
        if (!putOff_.empty())
            Settle();
        return UnsettledRow(row);
    }
    const double* Row(int row) const { return const_cast<TableauMatrix&>(*this).Row(row); }
    int Position(int column) const
    {
        if (column < 1 || column > columns_)
            throwEngineIndexError();
        return position_[column - 1];
    }
    // Where columns 1..count are kept, by column (entry 0 unused): for loops that
    // read many rows through the same columns.
    std::vector<int> Positions(int count) const
    {
        std::vector<int> positions(static_cast<std::size_t>(count) + 1, 0);
        for (int j = 1; j <= count; ++j)
            positions[j] = Position(j);
        return positions;
    }
    // The column stored at a position (0-based).
    int ColumnAt(int position) const { return column_[position]; }
    void Fill(double value)
    {
        DropPutOff();
        std::fill(data_.begin(), data_.end(), value);
        ResetOrder();
    }

    // The active run is arranged for these counts (see Arrange).
    bool ArrangedFor(int columnCount, int rhsColumn) const
    {
        return arranged_ && arrangedColumns_ == columnCount && arrangedRhs_ == rhsColumn;
    }
    // To be called whenever the set of basic columns changes other than by a pivot.
    void Disarrange() { arranged_ = false; }
    // Puts columns 1..columnCount that are not in basis[0..rows), and the right-hand
    // side, in the active run; the others after it.  No value depends on the order
    // within either part: a column kept in the wrong part trades places with one
    // that belongs where it is, and each row makes all its trades in one pass.
    // Columns marked in `aside` (by column, when given) stay out of the run too:
    // their caller keeps their entries some other way.
    void Arrange(const std::int32_t* basis, int rows, int columnCount, int rhsColumn,
                 const char* aside = nullptr)
    {
        Settle();
        std::vector<char> basic(static_cast<std::size_t>(columns_) + 1, 0);
        for (int i = 0; i < rows; ++i)
            if (basis[i] >= 1 && basis[i] <= columns_)
                basic[basis[i]] = 1;
        auto active = [&](int j) {
            return j == rhsColumn || (j <= columnCount && !basic[j] && !(aside && aside[j]));
        };
        int run = 0;
        for (int j = 1; j <= columns_; ++j)
            run += active(j);
        std::vector<int> inside, outside;   // positions of the columns kept in the wrong part
        for (int p = 0; p < columns_; ++p)
            if (active(column_[p]) != (p < run))
                (p < run ? inside : outside).push_back(p);
        if (!inside.empty()) {
            for (int r = 0; r < rows_; ++r) {
                double* row = data_.data() + static_cast<std::size_t>(r) * columns_;
                for (std::size_t k = 0; k < inside.size(); ++k)
                    std::swap(row[inside[k]], row[outside[k]]);
            }
            for (std::size_t k = 0; k < inside.size(); ++k) {
                const int a = column_[inside[k]], b = column_[outside[k]];
                std::swap(column_[inside[k]], column_[outside[k]]);
                position_[a - 1] = outside[k];
                position_[b - 1] = inside[k];
            }
            inColumnOrder_ = false;
        }
        active_ = run;
        arranged_ = true;
        arrangedColumns_ = columnCount;
        arrangedRhs_ = rhsColumn;
    }
    // Every column in the active run (for a pivot outside the usual shape).
    void ActivateAll() { active_ = columns_; }
    int ActiveWidth() const { return active_; }
    bool IsActive(int column) const { return Position(column) < active_; }
    // Swaps where two columns are kept, in every row.
    void SwapPlaces(int a, int b)
    {
        const int pa = Position(a), pb = Position(b);
        if (pa == pb)
            return;
        Settle();
        double* entry = data_.data();
        for (int r = 0; r < rows_; ++r, entry += columns_)
            std::swap(entry[pa], entry[pb]);
        std::swap(position_[a - 1], position_[b - 1]);
        column_[pa] = b;
        column_[pb] = a;
        inColumnOrder_ = false;
    }
    // Swaps where two columns are said to be kept, without moving any entry: for a
    // caller that has put each one's entries in the other's place.
    void SwapLabels(int a, int b)
    {
        const int pa = Position(a), pb = Position(b);
        std::swap(position_[a - 1], position_[b - 1]);
        column_[pa] = b;
        column_[pb] = a;
        inColumnOrder_ = false;
    }
    // Every column is kept at its own index (as built).
    bool InColumnOrder() const { return inColumnOrder_; }
    // Keeps the columns in the order given (columns by position), without moving
    // any entry: for a caller about to overwrite every row.  The active run must
    // keep its positions.
    void Relabel(const std::vector<int>& order)
    {
        for (int p = 0; p < columns_; ++p) {
            column_[p] = order[p];
            position_[order[p] - 1] = p;
        }
        inColumnOrder_ = false;
    }
    // Moves an active column to the end of the run and out of it.
    void Deactivate(int column)
    {
        SwapPlaces(column, column_[active_ - 1]);
        --active_;
    }
    // Moves a column kept outside the run to its end, in the run.
    void Activate(int column)
    {
        if (IsActive(column) || active_ >= columns_)
            return;
        SwapPlaces(column, column_[active_]);
        ++active_;
    }

    // Pivots put off.  A pivot on `row` (from 1) whose row already holds its final
    // entries (`pivotRow`, over the run of `width` entries): every other row i of
    // 1..rows takes factor[i] times it (factor by row, from 1: its entry in the
    // entering column at `entering` before the pivot), over the whole run when
    // `dense`, else only at `nonZeros`; with `exchange` the leaving column's entries
    // are computed in the entering one's place, else that place becomes 0.
    void PutOff(int row, int entering, int width, bool exchange, bool dense, const double* pivotRow,
                const std::vector<int>& nonZeros, const double* factor, int rows);
    int PutOffCount() const { return static_cast<int>(putOff_.size()); }
    // Takes every pivot put off: one row, or all of them.
    void SettleRow(int row);
    void Settle()
    {
        if (!putOff_.empty())
            SettleAll();
    }
    // The row as stored, whatever pivots it has still to take.
    double* UnsettledRow(int row)
    {
        if (row < 1 || row > rows_)
            throwEngineIndexError();
        return data_.data() + static_cast<std::size_t>(row - 1) * columns_;
    }
    // values[i] := the entry of row i (1..rows) at `position` once it has taken
    // every pivot put off.
    void Peek(int position, double* values, int rows) const;
    // values[i], the entry of row i (1..rows) at `position` before the last pivot
    // put off, := the entry after it.
    void TakeLast(int position, double* values, int rows) const;

private:
    static constexpr std::size_t PutOffKeptMost = 64;   // rows ahead that TakeAt keeps aside
    struct PutOffPivot {
        int row;   // from 0
        int entering, width;
        bool exchange, dense;
        std::size_t rowAt, nonZerosAt, nonZeroCount, factorAt;
    };
    void SettleAll();
    void TakeAt(std::size_t index, int position, double* values, int rows) const;
    void TakeAll(int row);   // from 0
    std::span<const int> NonZerosOf(const PutOffPivot& k) const
    {
        return {putOffNonZeros_.data() + k.nonZerosAt, k.nonZeroCount};
    }
    void DropPutOff()
    {
        putOff_.clear();
        putOffRows_.clear();
        putOffNonZeros_.clear();
        putOffFactors_.clear();
        ahead_.clear();
        std::fill(taken_.begin(), taken_.end(), 0);
    }

    // The counts and the state of the order, as another matrix has them.
    void takeShape(const TableauMatrix& other)
    {
        columns_ = other.columns_;
        rows_ = other.rows_;
        active_ = other.active_;
        arranged_ = other.arranged_;
        inColumnOrder_ = other.inColumnOrder_;
        arrangedColumns_ = other.arrangedColumns_;
        arrangedRhs_ = other.arrangedRhs_;
    }
    void ResetOrder()
    {
        position_.resize(columns_);
        column_.resize(columns_);
        std::iota(position_.begin(), position_.end(), 0);
        std::iota(column_.begin(), column_.end(), 1);
        active_ = columns_;
        arranged_ = false;
        inColumnOrder_ = true;
    }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<double> data_;
    std::vector<int> position_;   // by column - 1: where it is kept in each row
    std::vector<int> column_;     // by position: the column kept there
    int active_ = 0;
    bool arranged_ = false;
    bool inColumnOrder_ = true;
    int arrangedColumns_ = 0;
    int arrangedRhs_ = 0;
    // The pivots put off, in order, with their rows, positions and factors; and by
    // row (from 0), how many of them it has taken.
    std::vector<PutOffPivot> putOff_;
    std::vector<double> putOffRows_;
    std::vector<int> putOffNonZeros_;
    std::vector<double> putOffFactors_;
    std::vector<int> taken_;
    // The rows (from 0) that took pivots on their own: pivot rows and rows settled
    // alone, while every other row waits.
    std::vector<int> ahead_;
    bool settlingAll_ = false;
    int putOffRowCount_ = 0;
};

}  // namespace tavro
