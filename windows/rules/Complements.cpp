/*
 * Reads and writes the INI files of complement programs, and carries one exchange with a
 * complement through a shared memory block. LoadIni gives the key-nutrient codes; OpenBlock sizes
 * and creates the block and writes the inputs; ReadBack takes the complement's feed weight and
 * bounds. ApplyComplementAnswer then writes those bounds into the formula's RNu rows. TAplicativo
 * keeps the program list: Actualizar rebuilds it from the registry-like file and saves it through
 * GuardarIni, and Ejecutar starts one program.
 */
#include "windows/rules/Complements.h"

#include "platform/Prompts.h"
#include "platform/format/Format.h"
#include "platform/format/Utf8.h"
#include "platform/ini/IniFile.h"
#include "storage/Tdmqvv.h"

#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tavro {

namespace cb = complementblock;

std::string ComplementIniPath(const std::string& program)
{
    // Only the last extension is swapped: "/opt/x/calc" and "/opt/x/calc.bin" both give
    // "/opt/x/calc.ini".
    return std::filesystem::path(program).replace_extension(".ini").string();
}

std::string ComplementRegistryPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) base = config;
    else if (const char* home = std::getenv("HOME")) base = std::string(home) + "/.config";
    // With neither XDG_CONFIG_HOME nor HOME set, the base stays empty and the path becomes
    // "/Korvena/Tavro.ini".
    return base + "/Korvena/Tavro.ini";
}

void TDataApp::LoadIni(const std::string& path)
{
    const IniFile ini(path);
    const int n = ini.readInteger("Estructura", "Nutrientes", 0);
    // The count also sets the block's size; the largest, 255 items, gives 16 + 16 x 255 = 4096
    // bytes.
    if (n < 0 || n > cb::kMaxNutrients)
        throw ComplementError(Format("Error: El archivo %s indica %d nutrientes; se aceptan de 0 a %d",
                                     {path, n, cb::kMaxNutrients}));
    Items.clear();
    for (int i = 0; i < n; ++i)
        Items.push_back({ini.readInteger("N" + std::to_string(i), "Codigo", 0), 0, 0});
}

void TDataApp::OpenBlock(std::uint32_t windowHandle)
{
    // The earlier block is released and Mapeado cleared first, so after a failed call nothing is
    // mapped and ReadBack does nothing.
    Block.release();
    Mapeado = false;
    const std::uint64_t size = cb::BlockSize(Items.size());
    std::string error;
    Block = SharedMemory(BlockName, static_cast<std::size_t>(size), &error);
    // A mapping of any size other than the one computed is refused as well, so the item offsets
    // ReadBack reads always fall inside the block.
    if (!Block.mapped() || Block.size() != size) {
        Block.release();
        throw ComplementError("Error: No se pudo crear el bloque compartido \"" + BlockName + "\": " + error);
    }
    Mapeado = true;
    Block.setF32(cb::kCons, Consumo);
    Block.setU8(cb::kTCO, TCO);
    Block.setU32(cb::kWindowHandle, windowHandle);
}

void TDataApp::ReadBack()
{
    if (!Mapeado) return;
    Consumo = Block.f32(cb::kCons);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        // Each bound travels as a 64-bit integer scaled by 10^4, so 125000 becomes 12.5. The
        // division is done in long double before narrowing to float.
        Items[i].Min = static_cast<float>(static_cast<long double>(Block.i64(cb::MinOffset(i))) / 10000);
        Items[i].Max = static_cast<float>(static_cast<long double>(Block.i64(cb::MaxOffset(i))) / 10000);
    }
}

