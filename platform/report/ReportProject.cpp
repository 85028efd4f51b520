/*
 * Reads a report project from JSON into a ReportProject, checking each value as it goes.
 * loadReportProject reads the file and passes its text to parseReportProject. parseReportProject
 * checks the format marker and version, then builds page, font, header, footer and the band tree
 * through small helpers. The helpers throw Damage with a short reason, which parseReportProject
 * rethrows as ReportError naming the file. connectionsOf walks the band tree to list each
 * connection once.
 */
#include "platform/report/ReportProject.h"

#include "platform/format/SystemError.h"

#include "platform/report/ValueFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <set>

namespace tavro::report {

namespace {

// Thrown inside the parser with what is wrong; the caller adds the file name.
struct Damage {
    std::string what;
};

// Each reader treats a missing or null key as absent and returns the fallback. Any other wrong
// type throws Damage, so a value of the wrong kind never quietly becomes a default.
std::string text(const QJsonObject& o, const char* key, const std::string& fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isString()) throw Damage{std::string("\"") + key + "\" debe ser un texto"};
    return v.toString().toStdString();
}

double number(const QJsonObject& o, const char* key, double fallback, double low, double high)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    // The range is inclusive and checked on the double, but the message shows its ends as
    // integers. A font size of 50 against 4–48 gives "debe ser un número entre 4 y 48".
    if (!v.isDouble() || v.toDouble() < low || v.toDouble() > high)
        throw Damage{std::string("\"") + key + "\" debe ser un número entre " +
                     std::to_string(int(low)) + " y " + std::to_string(int(high))};
    return v.toDouble();
}

bool flag(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    if (!v.isBool()) throw Damage{std::string("\"") + key + "\" debe ser true o false"};
    return v.toBool();
}

QJsonObject object(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isObject()) throw Damage{std::string("\"") + key + "\" debe ser un objeto"};
    return v.toObject();
}

QJsonArray array(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) throw Damage{std::string("\"") + key + "\" debe ser una lista"};
    return v.toArray();
}

QJsonObject element(const QJsonValue& v, const char* list)
{
    if (!v.isObject()) throw Damage{std::string("cada elemento de \"") + list + "\" debe ser un objeto"};
    return v.toObject();
}

Align alignment(const QJsonObject& o)
{
    const std::string a = text(o, "align", "left");
    if (a == "left") return Align::Left;
    if (a == "center") return Align::Center;
    if (a == "right") return Align::Right;
    throw Damage{"\"align\" debe ser left, center o right"};
}

PageSetup page(const QJsonObject& o)
{
    PageSetup p;
    // Sizes are given portrait in millimetres; landscape swaps them, so A4 landscape is 297 by
    // 210.
    const std::string size = text(o, "size", "Letter");
    if (size == "Letter") { p.widthMm = 215.9; p.heightMm = 279.4; }
    else if (size == "A4") { p.widthMm = 210; p.heightMm = 297; }
    else if (size == "Legal") { p.widthMm = 215.9; p.heightMm = 355.6; }
    else throw Damage{"\"size\" debe ser Letter, A4 o Legal"};
    const std::string orientation = text(o, "orientation", "portrait");
    if (orientation == "landscape") std::swap(p.widthMm, p.heightMm);
    else if (orientation != "portrait") throw Damage{"\"orientation\" debe ser portrait o landscape"};
    const QJsonObject m = object(o, "margins");
    // Each margin keeps the PageSetup's default when absent and must lie from 0 to 100 mm.
    p.leftMm = number(m, "left", p.leftMm, 0, 100);
    p.topMm = number(m, "top", p.topMm, 0, 100);
    p.rightMm = number(m, "right", p.rightMm, 0, 100);
    p.bottomMm = number(m, "bottom", p.bottomMm, 0, 100);
    // The margins must leave at least 20 mm across and 40 mm down for the body.
    if (p.bodyWidthMm() < 20 || p.bodyHeightMm() < 40) throw Damage{"los márgenes no dejan lugar en la página"};
    return p;
}

std::vector<FrameLine> frame(const QJsonArray& lines, const char* list)
{
    std::vector<FrameLine> out;
    for (const QJsonValue& v : lines) {
        const QJsonObject o = element(v, list);
        FrameLine l;
        l.left = text(o, "left");
        l.center = text(o, "center");
        l.right = text(o, "right");
        l.size = number(o, "size", 0, 0, 48);
        l.bold = flag(o, "bold");
        l.rule = flag(o, "rule");
        out.push_back(std::move(l));
    }
    return out;
}

Link link(const QJsonObject& o)
{
    const QJsonObject l = object(o, "link");
    Link out{text(l, "master"), text(l, "detail")};
    // Master and detail come together or not at all; a link with only one of them throws.
    if (out.master.empty() != out.detail.empty()) throw Damage{"\"link\" necesita \"master\" y \"detail\""};
    return out;
}

