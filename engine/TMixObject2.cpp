#include "engine/TMixObject2.h"

#include "platform/report/ReportSink.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldDef.h"
#include "platform/db/Query.h"
#include "platform/db/Statement.h"
#include "platform/format/DateForms.h"
#include "platform/format/Format.h"
#include "storage/DBDefinition.h"
#include "storage/DayNumber.h"
#include "storage/GenProcDb.h"
#include "storage/GenProcReport.h"
#include "storage/GenProcWork.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"

#include <stdexcept>
#include <unordered_map>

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

// A bound of a restriction row, rounded to four decimals.  Read in double
// precision, as it is stored: in single precision a maximum of 1234.5678 would
// be solved as 1234.5677, and a suggested bound above 1024 could come back
// tighter than it was written.
Money bound(const db::Value& v, double whenEmpty)
{
    return Money::fromDouble(v.isNull() ? whenEmpty : v.asFloat());
}

// The time stamp as the tables store it: days since 30 December 1899.
double storedDateTime(const QDateTime& t)
{
    return dayNumber(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

std::unique_ptr<db::Query> CreateFormulaQuery(const std::string& table, std::int32_t formulaCode)
{
    // The name goes into the statement: only the restriction tables are taken.
    const std::string stem = db::tableStem(table);
    const char* name = db::sameName(stem, "RIn") ? "RIn" : db::sameName(stem, "RNu") ? "RNu" : nullptr;
    if (!name)
        throw std::invalid_argument("Error: tabla de restricciones desconocida " + table);
    // The ingredient restrictions carry their ingredient's type (0 when the
    // ingredient has none), so that the solve reads it with them.
    const std::string sql =
            std::string(name) == "RIn"
                    ? "SELECT R.*, I.ItId AS ItId FROM RIn R LEFT JOIN Ins I ON (I.Codigo = R.CNI) "
                      "WHERE (R.LR = :LR) ORDER BY R.CNI"
                    : "SELECT * FROM RNu WHERE (LR = :LR) ORDER BY CNI";
    auto q = std::make_unique<db::Query>(workDatabase(), sql);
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
                  max = RInQuery->fieldIndex("Max"), type = RInQuery->fieldIndex("ItId");
        for (int r = 0; r < RInQuery->rowCount(); ++r) {
            Ingredient i;
            i.code = static_cast<std::int32_t>(RInQuery->value(r, cni).asInteger());
            i.min = bound(RInQuery->value(r, min), 0.0);
            i.max = bound(RInQuery->value(r, max), 100.0);
            i.type = static_cast<std::uint8_t>(RInQuery->value(r, type).asInteger());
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
                                   bound(RNuQuery->value(r, min), 0.0), bound(RNuQuery->value(r, max), 0.0)});
    }
    RNuQuery->close();
}

// Every value of the formula's ingredients, read ingredient by ingredient
// through one statement, instead of one lookup per cell: the tableau needs
// those of the restricted nutrients, the price and the dry matter, and the
// nutrient content those of the ingredients in the mix.  The key's range of an
// ingredient is read whole, which costs less than picking the cells of the
// restricted nutrients one by one out of it.
void TMixObject2::ReadValues()
{
    MemoryFormula& f = formula();
    f.ClearValues();
    f.values.reserve(4096);
    completeIngredients_.clear();
    db::Statement st(workDatabase().handle(), "SELECT Nut, Valor FROM Val WHERE Ins = :Ins");
    sqlite3_stmt* row = st.get();
    for (const Ingredient& i : f.ingredients) {
        if (!completeIngredients_.insert(i.code).second)
            continue;
        st.reset();
        st.bind(1, db::Value(static_cast<std::int64_t>(i.code)));
        while (st.step()) {
            // Codes and amounts of the kinds the table holds are read as they
            // are; any other kind goes through its Value, with the same result.
            const auto nutrient = static_cast<std::int32_t>(
                    sqlite3_column_type(row, 0) == SQLITE_INTEGER ? sqlite3_column_int64(row, 0)
                                                                  : st.column(0).asInteger());
            Money value;
            try {
                value = sqlite3_column_type(row, 1) == SQLITE_FLOAT ? Money::fromDouble(sqlite3_column_double(row, 1))
                                                                    : st.column(1).asMoney();
            } catch (const std::exception&) {
                // A value that is no amount reads 0, as every lookup reads it.
            }
            f.SetValue(i.code, nutrient, value);
        }
    }
    for (Ingredient& i : f.ingredients) {
        i.price = NutrientValue(i.code, PriceNutrient);
        i.dryMatter = NutrientValue(i.code, DryMatterNutrient);
    }
}

