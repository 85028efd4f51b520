#include "engine/MemoryMixObject.h"

namespace tavro {

MemoryMixObject::MemoryMixObject(ReportSink* reportEdit, std::int32_t formulaCode)
    : TMixObject(reportEdit, formulaCode)
{
}

void MemoryMixObject::CountIngredientRows(std::int32_t& rowCount, Money& boundSum)
{
    for (const Ingredient& i : ingredients) {
        ++rowCount;
        boundSum += maxOf(i);
        CountIngredientRow(i.min, maxOf(i));
    }
}

void MemoryMixObject::CountNutrientRows()
{
    for (const Nutrient& n : nutrients) {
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
    for (const Ingredient& i : ingredients) {
        TInsumo& item = Insumos.Add();
        item.Min = i.min;
        item.Max = maxOf(i);
        item.Codigo = i.code;
        // Without a price nutrient the price is the ingredient's own.
        item.Precio = PriceNutrient != 0 ? NutrientValue(i.code, PriceNutrient) : i.price;
        if (DryBasis)
            item.MS = DryMatterNutrient != 0 ? NutrientValue(i.code, DryMatterNutrient) : i.dryMatter;
        item.ItId = i.type;
        item.Fijo = item.Max == item.Min && item.Min.raw() != 0;
    }
}

void MemoryMixObject::AddNutrientRows(std::int32_t& ingredientColumn, std::int32_t& slackColumn,
                                      std::int32_t& artificialColumn, std::int32_t& row)
{
    for (const Nutrient& n : nutrients) {
        TNutriente& item = Nutrientes.Add();
        item.Min = n.min;
        item.Max = n.max;
        item.Codigo = n.code;
    }
    auto coefficients = [&](std::int32_t r, const TNutriente& item) {
        RowInfo(1, r) = 3;
        RowInfo(2, r) = item.Codigo;
        for (std::int32_t j = 1; j <= ingredientColumn; ++j) {
            // The value enters with two of its decimals: value / 100 at four decimals.
            const Money v = NutrientValue(ColumnCode[j], item.Codigo);
            Tableau(j, r) = Money::fromDouble(v.toExtended() / 100).toDouble();
        }
    };
    auto info = [&](std::int32_t column, std::int32_t code, std::int32_t r, std::int32_t bound, int k) {
        ColumnInfo(1, column) = 3;
        ColumnInfo(2, column) = code;
        ColumnInfo(3, column) = r;
        ColumnInfo(4, column) = bound;
        ColumnInfo(5, column) = k;
    };
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        TNutriente& item = Nutrientes[k];
        item.Fijo = item.Max == item.Min && item.Min.raw() != 0;
        if (item.Fijo && item.Min.raw() > 0) {
            const std::int32_t r = row, a = artificialColumn;
            coefficients(r, item);
            Tableau(a, r) = 1.0;
            Tableau(RhsColumn, r) = item.Min.toDouble();
            Costs[a] = 1.0;
            Basis[r] = a;
            item.FilaMin = item.FilaMax = r;
            info(a, item.Codigo, r, 8, k);
            item.ConMin = item.ConMax = true;
            ++artificialColumn;
            ++row;
            continue;
        }
        item.ConMin = item.Min.raw() > 0;
        if (item.ConMin) {
            const std::int32_t r = row, s = slackColumn, a = artificialColumn;
            coefficients(r, item);
            Tableau(s, r) = -1.0;
            Tableau(a, r) = 1.0;
            Tableau(RhsColumn, r) = item.Min.toDouble();
            Costs[a] = 1.0;
            Basis[r] = a;
            RowSlack[r] = s;
            item.FilaMin = r;
            item.ColMin = s;
            info(a, item.Codigo, r, 6, k);
            info(s, item.Codigo, r, 6, k);
            ++artificialColumn;
            ++slackColumn;
            ++row;
        }
        item.ConMax = item.Max.raw() > 0;
        if (item.ConMax) {
            const std::int32_t r = row, s = slackColumn;
            coefficients(r, item);
            Tableau(s, r) = 1.0;
            Tableau(RhsColumn, r) = item.Max.toDouble();
            Basis[r] = s;
            RowSlack[r] = s;
            item.FilaMax = r;
            item.ColMax = s;
            info(s, item.Codigo, r, 7, k);
            ++slackColumn;
            ++row;
        }
    }
}

Money MemoryMixObject::NutrientValue(std::int32_t ingredient, std::int32_t nutrient)
{
    const auto it = values.find({ingredient, nutrient});
    return it == values.end() ? Money() : it->second;
}

std::string MemoryMixObject::ItemName(std::int32_t kind, std::int32_t code)
{
    const auto it = names.find({kind, code});
    return it == names.end() ? std::string() : it->second;
}

std::string MemoryMixObject::NutrientUnit(std::int32_t code)
{
    const auto it = units.find(code);
    return it == units.end() ? std::string() : it->second;
}

}  // namespace tavro
