// Solves formula files with the engine through its in-memory binding.
//   formula_bench FILE...                  the result of each file
//   formula_bench --report FILE...         the result and every engine report, each
//                                          between "report NAME" and "end report"
//   formula_bench --repeat N [--glpk] FILE...  median time per solve in microseconds
//                                          (with --glpk also GLPK's, same formulas)
//   formula_bench --table N FILE...        the engine and GLPK taking turns, N solves
//                                          each: per file "table FILE met|unmet
//                                          ENGINE_US GLPK_US RATIO PIVOTS ITERATIONS"
//                                          (medians; met as the engine finds it; the
//                                          engine's simplex pivots and GLPK's
//                                          iterations, "-" where GLPK gave up), for
//                                          bench/formula_table.sh
//   formula_bench --generate INGREDIENTS NUTRIENTS SEED [KIND]   a random formula on
//                                          stdout; KIND restricted (every nutrient
//                                          restricted, most ingredients bounded), wide,
//                                          equalities, prices, unmet or dense (as
//                                          restricted, hardly a zero among the values)
//   TAVRO_PUT_OFF_FROM=N                   the engine puts off pivots' walks from N
//                                          entries on (TMixObject::SetPutOffFrom)

#include "tests/support/FormulaFile.h"
#include "tests/support/FormulaGenerator.h"
#include "tests/support/GlpkFormula.h"
#include "engine/MemoryMixObject.h"
#include "engine/MemoryReportSink.h"
#include "platform/format/FormatSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::formulafile;

