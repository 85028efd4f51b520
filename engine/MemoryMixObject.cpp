/*
 * Feeds the base engine a formula held in a shared MemoryFormula: the count overrides size the
 * tableau, LoadIngredients fills Insumos, and AddNutrientRows fills Nutrientes and writes one
 * tableau row per nutrient bound. Values sit in ValueTable, an open-addressed hash keyed by
 * valueKey. MemoryFormula turns them once into dense nutrient-by-ingredient arrays for the engines
 * that share it. CountNutrientRows and AddNutrientRows split nutrients into the same cases, so the
 * rows counted match the rows added.
 */
#include "engine/MemoryMixObject.h"

#include <algorithm>
#include <bit>

namespace tavro {

namespace {
// A value enters its nutrient row as value / 100 at its full four decimals: the
// row's activity is then the content the solution reports, and a bound the mix
// meets in the tableau is a bound its shown content meets.  (At two decimals of
// the value a content of 213.8525 could pass for a maximum of 213.8505.)
double coefficientOf(Money value)
{
    // raw() holds four decimals, so dividing by 1e6 gives value / 100: 12.3456, with raw 123456,
    // becomes 0.123456.
    return static_cast<double>(value.raw()) / 1e6;
}
}  // namespace

MemoryMixObject::MemoryMixObject(ReportSink* reportEdit, std::int32_t formulaCode)
    : MemoryMixObject(std::make_shared<MemoryFormula>(), reportEdit, formulaCode)
{
}

MemoryMixObject::MemoryMixObject(std::shared_ptr<MemoryFormula> formula, ReportSink* reportEdit,
                                 std::int32_t formulaCode)
    : TMixObject(reportEdit, formulaCode), formula_(std::move(formula))
{
}

void MemoryMixObject::CountIngredientRows(std::int32_t& rowCount, Money& boundSum)
{
    for (const Ingredient& i : formula_->ingredients) {
        ++rowCount;
        boundSum += maxOf(i);
        CountIngredientRow(i.min, maxOf(i));
    }
}

void MemoryMixObject::CountNutrientRows()
{
    for (const Nutrient& n : formula_->nutrients) {
        // A fixed nutrient takes one row and an artificial column. Otherwise a positive minimum
        // takes a row, an artificial and a slack column, and a positive maximum takes a row and a
        // slack. Min 2, max 5 counts 2 rows, 1 artificial and 2 slacks; min 0, max 0 counts
        // nothing.
        if (n.min.raw() > 0 && n.min == n.max) {
            ++ArtificialColumnCount;
            ++RowCount;
            continue;
        }
        if (n.min.raw() > 0) {
            ++ArtificialColumnCount;
            ++SlackColumnCount;
            ++RowCount;
        }
        if (n.max.raw() > 0) {
            ++SlackColumnCount;
            ++RowCount;
        }
    }
}

void MemoryMixObject::LoadIngredients()
{
    Insumos.Clear();
    for (const Ingredient& i : formula_->ingredients) {
        TInsumo& item = Insumos.Add();
        item.Min = i.min;
        item.Max = maxOf(i);
        item.Codigo = i.code;
        // Without a price nutrient the price is the ingredient's own.
        item.Precio = PriceNutrient != 0 ? NutrientValue(i.code, PriceNutrient) : i.price;
        if (DryBasis)
            item.MS = DryMatterNutrient != 0 ? NutrientValue(i.code, DryMatterNutrient) : i.dryMatter;
        item.ItId = i.type;
        // Equal bounds of 0 are not fixed: min 0, max 0 leaves Fijo false.
        item.Fijo = item.Max == item.Min && item.Min.raw() != 0;
    }
}

void MemoryMixObject::AddNutrientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                                      std::int32_t& artificialColumn, std::int32_t& row)
{
    for (const Nutrient& n : formula_->nutrients) {
        TNutriente& item = Nutrientes.Add();
        item.Min = n.min;
        item.Max = n.max;
        item.Codigo = n.code;
    }
    std::vector<double> values(static_cast<std::size_t>(ingredientColumn));
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        TNutriente& item = Nutrientes[k];
        item.Fijo = item.Max == item.Min && item.Min.raw() != 0;
        // With as many columns as formula ingredients, the nutrient's dense row is copied in
        // formula ingredient order. Otherwise each 1-based column's code is looked up. Either way
        // a missing value gives 0.
        if (ingredientColumn == static_cast<std::int32_t>(formula_->ingredients.size()) &&
            k < static_cast<int>(formula_->nutrients.size())) {
            const double* c = formula_->Coefficients().data() + static_cast<std::size_t>(k) * ingredientColumn;
            std::copy(c, c + ingredientColumn, values.begin());
        } else {
            for (std::int32_t j = 1; j <= ingredientColumn; ++j)
                values[j - 1] = coefficientOf(NutrientValue(ColumnCode[j], item.Codigo));
        }
        // Every bound row of this nutrient gets the same coefficients in columns 1..n. They go in
        // as one block copy into Tableau.Row(r) when InColumnOrder() holds and the tableau is
        // wider than values, else entry by entry.
        auto add = [&](std::int32_t bound) {
            const std::int32_t r = AddBoundRow(3, bound, k, item, slackColumn, artificialColumn, row);
            if (Tableau.InColumnOrder() && static_cast<int>(values.size()) < Tableau.Columns()) {
                std::copy(values.begin(), values.end(), Tableau.Row(r));   // columns 1.. lie side by side
            } else {
                for (std::size_t j = 0; j < values.size(); ++j)
                    Tableau(static_cast<int>(j) + 1, r) = values[j];
            }
        };
        // A fixed nutrient with a positive minimum gets one row for both bounds, as
        // CountNutrientRows counted it; ConMin and ConMax are both set.
        if (item.Fijo && item.Min.raw() > 0) {
            item.ConMin = item.ConMax = true;
            add(8);
            continue;
        }
        item.ConMin = item.Min.raw() > 0;
        if (item.ConMin)
            add(6);
        item.ConMax = item.Max.raw() > 0;
        if (item.ConMax)
            add(7);
    }
}

