// workfile_bench: makes and times work files through the work-file module.
//
//   workfile_bench make FILE --ingredients N --nutrients M --formulas F --seed S
//       creates FILE through the creation path, fills its catalogue through
//       the catalogue module with deterministic pseudo-random data, saves it.
//       The data are those of a farm: the first nutrients are the price and
//       the dry matter (named in the definition), then one for each key
//       nutrient, assigned to it (energy, protein, calcium, phosphorus, NDF,
//       magnesium, potassium, sodium, chlorine, electrolyte balance computed
//       from its elements, sulphur), then others; values in each nutrient's
//       own range; five groups of about a third of the ingredients each; the
//       formulas of a group take its own ingredients, every third one by feed
//       weight (18 to 26 kg), with nutrient bounds around what the chosen
//       ingredients give (now and then a demanding minimum, so that some
//       cannot be met).
//   workfile_bench open FILE [--save] [--repeat N]
//       opens FILE, prints "table NAME ROWS" per table in name order and
//       "status N", saves when asked, closes; prints the median times of open,
//       save and close over N rounds, and those of extracting and archiving
//       the same folder with the archive component alone.
//
// The application-data folder is a temporary one, so the user's own is never
// touched.

#include "platform/db/Query.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace tavro;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A fixed generator, so that one seed gives the same file on every system.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }

private:
    std::uint64_t state_;
};

const char* kWords[] = {"Maíz", "Cebada", "Alfalfa", "Soja", "Girasol", "Trébol", "Avena", "Ensilado",
                        "Pulpa", "Melaza", "Urea", "Sal", "Carbonato", "Fosfato", "Heno", "Paja"};

// The first nutrients are those the key nutrients name, each with its unit
// and the range of its values in an ingredient; the price comes first and the
// dry matter second, the definition names them.  keyCode: the key nutrient
// assigned to it (0: none).
struct NutrientKind {
    const char* name;
    const char* unit;
    double low, high;
    int keyCode;
};
const NutrientKind kKeyNutrients[] = {
    {"Precio", "$/Kg", 0.05, 3.0, 2},
    {"Materia seca", "%", 18, 95, 1},
    {"Energía neta de lactación", "Mcal/Kg", 0.8, 2.2, 3},
    {"Proteína cruda", "%", 3, 48, 4},
    {"Calcio", "%", 0.05, 2.5, 5},
    {"Fósforo", "%", 0.05, 1.2, 6},
    {"Fibra detergente neutra", "%", 8, 70, 7},
    {"Magnesio", "%", 0.05, 0.6, 8},
    {"Potasio", "%", 0.3, 3.0, 9},
    {"Sodio", "%", 0.01, 0.8, 10},
    {"Cloro", "%", 0.05, 1.2, 11},
    {"Balance electrolítico", "mEq/100g", 0, 0, 12},   // computed from the four elements
    {"Azufre", "%", 0.1, 0.5, 13},
};
constexpr int kPrice = 0, kDryMatter = 1, kPotassium = 8, kSodium = 9, kChlorine = 10, kBalance = 11, kSulphur = 12;
// The others, in turn, numbered.
const NutrientKind kOtherNutrients[] = {
    {"Almidón", "%", 0, 70, 0},       {"Azúcares", "%", 0, 30, 0},       {"Extracto etéreo", "%", 0.5, 12, 0},
    {"Cenizas", "%", 1, 15, 0},       {"Lisina", "%", 0.05, 3, 0},       {"Metionina", "%", 0.02, 1, 0},
    {"Fibra ácida", "%", 3, 45, 0},   {"Lignina", "%", 0.5, 12, 0},      {"Vitamina A", "UI/g", 0, 50, 0},
    {"Vitamina E", "UI/Kg", 0, 80, 0}, {"Zinc", "mg/Kg", 5, 120, 0},     {"Cobre", "mg/Kg", 2, 30, 0},
    {"Manganeso", "mg/Kg", 5, 90, 0}, {"Selenio", "mg/Kg", 0.01, 0.8, 0}, {"Hierro", "mg/Kg", 20, 400, 0},
};
const char* kGroups[] = {"Vacas en producción", "Vacas secas", "Vaquillas", "Terneras", "Vacas en transición"};

struct Options {
    std::string command, file;
    int ingredients = 300, nutrients = 150, formulas = 50, seed = 1, repeat = 1;
    bool save = false;
};

