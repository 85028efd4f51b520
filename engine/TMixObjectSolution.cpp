// From the final tableau to the results the rest of the system reads: price ranges
// and shadow prices, amounts rounded to add up to exactly 100 %, the solution
// order, nutrient contents and the amounts on the other basis.

#include "engine/TMixObject.h"
#include "engine/MixRounding.h"
#include "storage/GenProc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavro {

namespace {
constexpr std::int64_t FullMix = 1000000;

bool convertible(double x)
{
    try {
        Money::fromDouble(x);
        return true;
    } catch (const MoneyRangeError&) {
        return false;
    }
}
}  // namespace

bool TMixObject::IsBasic(std::int32_t column)
{
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] == column)
            return true;
    return false;
}

void TMixObject::CostRanging()
{
    Ranging.Allocate(2, IngredientColumnCount);
    std::vector<bool> basic(static_cast<std::size_t>(IngredientColumnCount) + 1, false);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] <= IngredientColumnCount)
            basic[Basis[i]] = true;
    const std::int32_t columns = IngredientColumnCount + SlackColumnCount;
    const std::vector<int> position = Tableau.Positions(columns);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        if (b > IngredientColumnCount)
            continue;
        const double* row = Tableau.Row(i);
        double inc = 99999.9999, dec = 3.4e38;
        for (std::int32_t j = 1; j <= columns; ++j) {
            const double t = row[position[j]];
            const double d = SavedReducedCosts[j];
            if (d < 0.0 || t == 0.0 || (j <= IngredientColumnCount && basic[j]))
                continue;
            // A first look in double: SafeDiv's quotient (through long double) lies
            // within a unit of the last place of this one wherever this one is an
            // ordinary number, so one well above the least so far cannot win.
            const double q = d / std::fabs(t);
            if (q >= 1e-300 && q <= 1e300 && q > (t > 0.0 ? inc : dec) * (1.0 + 1e-14))
                continue;
            const double f = SafeDiv(d, std::fabs(t));
            if (t > 0.0 && f < inc)
                inc = f;
            if (t < 0.0 && f < dec)
                dec = f;
        }
        Ranging(1, b) = static_cast<float>(dec <= 3.4e37 ? Costs[b] - dec : Costs[b]);
        Ranging(2, b) = static_cast<float>(Costs[b] + inc);
    }
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        const double d = SavedReducedCosts[j];
        if (d > 0.0) {
            const double limit = Costs[j] - d;
            Ranging(1, j) = static_cast<float>(limit < 0.0 ? 0.0 : limit);
        }
    }
}

void TMixObject::ShadowPrices()
{
    ShadowPrice.Allocate(RowCount);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t s = RowSlack[i];
        if (s > 0 && SavedReducedCosts[s] > 0.0)
            ShadowPrice[i] = static_cast<float>(SavedReducedCosts[s]);
    }
}

