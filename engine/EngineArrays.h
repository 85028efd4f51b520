#pragma once
// The engine's arrays: indexed from 1 and checked on every access, so a wrong index
// raises an error instead of touching memory.  Array2 is indexed column first and
// row second; each row is contiguous, which is what the pivot walks.

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace tavro {

[[noreturn]] void throwEngineIndexError();

template <class T>
class Array1 {
public:
    void Allocate(int size) { data_.assign(size > 0 ? size : 0, T{}); }
    void Release() { data_.clear(); data_.shrink_to_fit(); }
    int Size() const { return static_cast<int>(data_.size()); }
    T& operator[](int i)
    {
        if (i < 1 || i > Size())
            throwEngineIndexError();
        return data_[i - 1];
    }
    const T& operator[](int i) const { return const_cast<Array1&>(*this)[i]; }
    void Fill(T value) { std::fill(data_.begin(), data_.end(), value); }
    // Element 1 is at Data()[0]; for loops that checked their range once.
    T* Data() { return data_.data(); }
    const T* Data() const { return data_.data(); }

private:
    std::vector<T> data_;
};

template <class T>
class Array2 {
public:
    void Allocate(int columns, int rows)
    {
        columns_ = columns > 0 ? columns : 0;
        rows_ = rows > 0 ? rows : 0;
        data_.assign(static_cast<std::size_t>(columns_) * rows_, T{});
    }
    void Release() { data_.clear(); data_.shrink_to_fit(); columns_ = rows_ = 0; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    T& operator()(int column, int row)
    {
        if (column < 1 || column > columns_ || row < 1 || row > rows_)
            throwEngineIndexError();
        return data_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
    }
    const T& operator()(int column, int row) const { return const_cast<Array2&>(*this)(column, row); }
    // Column 1 of the row is at Row(r)[0].
    T* Row(int row)
    {
        if (row < 1 || row > rows_)
            throwEngineIndexError();
        return data_.data() + static_cast<std::size_t>(row - 1) * columns_;
    }
    void Fill(T value) { std::fill(data_.begin(), data_.end(), value); }

private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<T> data_;
};

}  // namespace tavro