bool Parse(int argc, char** argv, Options& o)
{
    if (argc < 3) return false;
    o.command = argv[1];
    o.file = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](int& target) {
            if (i + 1 >= argc) return false;
            target = std::atoi(argv[++i]);
            return true;
        };
        if (a == "--save") o.save = true;
        else if (a == "--ingredients" ? !number(o.ingredients)
                 : a == "--nutrients" ? !number(o.nutrients)
                 : a == "--formulas"  ? !number(o.formulas)
                 : a == "--seed"      ? !number(o.seed)
                 : a == "--repeat"    ? !number(o.repeat)
                                      : true)
            return false;
    }
    return o.command == "make" || o.command == "open";
}

std::string AbsolutePath(const std::string& name)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(name))).toStdString();
}

Money Between(Random& rnd, double low, double high)
{
    const double share = double(rnd.next() % 1000001) / 1000000.0;
    return Money::fromDouble(low + (high - low) * share);
}

// A catalogue as a farm keeps one: the definition's price and dry-matter
// nutrients, each key nutrient on the nutrient of its name, values in the
// ranges of their nutrients (the electrolyte balance computed from its four
// elements), and formulas of the groups' own ingredients, in percent and by
// feed weight, whose nutrient bounds lie around what their ingredients give.
void Fill(Tdm& tdm, db::Database& database, const Options& o)
{
    Random rnd(std::uint64_t(o.seed));
    database.startTransaction();
    std::vector<std::int32_t> nutrients, ingredients, groups;
    std::vector<NutrientKind> kinds;
    for (int n = 0; n < o.nutrients; ++n) {
        const int keys = int(std::size(kKeyNutrients)), others = int(std::size(kOtherNutrients));
        NutrientKind k = n < keys ? kKeyNutrients[n] : kOtherNutrients[(n - keys) % others];
        std::string name = k.name;
        if (n >= keys + others) name += " " + std::to_string((n - keys) / others + 1);
        kinds.push_back(k);
        const int tipo = n == kPrice ? 1 : n == kDryMatter ? 2 : 0;
        nutrients.push_back(tdm.AddNutrient(name, k.unit, std::nullopt, tipo, n + 1));
        if (k.keyCode) {
            db::Params p;
            p["n"].setInteger(nutrients.back());
            p["k"].setInteger(k.keyCode);
            database.execute("UPDATE NutCla SET IdNut = :n WHERE Codigo = :k", p);
        }
    }
    DBDef.Precio = nutrients.size() > std::size_t(kPrice) ? nutrients[kPrice] : 0;
    DBDef.MS = nutrients.size() > std::size_t(kDryMatter) ? nutrients[kDryMatter] : 0;
    for (int i = 0; i < o.ingredients; ++i) {
        const std::string name = std::string(kWords[i % 16]) + " ñ" + std::to_string(i + 1);
        ingredients.push_back(tdm.AddIngredient(name, std::to_string(rnd.below(5) - 2), 1 + rnd.below(6)));
    }
    // value[i][n]: nutrient n in ingredient i.
    std::vector<std::vector<Money>> value(ingredients.size(), std::vector<Money>(nutrients.size()));
    for (std::size_t i = 0; i < ingredients.size(); ++i) {
        for (std::size_t n = 0; n < nutrients.size(); ++n)
            if (int(n) != kBalance) value[i][n] = Between(rnd, kinds[n].low, kinds[n].high);
        if (nutrients.size() > std::size_t(kSulphur)) {
            auto at = [&](int n) { return value[i][std::size_t(n)].toDouble(); };
            value[i][kBalance] = Money::fromDouble(at(kSodium) / 0.023 + at(kPotassium) / 0.0391 -
                                                   at(kChlorine) / 0.0355 - at(kSulphur) / 0.016);
        }
        for (std::size_t n = 0; n < nutrients.size(); ++n) tdm.AddValue(ingredients[i], nutrients[n], value[i][n]);
    }
    std::vector<std::vector<std::size_t>> members;   // the ingredients of each group, by index
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        db::Params p;
        p["n"].setString(kGroups[g]);
        p["ms"].setInteger(DBDef.MS);
        p["px"].setInteger(DBDef.Precio);
        database.execute("INSERT INTO Cat (Nombre, MS, Precio, Cons) VALUES (:n, :ms, :px, 20)", p);
        db::Query last(database, "SELECT MAX(Codigo) FROM Cat");
        last.open();
        groups.push_back(std::int32_t(last.fieldAt(0).asInteger()));
        tdm.AddAllNutrients(groups.back());
        members.emplace_back();
        for (std::size_t i = 0; i < ingredients.size(); ++i)
            if (rnd.below(3) == 0) {
                tdm.AddCategoryIngredient(groups.back(), ingredients[i]);
                members.back().push_back(i);
            }
    }
    for (int f = 0; f < o.formulas; ++f) {
        const std::size_t g = std::size_t(f) % groups.size();
        // Every third formula is by feed weight, of 18 to 26 kg.
        const bool byWeight = f % 3 == 2;
        const std::int32_t formula =
            tdm.AddFormula(std::string(byWeight ? "Ración por consumo " : "Fórmula vacas ") + std::to_string(f + 1),
                           groups[g], DBDef.MS, DBDef.Precio, 0, 0, 0);
        {
            // As "Nuevo" makes one (percent, 20 kg), or by weight.
            db::Params p;
            p["d"].setInteger(byWeight ? 1 : 0);
            p["c"].setFloat(byWeight ? 18 + rnd.below(9) : 20);
            p["f"].setInteger(formula);
            database.execute("UPDATE LR SET DefCon = :d, Cons = :c WHERE Codigo = :f", p);
        }
        std::vector<std::size_t> chosen;
        for (int k = 0; k < 12 && !members[g].empty(); ++k) {
            const std::size_t i = members[g][std::size_t(rnd.below(int(members[g].size())))];
            if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
            chosen.push_back(i);
            const Money min = rnd.below(4) == 0 ? Between(rnd, 1, 5) : Money();
            tdm.AddIngredientRestriction(formula, ingredients[i], min, Between(rnd, 15, 60), std::nullopt);
        }
        if (chosen.empty()) continue;
        // Bounds around the equal mix's content; now and then a demanding one.
        std::vector<std::size_t> restricted;
        for (int k = 0; k < 20 && nutrients.size() > 2; ++k) {
            const std::size_t n = 2 + std::size_t(rnd.below(int(nutrients.size()) - 2));
            if (std::find(restricted.begin(), restricted.end(), n) != restricted.end()) continue;
            restricted.push_back(n);
            double mean = 0;
            for (std::size_t i : chosen) mean += value[i][n].toDouble() / double(chosen.size());
            const double low = mean * (rnd.below(8) == 0 ? 1.15 : 0.75 + 0.2 * rnd.below(100) / 100.0);
            const std::optional<Money> max =
                rnd.below(3) == 0 ? std::nullopt : std::optional(Money::fromDouble(mean * (1.1 + 0.4 * rnd.below(100) / 100.0)));
            tdm.AddNutrientRestriction(formula, nutrients[n], Money::fromDouble(low), max, std::nullopt);
        }
    }
    database.commit();
}