void TMixObject::StoreSolution()
{
    const int shadowRows = ShadowPrice.Size();
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        if (b > IngredientColumnCount)
            continue;
        TInsumo& n = Insumos[b - 1];
        const double rhs = Tableau(RhsColumn, i);
        if (rhs > 0.0)
            n.ValorReal = rhs;
        n.Valor = roundedOr(n.ValorReal, Money());
        n.PrecioMin = roundedOr(Ranging(1, b), Money());
        if (n.PrecioMin.raw() < 0)
            n.PrecioMin = Money();
        n.PrecioMax = roundedOr(Ranging(2, b), Money());
        if (n.FilaMin > 0 && n.FilaMin <= shadowRows)
            n.PrecioSombra = roundedOr(ShadowPrice[n.FilaMin], n.PrecioSombra);
        if (n.FilaMax > 0 && n.FilaMax <= shadowRows && convertible(ShadowPrice[n.FilaMax])) {
            const Money m = Money::fromDouble(ShadowPrice[n.FilaMax]);
            if (m > n.PrecioSombra)
                n.PrecioSombra = m;
        }
    }
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        TInsumo& n = Insumos[j - 1];
        if (n.Valor.raw() == 0)
            n.PrecioMin = roundedOr(Ranging(1, j), n.PrecioMin);
    }
    RoundToTotal(Insumos);
    std::int64_t total = 0;
    const Money step = Money::fromRaw(1);
    for (int k = 0; k < Insumos.Count(); ++k) {
        TInsumo& n = Insumos[k];
        total += n.Valor.raw();
        n.Marcado = (n.Valor - n.Max >= step) || (n.Min - n.Valor >= step);
        if (n.Marcado || n.Valor.raw() < 0)
            Feasible = false;
    }
    if (total != FullMix)
        Feasible = false;   // "ÓPTIMA" needs amounts that add up to exactly 100 %
    OrdenSolucion = OrderByAmount(Insumos, false);
    SolutionCount = OrdenSolucion.Count();
    const std::vector<TMixObject::Share> shares = MixShares();
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        NutrientContent(k, shares);
        TNutriente& n = Nutrientes[k];
        // A nutrient is marked exactly when its content misses a bound by more
        // than half a unit of the fourth decimal (the met rule); one that meets
        // it is shown at the bound, one that breaks it shows the break.
        const double met = MetLevel(0);
        const double below = n.ConMin ? n.Min.toDouble() - n.ValorReal : 0.0;
        const double above = n.ConMax ? n.ValorReal - n.Max.toDouble() : 0.0;
        n.Marcado = below > met || above > met;
        if (n.Marcado)
            Feasible = false;
        else if (n.ConMin && n.Valor < n.Min)
            n.Valor = n.Min;
        else if (n.ConMax && n.Valor > n.Max)
            n.Valor = n.Max;
        // Each suggestion proposes the content the mix reaches, rounded the way
        // that relaxes its own bound (of crossed bounds, both).  A break too small
        // to show still gets one, of one unit: the next solve meets the bound
        // exactly, not within the rule.
        SetNutrientSuggestion(k, n.Valor);
        n.PrecioSombra = RowShadowPrice(n.FilaMin);
        const Money atMax = RowShadowPrice(n.FilaMax);
        if (atMax > n.PrecioSombra)
            n.PrecioSombra = atMax;
    }
    // A mix whose every break is too small to show meets the formula by the
    // rule: it is the solution, and nothing is left to relax.
    if (!Feasible && total == FullMix) {
        bool shows = false;
        for (int k = 0; k < Insumos.Count() && !shows; ++k)
            shows = Insumos[k].Marcado || Insumos[k].Valor.raw() < 0;
        for (int k = 0; k < Nutrientes.Count() && !shows; ++k)
            shows = Nutrientes[k].Marcado;
        if (!shows) {
            Feasible = true;
            Sugerencias.Clear();
        }
    }
    if (DryBasis || AsFed) {
        ConvertBasis();
        RoundToTotal(Convertidos);
    }
}

std::vector<TMixObject::Share> TMixObject::MixShares()
{
    std::vector<Share> shares;
    for (int e = 0; e < OrdenSolucion.Count(); ++e) {
        const TInsumo& i = Insumos[OrdenSolucion[e].Codigo];
        shares.push_back({i.Codigo, i.ValorReal, OrdenSolucion[e].Codigo});
    }
    // Amounts too small to show at four decimals count too: a premix at 0.00002 %
    // can carry a trace nutrient's whole minimum, and the content is the mix's.
    for (int e = 0; e < Insumos.Count(); ++e) {
        const TInsumo& i = Insumos[e];
        if (i.Valor.raw() == 0 && i.ValorReal > 0.0)
            shares.push_back({i.Codigo, i.ValorReal, e});
    }
    return shares;
}

void TMixObject::NutrientContent(int k, const std::vector<Share>& shares)
{
    TNutriente& n = Nutrientes[k];
    n.ValorReal = 0.0;
    if (const double* values = NutrientValues(k))
        for (const Share& s : shares)
            n.ValorReal += s.amount * values[s.item];
    else
        for (const Share& s : shares)
            n.ValorReal += s.amount * NutrientValue(s.ingredient, n.Codigo).toDouble();
    n.ValorReal = SafeDiv(n.ValorReal, 100.0);
    n.Valor = roundedOr(n.ValorReal, Money());
}

