#pragma once
// The engine of dairy rations, which the formulation window creates for every
// least-cost solve.  A formula may be expressed per daily feed weight instead
// of in percent: then every amount that is reported or written back is in
// kilograms of that weight.  The solution is split into forage (ingredient
// type 1) and concentrate (every other type), with each ingredient's share of
// its group on the solved basis and, on a dry-matter basis, also as fed.

#include "engine/TMixObject2.h"

#include <cstdint>

namespace tavro {

class TMixObject3 : public TMixObject2 {
public:
    // defCon: the formula's feed-weight flag (1 by feed weight); cons: its feed
    // weight in kilograms.
    TMixObject3(ReportSink* reportEdit, std::int32_t formulaCode, std::int32_t defCon, float cons);
    ~TMixObject3() override;

    void StoreSolution() override;
    void ReportSolution() override;
    // Percent of the mix to kilograms of the feed weight when by weight.
    double ScaleAmount(double x) override;
    void ReportSummary() override;

    // The solution split into forage and concentrate ("Sol. Fraccionada").
    void ReportFractioned();

    void SplitForageConcentrate();
    void SplitForageConcentrateConverted();
    void ReportWeightTable();
    void ReportWeightTableDry();
    void ReportFractionedTable();
    void ReportFractionedByWeight();

    std::int32_t ByWeight = 0;
    float Consumption = 100.0f;
    Money ForageTotal;
    Money ForageTotalConverted;
    Money ConcentrateTotalConverted;
    Money ConcentrateTotal;
    TItemList<TOrden> Forraje;       // indexes into Insumos, largest amount first
    TItemList<TOrden> Concentrado;
};

}  // namespace tavro
