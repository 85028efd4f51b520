/*
 * Parses typed amounts and keeps one manual mix in memory: its items with their amounts, dry
 * amounts, shares, prices and costs, and the group's nutrients with the mix's content of each. The
 * constructor resolves the group and its price nutrient, then reads the mix's name, basis and
 * items and lists the group's nutrients. Each edit writes to the database inside a transaction and
 * then calls Recalculate. Recalculate rereads the items, derives the totals, shares and content,
 * and writes back only the rows whose figures moved. The report, the saved ingredient and the lot
 * diet are all built from the figures of the last Recalculate.
 */
#include "windows/rules/ManualMix.h"

#include "engine/TMixObject2.h"
#include "platform/Prompts.h"
#include "platform/format/DateForms.h"
#include "platform/format/Format.h"
#include "platform/format/FormatSettings.h"
#include "platform/format/FloatText.h"
#include "platform/format/Utf8.h"
#include "storage/DBDefinition.h"
#include "storage/GenProc.h"
#include "storage/GenProcDb.h"
#include "storage/GenProcReport.h"
#include "storage/GenProcWork.h"
#include "storage/Tdmqvv.h"

#include <QDateTime>

#include <cctype>
#include <cmath>

namespace tavro {

// Accepts surrounding spaces, one sign, and digits with at most one decimal separator from the
// default format settings. Anything else, no digits, or more than 18 digits gives no value. With a
// comma separator, " -12,50 " gives digits 1250 with 2 decimals, so -12.5, and ",5" gives 0.5.
std::optional<Money> ParseAmount(const std::string& text)
{
    const std::string& sep = defaultFormatSettings().decimalSeparator;
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    int decimals = -1;
    while (i < end) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits += text[i++];
            if (decimals >= 0) ++decimals;
        } else if (decimals < 0 && text.compare(i, sep.size(), sep) == 0) {
            decimals = 0;
            i += sep.size();
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    try {
        const long double v = std::stold(digits) / std::pow(10.0L, decimals < 0 ? 0 : decimals);
        return Money::fromDouble(negative ? -v : v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ManualMix::ManualMix(Tdm& tdm, std::int32_t group, std::int32_t mix) : tdm_(tdm), group_(group), mix_(mix)
{
    db::Database& d = tdm_.database();
    // Group 0 stands for the first group in qCat, read from its first row's first column; when
    // qCat is empty it stays 0.
    if (group_ == 0) {
        ReopenQuery(tdm_.qCat);
        if (!tdm_.qCat.isEmpty()) group_ = static_cast<std::int32_t>(tdm_.qCat.value(0, 0).asInteger());
    }
    dryMatterNutrient_ = DBDef.MS;
    // Must be set before readItems, whose price lookup uses it.
    priceNutrient_ = tdm_.PriceNutrientOf(group_);
    OpenValueTable();
    db::Query q(d, "SELECT Nombre, EnMS FROM MM WHERE Codigo = :C");
    q.param("C").setInteger(mix_);
    q.open();
    if (!q.isEmpty()) {
        name_ = q.value(0, 0).asString();
        enMS_ = static_cast<int>(q.value(0, 1).asInteger());
    }
    readItems();
    const std::unique_ptr<db::Query> nuts = OpenGroupNutrients(group_);
    for (int r = 0; r < nuts->rowCount(); ++r) {
        MixNutrient n;
        n.Codigo = static_cast<std::int32_t>(nuts->value(r, nuts->fieldIndex("Codigo")).asInteger());
        n.Nombre = nuts->value(r, nuts->fieldIndex("Nombre")).asString();
        n.Unidad = nuts->value(r, nuts->fieldIndex("Unidad")).asString();
        n.ITipo = tdm_.NutrientTypeOf(n.Codigo);
        n.Tipo = tdm_.NutrientTypeName(n.Codigo);
        nutrients_.push_back(n);
    }
}

std::string ManualMix::Caption() const
{
    return "Mezcla manual del grupo " + tdm_.NameOf(ckGroup, group_);
}

bool ManualMix::DryMode() const
{
    return DBDef.UsarMS && enMS_ == 1;
}

Money ManualMix::TotalCost() const
{
    Money sum;
    for (const MixItem& item : items_) sum += item.Costo;
    return sum;
}

void ManualMix::readItems()
{
    items_.clear();
    // The inner join leaves out items whose ingredient is no longer in Ins; the items come in name
    // order.
    db::Query q(tdm_.database(),
                "SELECT CIns, Nombre, Valor, Red, Perc, MMI.MS FROM MMI INNER JOIN Ins ON (MMI.CIns = Ins.Codigo) "
                "WHERE MMI.CMM = :C ORDER BY Nombre");
    q.param("C").setInteger(mix_);
    q.open();
    db::Query price(tdm_.database(), "SELECT Valor FROM Val WHERE Ins = :I AND Nut = :N");
    price.param("N").setInteger(priceNutrient_);
    for (int r = 0; r < q.rowCount(); ++r) {
        MixItem item;
        item.CIns = static_cast<std::int32_t>(q.value(r, 0).asInteger());
        item.Nombre = q.value(r, 1).asString();
        item.Valor = q.value(r, 2).asFloat();
        item.Red = q.value(r, 3).isNull() ? -4 : static_cast<int>(q.value(r, 3).asInteger());
        item.Perc = q.value(r, 4).asMoney();
        item.MS = q.value(r, 5).asMoney();
        // The price query is reopened for each item's code. An item with no price row or a null
        // price keeps an empty Precio and a zero cost.
        price.close();
        price.param("I").setInteger(item.CIns);
        price.open();
        const db::Value value = price.isEmpty() ? db::Value() : price.value(0, 0);
        if (!value.isNull()) {
            item.Precio = value.asMoney();
            item.Costo = Money::fromDouble(item.Precio->toExtended() * item.Valor);
        }
        items_.push_back(item);
    }
}

void ManualMix::prepare(MixItem& item) const
{
    // The amount is rounded first, so the dry amount is taken from the rounded amount.
    item.Valor = RoundByKind(item.Red, item.Valor);
    prepareDry(item);
}

void ManualMix::prepareDry(MixItem& item) const
{
    // Outside dry mode, MS keeps the value read from the row.
    if (DryMode())
        item.MS = CurrPercentOf(LookupValue(item.CIns, dryMatterNutrient_), Money::fromDouble(item.Valor));
}

void ManualMix::writeItem(const MixItem& item)
{
    db::Params p;
    p["V"].setMoney(Money::fromDouble(item.Valor));
    p["R"].setShort(item.Red);
    p["P"].setMoney(item.Perc);
    p["S"].setMoney(item.MS);
    p["M"].setInteger(mix_);
    p["I"].setInteger(item.CIns);
    tdm_.database().execute("UPDATE MMI SET Valor = :V, Red = :R, Perc = :P, MS = :S WHERE CMM = :M AND CIns = :I", p);
}


void ManualMix::Recalculate()
{
    // The flag is put back at the end, so writing back moved figures never marks the database
    // changed by itself; callers that edit set it before calling.
    const bool changed = DataChanged;
    readItems();
    // Each item's dry amount comes before the totals, so that totals, shares,
    // costs and content are taken from the same amounts.  The amounts stay as
    // they are: an item is rounded where its amount is set (typed, or scaled to
    // a total), never by a recalculation; a mix made of a solution holds its
    // percentages, which a rounding digit for kilograms would spoil.
    std::vector<MixItem> stored = items_;
    for (MixItem& item : items_) {
        prepareDry(item);
        if (item.Precio) item.Costo = Money::fromDouble(item.Precio->toExtended() * item.Valor);
    }
    totalFresh_ = totalDry_ = 0;
    for (const MixItem& item : items_) {
        totalFresh_ += static_cast<float>(item.Valor);
        totalDry_ += static_cast<float>(item.MS.toDouble());
    }
    const bool dry = DryMode();
    // Only the items whose figures moved are written.
    std::vector<const MixItem*> moved;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        MixItem& item = items_[i];
        const MixItem& before = stored[i];
        // When the basis total is zero, the share keeps its stored value.
        if (dry && totalDry_ != 0)
            item.Perc = Money::fromDouble(SafeDiv(item.MS.toDouble(), totalDry_) * 100);
        else if (!dry && totalFresh_ != 0)
            item.Perc = Money::fromDouble(SafeDiv(item.Valor, totalFresh_) * 100);
        // The pointers point into items_, which is never resized here; only rows that differ from
        // their stored figures are written.
        if (item.Perc != before.Perc || item.MS != before.MS || item.Valor != before.Valor) moved.push_back(&item);
    }
    // A read-only database shows the mix recalculated and keeps it as stored.
    if (!moved.empty() && !tdm_.database().readOnly())
        tdm_.atomically([&] {
            for (const MixItem* item : moved) writeItem(*item);
        });
    // In dry mode the content is weighted by each item's dry share; in fresh mode by its fresh
    // share. Example: fresh items of 60 and 40 kg with contents 10 and 20 give 10 x 0.6 + 20 x 0.4
    // = 14.
    for (MixNutrient& n : nutrients_) {
        long double sum = 0;
        for (const MixItem& item : items_) {
            const Money v = LookupValue(item.CIns, n.Codigo);
            sum += dry ? item.Perc.toExtended() * v.toExtended() / 100
                       : v.toExtended() * SafeDiv(item.Valor, totalFresh_);
        }
        n.Valor = Money::fromDouble(sum);
    }
    DataChanged = changed;
}

// An ingredient that is not among the items changes nothing. DataChanged is set before
// Recalculate, because Recalculate restores the value it finds on entry.
void ManualMix::SetItem(std::int32_t ingredient, double valor, int red)
{
    for (MixItem& item : items_) {
        if (item.CIns != ingredient) continue;
        item.Valor = valor;
        item.Red = red;
        prepare(item);
        tdm_.atomically([&] { writeItem(item); });
        DataChanged = true;
        Recalculate();
        return;
    }
}

void ManualMix::AddItems(const std::vector<std::int32_t>& ingredients)
{
    // The new items start at a zero amount with the ingredient's rounding digit; Recalculate then
    // reads them back.
    tdm_.atomically([&] {
        for (std::int32_t code : ingredients)
            tdm_.AddMixItem(mix_, code, Money(), tdm_.RoundingOf(code), true, Money(), Money());
    });
    DataChanged = true;
    Recalculate();
}

void ManualMix::DeleteItem(std::int32_t ingredient)
{
    db::Params p;
    p["M"].setInteger(mix_);
    p["I"].setInteger(ingredient);
    tdm_.atomically(
                  [&] { tdm_.database().execute("DELETE FROM MMI WHERE CMM = :M AND CIns = :I", p); });
    DataChanged = true;
    Recalculate();
}

void ManualMix::SetProperties(const std::string& name, int enMS)
{
    const bool basisChanged = enMS != enMS_;
    db::Params p;
    p["N"].setString(utf8Left(name, 30));
    p["E"].setInteger(enMS);
    p["C"].setInteger(mix_);
    tdm_.atomically([&] { tdm_.database().execute("UPDATE MM SET Nombre = :N, EnMS = :E WHERE Codigo = :C", p); });
    name_ = utf8Left(name, 30);
    // The basis is stored before the loop below, so prepareDry works in the new mode; switching
    // dry mode off leaves each MS as it was.
    enMS_ = enMS;
    DataChanged = true;
    if (!basisChanged) return;
    tdm_.atomically([&] {
        for (MixItem& item : items_) {
            prepareDry(item);
            writeItem(item);
        }
    });
    Recalculate();
}

bool ManualMix::ScaleTo()
{
    // The default offered is 100 with four decimals; cancelling returns false and changes nothing.
    std::string text = floatText(Money::fromUnits(100), FloatStyle::Fixed, 4, defaultFormatSettings());
    if (!prompts().inputQuery("Ajustar suma", "Ajustar suma de la mezcla a", text)) return false;
    return ScaleTo(text);
}

bool ManualMix::ScaleTo(const std::string& text)
{
    const std::optional<Money> total = ParseAmount(text);
    if (!total || *total < Money()) {
        prompts().message("Error: \"" + text + "\" no es una suma válida", "", MessageKind::Error, mbOK);
        return false;
    }
    // A zero target, or one equal to the fresh total of the last Recalculate, returns false
    // without a message.
    if (*total == Money() || *total == Money::fromDouble(totalFresh_)) return false;
    // Example: a fresh total of 50 scaled to 100 gives a factor of 2, so an item of 30 becomes 60
    // before rounding; the roundings can leave the new total slightly off the target.
    const Money factor = Money::fromDouble(SafeDiv(total->toDouble(), totalFresh_));
    try {
        tdm_.atomically([&] {
            for (MixItem& item : items_) {
                item.Valor = item.Valor * factor.toDouble();
                prepare(item);
                writeItem(item);
            }
        });
    } catch (const std::exception& e) {
        // The items, possibly part-scaled in memory, are reread from the database before the error
        // is shown.
        readItems();
        prompts().message(std::string("Error: ") + e.what(), "", MessageKind::Error, mbOK);
        return false;
    }
    Recalculate();
    DataChanged = true;
    return true;
}

std::vector<std::string> ManualMix::ReportLines(const std::string& now) const
{
    const bool dry = DryMode();
    std::vector<std::string> out;
    out.push_back(Format("Base de datos: %s\r\n        Grupo: %s\r\nMezcla manual: %s\r\n Fecha y hora: %s\r\n",
                         {DatabaseTitle(), tdm_.NameOf(ckGroup, group_), name_, now}));
    out.push_back(dry ? "Fórmula en BASE SECA" : "Fórmula en BASE FRESCA");
    out.push_back("");
    out.push_back("RESULTADO DE LA MEZCLA");
    out.push_back(RulerLine({22}));
    out.push_back("");
    out.push_back("");
    out.push_back("INSUMOS");
    out.push_back(RulerLine({7}));
    const std::string ruler = dry ? RulerLine({25, 3, 10, 3, 10, 3, 10, 3, 10, 3, 12, 3, 12})
                                  : RulerLine({25, 3, 10, 3, 10, 3, 12, 3, 12});
    if (dry) {
        out.push_back(Format("%44s   %24s", {"BASE SECA", "BASE FRESCA"}));
        out.push_back(Format("%-25s   %10s   %10s   %10s   %10s   %12s   %12s",
                             {"Nombre", "Cantidad", "Porcentaje", "Cantidad", "Porcentaje", "Precio", "Costo"}));
    } else {
        out.push_back("");
        out.push_back(Format("%-25s   %10s   %10s   %12s   %12s", {"Nombre", "Cantidad", "Porcentaje", "Precio", "Costo"}));
    }
    out.push_back(ruler);
    for (const MixItem& item : items_) {
        const Money price = item.Precio.value_or(Money());
        // In dry mode Perc is the dry share, so the fresh share is computed here from totalFresh_.
        if (dry)
            out.push_back(Format("%-25s   %10.4f   %9.4f%%   %10.4f   %9.4f%%   %12m   %12m",
                                 {item.Nombre, item.MS, item.Perc, item.Valor,
                                  SafeDiv(item.Valor, totalFresh_) * 100, price, item.Costo}));
        else
            out.push_back(Format("%-25s   %10.4f   %9.4f%%   %12m   %12m",
                                 {item.Nombre, item.Valor, item.Perc, price, item.Costo}));
    }
    out.push_back(ruler);
    if (dry)
        out.push_back(Format("%-25s   %10.4f   %9.4f%%   %10.4f   %2:9.4f%%                  %4:12m",
                             {"TOTAL", totalDry_, 100.0, totalFresh_, TotalCost()}));
    else
        out.push_back(Format("%-25s   %10.4f   %9.4f%%                  %12m", {"TOTAL", totalFresh_, 100.0, TotalCost()}));
    out.push_back("");
    out.push_back("");
    out.push_back(dry ? "CONTENIDO NUTRICIONAL EN BASE SECA" : "CONTENIDO NUTRICIONAL");
    out.push_back(RulerLine({static_cast<std::uint8_t>(dry ? 34 : 21)}));
    out.push_back("");
    out.push_back(Format("%-25s   %-10s   %10s   %-8s", {"Nombre", "Unidad", "Valor", "Al Peso"}));
    out.push_back(RulerLine({25, 3, 10, 3, 10, 3, 12}));
    // The quantity in the whole mix: the content times the total it is a
    // content of, the dry total in dry mode.
    const long double base = dry ? totalDry_ : totalFresh_;
    for (const MixNutrient& n : nutrients_) {
        // Only nutrients of type 0 get the weight column. Example: a content of 2.5 over a base of
        // 200 gives 5.
        if (n.ITipo != 0)
            out.push_back(Format("%-25s  %-10s   %9.4f", {n.Nombre, n.Unidad, n.Valor}));
        else
            out.push_back(Format("%-25s  %-10s   %9.4f   %-12s",
                                 {n.Nombre, n.Unidad, n.Valor,
                                  WeightText(static_cast<float>(n.Valor.toExtended() * base / 100))}));
    }
    return out;
}

void ManualMix::WriteReport(ReportSink* editor) const
{
    if (!editor) return;
    ReportUpdate update(editor);
    editor->clear();
    ReportHeading(editor, ReportBanner);
    const std::string now =
        QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimePattern)).toStdString();
    const std::vector<std::string> lines = ReportLines(now);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The result heading is recognised by its text and painted blue; every other line is
        // written plain.
        if (lines[i] == "RESULTADO DE LA MEZCLA") AddColoredLine(editor, lines[i], ReportColor::blue());
        else editor->addLine(lines[i]);
    }
}