namespace {

std::string fixed4(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", x);
    return buffer;
}

// Every report of a solved engine as the sink holds its lines (colours dropped).
void printReports(MemoryMixObject& e, MemoryReportSink& sink)
{
    const struct {
        const char* name;
        void (*run)(MemoryMixObject&);
    } reports[] = {
        {"ReportSolution", [](MemoryMixObject& m) { m.ReportSolution(); }},
        {"ReportContribution", [](MemoryMixObject& m) { m.ReportContribution(false); }},
        {"ReportIngredientSensitivity", [](MemoryMixObject& m) { m.ReportIngredientSensitivity(); }},
        {"ReportNutrientSensitivity", [](MemoryMixObject& m) { m.ReportNutrientSensitivity(); }},
        {"ReportPriceSensitivity", [](MemoryMixObject& m) { m.ReportPriceSensitivity(); }},
    };
    for (const auto& r : reports) {
        sink.clear();
        r.run(e);
        std::cout << "report " << r.name << '\n';
        for (int i = 0; i < sink.lineCount(); ++i)
            std::cout << sink.line(i) << '\n';
        std::cout << "end report\n";
    }
}

void printSolution(const Formula& f, bool withReports)
{
    MemoryReportSink sink;
    MemoryMixObject e(withReports ? &sink : nullptr);
    loadFormula(f, e);
    e.Mix();
    std::cout << "status " << (e.Feasible ? "optimal" : "alternate") << '\n';
    std::cout << "cost " << fixed4(e.SolutionCost.toDouble()) << '\n';
    for (int k = 0; k < e.Insumos.Count(); ++k)
        std::cout << "amount " << e.Insumos[k].Codigo << ' ' << fixed4(e.Insumos[k].Valor.toDouble()) << '\n';
    for (int k = 0; k < e.Nutrientes.Count(); ++k)
        std::cout << "content " << e.Nutrientes[k].Codigo << ' ' << fixed4(e.Nutrientes[k].Valor.toDouble())
                  << '\n';
    for (int k = 0; k < e.Sugerencias.Count(); ++k) {
        const TRecom& s = e.Sugerencias[k];
        std::cout << "suggestion " << int(s.Clase) << ' ' << int(s.Limite) << ' ' << s.Codigo << ' '
                  << fixed4(s.Cambio.toDouble()) << ' ' << fixed4(s.Sugerido.toDouble()) << '\n';
    }
    if (withReports)
        printReports(e, sink);
}

template <class Solve>
double medianMicroseconds(int repeat, Solve solve)
{
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        solve();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The engine and GLPK on one formula, one solve of each in turn, so that whatever
// else the machine does falls on both alike.
void printTable(const std::string& file, const Formula& f, int repeat)
{
    const auto shared = memoryFormula(f);
    GlpkFormula model(f);
    bool met = false;
    long long pivots = 0;
    int iterations = 0;
    bool glpkFailed = false;   // GLPK gave up (it does on many wide formulas): no count
    std::vector<double> engine, glpk;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        {
            MemoryMixObject e(shared);
            e.Mix();
            met = e.Feasible;
            pivots = e.PivotCount();
        }
        engine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        const int before = glp_get_it_cnt(model.problem());   // it counts on from solve to solve
        start = std::chrono::steady_clock::now();
        model.solve();
        glpk.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        iterations = glp_get_it_cnt(model.problem()) - before;
        glpkFailed = glp_get_status(model.problem()) == GLP_UNDEF;
    }
    std::sort(engine.begin(), engine.end());
    std::sort(glpk.begin(), glpk.end());
    const double e = engine[engine.size() / 2], g = glpk[glpk.size() / 2];
    std::cout << "table " << file << ' ' << (met ? "met" : "unmet") << ' ' << fixed4(e) << ' ' << fixed4(g)
              << ' ' << fixed4(e / g) << ' ' << pivots << ' ';
    if (glpkFailed)
        std::cout << "-\n";
    else
        std::cout << iterations << '\n';
}

int usage()
{
    std::cerr << "usage: formula_bench [--report | --repeat N [--glpk] | --table N] FILE...\n"
                 "       formula_bench --generate INGREDIENTS NUTRIENTS SEED\n"
                 "           [restricted | wide | equalities | prices | unmet | dense]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int repeat = 0;
    bool glpk = false;
    bool reports = false;
    int table = 0;
    std::vector<std::string> files;
    try {
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (args[a] == "--generate" && a == 0 && (args.size() == 4 || args.size() == 5)) {
                FormulaGenerator gen(std::stoull(args[3]));
                const int ingredients = std::stoi(args[1]), nutrients = std::stoi(args[2]);
                if (ingredients < 1 || nutrients < 1)
                    return usage();
                if (args.size() == 4) {
                    writeFormula(gen.generate(ingredients, nutrients), std::cout);
                    return 0;
                }
                const std::pair<const char*, FormulaGenerator::Kind> kinds[] = {
                    {"restricted", FormulaGenerator::Kind::Restricted},
                    {"wide", FormulaGenerator::Kind::WideRange},
                    {"equalities", FormulaGenerator::Kind::Equalities},
                    {"prices", FormulaGenerator::Kind::Prices},
                    {"unmet", FormulaGenerator::Kind::Unmet},
                    {"dense", FormulaGenerator::Kind::Dense},
                };
                for (const auto& [name, kind] : kinds)
                    if (args[4] == name) {
                        writeFormula(gen.generate(ingredients, nutrients, kind), std::cout);
                        return 0;
                    }
                return usage();
            } else if (args[a] == "--repeat" && a + 1 < args.size()) {
                repeat = std::stoi(args[++a]);
                if (repeat < 1)
                    return usage();
            } else if (args[a] == "--table" && a + 1 < args.size()) {
                table = std::stoi(args[++a]);
                if (table < 1)
                    return usage();
            } else if (args[a] == "--glpk") {
                glpk = true;
            } else if (args[a] == "--report") {
                reports = true;
            } else if (!args[a].empty() && args[a][0] == '-') {
                return usage();
            } else {
                files.push_back(args[a]);
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (files.empty() || (reports && repeat > 0) || (table > 0 && (reports || repeat > 0 || glpk)))
        return usage();
    // Reports read the same on every machine.
    setDefaultFormatSettings(FormatSettings::fixed(".", ","));
    int status = 0;
    for (const std::string& file : files) {
        if ((files.size() > 1 || repeat > 0) && table == 0)
            std::cout << "file " << file << '\n';
        try {
            const Formula f = readFormulaFile(file);
            if (table > 0) {
                printTable(file, f, table);
                continue;
            }
            if (repeat == 0) {
                printSolution(f, reports);
                continue;
            }
            const auto shared = memoryFormula(f);
            const double engine = medianMicroseconds(repeat, [&] {
                MemoryMixObject e(shared);
                e.Mix();
            });
            std::cout << "engine " << fixed4(engine) << " us\n";
            if (glpk) {
                GlpkFormula model(f);
                const double g = medianMicroseconds(repeat, [&] { model.solve(); });
                std::cout << "glpk " << fixed4(g) << " us\n";
                std::cout << "ratio " << fixed4(engine / g) << '\n';
            }
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}