void PrintTables(db::Database& database)
{
    std::map<std::string, std::int64_t> rows;
    for (const std::string& t : database.tableNames()) {
        db::Query q(database, "SELECT COUNT(*) FROM \"" + t + "\"");
        q.open();
        rows[t] = q.fieldAt(0).asInteger();
    }
    for (const auto& [name, count] : rows) std::printf("table %s %lld\n", name.c_str(), (long long)count);
}

// Extraction and archiving of the same folder by the archive alone.
void TimeArchiveAlone(const std::string& file, const std::string& scratch, int repeat)
{
    std::vector<double> extract, write, database;
    for (int r = 0; r < repeat; ++r) {
        const std::string folder = scratch + "/alone" + std::to_string(r);
        QDir().mkpath(QString::fromStdString(folder));
        TArchiver arc;
        arc.SetBlockSize(100000);
        arc.SetOptions({oCreateSolidArchives, oCompress, oRestorePath, oNoSpanning});
        arc.SetRestoreAction(raOverwrite);
        arc.SetErrorAction(eaAbort);
        auto t = Clock::now();
        arc.SetFileName(file);
        arc.SetExtractPath(folder);
        arc.OpenExistingArchive();
        arc.ExtractAllFiles();
        arc.CloseArchive();
        extract.push_back(Seconds(t));
        t = Clock::now();
        {
            db::Database alone;
            alone.open(folder, true);
        }
        database.push_back(Seconds(t));
        const std::string out = scratch + "/alone" + std::to_string(r) + ".qvv";
        t = Clock::now();
        arc.SetFileName(out);
        arc.OpenArchive();
        arc.AddFolderFiles(folder);
        arc.CloseArchive();   // packs, and syncs the file it packed
        write.push_back(Seconds(t));
    }
    std::printf("archive alone: extract %.4f s, archive %.4f s, both %.4f s\n", Median(extract), Median(write),
                Median(extract) + Median(write));
    std::printf("database alone: open and close of the folder %.4f s\n", Median(database));
}