std::int32_t ManualMix::SaveAsIngredient(const std::string& name, const std::string& rounding)
{
    std::int32_t code = 0;
    // The ingredient, its membership in the group and one value per group nutrient are created in
    // one transaction, and each value is the mix's content.
    tdm_.atomically([&] {
        code = tdm_.AddIngredient(name, rounding, 0);
        tdm_.AddCategoryIngredient(group_, code);
        for (const MixNutrient& n : nutrients_) tdm_.AddValue(code, n.Codigo, n.Valor);
    });
    DataChanged = true;
    return code;
}

std::optional<std::int32_t> ManualMix::SendToLot(const LotDialog& dialog)
{
    std::string name = utf8Left(name_, 30);
    LotTarget target;
    // A new lot is preset only when no lot exists; the dialog may change the target and the name,
    // and it returns false on refusal.
    target.NewLot = tdm_.Lots().empty();
    if (!dialog(target, name)) return std::nullopt;
    const bool dry = DryMode();
    std::vector<DietItem> rows;
    // Rows carry dry amounts in dry mode and fresh amounts otherwise, and the diet weight below is
    // the total on that same basis.
    for (const MixItem& item : items_) rows.push_back({item.CIns, dry ? item.MS : Money::fromDouble(item.Valor)});
    const QDateTime now = QDateTime::currentDateTime();
    // The date is stored as the number of whole days from the base day to today, with the time of
    // day dropped.
    const double fecha = QDate(1899, 12, 30).daysTo(now.date());
    const std::int32_t diet =
        tdm_.StoreDiet(target, name, fecha, Money::fromDouble(dry ? totalDry_ : totalFresh_), rows);
    prompts().message("Se ha creado el lote \"" + name + "\"", "", MessageKind::Information, mbOK);
    return diet;
}

}  // namespace tavro
