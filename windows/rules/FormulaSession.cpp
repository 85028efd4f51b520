/*
 * Holds the formulation window's datasets for one formula: qFor (the LR row), quePx (the prices of
 * the group's price nutrient), and qRI and qRN (the ingredient and nutrient restrictions), plus
 * the engine Motor with its content table mtCN. Open must run before anything reads these
 * datasets, and Solve is meant to follow PrepareSolve. The constructor wires checks that run
 * before each restriction post, and each post or delete is saved at once unless Bulk is running,
 * in which case Bulk saves once at its end. Bulk switches the shared flags EditarConDialogo and
 * bulk_ and restores them on every exit.
 */
#include "windows/rules/FormulaSession.h"

#include "platform/db/Database.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"

#include <stdexcept>
#include <string>

namespace tavro {

namespace {

// Every query here runs on the work database, found by its alias.
db::Database& work() { return db::Database::alias(db::kWorkDatabaseAlias); }

// The formula's row, the prices of its group's price nutrient, and its
// restrictions with the names (and units) of what they restrict.
const char* const kForSql =
    "SELECT Codigo, Precio, Cons, TCO, DefPx, Cat, Ultima, Valor, Nombre, DefCon FROM LR WHERE Codigo = :Codigo";
// The update writes every column of the row, which is why KeepSolveResults must bring the solve's
// Ultima and Valor into qFor.
const char* const kForUpdateSql =
    "UPDATE LR SET Precio = :Precio, Cons = :Cons, TCO = :TCO, DefPx = :DefPx, Cat = :Cat, Ultima = :Ultima, "
    "Valor = :Valor, Nombre = :Nombre, DefCon = :DefCon WHERE Codigo = :OLD_Codigo";
const char* const kPxSql = "Select Ins, Valor from Val where Nut = :iPrecio";
// Restrictions come ordered by CNI, the code that locate searches for.
const char* const kRISql =
    "SELECT R.LR, R.CNI, R.\"Min\", R.\"Max\", I.Nombre, R.Resul\n"
    "FROM RIn R INNER JOIN Ins I ON (I.Codigo = R.CNI)\n"
    "WHERE R.LR = :_LR\n"
    "ORDER BY\n"
    "R.CNI";
const char* const kRNSql =
    "SELECT R.LR, R.CNI, R.\"Min\", R.\"Max\", N.Nombre, N.Unidad, R.Resul\n"
    "FROM RNu R INNER JOIN Nut N ON (N.Codigo = R.CNI)\n"
    "WHERE R.LR = :_LR\n"
    "ORDER BY\n"
    "R.CNI";

// Insert, update and delete statements for one restriction table; the update and the delete match
// the row's old LR and CNI.
db::UpdateSql restrictionUpdate(const char* table)
{
    const std::string t = table;
    return db::UpdateSql(
        "INSERT INTO " + t + " (LR, CNI, \"Min\", \"Max\", Resul) VALUES (:LR, :CNI, :Min, :Max, :Resul)",
        "UPDATE " + t + " SET \"Min\" = :Min, \"Max\" = :Max, Resul = :Resul WHERE LR = :OLD_LR AND CNI = :OLD_CNI",
        "DELETE FROM " + t + " WHERE LR = :OLD_LR AND CNI = :OLD_CNI");
}

std::optional<Money> presentBound(const db::Field& f)
{
    if (f.isNull()) return std::nullopt;
    return f.asMoney();
}

std::optional<double> optionalFloat(const db::Field& f)
{
    if (f.isNull()) return std::nullopt;
    return f.asFloat();
}

}  // namespace

// updFor carries only the update statement, with an empty insert and delete.
FormulaSession::FormulaSession()
    : updFor("", kForUpdateSql, ""), updRI(restrictionUpdate("RIn")), updRN(restrictionUpdate("RNu"))
{
    qFor = std::make_unique<db::Query>(work(), kForSql);
    quePx = std::make_unique<db::Query>(work(), kPxSql);
    qRI = std::make_unique<db::Query>(work(), kRISql);
    qRN = std::make_unique<db::Query>(work(), kRNSql);
    qFor->setUpdateObject(&updFor);
    qRI->setUpdateObject(&updRI);
    qRN->setUpdateObject(&updRN);
    // Cached updates for the restrictions; the handlers wired below call SaveDataSet after each
    // change.
    qRI->setCachedUpdates(true);
    qRN->setCachedUpdates(true);
    WireRestrictions(*qRI, true);
    WireRestrictions(*qRN, false);
    qFor->events().afterPost = [](db::Dataset&) { DataChanged = true; };
}

FormulaSession::~FormulaSession()
{
    // The engine is released before the queries close.
    Motor.reset();
    for (db::Query* q : {quePx.get(), qRI.get(), qRN.get(), qFor.get()}) {
        try {
            // A pending edit is cancelled before closing; any failure in either step is swallowed.
            if (q->active() && q->state() != db::DatasetState::Browse) q->cancel();
            q->close();
        } catch (...) {
            // Closing must not fail; a pending change was saved after its post.
        }
    }
}

void FormulaSession::WireRestrictions(db::Query& q, bool ingredients)
{
    auto& ev = q.events();
    if (ingredients) {
        // The ingredient Min is checked on every post, including posts during Bulk.
        ev.beforePost = [this](db::Dataset& d) { CheckIngredientMin(d.fieldByName("Min").asFloat(), Weight()); };
    } else {
        ev.beforePost = [this](db::Dataset& d) {
            // Skipped while EditarConDialogo is false, which Bulk sets, so suggestions and scaling
            // post without this check.
            if (!EditarConDialogo) return;
            CheckNutrientRow(optionalFloat(d.fieldByName("Min")), optionalFloat(d.fieldByName("Max")));
        };
    }
    auto save = [this](db::Dataset& d) {
        DataChanged = true;
        // During Bulk the save is left to Bulk itself.
        if (!bulk_) SaveDataSet(d);
    };
    ev.afterPost = save;
    ev.afterDelete = save;
}

// --- opening ---------------------------------------------------------------

void FormulaSession::OpenQuery(db::Query& q, std::int32_t formula)
{
    q.close();
    // qFor takes the Codigo parameter, and the restriction queries take _LR.
    q.param(&q == qFor.get() ? "Codigo" : "_LR").setInteger(formula);
    q.setReadOnly(SisOpc.RO);
    q.open();
}

void FormulaSession::Open(std::int32_t group, std::int32_t formula)
{
    // A group of 0 falls back to DBDef.Categoria.
    GrupoActual = group != 0 ? group : DBDef.Categoria;
    OpenQuery(*qFor, formula);
    // Thrown before the other queries are touched, so they keep whatever they held.
    if (qFor->isEmpty()) throw std::runtime_error("Error: la fórmula no existe");
    quePx->close();
    // The price nutrient belongs to the formula's Cat; with no dm the parameter is 0.
    quePx->param("iPrecio").setInteger(dm ? dm->PriceNutrientOf(std::int32_t(qFor->fieldByName("Cat").asInteger())) : 0);
    quePx->open();
    OpenQuery(*qRI, formula);
    OpenQuery(*qRN, formula);
    EditarConDialogo = true;
}

FeedWeight FormulaSession::Weight() const
{
    // With no row the default FeedWeight is used: percent and no weight.
    if (!qFor->active() || qFor->isEmpty()) return {};
    return {std::int32_t(qFor->fieldByName("DefCon").asInteger()), qFor->fieldByName("Cons").asFloat()};
}

std::int32_t FormulaSession::FormulaCode() const
{
    return qFor->active() && !qFor->isEmpty() ? std::int32_t(qFor->fieldByName("Codigo").asInteger()) : 0;
}

std::string FormulaSession::FormulaName() const
{
    return qFor->active() && !qFor->isEmpty() ? qFor->fieldByName("Nombre").asString() : "";
}

bool FormulaSession::FormulaExists() const
{
    // Counted on the database itself, so a row deleted elsewhere is seen; code 0 is counted when
    // qFor has no row.
    db::Query q(work(), "SELECT COUNT(*) FROM LR WHERE Codigo = :c");
    q.param("c").setInteger(FormulaCode());
    q.open();
    return q.value(0, 0).asInteger() != 0;
}

// --- the solve -------------------------------------------------------------

bool FormulaSession::PrepareSolve()
{
    // No ingredient restriction means no solve; pending edits are posted if modified and dropped
    // otherwise, then a by-weight formula without a weight throws.
    if (!qRI->active() || qRI->isEmpty()) return false;
    FinishEdit(*qRI);
    FinishEdit(*qRN);
    const FeedWeight w = Weight();
    CheckFeedWeight(w.defCon, w.cons);
    return true;
}

void FormulaSession::Solve(ReportSink* sink, bool accumulate)
{
    const FeedWeight w = Weight();
    Motor.reset();
    // The old engine is released before the new one is built; the weight is narrowed to float.
    Motor = std::make_unique<TMixObject3>(sink, FormulaCode(), w.defCon, static_cast<float>(w.cons));
    Motor->ContentTable = &mtCN;
    // The content table is emptied before Mix runs.
    mtCN.clear();
    Motor->Accumulate = accumulate;
    try {
        Motor->Mix();
        KeepSolveResults();
        // Reread in place: the grids keep their current rows and paint once.
        qRI->refresh();
        qRN->refresh();
        Motor->ReportHeader();
        Motor->ReportSolution();
        // solved_ is true only when every step succeeded; any throw clears it and is rethrown.
        solved_ = true;
    } catch (...) {
        solved_ = false;
        throw;
    }
}

void FormulaSession::KeepSolveResults()
{
    // The solve wrote the time and cost into LR; a later post of the
    // properties writes every field of qFor, so its row must hold them too.
    if (!qFor->active() || qFor->isEmpty()) return;
    // In browse the whole row is reread; in edit only Ultima and Valor are copied, so the user's
    // pending property edits stay.
    if (qFor->state() == db::DatasetState::Browse) {
        qFor->refresh();
        return;
    }
    db::Query now(work(), "SELECT Ultima, Valor FROM LR WHERE Codigo = :c");
    now.param("c").setInteger(FormulaCode());
    now.open();
    if (now.isEmpty()) return;
    qFor->fieldByName("Ultima").setValue(now.value(0, 0));
    qFor->fieldByName("Valor").setValue(now.value(0, 1));
}

bool FormulaSession::HasSuggestions() const
{
    // Suggestions count only after an infeasible solve.
    return Motor && !Motor->Feasible && Motor->Sugerencias.Count() > 0;
}

void FormulaSession::Bulk(db::Query& q, const std::function<void()>& body)
{
    EditarConDialogo = false;
    bulk_ = true;
    // The destructor restores both flags on every exit, including a throw from body.
    struct Restore {
        FormulaSession& s;
        ~Restore()
        {
            s.EditarConDialogo = true;
            s.bulk_ = false;
        }
    } restore{*this};
    try {
        body();
    } catch (...) {
        // The row that failed goes back; the rows changed before it are kept.
        if (q.state() != db::DatasetState::Browse) q.cancel();
        SaveDataSet(q);
        throw;
    }
    SaveDataSet(q);
}

void FormulaSession::AplicarSugerencias()
{
    if (!Motor) return;
    std::vector<BoundChange> changes;
    // Suggestions that change nothing are dropped here; the rest are applied to both queries
    // below.
    for (int i = 0; i < Motor->Sugerencias.Count(); ++i)
        if (const auto c = SuggestionChange(Motor->Sugerencias.Items(i))) changes.push_back(*c);
    for (db::Query* q : {qRI.get(), qRN.get()}) {
        const bool ingredients = q == qRI.get();
        Bulk(*q, [&] {
            for (const BoundChange& c : changes) {
                if (c.ingredient != ingredients) continue;
                // A suggestion whose row is gone changes nothing (never the current row).
                if (!q->locate("CNI", {db::Value(c.code)})) continue;
                q->edit();
                if (c.setMin) q->fieldByName("Min").setValue(db::Value(c.value));
                if (c.setMax) q->fieldByName("Max").setValue(db::Value(c.value));
                q->post();
            }
        });
    }
}

bool FormulaSession::IngredientMarked(std::int32_t code) const
{
    return Motor && RestrictionBroken(&Motor->Insumos, code);
}

bool FormulaSession::NutrientMarked(std::int32_t code) const
{
    return Motor && RestrictionBroken(&Motor->Nutrientes, code);
}

// --- properties ------------------------------------------------------------

bool FormulaSession::EditProperty(const char* field, const db::Value& value)
{
    // Returns false when there is no row or it cannot be modified; the first call enters edit, and
    // later calls add to the same edit.
    if (!qFor->active() || qFor->isEmpty() || !qFor->canModify()) return false;
    if (qFor->state() == db::DatasetState::Browse) qFor->edit();
    qFor->fieldByName(field).setValue(value);
    return true;
}

bool FormulaSession::SaveProperties()
{
    if (!qFor->active() || qFor->state() == db::DatasetState::Browse) return false;
    // Refused, the properties stay in edit for a correction; nothing is written.
    CheckFormulaProperties(qFor->fieldByName("Nombre").asString(), std::int32_t(qFor->fieldByName("DefCon").asInteger()),
                           qFor->fieldByName("Cons").asFloat());
    qFor->post();
    // Reopened after posting so the row is read back from LR.
    OpenQuery(*qFor, FormulaCode());
    return true;
}

void FormulaSession::CancelPropertyEdit()
{
    if (qFor->active() && qFor->state() != db::DatasetState::Browse) qFor->cancel();
}

// --- restriction rows ------------------------------------------------------

bool FormulaSession::CanChange(const db::Query& q) { return q.active() && !q.isEmpty() && q.canModify(); }

void FormulaSession::FinishEdit(db::Dataset& d)
{
    if (d.state() == db::DatasetState::Edit || d.state() == db::DatasetState::Insert) {
        // An unmodified edit is cancelled rather than posted, so nothing is written or saved.
        if (d.modified()) d.post();
        else d.cancel();
    }
}

void FormulaSession::PostOrRestore(db::Query& q)
{
    // The grid leaves the edit; the refusal is shown by whoever called.
    try {
        q.post();
    } catch (...) {
        if (q.state() != db::DatasetState::Browse) q.cancel();
        throw;
    }
}

Money FormulaSession::ShownIngredientMin() const
{
    // In kilograms by feed weight, in percent otherwise, as Money.
    return Money::fromDouble(Weight().toKg(qRI->fieldByName("Min").asFloat()));
}

Money FormulaSession::ShownIngredientMax() const
{
    return Money::fromDouble(Weight().toKg(qRI->fieldByName("Max").asFloat()));
}

void FormulaSession::StoreIngredientBounds(Money minShown, Money maxShown)
{
    // Taken back to percent and rounded to four decimals before the post.
    const IngredientBounds b = StoredIngredientBounds(minShown, maxShown, Weight());
    qRI->fieldByName("Min").setValue(db::Value(b.min.toDouble()));
    qRI->fieldByName("Max").setValue(db::Value(b.max.toDouble()));
    // A refused post cancels the row's edit and rethrows.
    PostOrRestore(*qRI);
}

void FormulaSession::StoreNutrientBounds(std::optional<double> min, std::optional<double> max)
{
    qRN->fieldByName("Min").setValue(min ? db::Value(*min) : db::Value());
    qRN->fieldByName("Max").setValue(max ? db::Value(*max) : db::Value());
    PostOrRestore(*qRN);
}

void FormulaSession::BorrarRI()
{
    if (CanChange(*qRI)) qRI->remove();
}

void FormulaSession::BorrarRN()
{
    if (CanChange(*qRN)) qRN->remove();
}

std::vector<std::int32_t> FormulaSession::AddIngredients(const std::vector<std::int32_t>& codes)
{
    const std::int32_t formula = FormulaCode();
    std::vector<std::int32_t> added;
    for (const std::int32_t code : codes) {
        // Codes are passed on unchecked; if a call throws, the codes already added stay and
        // nothing is returned.
        dm->AddIngredientRestriction(formula, code, Money(), Money::fromUnits(100), Money());
        DataChanged = true;
        added.push_back(code);
    }
    return added;
}

std::vector<std::int32_t> FormulaSession::AddNutrients(const std::vector<std::int32_t>& codes)
{
    const std::int32_t formula = FormulaCode();
    std::vector<std::int32_t> added;
    for (const std::int32_t code : codes) {
        dm->AddNutrientRestriction(formula, code, Money(), std::nullopt, Money());
        DataChanged = true;
        added.push_back(code);
    }
    return added;
}

void FormulaSession::CopyRestrictionsFrom(bool ingredients, std::int32_t source)
{
    const std::int32_t own = FormulaCode();
    // A source of -1 or the formula itself copies nothing, but the query is still reopened.
    if (source != -1 && source != own) {
        if (ingredients) dm->ReplaceIngredientRestrictions(source, own);
        else dm->ReplaceNutrientRestrictions(source, own);
        DataChanged = true;
    }
    ReopenQuery(ingredients ? *qRI : *qRN);
}

void FormulaSession::RefrescarRI()
{
    if (qRI->active()) qRI->refresh();
}

FormulaSession::PriceOfRow FormulaSession::CurrentPrice() const
{
    PriceOfRow p;
    p.ingredient = std::int32_t(qRI->fieldByName("CNI").asInteger());
    // The price nutrient is read back from the parameter Open set.
    p.priceNutrient = std::int32_t(quePx->param("iPrecio").value().asInteger());
    const db::Value price = quePx->lookup("Ins", {db::Value(p.ingredient)}, "Valor");
    // With no price row for the ingredient, p.price keeps its default.
    if (!price.isNull()) p.price = price.asMoney();
    return p;
}

void FormulaSession::PriceChanged()
{
    // The prices are reread first, then the ingredient rows.
    ReopenQuery(*quePx);
    qRI->refresh();
}

FormulaSession::FactorStart FormulaSession::StartFactor() const
{
    // Taken from the current row before the user edits it; FactorsOf compares against these
    // values.
    return {qRN->fieldByName("CNI").value(), presentBound(qRN->fieldByName("Min")), presentBound(qRN->fieldByName("Max"))};
}

std::optional<FormulaSession::Factors> FormulaSession::FactorsOf(const FactorStart& start)
{
    // No factors when the row is gone or neither bound gives a factor.
    if (!qRN->locate("CNI", {start.code})) return std::nullopt;
    Factors f{BoundFactor(start.min, presentBound(qRN->fieldByName("Min"))),
              BoundFactor(start.max, presentBound(qRN->fieldByName("Max")))};
    if (!f.min && !f.max) return std::nullopt;
    return f;
}

void FormulaSession::ScaleOtherNutrients(const FactorStart& start, const Factors& factors)
{
    Bulk(*qRN, [&] {
        for (int row = 0; row < qRN->rowCount(); ++row) {
            qRN->moveTo(row);
            // The edited row itself is skipped; only a bound that is present and has a factor is
            // scaled, e.g. factor 1.5 turns Min 4 into 6.
            if (qRN->fieldByName("CNI").value() == start.code) continue;
            const auto min = presentBound(qRN->fieldByName("Min"));
            const auto max = presentBound(qRN->fieldByName("Max"));
            const bool changeMin = min && factors.min;
            const bool changeMax = max && factors.max;
            if (!changeMin && !changeMax) continue;
            qRN->edit();
            if (changeMin) qRN->fieldByName("Min").setValue(db::Value(ScaleBound(*min, *factors.min).toDouble()));
            if (changeMax) qRN->fieldByName("Max").setValue(db::Value(ScaleBound(*max, *factors.max).toDouble()));
            qRN->post();
        }
    });
    // Back on the row the user edited.
    qRN->locate("CNI", {start.code});
}

void FormulaSession::DropEdits()
{
    // Pending edits are cancelled on all three queries, which stay open.
    for (db::Query* q : {qFor.get(), qRI.get(), qRN.get()})
        if (q->active() && q->state() != db::DatasetState::Browse) q->cancel();
}

void FormulaSession::Close()
{
    // qFor is left open here; only the prices, the restrictions and the engine go.
    quePx->close();
    qRI->close();
    qRN->close();
    Motor.reset();
}

}  // namespace tavro
