/*
 * Reads and writes the "DB.def" profile that describes a work database, and checks its schema
 * version. Reading and writing go through IniFile with the sections "User" and "Def", and the
 * three texts are cut to DefinitionTextLength both ways. The version is kept as a Money scaled by
 * 10^4, read with either decimal separator and written through FormatSchemaVersion with the
 * locale's separator. CheckVersion turns a version read from the file into the UpgradeSteps that
 * the upgrade code runs.
 */
#include "storage/DBDefinition.h"

#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/format/DateForms.h"
#include "platform/format/FormatSettings.h"
#include "platform/format/TextCodec.h"

#include <QDate>

#include <cstdlib>

namespace tavro {

DBDefinition DBDef;

namespace {

constexpr const char* kUser = "User";
constexpr const char* kDef = "Def";

// The version value scaled by 10^4, 0 when it does not read as a number.
Money readVersion(const IniFile& ini, char decimalSeparator)
{
    long double value;
    // A value that does not read as a number yields a zero Money.
    if (!IniFile::toFloat(ini.readString(kDef, "Ver", ""), decimalSeparator, value)) return {};
    try {
        return Money::fromDouble(value);
    } catch (const MoneyRangeError&) {
        return {};
    }
}

}  // namespace

DefinitionLocale DefinitionLocale::system()
{
    // The program's own separators and dates, Spanish whatever the machine's locale.
    DefinitionLocale out;
    const std::string& point = defaultFormatSettings().decimalSeparator;
    // Only a one-byte ASCII separator fits the char field; any other keeps the default '.'.
    if (point.size() == 1 && static_cast<unsigned char>(point[0]) < 0x80) out.decimalSeparator = point[0];
    out.shortDateFormat = kShortDatePattern;
    return out;
}

DBDefinition ReadDefinition(const std::string& folder, const DefinitionLocale& locale)
{
    const IniFile ini(fileInFolder(folder, DefinitionFileName));
    DBDefinition d;
    d.Nombre = utf8Left(ini.readString(kUser, "Nombre", ""), DefinitionTextLength);
    d.Autor = utf8Left(ini.readString(kUser, "Autor", ""), DefinitionTextLength);
    d.Comentario = utf8Left(ini.readString(kUser, "Comentario", ""), DefinitionTextLength);
    d.Ver = readVersion(ini, locale.decimalSeparator);
    // Example: "1110,04" read with '.' gives 0, then reads as 1110.04 with ','. A file that truly
    // holds 0 is read twice and stays 0.
    if (d.Ver == Money()) d.Ver = readVersion(ini, locale.decimalSeparator == '.' ? ',' : '.');
    d.Precio = ini.readInteger(kDef, "Precio", 0);
    d.MS = ini.readInteger(kDef, "MS", 0);
    d.Categoria = ini.readInteger(kDef, "Categoria", 0);
    d.EnBaseFresca = ini.readBool(kDef, "EnBaseFresca", false);
    d.UsarMS = ini.readBool(kDef, "UsarMS", false);
    return d;
}

UpgradeSteps CheckVersion(const DBDefinition& definition)
{
    const Money v = definition.Ver;
    UpgradeSteps steps;
    if (v == CurrentSchemaVersion) return steps;
    // 1110.01 needs all three steps, 1110.02 and 1110.03 only the first; any other version leaves
    // step1 false and throws below.
    steps.step1 = v == SchemaVersion01 || v == SchemaVersion02 || v == SchemaVersion03;
    steps.step2 = steps.step3 = v == SchemaVersion01;
    if (!steps.step1) throw UnknownVersionError();
    return steps;
}

std::string FormatSchemaVersion(Money version, char decimalSeparator)
{
    // Exact from the scaled integer: hundredths, halves away from zero.
    const std::int64_t raw = version.raw();
    const bool negative = raw < 0;
    // The negation is done in unsigned arithmetic, so even the most negative raw value has a
    // magnitude.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(raw)
                                       : static_cast<std::uint64_t>(raw);
    // Adding 50 before dividing by 100 turns the four scaled decimals into rounded hundredths: raw
    // 11100400 gives 111004, written "1110.04"; raw 12350 gives 124, written "1.24".
    const std::uint64_t hundredths = (magnitude + 50) / 100;
    std::string decimals = std::to_string(hundredths % 100);
    if (decimals.size() < 2) decimals.insert(0, "0");
    // A negative value that rounds to 0.00 is written without a sign.
    std::string out = negative && hundredths != 0 ? "-" : "";
    out += std::to_string(hundredths / 100);
    out += decimalSeparator;
    out += decimals;
    return out;
}

void WriteDefinition(const std::string& folder, const DBDefinition& d,
                     const DefinitionLocale& locale)
{
    // The folder's own file: a link planted at its name is neither read nor
    // written through.
    IniFile ini(fileInFolder(folder, DefinitionFileName), IniFile::Links::Own);
    ini.writeString(kUser, "Nombre", utf8Left(d.Nombre, DefinitionTextLength));
    ini.writeString(kUser, "Autor", utf8Left(d.Autor, DefinitionTextLength));
    ini.writeString(kUser, "Comentario", utf8Left(d.Comentario, DefinitionTextLength));
    ini.writeString(kDef, "Ver", FormatSchemaVersion(d.Ver, locale.decimalSeparator));
    ini.writeInteger(kDef, "Precio", d.Precio);
    ini.writeInteger(kDef, "MS", d.MS);
    ini.writeInteger(kDef, "Categoria", d.Categoria);
    ini.writeBool(kDef, "EnBaseFresca", d.EnBaseFresca);
    ini.writeBool(kDef, "UsarMS", d.UsarMS);
    ini.save();
}

void WriteNewDefinition(const std::string& folder, const std::string& fileName,
                        const std::string& author, const DefinitionLocale& locale)
{
    DBDefinition d;
    d.Nombre = fileNamePart(fileName);
    d.Autor = author;
    // The comment holds today's date in the locale's short date pattern, e.g. "dd/MM/yyyy".
    d.Comentario = "Creado por Tavro 1.1 (" +
                   QDate::currentDate()
                       .toString(QString::fromStdString(locale.shortDateFormat))
                       .toStdString() +
                   ")";
    d.Ver = CurrentSchemaVersion;
    WriteDefinition(folder, d, locale);
}

}  // namespace tavro
