// Solves the formulas of a work database folder as the formulation window does
// (engine of dairy rations, nutrient-content table, results written back) and
// times each solve, database reads and write-backs included.
//   solve_db_bench --create FOLDER [INGREDIENTS NUTRIENTS FORMULAS PER_FORMULA_I PER_FORMULA_N SEED]
//        a new work database with a random catalogue (default 300 x 150) and
//        formulas (default 50 of 40 ingredients x 60 nutrients)
//   solve_db_bench [--repeat N] [--dry] FOLDER
//        median, mean and 90th percentile time per formula in microseconds
//        over N rounds (default 5); --dry formulates on a dry-matter basis

#include "tests/support/FormulaGenerator.h"
#include "engine/TMixObject3.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace tavro;

namespace {

// Nutrient codes given to price and dry matter. create stores them in the definition and in Cat,
// gives them their own value ranges, and starts formula nutrient bounds at code 3 to skip them.
constexpr int PriceNutrient = 1;
constexpr int DryMatterNutrient = 2;

// Defaults as in the usage text. --create with eight arguments replaces all six at once.
struct Sizes {
    int ingredients = 300, nutrients = 150, formulas = 50, perIngredients = 40, perNutrients = 60;
    std::uint64_t seed = 1;
};

// Seeded 64-bit generator, so one seed gives the same database on the same standard library, whose
// distributions set the exact draws.
class Random {
public:
    explicit Random(std::uint64_t seed) : rng_(seed) {}
    // True with probability p; any p of 1 or more is always true.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    // Both ends are included.
    int uniform(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    // count distinct numbers of from..to, in random order.
    std::vector<int> sample(int from, int to, int count)
    {
        // Lists every number from..to, shuffles them and keeps the first count. A count above the
        // range keeps the whole range, e.g. sample(3, 150, 60) picks 60 of 148 codes.
        std::vector<int> all(static_cast<std::size_t>(to - from + 1));
        std::iota(all.begin(), all.end(), from);
        std::shuffle(all.begin(), all.end(), rng_);
        all.resize(static_cast<std::size_t>(std::min<int>(count, static_cast<int>(all.size()))));
        return all;
    }

private:
    std::mt19937_64 rng_;
};

// Binds each named value (names without the colon), then executes the statement once.
void exec(db::Database& d, const std::string& sql, std::initializer_list<std::pair<const char*, db::Value>> values)
{
    db::Params p;
    for (const auto& [name, v] : values)
        p[name].setValue(v);
    d.execute(sql, p);
}

// raw is a fixed-point amount in Money::Scale units, turned into a double.
db::Value amount(std::int64_t raw) { return db::Value(static_cast<double>(raw) / Money::Scale); }
// An empty db::Value stands for a missing bound.
db::Value optionalAmount(const std::optional<Money>& m) { return m ? amount(m->raw()) : db::Value(); }

// Writes the definition first, then the catalogue and formulas in a single transaction. The order
// of the random draws fixes the whole database for a seed.
void create(const std::string& folder, const Sizes& s)
{
    std::filesystem::create_directories(folder);
    CreateDatabase(folder);
    WriteNewDefinition(folder, "bench.qvv", "bench");
    // The new definition is read back so only Precio, MS and Categoria change before it is written
    // again.
    DBDefinition def = ReadDefinition(folder);
    def.Precio = PriceNutrient;
    def.MS = DryMatterNutrient;
    def.Categoria = 1;
    WriteDefinition(folder, def);

    Random random(s.seed);
    formulafile::FormulaGenerator generator(s.seed);
    db::Database d;
    d.open(folder);
    d.startTransaction();
    exec(d, "INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas', :MS, :Precio, 22, 0)",
         {{"MS", db::Value(DryMatterNutrient)}, {"Precio", db::Value(PriceNutrient)}});
    // Kinds of values: trace minerals, premix vitamins, a few distinct values, 0 to 30.
    std::vector<int> kind(static_cast<std::size_t>(s.nutrients + 1));
    // Each nutrient's kind, 0 to 9, picks its range of values below. Kinds 4 to 9 share one range,
    // so most nutrients fall there.
    for (int n = 1; n <= s.nutrients; ++n) {
        kind[static_cast<std::size_t>(n)] = random.uniform(0, 9);
        const char* unit = n == PriceNutrient ? "$/Kg" : n == DryMatterNutrient ? "%" : kind[n] == 1 ? "UI/Kg" : "%";
        exec(d, "INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (:C, :N, :U, :T, :O)",
             {{"C", db::Value(n)}, {"N", db::Value("Nutriente " + std::to_string(n))}, {"U", db::Value(unit)},
              {"T", db::Value(n == PriceNutrient ? 1 : n == DryMatterNutrient ? 2 : n % 7)},
              {"O", db::Value(s.nutrients + 1 - n)}});
        // Every nutrient except the price is linked to category 1.
        if (n != PriceNutrient)
            exec(d, "INSERT INTO EN (Cat, CNI) VALUES (1, :C)", {{"C", db::Value(n)}});
    }
    // values[i][n], raw amounts.
    std::vector<std::vector<std::int64_t>> values(static_cast<std::size_t>(s.ingredients + 1),
                                                  std::vector<std::int64_t>(static_cast<std::size_t>(s.nutrients + 1)));
    for (int i = 1; i <= s.ingredients; ++i) {
        exec(d, "INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES (:C, :N, '-4', :T)",
             {{"C", db::Value(i)}, {"N", db::Value("Insumo " + std::to_string(i))},
              {"T", db::Value(random.uniform(1, 6))}});
        exec(d, "INSERT INTO EI (Cat, CNI) VALUES (1, :C)", {{"C", db::Value(i)}});
        for (int n = 1; n <= s.nutrients; ++n) {
            std::int64_t raw;
            // Price and dry matter skip the 25 % zero draw, so only the other nutrients take that
            // extra random call. Kind 2 or 3 yields one of four values, 50,000 to 200,000 raw.
            if (n == PriceNutrient)
                raw = random.uniform(1, 400) * 100;
            else if (n == DryMatterNutrient)
                raw = random.uniform(200, 950) * 1000;
            else if (random.chance(0.25))
                raw = 0;
            else if (kind[n] == 0)
                raw = random.uniform(1, 50) * 100;
            else if (kind[n] == 1)
                raw = static_cast<std::int64_t>(random.uniform(1, 700)) * 1000000;
            else if (kind[n] <= 3)
                raw = std::int64_t{5} * random.uniform(1, 4) * 10000;
            else
                raw = random.uniform(0, 3000) * 100;
            // Kept so the formula bounds below come from these values without reading the database
            // back.
            values[i][n] = raw;
            exec(d, "INSERT INTO Val (Ins, Nut, Valor) VALUES (:I, :N, :V)",
                 {{"I", db::Value(i)}, {"N", db::Value(n)}, {"V", amount(raw)}});
        }
    }
    for (int f = 1; f <= s.formulas; ++f) {
        // DefCon alternates: odd formulas get 1, even ones 0.
        exec(d, "INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (:C, :N, 1, 22, 0, :W)",
             {{"C", db::Value(f)}, {"N", db::Value("Fórmula " + std::to_string(f))}, {"W", db::Value(f % 2)}});
        // Ingredient bounds as real formulas have them; nutrient bounds from
        // the values of the formula's own ingredients, met by most mixes.
        const formulafile::Formula shape = generator.generate(s.perIngredients, 0);
        const std::vector<int> ingredients = random.sample(1, s.ingredients, s.perIngredients);
        for (std::size_t k = 0; k < ingredients.size(); ++k)
            exec(d, "INSERT INTO RIn (LR, CNI, Min, Max) VALUES (:L, :C, :Mi, :Ma)",
                 {{"L", db::Value(f)}, {"C", db::Value(ingredients[k])},
                  {"Mi", optionalAmount(shape.ingredients[k].min)}, {"Ma", optionalAmount(shape.ingredients[k].max)}});
        // Starts at 3, so neither price nor dry matter gets a bound.
        for (int n : random.sample(3, s.nutrients, s.perNutrients)) {
            std::vector<std::int64_t> v;
            for (int i : ingredients)
                v.push_back(values[static_cast<std::size_t>(i)][static_cast<std::size_t>(n)]);
            // Over the formula's own ingredients, so at least one ingredient is needed.
            const std::int64_t lo = *std::min_element(v.begin(), v.end());
            const std::int64_t hi = *std::max_element(v.begin(), v.end());
            // E.g. lo 0 and hi 5,000 give mid 2,500. Case 2 then sets min 1,250 and max 3,750.
            const std::int64_t mid = (lo + hi) / 2;
            std::optional<Money> min, max;
            // With 60 nutrients the chance is 4 / 60, so about four bounds per formula come from
            // cases 0 to 2 and the rest from the loose cases 3 to 5.
            switch (random.chance(4.0 / s.perNutrients) ? random.uniform(0, 2) : random.uniform(3, 5)) {
            case 0: min = Money::fromRaw(mid); break;                         // tight
            case 1: max = Money::fromRaw(mid); break;
            case 2: min = Money::fromRaw(lo + (mid - lo) / 2); max = Money::fromRaw(mid + (hi - mid) / 2); break;
            case 3: min = Money::fromRaw(lo); break;                          // met by every mix
            case 4: max = Money::fromRaw(hi); break;
            default: min = Money::fromRaw(lo); max = Money::fromRaw(hi); break;
            }
            exec(d, "INSERT INTO RNu (LR, CNI, Min, Max) VALUES (:L, :C, :Mi, :Ma)",
                 {{"L", db::Value(f)}, {"C", db::Value(n)}, {"Mi", optionalAmount(min)}, {"Ma", optionalAmount(max)}});
        }
    }
    d.commit();
    d.close();
    std::cout << "work database in " << folder << ": " << s.ingredients << " ingredients x " << s.nutrients
              << " nutrients, " << s.formulas << " formulas of " << s.perIngredients << " x " << s.perNutrients
              << '\n';
}

// Sets the globals dm and DBDef, builds one engine per formula and round, and closes the database
// without keeping changes.
int solveAll(const std::string& folder, int repeat, bool dry)
{
    setDefaultFormatSettings(FormatSettings::fixed());
    db::Database database("dbQuor");
    database.open(folder);
    Tdm catalogue(database);
    dm = &catalogue;
    DBDef = ReadDefinition(folder);
    // --dry overrides the UsarMS value read from the definition.
    DBDef.UsarMS = dry;

    // Formula rows are read once, before any timing starts.
    struct FormulaRow {
        int code, defCon;
        float cons;
    };
    std::vector<FormulaRow> formulas;
    {
        db::Query q(database, "SELECT Codigo, DefCon, Cons FROM LR ORDER BY Codigo");
        q.open();
        for (int r = 0; r < q.rowCount(); ++r)
            formulas.push_back({static_cast<int>(q.value(r, 0).asInteger()), static_cast<int>(q.value(r, 1).asInteger()),
                                static_cast<float>(q.value(r, 2).asFloat())});
    }
    // Wall time, and the thread's processor time, which other programs on a
    // busy machine disturb less.
    std::vector<double> micros, cpuMicros;
    // This thread's processor time in microseconds.
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    };
    int feasible = 0, failed = 0;
    // One table shared by every solve and round. It outlives every engine, which keeps only a
    // pointer to it.
    NutrientContentTable content;
    // Each round solves every formula in code order.
    for (int round = 0; round < repeat; ++round)
        for (const FormulaRow& f : formulas) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuNow();
            try {
                // Built inside the timed section, so the engine's construction, and whatever it
                // reads, is timed too.
                TMixObject3 engine(nullptr, f.code, f.defCon, f.cons);
                engine.ContentTable = &content;
                engine.Mix();
                // Only round 0 counts, so the totals are per formula, not per solve.
                if (round == 0 && engine.Feasible)
                    ++feasible;
            } catch (const std::exception& e) {
                // A refused formula still adds its time sample.
                if (round == 0) {
                    ++failed;
                    std::cerr << "formula " << f.code << ": " << e.what() << '\n';
                }
            }
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            cpuMicros.push_back(cpuNow() - cpuStart);
        }
    // Value table closed and dm cleared before the database is closed.
    CloseValueTable();
    dm = nullptr;
    database.closeDiscarding();   // a benchmark leaves the folder as it found it
    // Happens when LR has no rows.
    if (micros.empty()) {
        std::cout << "no formulas in " << folder << '\n';
        return 1;
    }
    // Sorted separately, so the median processor time need not come from the same solve as the
    // median wall time.
    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    const double mean = std::accumulate(micros.begin(), micros.end(), 0.0) / static_cast<double>(micros.size());
    // p90 takes index size x 9 / 10, e.g. 225 of 250 samples. Alternative is the formula count
    // minus optimal and refused, all from round 0.
    std::printf("%zu formulas x %d rounds%s: median %.0f us, mean %.0f us, p90 %.0f us per formula, "
                "median processor time %.0f us (%d optimal, %d alternative, %d refused)\n",
                formulas.size(), repeat, dry ? " on dry matter" : "", micros[micros.size() / 2], mean,
                micros[micros.size() * 9 / 10], cpuMicros[cpuMicros.size() / 2], feasible,
                static_cast<int>(formulas.size()) - feasible - failed, failed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Needs exactly the folder, or the folder and six numbers; any other count falls through
        // to the usage text.
        if (!args.empty() && args[0] == "--create" && (args.size() == 2 || args.size() == 8)) {
            Sizes s;
            if (args.size() == 8) {
                s.ingredients = std::stoi(args[2]);
                s.nutrients = std::stoi(args[3]);
                s.formulas = std::stoi(args[4]);
                s.perIngredients = std::stoi(args[5]);
                s.perNutrients = std::stoi(args[6]);
                s.seed = std::stoull(args[7]);
            }
            create(args[1], s);
            return 0;
        }
        int repeat = 5;
        bool dry = false;
        std::size_t k = 0;
        // Options come before the folder, and the last argument is never read as an option.
        // --repeat also needs a folder after its value.
        for (; k + 1 < args.size(); ++k) {
            if (args[k] == "--repeat" && k + 2 < args.size())
                repeat = std::stoi(args[++k]);
            else if (args[k] == "--dry")
                dry = true;
            else
                break;
        }
        // An unknown option breaks the loop early, leaving more than one argument, so it ends in
        // the usage text, as does a repeat of 0 or less.
        if (k + 1 == args.size() && repeat > 0)
            return solveAll(args[k], repeat, dry);
    } catch (const std::exception& e) {
        // A number that std::stoi or std::stoull cannot read ends here with status 1, not with the
        // usage text.
        std::cerr << e.what() << '\n';
        return 1;
    }
    // Usage text in Spanish, exit status 2.
    std::cerr << "uso: solve_db_bench --create CARPETA [INSUMOS NUTRIENTES FORMULAS I N SEMILLA]\n"
                 "     solve_db_bench [--repeat N] [--dry] CARPETA\n";
    return 2;
}