Column column(const QJsonObject& o)
{
    Column c;
    c.title = text(o, "title");
    c.field = text(o, "field");
    if (c.field.empty()) throw Damage{"cada columna necesita \"field\""};
    c.widthMm = number(o, "width", 30, 1, 1000);
    // alignSet records whether an alignment was given, since alignment() returns Left both for a
    // missing align and for an explicit "left".
    c.alignSet = o.contains(QLatin1String("align"));
    c.align = alignment(o);
    c.format = text(o, "format");
    // An empty format is allowed; a non-empty one must pass validValueFormat.
    if (!c.format.empty() && !validValueFormat(c.format))
        throw Damage{"el formato \"" + c.format + "\" no es válido"};
    const QJsonObject choices = object(o, "choices");
    // Every choice value must be a string; the map is keyed by the JSON key text.
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        if (!it.value().isString()) throw Damage{"\"choices\" debe dar un texto por valor"};
        c.choices[it.key().toStdString()] = it.value().toString().toStdString();
    }
    c.empty = text(o, "empty");
    c.connection = text(o, "connection");
    c.link = link(o);
    if (!c.connection.empty() && c.link.empty())
        throw Damage{"la columna \"" + c.field + "\" de otra conexión necesita \"link\""};
    return c;
}

Band band(const QJsonObject& o, bool detail)
{
    Band b;
    b.connection = text(o, "connection");
    if (b.connection.empty()) throw Damage{"cada banda necesita \"connection\""};
    const std::string style = text(o, "style", "table");
    if (style == "table") b.style = BandStyle::Table;
    else if (style == "record") b.style = BandStyle::Record;
    else throw Damage{"\"style\" debe ser table o record"};
    b.title = text(o, "title");
    b.empty = text(o, "empty");
    b.link = link(o);
    // Details are read with detail set to true and must have a link. Top-level bands may have a
    // link or not.
    if (detail && b.link.empty()) throw Damage{"la banda de detalle \"" + b.connection + "\" necesita \"link\""};
    for (const QJsonValue& v : array(o, "columns")) b.columns.push_back(column(element(v, "columns")));
    if (b.columns.empty()) throw Damage{"la banda \"" + b.connection + "\" no tiene columnas"};
    // Details recurse through band, so bands nest to any depth and each level is checked the same
    // way.
    for (const QJsonValue& v : array(o, "details")) b.details.push_back(band(element(v, "details"), true));
    return b;
}

void collect(const Band& b, std::set<std::string>& seen, std::vector<std::string>& out)
{
    // seen keeps names unique while out keeps the order of first appearance, depth first. A band
    // on "a" with a column on "b" and a detail on "a" yields a, b.
    auto add = [&](const std::string& name) {
        if (seen.insert(name).second) out.push_back(name);
    };
    add(b.connection);
    for (const Column& c : b.columns)
        if (!c.connection.empty()) add(c.connection);
    for (const Band& d : b.details) collect(d, seen, out);
}

}  // namespace

ReportProject parseReportProject(const std::string& json, const std::string& name)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // doc.object() gives an empty object when the document is not an object, and the checks that
    // follow reject that case.
    const QJsonObject root = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        root.value(QLatin1String("format")).toString() != QLatin1String(kProjectFormat))
        throw ReportError("El archivo \"" + name + "\" no es un proyecto de reporte de Tavro.");
    const QJsonValue version = root.value(QLatin1String("version"));
    // The version must be a whole number from 1 up, so 1.5 or 0 is reported as missing. A version
    // above kProjectVersion is reported as made by a newer program.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != int(version.toDouble()))
        throw ReportError("El proyecto de reporte \"" + name + "\" está dañado: falta su versión.");
    if (version.toInt() > kProjectVersion)
        throw ReportError("El proyecto de reporte \"" + name +
                          "\" fue hecho por una versión más reciente del programa.");
    try {
        ReportProject p;
        p.title = text(root, "title");
        p.page = page(object(root, "page"));
        const QJsonObject font = object(root, "font");
        p.font.family = text(font, "family", p.font.family);
        // Font family and size keep the ReportProject defaults when absent; a given size must be 4
        // to 48 points.
        p.font.size = number(font, "size", p.font.size, 4, 48);
        p.header = frame(array(root, "header"), "header");
        p.footer = frame(array(root, "footer"), "footer");
        for (const QJsonValue& v : array(root, "bands")) p.bands.push_back(band(element(v, "bands"), false));
        if (p.bands.empty()) throw Damage{"no tiene bandas"};
        return p;
    } catch (const Damage& d) {
        throw ReportError("El proyecto de reporte \"" + name + "\" está dañado: " + d.what + ".");
    }
}

ReportProject loadReportProject(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const std::string name = QFileInfo(file).fileName().toStdString();
    QFile f(file);
    // A missing path or a directory is reported as not found before any opening is tried.
    if (!QFileInfo(file).isFile())
        throw ReportError("No se encontró el proyecto de reporte \"" + path + "\".");
    if (!f.open(QIODevice::ReadOnly)) {
        // The system's reason, in the user's words.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int error = fd < 0 ? errno : EIO;
        if (fd >= 0) ::close(fd);
        throw ReportError("No se pudo leer el proyecto de reporte \"" + path + "\": " + SystemErrorText(error) + ".");
    }
    // Project files are small; a big one is something else.
    if (f.size() > 4 * 1024 * 1024)
        throw ReportError("El archivo \"" + name + "\" no es un proyecto de reporte de Tavro.");
    // The name passed on is the file name without its directory, used in the parser's messages.
    return parseReportProject(f.readAll().toStdString(), name);
}

std::vector<std::string> connectionsOf(const ReportProject& project)
{
    std::set<std::string> seen;
    std::vector<std::string> out;
    // Top-level bands are walked in project order with one shared seen set, so a connection used
    // by several bands is listed once.
    for (const Band& b : project.bands) collect(b, seen, out);
    return out;
}

}  // namespace tavro::report
