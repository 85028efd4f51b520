// Load and write-back times of a work folder of 300 ingredients x 150
// nutrients (45,000 Val rows plus the catalogue tables), against SQLite alone
// inserting the same rows into an in-memory table.  Run by hand:
//   build/bench/db_bench [runs]

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

using namespace tavro::db;
using Clock = std::chrono::steady_clock;

namespace {

// 300 x 150 gives the 45,000 Val rows.
constexpr int kIngredients = 300;
constexpr int kNutrients = 150;

// Milliseconds from a to b.
double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Needs at least one sample. With an even count it returns the upper middle value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rebuilds the folder from nothing, with every row added inside a single transaction.
void makeFolder(const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Database db;
    db.open(dir);
    // The first index covers Ins and Nut, the two fields the timed UPDATE filters on.
    db.createTable({"Val",
                    {{"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}},
                    {{"", {"Ins", "Nut"}, true}, {"Nut", {"Nut"}}}});
    db.createTable({"Ins",
                    {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}, {"Redondeo", FieldType::Alpha, 2},
                     {"ItId", FieldType::Long}},
                    {{"", {"Codigo"}, true}, {"Nombre", {"Nombre"}}}});
    db.createTable({"Nut",
                    {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}, {"Unidad", FieldType::Alpha, 12},
                     {"ItId", FieldType::Long}, {"Tipo", FieldType::Long}, {"Orden", FieldType::Long}},
                    {{"", {"Codigo"}, true}, {"Nombre", {"Nombre"}}, {"Orden", {"Orden"}}}});
    db.createTable({"Cat", {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}}, {{"", {"Codigo"}, true}}});
    db.createTable({"EN", {{"Cat", FieldType::Long}, {"CNI", FieldType::Long}}, {}});
    db.createTable({"EI", {{"Cat", FieldType::Long}, {"CNI", FieldType::Long}}, {}});
    // Fixed seed so every program run gets the same values.
    std::mt19937 rng(7);
    db.startTransaction();
    // Codigo is left out of the insert, being an AutoInc field.
    Query ins(db, "INSERT INTO Ins (Nombre, Redondeo, ItId) VALUES (:n, '2', 1)");
    for (int i = 1; i <= kIngredients; ++i) {
        ins.param("n").setString("Ingrediente número " + std::to_string(i));
        ins.execSql();
    }
    Query nut(db, "INSERT INTO Nut (Nombre, Unidad, ItId, Tipo, Orden) VALUES (:n, '%', 0, 0, :o)");
    for (int n = 1; n <= kNutrients; ++n) {
        nut.param("n").setString("Nutriente " + std::to_string(n));
        nut.param("o").setInteger(n);
        nut.execSql();
    }
    // One row per pair, 45,000 in all, with values 0.000 to 99.999 in thousandths.
    Query val(db, "INSERT INTO Val (Ins, Nut, Valor) VALUES (:i, :n, :v)");
    for (int i = 1; i <= kIngredients; ++i)
        for (int n = 1; n <= kNutrients; ++n) {
            val.param("i").setInteger(i);
            val.param("n").setInteger(n);
            val.param("v").setFloat(static_cast<double>(rng() % 100000) / 1000.0);
            val.execSql();
        }
    for (int c = 1; c <= 5; ++c) db.execute("INSERT INTO Cat (Nombre) VALUES ('Grupo')");
    // Cross joins: with 5 Cat rows, EN gets 5 x 150 = 750 rows and EI gets 5 x 300 = 1,500.
    db.execute("INSERT INTO EN SELECT c.Codigo, n.Codigo FROM Cat c, Nut n");
    db.execute("INSERT INTO EI SELECT c.Codigo, i.Codigo FROM Cat c, Ins i");
    db.commit();
    db.close();
}

// Times only the table creation and 45,000 inserts in one transaction. Opening and closing the
// in-memory database fall outside the timing, and the values come from i and n, with no random
// numbers.
double sqliteAlone() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto t0 = Clock::now();
    sqlite3_exec(db, "CREATE TABLE Val (Ins INTEGER, Nut INTEGER, Valor REAL, PRIMARY KEY (Ins, Nut))", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // Prepared once, then reset after each step so it can be bound again.
    sqlite3_prepare_v2(db, "INSERT INTO Val VALUES (?, ?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= kIngredients; ++i)
        for (int n = 1; n <= kNutrients; ++n) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, n);
            sqlite3_bind_double(st, 3, i * 0.5 + n);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    auto t1 = Clock::now();
    sqlite3_close(db);
    return ms(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    std::string dir = (std::filesystem::temp_directory_path() / "tavro-db-bench").string();
    makeFolder(dir);
    std::vector<double> load, change, flush, total, alone;
    // Its own seed, so the updated positions repeat from one program run to the next.
    std::mt19937 rng(11);
    for (int r = 0; r < runs; ++r) {
        Database db;
        auto t0 = Clock::now();
        // The load time covers open alone.
        db.open(dir);
        auto t1 = Clock::now();
        Query upd(db, "UPDATE Val SET Valor = :v WHERE Ins = :i AND Nut = :n");
        db.startTransaction();
        // 45,000 / 100 = 450 updates, 1 % of the rows. Random pairs can repeat, so fewer distinct
        // rows may change.
        for (int k = 0; k < kIngredients * kNutrients / 100; ++k) {
            upd.param("v").setFloat(static_cast<double>(rng() % 1000));
            upd.param("i").setInteger(1 + rng() % kIngredients);
            upd.param("n").setInteger(1 + rng() % kNutrients);
            upd.execSql();
        }
        auto t2 = Clock::now();
        db.commit();  // writes the changed table back
        db.close();
        // The flush time covers commit and close together.
        auto t3 = Clock::now();
        load.push_back(ms(t0, t1));
        change.push_back(ms(t1, t2));
        flush.push_back(ms(t2, t3));
        // The total leaves out the update time.
        total.push_back(ms(t0, t1) + ms(t2, t3));
        // The SQLite baseline is measured again in every run, after this run's database is closed.
        alone.push_back(sqliteAlone());
    }
    std::printf("work folder: %d ingredients x %d nutrients = %d Val rows, %d runs (medians)\n", kIngredients,
                kNutrients, kIngredients * kNutrients, runs);
    std::printf("load            %8.1f ms\n", median(load));
    std::printf("change 1 %%      %8.1f ms\n", median(change));
    std::printf("flush + close   %8.1f ms\n", median(flush));
    std::printf("load + flush    %8.1f ms (target < 250 ms)\n", median(total));
    std::printf("SQLite alone    %8.1f ms (45,000 rows into an in-memory table)\n", median(alone));
    // A ratio of medians, not a median of per-run ratios.
    std::printf("ratio           %8.2f x (load + flush / SQLite alone; target <= 3)\n", median(total) / median(alone));
    std::filesystem::remove_all(dir);
}
