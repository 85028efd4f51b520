#include "engine/TMixObject2.h"

#include "engine/ReportSink.h"
#include "platform/db/Database.h"
#include "platform/db/FieldDef.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "storage/DBDefinition.h"
#include "storage/DayNumber.h"
#include "storage/GenProcDb.h"
#include "storage/GenProcReport.h"
#include "storage/Tdm.h"

#include <QLocale>

#include <stdexcept>

namespace tavro {

const char* const ReportBanner = "Tavro 1.1 uX - Edición Lechería";

namespace {

Tdm& catalogue()
{
    if (!dm)
        throw std::logic_error("Error: no hay una base de datos de trabajo abierta");
    return *dm;
}

db::Database& workDatabase() { return db::Database::alias(db::kWorkDatabaseAlias); }

// A bound of a restriction row: read in single precision, as the tables were
// always read, then rounded to four decimals.
Money bound(const db::Value& v, float whenEmpty)
{
    const float f = v.isNull() ? whenEmpty : static_cast<float>(v.asFloat());
    return Money::fromDouble(static_cast<long double>(f));
}

// The time stamp as the tables store it: days since 30 December 1899.
double storedDateTime(const QDateTime& t)
{
    return dayNumber(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// The database title of the report heading.
std::string databaseTitle() { return DBDef.Nombre; }

}  // namespace

std::unique_ptr<db::Query> CreateFormulaQuery(const std::string& table, std::int32_t formulaCode)
{
    // The name goes into the statement: only the restriction tables are taken.
    const std::string stem = db::tableStem(table);
    const char* name = db::sameName(stem, "RIn") ? "RIn" : db::sameName(stem, "RNu") ? "RNu" : nullptr;
    if (!name)
        throw std::invalid_argument("Error: tabla de restricciones desconocida " + table);
    auto q = std::make_unique<db::Query>(
        workDatabase(), std::string("SELECT * FROM ") + name + " WHERE (LR = :LR) ORDER BY CNI");
    q->param("LR").setInteger(formulaCode);
    return q;
}

TMixObject2::TMixObject2(ReportSink* reportEdit, std::int32_t formulaCode)
    : MemoryMixObject(reportEdit, formulaCode)
{
    RInQuery = CreateFormulaQuery("RIn", formulaCode);
    RNuQuery = CreateFormulaQuery("RNu", formulaCode);
    db::Query lr(workDatabase(), "SELECT Cat, Cons, TCO FROM LR WHERE (Codigo = :Codigo)");
    lr.param("Codigo").setInteger(formulaCode);
    lr.open();
    const bool found = !lr.isEmpty();
    GroupCode = found ? static_cast<std::int32_t>(lr.value(0, 0).asInteger()) : 0;
    PriceNutrient = catalogue().PriceNutrientOf(GroupCode);
    DryMatterNutrient = DBDef.MS;
    Cons = found ? Money::fromDouble(lr.value(0, 1).asFloat()) : Money();
    DryBasis = DBDef.UsarMS;
    AsFed = found && lr.value(0, 2).asInteger() == 1;
    lr.close();
}

TMixObject2::~TMixObject2() = default;

void TMixObject2::OpenValues()
{
    OpenValueTable();
    ReadRestrictions();
    ReadValues();
}

// The restrictions as the in-memory formula holds them: an empty minimum reads
// 0, an empty ingredient maximum 100 % and an empty nutrient maximum 0 (none).
void TMixObject2::ReadRestrictions()
{
    MemoryFormula& f = formula();
    f.ingredients.clear();
    f.nutrients.clear();
    RInQuery->open();
    {
        const int cni = RInQuery->fieldIndex("CNI"), min = RInQuery->fieldIndex("Min"),
                  max = RInQuery->fieldIndex("Max");
        for (int r = 0; r < RInQuery->rowCount(); ++r) {
            Ingredient i;
            i.code = static_cast<std::int32_t>(RInQuery->value(r, cni).asInteger());
            i.min = bound(RInQuery->value(r, min), 0.0f);
            i.max = bound(RInQuery->value(r, max), 100.0f);
            i.type = static_cast<std::uint8_t>(catalogue().IngredientTypeOf(i.code));
            f.ingredients.push_back(i);
        }
    }
    RInQuery->close();
    RNuQuery->open();
    {
        const int cni = RNuQuery->fieldIndex("CNI"), min = RNuQuery->fieldIndex("Min"),
                  max = RNuQuery->fieldIndex("Max");
        for (int r = 0; r < RNuQuery->rowCount(); ++r)
            f.nutrients.push_back({static_cast<std::int32_t>(RNuQuery->value(r, cni).asInteger()),
                                   bound(RNuQuery->value(r, min), 0.0f), bound(RNuQuery->value(r, max), 0.0f)});
    }
    RNuQuery->close();
}

// Every value of the formula's ingredients in one read, instead of one lookup
// per cell of the tableau.  The price and dry matter are values like any other.
void TMixObject2::ReadValues()
{
    MemoryFormula& f = formula();
    f.values.clear();
    valuesRead_.clear();
    db::Query q(workDatabase(),
                "SELECT V.Ins, V.Nut, V.Valor FROM Val V "
                "WHERE V.Ins IN (SELECT R.CNI FROM RIn R WHERE R.LR = :LR)");
    q.param("LR").setInteger(FormulaCode);
    q.open();
    f.values.reserve(static_cast<std::size_t>(q.rowCount()));
    for (int r = 0; r < q.rowCount(); ++r) {
        Money value;
        try {
            value = q.value(r, 2).asMoney();
        } catch (const std::exception&) {
            // A value that is no amount reads 0, as every lookup reads it.
        }
        f.SetValue(static_cast<std::int32_t>(q.value(r, 0).asInteger()),
                   static_cast<std::int32_t>(q.value(r, 1).asInteger()), value);
    }
    for (Ingredient& i : f.ingredients) {
        valuesRead_.insert(i.code);
        i.price = NutrientValue(i.code, PriceNutrient);
        i.dryMatter = NutrientValue(i.code, DryMatterNutrient);
    }
}

Money TMixObject2::NutrientValue(std::int32_t ingredient, std::int32_t nutrient)
{
    if (valuesRead_.count(ingredient))
        return MemoryMixObject::NutrientValue(ingredient, nutrient);
    return LookupValue(ingredient, nutrient);
}

std::string TMixObject2::ItemName(std::int32_t kind, std::int32_t code)
{
    return catalogue().NameOf(kind, code);
}

std::string TMixObject2::NutrientUnit(std::int32_t code) { return catalogue().UnitOf(code); }

void TMixObject2::RefillContentRows(NutrientContentTable& table, std::optional<std::int32_t> nutId)
{
    table.clear();
    const std::unique_ptr<db::Query> q = OpenGroupNutrients(GroupCode);
    const int codigo = q->fieldIndex("Codigo"), nombre = q->fieldIndex("Nombre"), unidad = q->fieldIndex("Unidad");
    for (int r = 0; r < q->rowCount(); ++r) {
        NutrientContentRow row;
        row.Codigo = static_cast<std::int32_t>(q->value(r, codigo).asInteger());
        row.Nombre = q->value(r, nombre).asString();
        row.Unidad = q->value(r, unidad).asString();
        row.Tipo = catalogue().NutrientTypeName(row.Codigo);
        row.NutId = nutId;
        table.push_back(std::move(row));
    }
}

void TMixObject2::FillNutrientTable()
{
    if (!ContentTable)
        return;
    NutrientContentTable& table = *ContentTable;
    RefillContentRows(table, std::nullopt);
    for (int k = 0; k < Nutrientes.Count(); ++k) {
        const TNutriente& n = Nutrientes[k];
        for (NutrientContentRow& row : table)
            if (row.Codigo == n.Codigo) {
                row.EsRestr = true;
                row.Valor = n.Valor;
                row.NutId = k;
                break;
            }
    }
    // An unrestricted nutrient: the sum over the ingredients of value x
    // unrounded amount / 100; a contribution outside the amount's range counts 0.
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        for (NutrientContentRow& row : table) {
            if (row.EsRestr)
                continue;
            const Money v = NutrientValue(i.Codigo, row.Codigo);
            Money t, u;
            try {
                t = Money::fromDouble(v.toExtended() * i.ValorReal);
                u = Money::fromDouble(t.toExtended() / 100);
            } catch (const MoneyRangeError&) {
                u = Money();
            }
            row.Valor += u;
        }
    }
}

void TMixObject2::SaveResults()
{
    Tdm& tdm = catalogue();
    tdm.SaveFormulaResult(FormulaCode, storedDateTime(SolvedAt), SolutionCost);
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        Money amount;
        try {
            amount = Money::fromDouble(ScaleAmount(i.Valor.toDouble()));
        } catch (const MoneyRangeError&) {
            continue;   // an amount that no field holds: the previous result stays
        }
        tdm.SaveRestrictionResult("RIN", FormulaCode, i.Codigo, amount);
    }
    for (int k = 0; k < Nutrientes.Count(); ++k)
        tdm.SaveRestrictionResult("RNU", FormulaCode, Nutrientes[k].Codigo, Nutrientes[k].Valor);
}

void TMixObject2::ReportHeader()
{
    if (!ReportEdit)
        return;
    if (!Accumulate || ReportEdit->lineCount() <= 3) {
        ReportEdit->clear();
        ReportHeading(ReportEdit, ReportBanner);
        const QLocale locale = QLocale::system();
        const QString when = locale.toString(
                SolvedAt, locale.dateFormat(QLocale::ShortFormat) + " " + locale.timeFormat(QLocale::LongFormat));
        ReportEdit->addLine(Format("Base de datos: %s - Grupo: %s\r\n      Fórmula: %s\r\n Fecha y hora: %s",
                                   {databaseTitle(), ItemName(0, GroupCode), ItemName(3, FormulaCode),
                                    when.toStdString()}));
    }
    ReportEdit->addLine("");
}

}  // namespace tavro
