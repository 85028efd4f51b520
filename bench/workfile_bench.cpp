// workfile_bench: makes and times work files through the work-file module.
//
//   workfile_bench make FILE --ingredients N --nutrients M --formulas F --seed S
//       creates FILE through the creation path, fills its catalogue through
//       the catalogue module with deterministic pseudo-random data, saves it.
//   workfile_bench open FILE [--save] [--repeat N]
//       opens FILE, prints "table NAME ROWS" per table in name order and
//       "status N", saves when asked, closes; prints the median times of open,
//       save and close over N rounds, and those of extracting and archiving
//       the same folder with the archive component alone.
//
// The application-data folder is a temporary one, so the user's own is never
// touched.

#include "platform/db/Query.h"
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
#include <map>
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
    Money amount(int maxUnits) { return Money::fromRaw(std::int64_t(next() % std::uint64_t(maxUnits * 10000))); }

private:
    std::uint64_t state_;
};

const char* kWords[] = {"Maíz", "Cebada", "Alfalfa", "Soja", "Girasol", "Trébol", "Avena", "Ensilado",
                        "Pulpa", "Melaza", "Urea", "Sal", "Carbonato", "Fosfato", "Heno", "Paja"};
const char* kNutrients[] = {"Proteína", "Energía", "Fibra", "Calcio", "Fósforo", "Magnesio", "Lisina",
                            "Metionina", "Almidón", "Azúcar", "Grasa", "Cenizas"};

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

void Fill(Tdm& tdm, db::Database& database, const Options& o)
{
    Random rnd(std::uint64_t(o.seed));
    database.startTransaction();
    std::vector<std::int32_t> nutrients, ingredients, groups;
    for (int n = 0; n < o.nutrients; ++n) {
        const std::string name = std::string(kNutrients[n % 12]) + " " + std::to_string(n + 1);
        // The first is the price, the second the dry matter.
        const int tipo = n == 0 ? 1 : n == 1 ? 2 : 0;
        nutrients.push_back(tdm.AddNutrient(name, n % 3 ? "%" : "g/kg", std::nullopt, tipo, n + 1));
    }
    for (int i = 0; i < o.ingredients; ++i) {
        const std::string name = std::string(kWords[i % 16]) + " ñ" + std::to_string(i + 1);
        ingredients.push_back(tdm.AddIngredient(name, std::to_string(rnd.below(5) - 2), 1 + rnd.below(6)));
    }
    for (std::int32_t ins : ingredients)
        for (std::int32_t nut : nutrients) tdm.AddValue(ins, nut, rnd.amount(1000));
    for (int g = 0; g < 5; ++g) {
        db::Params p;
        p["n"].setString("Grupo lácteo " + std::to_string(g + 1));
        p["ms"].setInteger(nutrients.size() > 1 ? nutrients[1] : 0);
        p["px"].setInteger(nutrients.empty() ? 0 : nutrients[0]);
        database.execute("INSERT INTO Cat (Nombre, MS, Precio, Cons) VALUES (:n, :ms, :px, 20)", p);
        db::Query last(database, "SELECT MAX(Codigo) FROM Cat");
        last.open();
        groups.push_back(std::int32_t(last.fieldAt(0).asInteger()));
        tdm.AddAllNutrients(groups.back());
        for (std::int32_t ins : ingredients)
            if (rnd.below(3) == 0) tdm.AddCategoryIngredient(groups.back(), ins);
    }
    for (int f = 0; f < o.formulas && !groups.empty(); ++f) {
        const std::int32_t group = groups[std::size_t(f) % groups.size()];
        const std::int32_t formula = tdm.AddFormula("Fórmula vacas " + std::to_string(f + 1), group,
                                                    std::nullopt, std::nullopt, 0, 0, 0);
        for (int k = 0; k < 12 && !ingredients.empty(); ++k) {
            const std::int32_t ins = ingredients[std::size_t(rnd.below(int(ingredients.size())))];
            try {
                tdm.AddIngredientRestriction(formula, ins, rnd.amount(5), rnd.amount(60), std::nullopt);
            } catch (const std::exception&) {
                // The same ingredient drawn twice: one restriction is enough.
            }
        }
        for (int k = 0; k < 20 && !nutrients.empty(); ++k) {
            const std::int32_t nut = nutrients[std::size_t(rnd.below(int(nutrients.size())))];
            try {
                tdm.AddNutrientRestriction(formula, nut, rnd.amount(10), rnd.amount(100), std::nullopt);
            } catch (const std::exception&) {
            }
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