int ApplyComplementAnswer(Tdm& tdm, std::int32_t formula, const TDataApp& data)
{
    db::Database& d = tdm.database();
    int applied = 0;
    for (const TDataAppItem& item : data.Items) {
        // An item whose bounds add up to 0 counts as unanswered and is skipped, and that includes
        // a pair such as -1 and 1.
        if (item.Min + item.Max == 0) continue;
        const std::int32_t nutrient = tdm.KeyNutrientId(item.Codigo);
        if (nutrient == 0) {
            prompts().message(Format("No se encontró el nutriente %d", {item.Codigo}), "", MessageKind::Error, mbOK);
            continue;
        }
        Money min, max;
        try {
            min = Money::fromDouble(item.Min);
            max = Money::fromDouble(item.Max);
        } catch (const MoneyRangeError&) {
            prompts().message("Error: El aplicativo devolvió un valor fuera de rango para " +
                                  tdm.NameOf(ckNutrient, nutrient),
                              "", MessageKind::Error, mbOK);
            continue;
        }
        db::Query update(d, "UPDATE RNu SET \"Min\" = :Min, \"Max\" = :Max WHERE LR = :LR AND CNI = :CNI");
        update.param("LR").setInteger(formula);
        update.param("CNI").setInteger(nutrient);
        update.param("Min").setMoney(min);
        update.param("Max").setMoney(max);
        // A Max of 0 is written as NULL, which the RNu row takes as no upper bound.
        if (max == Money()) update.param("Max").clear();   // no upper bound
        try {
            tdm.atomically([&] {
                // When no RNu row exists yet for this formula and nutrient, the UPDATE changes
                // nothing. The restriction is then added inside the same atomic block, so a
                // failure leaves neither change.
                if (update.execSql() == 0) tdm.AddNutrientRestriction(formula, nutrient, min, max, std::nullopt);
            });
        } catch (const std::exception& e) {
            prompts().message(std::string("Error: ") + e.what(), "", MessageKind::Error, mbOK);
            continue;
        }
        ++applied;
    }
    if (applied > 0) DataChanged = true;
    return applied;
}

void TAplicativo::CargarIni(const std::string& path)
{
    const IniFile ini(path);
    Items.clear();
    // A missing file or key gives a count of 0, which yields an empty list. Names are cut to 20
    // characters and versions to 5.
    const int n = ini.readInteger("Principal", "Cantidad", 0);
    for (int i = 0; i < n; ++i) {
        const std::string s = std::to_string(i);
        TAppItem item;
        item.Nombre = utf8Left(ini.readString(s, "Nombre", ""), 20);
        item.Dir = ini.readString(s, "Dir", "");
        item.Ver = utf8Left(ini.readString(s, "Ver", ""), 5);
        Items.push_back(item);
    }
}

void TAplicativo::GuardarIni(const std::string& path) const
{
    std::error_code ignored;
    // The old file goes first so that sections of items beyond the new count do not survive. A
    // failed removal is ignored.
    std::filesystem::remove(path, ignored);
    IniFile ini(path);
    ini.writeInteger("Principal", "Cantidad", static_cast<int>(Items.size()));
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const std::string s = std::to_string(i);
        ini.writeString(s, "Nombre", Items[i].Nombre);
        ini.writeString(s, "Dir", Items[i].Dir);
        ini.writeString(s, "Ver", Items[i].Ver);
    }
    ini.save();
}

void TAplicativo::Actualizar(const std::string& registryPath, const std::string& listPath)
{
    IniFile registry(registryPath);
    Items.clear();
    std::vector<std::string> names;
    // names keeps each key in full, because Nombre is cut to 20 characters and eraseKey needs the
    // key exactly as stored.
    for (const std::string& name : registry.keys("Aplicativos")) {
        names.push_back(name);
        Items.push_back({utf8Left(name, 20), registry.readString("Aplicativos", name, ""), "", false});
    }
    for (TAppItem& item : Items) {
        const std::string ini = ComplementIniPath(item.Dir);
        if (!item.Dir.empty() && std::filesystem::is_regular_file(ini)) {
            item.Ver = utf8Left(IniFile(ini).readString("Principal", "Ver", ""), 5);
            item.Found = true;
        }
    }
    bool removed = false;
    // Walking backwards keeps Items and names aligned by index while rows are erased.
    for (std::size_t i = Items.size(); i-- > 0;) {
        if (Items[i].Found) continue;
        registry.eraseKey("Aplicativos", names[i]);
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    // The registry file is written only when a program was dropped, but the list file is always
    // rewritten.
    if (removed) registry.save();
    GuardarIni(listPath);
}

void TAplicativo::Ejecutar(std::size_t index) const
{
    if (index >= Items.size()) return;
    const std::string& path = Items[index].Dir;
    const QFileInfo info(QString::fromStdString(path));
    if (path.empty() || !info.isFile()) throw ComplementError("No existe el aplicativo " + path);
    // A direct start of the program file, no shell in between.
    if (!info.isExecutable() || !QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        throw ComplementError("No se pudo iniciar el aplicativo " + path);
}

}  // namespace tavro
