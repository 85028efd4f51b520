#include "engine/TMixObject3.h"

#include "engine/MixReportText.h"

namespace tavro {

namespace {

// The share of part in total, in percent; a group whose total is 0 (as fed,
// when every ingredient of the group has no dry matter) shows shares of 0.
Money shareOf(Money part, Money total)
{
    if (total == Money())
        return Money();
    return Fixed(part.toExtended() / total.toExtended() * 100);
}

// The share of each listed item in the total of its group.
void setShares(const TItemList<TOrden>& group, TItemList<TInsumo>& items, Money total)
{
    for (int k = 0; k < group.Count(); ++k) {
        TInsumo& i = items[group[k].Codigo];
        i.Parte = shareOf(i.Valor, total);
    }
}

}  // namespace

TMixObject3::TMixObject3(ReportSink* reportEdit, std::int32_t formulaCode, std::int32_t defCon, float cons)
    : TMixObject2(reportEdit, formulaCode), ByWeight(defCon), Consumption(defCon == 1 ? cons : 100.0f)
{
}

TMixObject3::~TMixObject3() = default;

double TMixObject3::ScaleAmount(double x)
{
    if (ByWeight == 0)
        return x;
    return static_cast<double>(static_cast<long double>(x) / 100 * Consumption);
}

void TMixObject3::StoreSolution()
{
    TMixObject2::StoreSolution();
    ForageTotal = ConcentrateTotal = ForageTotalConverted = ConcentrateTotalConverted = Money();
    SplitForageConcentrate();
    if (DryBasis)
        SplitForageConcentrateConverted();
}

void TMixObject3::SplitForageConcentrate()
{
    Forraje.Clear();
    Concentrado.Clear();
    for (int k = 0; k < OrdenSolucion.Count(); ++k) {
        const int i = OrdenSolucion[k].Codigo;
        const bool forage = Insumos[i].ItId == 1;
        (forage ? Forraje : Concentrado).Add().Codigo = i;
        (forage ? ForageTotal : ConcentrateTotal) += Insumos[i].Valor;
    }
    setShares(Forraje, Insumos, ForageTotal);
    setShares(Concentrado, Insumos, ConcentrateTotal);
}

void TMixObject3::SplitForageConcentrateConverted()
{
    // Every ingredient counts in the totals, also those with an amount of 0.
    for (int i = 0; i < Insumos.Count(); ++i)
        (Insumos[i].ItId == 1 ? ForageTotalConverted : ConcentrateTotalConverted) += Convertidos[i].Valor;
    setShares(Forraje, Convertidos, ForageTotalConverted);
    setShares(Concentrado, Convertidos, ConcentrateTotalConverted);
}

}  // namespace tavro
