#pragma once
// The rules of the manual-mix window: one mix of one group, its items with
// amounts, shares, dry amounts, prices and costs, the nutrient content those
// amounts give, scaling to a total, the report, saving the content as an
// ingredient and sending the mix to a lot.  No widgets: the window shows
// Items() and Nutrients() and calls these steps.
//
// Every change of an item is written to MMI at once and sets DataChanged;
// a recalculation writes the shares without marking the data changed.

#include "platform/format/Money.h"
#include "windows/rules/BatchCalc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class ReportSink;

struct MixItem {
    std::int32_t CIns = 0;
    std::string Nombre;
    double Valor = 0;   // as fed
    int Red = -4;       // rounding kind (RoundByKind)
    Money Perc;         // share of the mix, percent
    Money MS;           // dry amount
    std::optional<Money> Precio;
    Money Costo;
};

struct MixNutrient {
    int ITipo = 0;
    std::string Tipo;
    std::int32_t Codigo = 0;
    std::string Nombre;
    std::string Unidad;
    std::optional<Money> RMin;
    Money Valor;   // content of the mix
    std::optional<Money> RMax;
    bool EsRestr = false;
};

// A number typed by the user in the system's number format; none when the
// text is not one.
std::optional<Money> ParseAmount(const std::string& text);

class ManualMix {
public:
    // OpenMix: group 0 is the first group; the mix's items and the group's
    // nutrients are read.  The value table is opened.
    ManualMix(Tdm& tdm, std::int32_t group, std::int32_t mix);

    std::int32_t GroupCode() const { return group_; }
    std::int32_t MixCode() const { return mix_; }
    const std::string& Name() const { return name_; }
    std::string Caption() const;
    bool DryMode() const;

    const std::vector<MixItem>& Items() const { return items_; }
    std::vector<MixNutrient>& Nutrients() { return nutrients_; }
    float TotalFresh() const { return totalFresh_; }
    float TotalDry() const { return totalDry_; }
    Money TotalCost() const;

    // Totals, shares (written to MMI, but on a read-only database, where they
    // are only shown) and the content; DataChanged stays.
    void Recalculate();
    // The item dialog's answer: the amount rounded by its kind, its dry
    // amount in dry mode, written, then recalculated.
    void SetItem(std::int32_t ingredient, double valor, int red);
    // New items of amount 0 with the ingredient's rounding.
    void AddItems(const std::vector<std::int32_t>& ingredients);
    void DeleteItem(std::int32_t ingredient);
    // Name and basis (EnMS 0 or 1); a change of basis recomputes the dry
    // amounts and recalculates.
    void SetProperties(const std::string& name, int enMS);
    // "Llevar a ...": asks for the total; a text that is not a number is
    // refused with a message before anything changes; 0 or the current total
    // changes nothing; otherwise every amount is scaled and rounded in one
    // transaction.  true when the mix was scaled.
    bool ScaleTo();
    bool ScaleTo(const std::string& text);

    // The report's lines after its heading; now is the date and time text.
    std::vector<std::string> ReportLines(const std::string& now) const;
    // Clears the editor and writes the heading and the report.
    void WriteReport(ReportSink* editor) const;

    // "&Guardar como insumo": a new ingredient of this group only with the
    // content of every nutrient of the group; its code.
    std::int32_t SaveAsIngredient(const std::string& name, const std::string& rounding);
    // "&Enviar a Pelvar": the diet's code, or none when the dialog was
    // cancelled; tells the user the lot was created.
    std::optional<std::int32_t> SendToLot(const LotDialog& dialog);

private:
    void readItems();
    void writeItem(const MixItem& item);
    // The before-post step: amount rounded by kind; dry amount in dry mode.
    void prepare(MixItem& item) const;
    void prepareDry(MixItem& item) const;   // the dry amount alone

    Tdm& tdm_;
    std::int32_t group_ = 0;
    std::int32_t mix_ = 0;
    std::string name_;
    int enMS_ = 0;
    std::int32_t dryMatterNutrient_ = 0;
    std::int32_t priceNutrient_ = 0;
    std::vector<MixItem> items_;
    std::vector<MixNutrient> nutrients_;
    float totalFresh_ = 0;
    float totalDry_ = 0;
};

}  // namespace tavro