void TMixObject::SetNutrientSuggestion(int k, Money content)
{
    const double reached = Nutrientes[k].ValorReal;
    for (int e = 0; e < Sugerencias.Count(); ++e) {
        TRecom& s = Sugerencias[e];
        if (s.Clase != 3 || s.Indice != k)
            continue;
        // Sugerido holds the bound in force; the proposal moves it by one unit
        // at least, never inwards.
        const Money bound = s.Sugerido, unit = Money::fromRaw(1);
        Money proposed = content;
        if (s.Limite == 6)
            proposed = std::max(Money(), std::min(amountDown(reached, content), bound - unit));
        else if (s.Limite == 7)
            proposed = std::max(amountUp(reached, content), bound + unit);
        s.Cambio = bound - proposed;
        s.Sugerido = proposed;
    }
}

Money TMixObject::RowShadowPrice(std::int32_t row)
{
    if (row <= 0 || row > ShadowPrice.Size())
        return Money();
    return roundedOr(ShadowPrice[row] / 100.0, Money());
}

void TMixObject::RoundToTotal(TItemList<TInsumo>& list)
{
    std::vector<double> amounts(static_cast<std::size_t>(list.Count()));
    for (int k = 0; k < list.Count(); ++k)
        amounts[k] = list[k].ValorReal;
    if (const std::vector<std::int32_t> units = UnitsToTotal(amounts); !units.empty())
        for (int k = 0; k < list.Count(); ++k)
            list[k].Valor = Money::fromRaw(units[k]);
}

std::vector<std::int32_t> TMixObject::UnitsToTotal(const std::vector<double>& amounts)
{
    const int count = static_cast<int>(amounts.size());
    std::vector<std::int32_t> units(count, 0);
    std::vector<double> fractions(count, 0.0);
    std::int64_t sum = 0;
    for (int k = 0; k < count; ++k) {
        const double scaled = amounts[k] * 10000.0;
        if (std::isnan(scaled))
            continue;   // any other arithmetic failure: 0 units
        const double whole = std::trunc(scaled);
        if (std::fabs(whole) > std::numeric_limits<std::int32_t>::max()) {
            units[k] = static_cast<std::int32_t>(FullMix);   // overflow
            continue;
        }
        units[k] = static_cast<std::int32_t>(whole);
        fractions[k] = scaled - whole;
        sum += units[k];
    }
    if (sum == 0)
        return {};
    // By fraction descending; of equal fractions the later item first.
    std::vector<int> order;
    order.reserve(count);
    if (count > 0)
        order.push_back(0);
    for (int b = 1; b < count; ++b) {
        auto at = order.begin();
        while (at != order.end() && fractions[*at] > fractions[b])
            ++at;
        order.insert(at, b);
    }
    std::int64_t shortfall = FullMix - sum;
    if (shortfall > count)
        shortfall = count;
    for (std::int64_t e = 0; e < shortfall; ++e)
        ++units[order[e]];
    return units;
}

void TMixObject::ConvertBasis()
{
    SolutionCost = Money();
    Money total;
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        TInsumo& c = Convertidos.Add();
        c.Precio = i.Precio;
        c.Codigo = i.Codigo;
        c.MS = i.MS;
        c.ValorReal = DryBasis ? CurrDiv(Money::fromRaw(i.Valor.raw() * 100), i.MS).toDouble()
                               : i.Valor.toDouble();
        total += roundedOr(c.ValorReal, Money());
    }
    const float tenth = static_cast<float>(total.toDouble() / 10.0);
    for (int k = 0; k < Convertidos.Count(); ++k) {
        TInsumo& c = Convertidos[k];
        c.ValorReal = CurrDiv(roundedOr(c.ValorReal * 10.0, Money()), roundedOr(tenth, Money())).toDouble();
        SolutionCost = roundedOr(SolutionCost.toDouble() + c.ValorReal * c.Precio.toDouble() / 100.0,
                                 SolutionCost);
    }
    FreshTotal = static_cast<float>(ScaleAmount(100.0) * total.toDouble() / 100.0);
}

}  // namespace tavro
