/*
 * Turns a solved formula into three outputs: a workbook built from the ingredient and nutrient
 * restriction datasets, the prices and the content table, a new ingredient carrying the solution's
 * content, and a new manual mix holding the solution's ingredients. The workbook function only
 * reads its inputs. The two writers each run their inserts inside one tdm.atomically call and set
 * DataChanged only after that call returns, so a throw inside it leaves the flag as it was.
 * Ingredient bounds reach the sheet through FeedWeight, which gives kilograms by feed weight and
 * percent otherwise.
 */
#include "windows/rules/FormulaOutputs.h"

#include "engine/TMixObject.h"
#include "platform/format/Utf8.h"
#include "storage/Tdmqvv.h"
#include "windows/rules/CatalogRules.h"
#include "windows/rules/DatasetSheets.h"

#include <map>

namespace tavro {

namespace {

// A null value becomes an empty cell rather than an amount of 0, so a missing result or price
// stays blank in the sheet.
sheet::Cell moneyCell(const db::Value& v)
{
    if (v.isNull()) return std::monostate{};
    return v.asMoney();
}

}  // namespace

sheet::Workbook FormulaWorkbook(const std::string& formulaName, const FeedWeight& weight, const db::Dataset& qRI,
                                const db::Dataset& prices, const db::Dataset& qRN, const NutrientContentTable& content)
{
    sheet::Workbook book;

    // Prices keyed by ingredient code; if two price rows share a code, the later one wins.
    std::map<std::int64_t, db::Value> price;
    for (int r = 0; r < prices.rowCount(); ++r)
        price[prices.value(r, prices.fieldIndex("Ins")).asInteger()] = prices.value(r, prices.fieldIndex("Valor"));
    sheet::Sheet& ins = book.addSheet("Ins " + formulaName);
    ins.setHeader({"Nombre", "Unidad", "Mínimo", "Resultado", "Máximo", "Precio"});
    const int fNombre = qRI.fieldIndex("Nombre"), fMin = qRI.fieldIndex("Min"), fMax = qRI.fieldIndex("Max"),
              fResul = qRI.fieldIndex("Resul"), fCNI = qRI.fieldIndex("CNI");
    // Bounds are stored in percent; toKg gives kilograms only by feed weight, e.g. cons 20 and Min
    // 25 shows 5, otherwise the percent passes through unchanged.
    auto inUnit = [&](const db::Value& v) -> sheet::Cell {
        if (v.isNull()) return std::monostate{};
        return Money::fromDouble(weight.toKg(v.asFloat()));
    };
    for (int r = 0; r < qRI.rowCount(); ++r) {
        const auto it = price.find(qRI.value(r, fCNI).asInteger());
        // Resul is written as stored, not through inUnit; an ingredient with no price row gets an
        // empty Precio cell.
        ins.addRow({qRI.value(r, fNombre).asString(), std::string(weight.unit()), inUnit(qRI.value(r, fMin)),
                    moneyCell(qRI.value(r, fResul)), inUnit(qRI.value(r, fMax)),
                    it == price.end() ? sheet::Cell{} : moneyCell(it->second)});
    }

    // The nutrient restrictions are passed as the listed field and header pairs.
    AddDatasetSheet(book, "Nut " + formulaName, qRN,
                    {{"Nombre", "Nombre"}, {"Unidad", "Unidad"}, {"Min", "Mínimo"}, {"Resul", "Resultado"},
                     {"Max", "Máximo"}});

    // By feed weight, "Peso" is what the day's feed holds of each nutrient, as
    // the content report by weight shows it; a formula in percent has no weight.
    sheet::Sheet& cont = book.addSheet("Cont " + formulaName);
    if (weight.byWeight()) {
        cont.setHeader({"Nombre", "Unidad", "Valor", "Peso"});
        for (const NutrientContentRow& row : content)
            cont.addRow({row.Nombre, row.Unidad, row.Valor,
                         Money::fromDouble(row.Valor.toExtended() * weight.cons / 100)});
    } else {
        cont.setHeader({"Nombre", "Unidad", "Valor"});
        for (const NutrientContentRow& row : content) cont.addRow({row.Nombre, row.Unidad, row.Valor});
    }
    return book;
}

std::int32_t SaveSolutionAsIngredient(Tdm& tdm, std::int32_t group, const std::string& name,
                                      const std::string& rounding, const NutrientContentTable& content)
{
    // Checked before the transaction starts, so a blank name writes nothing at all.
    if (BlankName(name)) throw std::runtime_error(kEmptyNameText);
    std::int32_t code = 0;
    tdm.atomically([&] {
        // The returned code is what the next three calls write under; name and rounding are cut
        // with utf8Left so a multibyte character is not split.
        code = tdm.AddIngredient(utf8Left(name, 25), utf8Left(rounding, 2), 0);
        // Initialised before the content is set, so every nutrient gets a value and those in the
        // content table are then overwritten.
        tdm.InitIngredientValues(code);
        tdm.AddCategoryIngredient(group, code);
        // Money holds four decimals: the content is already rounded to them.
        for (const NutrientContentRow& row : content) tdm.SetValue(code, row.Codigo, row.Valor);
    });
    // Reached only when atomically returned without throwing.
    DataChanged = true;
    return code;
}

std::int32_t CreateMixFromSolution(Tdm& tdm, std::int32_t group, const std::string& formulaName,
                                   const TMixObject& engine)
{
    std::int32_t mix = 0;
    tdm.atomically([&] {
        db::Table& t = tdm.tabMM;
        // The mix table is opened on demand before its row is appended.
        if (!t.active()) t.open();
        t.append();
        t.fieldByName("Nombre").setValue(db::Value(utf8Left(formulaName, 30)));
        t.fieldByName("Cat").setValue(db::Value(group));
        t.fieldByName("EnMS").setValue(db::Value(std::int32_t(tdm.EnMSOf(group))));
        t.post();
        // The code is read after post, from the row just posted, and every item below is written
        // under it.
        mix = static_cast<std::int32_t>(t.fieldByName("Codigo").asInteger());
        // Items follow the engine's solution order; ingredients with an amount of 0 or less are
        // skipped.
        for (int i = 0; i < engine.OrdenSolucion.Count(); ++i) {
            const TInsumo& ins = engine.Insumos.Items(engine.OrdenSolucion.Items(i).Codigo);
            if (ins.Valor > Money())
                tdm.AddMixItem(mix, ins.Codigo, ins.Valor, tdm.RoundingOf(ins.Codigo), true, Money(), Money());
        }
    });
    DataChanged = true;
    return mix;
}

}  // namespace tavro