void ValueTable::clear()
{
    for (Slot& s : slots_)
        s.key = kEmpty;
    count_ = 0;
    hasLastKey_ = false;
}

void ValueTable::reserve(std::size_t count)
{
    // Doubles from 64, or from the current size, until three quarters of it hold count: count 100
    // goes 64, 128, 256, since 96 < 100. It never shrinks the table.
    std::size_t size = slots_.empty() ? 64 : slots_.size();
    while (size / 4 * 3 < count)
        size *= 2;
    if (size != slots_.size())
        grow(size);
}

std::size_t ValueTable::slotOf(std::uint64_t key) const
{
    // Fibonacci hashing: the high bits of the product, as many as the size has.
    const int bits = std::countr_zero(slots_.size());
    // countr_zero of a power of two is its log2, so a size of 64 keeps the product's top 6 bits,
    // an index in 0..63.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void ValueTable::grow(std::size_t size)
{
    // A key's slot depends on the size, so every old entry is re-inserted into the new array and
    // count_ is rebuilt by set.
    std::vector<Slot> old(size);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& s : old)
        if (s.key != kEmpty)
            set(s.key, s.value);
}

void ValueTable::set(std::uint64_t key, Money value)
{
    if (key == kEmpty) {
        hasLastKey_ = true;
        lastKeyValue_ = value;
        return;
    }
    // Growing first keeps at most three quarters of the slots used, so the probe below meets an
    // empty slot and ends.
    if (slots_.empty() || (count_ + 1) > slots_.size() / 4 * 3)
        grow(slots_.empty() ? 64 : slots_.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key == key) {
            s.value = value;
            return;
        }
        if (s.key == kEmpty) {
            s.key = key;
            s.value = value;
            ++count_;
            return;
        }
    }
}

const Money* ValueTable::find(std::uint64_t key) const
{
    if (key == kEmpty)
        return hasLastKey_ ? &lastKeyValue_ : nullptr;
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key == key)
            return &s.value;
        // Keys are never removed one by one, so an empty slot ends the chain and the key is
        // absent.
        if (s.key == kEmpty)
            return nullptr;
    }
}

const std::vector<double>& MemoryFormula::Coefficients()
{
    FillDense();
    return coefficients_;
}

const std::vector<double>& MemoryFormula::Contents()
{
    FillDense();
    return contents_;
}

void MemoryFormula::FillDense()
{
    // Both from one lookup of each value.
    const std::size_t size = ingredients.size() * nutrients.size();
    // Rebuilt only when the sizes no longer equal ingredients × nutrients, which SetValue and
    // ClearValues force by clearing both.
    if (coefficients_.size() == size && contents_.size() == size)
        return;
    coefficients_.assign(size, 0.0);
    contents_.assign(size, 0.0);
    // Nutrient-major: with 3 ingredients, nutrient 1 and ingredient 2 sit at 1 × 3 + 2 = 5; a pair
    // without a value stays 0.0.
    for (std::size_t k = 0; k < nutrients.size(); ++k)
        for (std::size_t j = 0; j < ingredients.size(); ++j)
            if (const Money* v = values.find(valueKey(ingredients[j].code, nutrients[k].code))) {
                coefficients_[k * ingredients.size() + j] = coefficientOf(*v);
                contents_[k * ingredients.size() + j] = v->toDouble();
            }
}

const double* MemoryMixObject::NutrientValues(int k)
{
    // Where the tableau's rows come from the formula's own order (AddNutrientRows).
    if (IngredientColumnCount != static_cast<std::int32_t>(formula_->ingredients.size()) || k < 0 ||
        k >= static_cast<int>(formula_->nutrients.size()) || Nutrientes[k].Codigo != formula_->nutrients[k].code)
        return nullptr;
    return formula_->Contents().data() + static_cast<std::size_t>(k) * formula_->ingredients.size();
}

Money MemoryMixObject::NutrientValue(std::int32_t ingredient, std::int32_t nutrient)
{
    const Money* v = formula_->values.find(MemoryFormula::valueKey(ingredient, nutrient));
    return v ? *v : Money();
}

std::string MemoryMixObject::ItemName(std::int32_t kind, std::int32_t code)
{
    const auto it = formula_->names.find({kind, code});
    // An unknown (kind, code) gives an empty name; NutrientUnit does the same for units.
    return it == formula_->names.end() ? std::string() : it->second;
}

std::string MemoryMixObject::NutrientUnit(std::int32_t code)
{
    const auto it = formula_->units.find(code);
    return it == formula_->units.end() ? std::string() : it->second;
}

}  // namespace tavro