Money TMixObject2::NutrientValue(std::int32_t ingredient, std::int32_t nutrient)
{
    if (completeIngredients_.count(ingredient))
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
    // The type names of the group's nutrients in two reads rather than two
    // lookups per nutrient: a nutrient's empty type is type 0.
    std::unordered_map<std::int32_t, std::string> typeNames;
    {
        db::Query names(workDatabase(), "SELECT Codigo, Tipo FROM TN");
        names.open();
        for (int r = 0; r < names.rowCount(); ++r)
            typeNames.emplace(static_cast<std::int32_t>(names.value(r, 0).asInteger()), names.value(r, 1).asString());
    }
    std::unordered_map<std::int32_t, std::int32_t> typeOf;
    {
        db::Query types(workDatabase(),
                        "SELECT A.Codigo, A.Tipo FROM Nut A, EN B WHERE (A.Codigo = B.CNI) AND (B.Cat = :Cat)");
        types.param("Cat").setInteger(GroupCode);
        types.open();
        for (int r = 0; r < types.rowCount(); ++r)
            typeOf.emplace(static_cast<std::int32_t>(types.value(r, 0).asInteger()),
                           static_cast<std::int32_t>(types.value(r, 1).asInteger()));
    }
    const std::unique_ptr<db::Query> q = OpenGroupNutrients(GroupCode);
    const int codigo = q->fieldIndex("Codigo"), nombre = q->fieldIndex("Nombre"), unidad = q->fieldIndex("Unidad");
    for (int r = 0; r < q->rowCount(); ++r) {
        NutrientContentRow row;
        row.Codigo = static_cast<std::int32_t>(q->value(r, codigo).asInteger());
        row.Nombre = q->value(r, nombre).asString();
        row.Unidad = q->value(r, unidad).asString();
        const auto type = typeNames.find(typeOf[row.Codigo]);
        if (type != typeNames.end())
            row.Tipo = type->second;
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
    // unrounded amount / 100; a contribution outside the amount's range counts
    // 0.  Only ingredients in the mix contribute (their values are all read).
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        if (i.ValorReal == 0.0)
            continue;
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
    SolveResults results;
    results.Formula = FormulaCode;
    results.SolvedAt = storedDateTime(SolvedAt);
    results.Cost = SolutionCost;
    results.Ingredients.reserve(std::size_t(Insumos.Count()));
    for (int k = 0; k < Insumos.Count(); ++k) {
        const TInsumo& i = Insumos[k];
        try {
            results.Ingredients.push_back({i.Codigo, Money::fromDouble(ScaleAmount(i.Valor.toDouble()))});
        } catch (const MoneyRangeError&) {
            // An amount that no field holds fails the write-back whole, before
            // anything is written: no row keeps an old result beside new ones.
            throw db::DbError(db::DbErrorCode::Conversion,
                              SolveResultsNotSaved("La cantidad de \"" + ItemName(ckIngredient, i.Codigo) +
                                                   "\" no cabe en la tabla de resultados."),
                              "RIn");
        }
    }
    results.Nutrients.reserve(std::size_t(Nutrientes.Count()));
    for (int k = 0; k < Nutrientes.Count(); ++k) results.Nutrients.push_back({Nutrientes[k].Codigo, Nutrientes[k].Valor});
    // All or nothing: a failure reaches the window, and the previous results stay.
    catalogue().SaveSolveResults(results);
    // The results are part of the work file: leaving without saving asks first
    // (unless the settings keep the file read-only).
    if (!SisOpc.RO)
        DataChanged = true;
}

void TMixObject2::ReportHeader()
{
    if (!ReportEdit)
        return;
    if (!Accumulate || ReportEdit->lineCount() <= 3) {
        ReportEdit->clear();
        ReportHeading(ReportEdit, ReportBanner);
        const QString when = SolvedAt.toString(QString::fromLatin1(kDateTimePattern));
        ReportEdit->addLine(Format("Base de datos: %s - Grupo: %s\r\n      Fórmula: %s\r\n Fecha y hora: %s",
                                   {DatabaseTitle(), ItemName(0, GroupCode), ItemName(3, FormulaCode),
                                    when.toStdString()}));
    }
    ReportEdit->addLine("");
}

}  // namespace tavro
