#pragma once
// The items that the formulation engine keeps in its ordered lists: ingredient and
// nutrient restrictions, the solution order, the suggestions of the infeasibility
// analysis.  They hold data only; TItemList owns them and keeps their index.

#include "platform/format/Money.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavro {

template <class T> class TItemList;

// Items are small, many and short-lived (an engine makes a hundred on every
// solve and frees them at its end): each thread keeps the storage of those freed,
// by size, for the next ones made, instead of going to the allocator each time.
class ItemStorage {
public:
    static void* take(std::size_t size)
    {
        Lists& lists = state();
        const std::size_t k = sizeClass(size);
        if (k < Classes && !lists.closed && lists.free[k]) {
            Block* b = lists.free[k];
            lists.free[k] = b->next;
            return b;
        }
        return ::operator new(k < Classes ? k * Grain : size);
    }
    static void give(void* p, std::size_t size) noexcept
    {
        Lists& lists = state();
        const std::size_t k = sizeClass(size);
        if (k >= Classes || lists.closed) {
            ::operator delete(p);
            return;
        }
        Block* b = static_cast<Block*>(p);
        b->next = lists.free[k];
        lists.free[k] = b;
    }

private:
    static constexpr std::size_t Grain = 16, Classes = 32;   // up to 496 bytes
    struct Block {
        Block* next;
    };
    struct Lists {
        Block* free[Classes];
        bool closed;
    };
    // The lists need no destructor, so that an item freed while the thread ends
    // still finds them; the thread's end gives their storage back.
    struct Closer {
        ~Closer()
        {
            Lists& lists = state();
            lists.closed = true;
            for (Block*& head : lists.free)
                while (head) {
                    Block* next = head->next;
                    ::operator delete(head);
                    head = next;
                }
        }
    };
    static std::size_t sizeClass(std::size_t size) { return (size + Grain - 1) / Grain; }
    static Lists& state()
    {
        static thread_local Lists lists{};
        static thread_local Closer closer;
        (void)closer;
        return lists;
    }
};

// Base of every list item: it knows its position in the list that owns it.
class TListItem {
public:
    TListItem() = default;
    TListItem(const TListItem&) = delete;
    TListItem& operator=(const TListItem&) = delete;
    virtual ~TListItem() = default;

    static void* operator new(std::size_t size) { return ItemStorage::take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { ItemStorage::give(p, size); }

    int Index() const { return index_; }

private:
    template <class T> friend class TItemList;
    int index_ = -1;
};

class TOrden : public TListItem {
public:
    // Catalogue code; in order lists the index of an item of another list.
    std::int32_t Codigo = 0;
};

class TNombre : public TOrden {
public:
    Money Valor;   // amount in % or content in the nutrient's unit
};

// One ingredient or nutrient restriction of a formula.
class TNutriente : public TNombre {
public:
    Money Min;
    Money Max;
    Money PrecioSombra;
    double ValorReal = 0.0;
    bool Fijo = false;
    bool Marcado = false;
    std::int32_t FilaMin = 0;
    std::int32_t FilaMax = 0;
    std::int32_t ColMin = 0;
    std::int32_t ColMax = 0;
    bool ConMin = false;
    bool ConMax = false;
};

// One ingredient restriction.
class TInsumo : public TNutriente {
public:
    Money Precio;
    Money MS;
    Money PrecioMin;
    Money PrecioMax;
    std::uint8_t ItId = 0;   // 1 = forage
    Money Parte;
};

// One suggestion of the infeasibility analysis.  Indice and Fila are 32-bit so that
// formulas with more than 255 items or tableau rows name the right ones.
class TRecom : public TOrden {
public:
    std::int32_t Indice = 0;
    std::int32_t Fila = 0;
    std::uint8_t Clase = 0;    // 1 the 100 % row, 2 ingredient, 3 nutrient
    std::uint8_t Limite = 0;   // 6 minimum, 7 maximum, 8 equality
    Money Cambio;
    Money Sugerido;
};

// An ordered list that owns its items.  Items are created by the list (Add, Insert)
// with every field zero, and freed by Delete, Clear or the list's destruction.
template <class T>
class TItemList {
    static_assert(std::is_base_of_v<TListItem, T>);

public:
    TItemList() = default;
    TItemList(TItemList&&) noexcept = default;
    TItemList& operator=(TItemList&&) noexcept = default;

    T& Add() { return Insert(Count()); }
    T& Insert(int index)
    {
        if (index < 0 || index > Count())
            throw std::out_of_range("Error: índice de lista fuera de rango");
        items_.insert(items_.begin() + index, std::make_unique<T>());
        renumberFrom(index);
        return *items_[index];
    }
    int Count() const { return static_cast<int>(items_.size()); }
    T& Items(int index) { return *items_.at(checked(index)); }
    const T& Items(int index) const { return *items_.at(checked(index)); }
    T& operator[](int index) { return Items(index); }
    const T& operator[](int index) const { return Items(index); }
    void Delete(int index)
    {
        items_.erase(items_.begin() + checked(index));
        renumberFrom(index);
    }
    void Clear() { items_.clear(); }

private:
    std::size_t checked(int index) const
    {
        if (index < 0 || index >= Count())
            throw std::out_of_range("Error: índice de lista fuera de rango");
        return static_cast<std::size_t>(index);
    }
    void renumberFrom(int index)
    {
        for (int i = index; i < Count(); ++i)
            items_[i]->index_ = i;
    }

    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace tavro