// Every box a user would see during the run, as a "message TEXT" line; each
// question gets the answer it gets unattended.
class PrintingPrompts final : public Prompts {
public:
    DialogResult message(const std::string& text, const std::string& caption, MessageKind kind,
                         unsigned buttons) override
    {
        print(text);
        return fAnswers.message(text, caption, kind, buttons);
    }
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        print(prompt);
        return fAnswers.inputQuery(caption, prompt, value);
    }
    bool passwordQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        print(prompt);
        return fAnswers.passwordQuery(caption, prompt, value);
    }
    DialogResult confirmOverwrite(const std::string& existingName, const std::string& newName,
                                  std::int64_t existingSize, std::int64_t newSize, double existingDate,
                                  double newDate) override
    {
        print("¿Reemplazar " + existingName + " por " + newName + "?");
        return fAnswers.confirmOverwrite(existingName, newName, existingSize, newSize, existingDate, newDate);
    }
    DialogResult continueAfterError(const std::string& errorText, const std::string& fileName, std::int64_t size,
                                    double date) override
    {
        print(errorText + " (" + fileName + ")");
        return fAnswers.continueAfterError(errorText, fileName, size, date);
    }
    bool openFile(const FileDialogRequest& request, std::string& path) override
    {
        return fAnswers.openFile(request, path);
    }
    bool saveFile(const FileDialogRequest& request, std::string& path) override
    {
        return fAnswers.saveFile(request, path);
    }

private:
    static void print(std::string text)
    {
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        std::printf("message %s\n", text.c_str());
        std::fflush(stdout);
    }
    UnattendedPrompts fAnswers;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: workfile_bench make FILE --ingredients N --nutrients M --formulas F --seed S\n"
                     "       workfile_bench open FILE [--save] [--repeat N]\n");
        return 2;
    }
    const std::string file = AbsolutePath(o.file);
    PrintingPrompts shown;
    installPrompts(&shown);
    QTemporaryDir appData;
    setenv("XDG_DATA_HOME", appData.path().toUtf8().constData(), 1);
    try {
        Tdmqvv module;
        if (o.command == "make") {
            const auto t = Clock::now();
            module.CreateWorkFile(file);
            if (module.Status != 0) return std::printf("status %d\n", module.Status), 1;
            module.OpenWorkFile(file);
            if (module.Status != 0) return std::printf("status %d\n", module.Status), 1;
            {
                Tdm tdm(module.db);
                Fill(tdm, module.db, o);
            }
            DataChanged = true;
            module.SaveWorkFile();
            std::printf("status %d\n", module.Status);
            module.CloseWorkFile();
            std::printf("made in %.3f s\n", Seconds(t));
            return module.Status == 0 ? 0 : 1;
        }
        std::vector<double> opens, saves, closes;
        for (int r = 0; r < std::max(1, o.repeat); ++r) {
            auto t = Clock::now();
            module.OpenWorkFile(file);
            opens.push_back(Seconds(t));
            if (r == 0) {
                if (module.Status == 0) PrintTables(module.db);
                std::printf("status %d\n", module.Status);
            }
            if (module.Status != 0) return 1;
            if (o.save) {
                DataChanged = true;
                t = Clock::now();
                module.SaveWorkFile();
                saves.push_back(Seconds(t));
                if (module.Status != 0) return std::printf("status %d\n", module.Status), 1;
            }
            t = Clock::now();
            module.CloseWorkFile();
            closes.push_back(Seconds(t));
        }
        std::printf("median open %.4f s, save %.4f s, close %.4f s, total %.4f s (%zu rounds)\n", Median(opens),
                    Median(saves), Median(closes), Median(opens) + Median(saves) + Median(closes), opens.size());
        TimeArchiveAlone(file, appData.path().toStdString(), std::max(1, o.repeat));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workfile_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
