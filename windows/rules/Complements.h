#pragma once
// Complement programs: their list ("Aplicativos.ini", rebuilt from the
// registry-like file of the user's configuration), the shared block
// "ShareDerizav" through which one of them returns key-nutrient bounds to a
// formula, and applying those bounds as the formula's nutrient
// restrictions.  No widgets.

#include "platform/ipc/SharedMemory.h"
#include "storage/Tdm.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro {

// The block's layout, shared with the complement programs: little-endian,
// 16 bytes of header and 16 per key nutrient.
namespace complementblock {
constexpr const char* kName = "ShareDerizav";
constexpr std::size_t kWindowHandle = 0;   // 32-bit handle of the waiting window
constexpr std::size_t kCons = 4;           // 32-bit float feed weight
constexpr std::size_t kTCO = 9;            // 8-bit TCO
constexpr std::size_t kItems = 16;
constexpr std::size_t kItemSize = 16;
constexpr int kMaxNutrients = 255;
// Offsets of item i's minimum and maximum (64-bit, fixed point x 10^4).
constexpr std::uint64_t MinOffset(std::uint64_t i) { return kItems + kItemSize * i; }
constexpr std::uint64_t MaxOffset(std::uint64_t i) { return kItems + kItemSize * i + 8; }
constexpr std::uint64_t BlockSize(std::uint64_t n) { return kItems + kItemSize * n; }
}  // namespace complementblock

// A complement's file or block that cannot be used, with the user's text.
class ComplementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TDataAppItem {
    std::int32_t Codigo = 0;   // key-nutrient code
    float Min = 0;
    float Max = 0;
};

// One exchange with a complement; the block lives as long as the object.
class TDataApp {
public:
    TDataApp(std::uint8_t tco, float consumo) : Consumo(consumo), TCO(tco) {}

    // The key nutrients of the complement's INI file ([Estructura]
    // Nutrientes, sections N0, N1, ...).  ComplementError for a count
    // outside 0 to 255.
    void LoadIni(const std::string& path);
    // Creates the block for the items and writes the feed weight, TCO and
    // the window's handle.  A block that exists already (another window's
    // or another program's) is not used: ComplementError, and Mapeado stays
    // false.
    void OpenBlock(std::uint32_t windowHandle);
    // The complement's answer: the feed weight and each item's bounds.
    void ReadBack();

    std::vector<TDataAppItem> Items;
    float Consumo;
    std::uint8_t TCO;
    bool Mapeado = false;
    SharedMemRec Block;
    std::string BlockName = complementblock::kName;   // tests give each run its own
};

// ImportarComplemento: each answered item (Min + Max not 0) becomes the
// formula's restriction of the nutrient assigned to its key code; Max 0 is
// no upper bound.  Both bounds are replaced as answered, without the checks
// of the nutrient dialog: the complement's answer is applied as it stands
// (crossed bounds are the engine's to report with suggestions).  A code
// without a nutrient ("No se encontró el nutriente %d") or a bound beyond
// what an amount holds ("Error: ...") is shown and the next item goes on.
// Returns the number of items applied; sets DataChanged when there was one.
int ApplyComplementAnswer(Tdm& tdm, std::int32_t formula, const TDataApp& data);

struct TAppItem {
    std::string Nombre;   // at most 20 characters
    std::string Dir;      // the program's path
    std::string Ver;      // at most 5 characters
    bool Found = false;
};

// The list of complement programs.
class TAplicativo {
public:
    // "Aplicativos.ini"; a missing file is an empty list.
    void CargarIni(const std::string& path);
    void GuardarIni(const std::string& path) const;
    // Rebuilds the list from the registry-like file's section "Aplicativos"
    // (name=path): a program without its INI file (its path with ".ini") is
    // removed from the registry and the list; then the list is saved.
    void Actualizar(const std::string& registryPath, const std::string& listPath);
    // Starts program number index without arguments, in its own folder, and
    // does not wait for it.  ComplementError "No existe el aplicativo ..."
    // when its file is missing, or when it cannot be started.
    void Ejecutar(std::size_t index) const;
    std::vector<TAppItem> Items;
};

// "$XDG_CONFIG_HOME/Korvena/Tavro.ini" (default ~/.config).
std::string ComplementRegistryPath();
// The complement's INI file: its path with the extension ".ini".
std::string ComplementIniPath(const std::string& program);

}  // namespace tavro
