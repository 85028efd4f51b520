#pragma once
// A small work database for the engine's tests: one group of dairy cows, six
// nutrients, three ingredients and the formulas each test adds.  The tables
// are created and seeded once per suite; every test works on its own copy.

#include "engine/MemoryReportSink.h"
#include "engine/TMixObject3.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "support/DairyCatalogue.h"
#include "support/WorkDatabaseFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {

// Nutrient and ingredient codes of the seeded catalogue.
using test::dairy::nPrice, test::dairy::nDryMatter, test::dairy::nProtein, test::dairy::nEnergy,
    test::dairy::nCalcium, test::dairy::nPhosphorus, test::dairy::iSilage, test::dairy::iHay, test::dairy::iCorn;

// One restriction row; an empty bound is stored empty.
struct Bounds {
    int code;
    std::optional<double> min;
    std::optional<double> max;
};

class WorkDatabase : public test::WorkDatabaseTest<WorkDatabase> {
    friend class test::WorkDatabaseTest<WorkDatabase>;

protected:
    void SetUp() override
    {
        WorkDatabaseTest::SetUp();
        dm = tdm_.get();
        DBDef = DBDefinition();
        DBDef.Nombre = "Establo La Esperanza";
        DBDef.MS = nDryMatter;
        savedFormat_ = setDefaultFormatSettings(FormatSettings::fixed());
    }
    void TearDown() override
    {
        CloseValueTable();
        dm = nullptr;
        WorkDatabaseTest::TearDown();
        setDefaultFormatSettings(savedFormat_);
    }

    // A formula of the cows' group; returns its code.
    int addFormula(int code, const std::vector<Bounds>& ingredients, const std::vector<Bounds>& nutrients,
                   int defCon = 0, double cons = 0, int tco = 0)
    {
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (" + std::to_string(code) +
            ", 'Fórmula " + std::to_string(code) + "', 1, " + number(cons) + ", " + std::to_string(tco) + ", " +
            std::to_string(defCon) + ")");
        for (const Bounds& b : ingredients)
            sql("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " +
                std::to_string(b.code) + ", " + bound(b.min) + ", " + bound(b.max) + ")");
        for (const Bounds& b : nutrients)
            sql("INSERT INTO RNu (LR, CNI, Min, Max) VALUES (" + std::to_string(code) + ", " +
                std::to_string(b.code) + ", " + bound(b.min) + ", " + bound(b.max) + ")");
        return code;
    }

    db::Value result(const char* table, int formula, int code)
    {
        return first(std::string("SELECT Resul FROM ") + table + " WHERE LR = " + std::to_string(formula) +
                     " AND CNI = " + std::to_string(code));
    }

    // Solves the formula as the formulation window does, filling content_.
    TMixObject3& solve(int formula, int defCon = 0, float cons = 0)
    {
        engine_ = std::make_unique<TMixObject3>(&sink_, formula, defCon, cons);
        engine_->ContentTable = &content_;
        engine_->Mix();
        return *engine_;
    }

    MemoryReportSink sink_;
    NutrientContentTable content_;
    std::unique_ptr<TMixObject3> engine_;

private:
    static std::string number(double x) { return std::to_string(x); }
    static std::string bound(const std::optional<double>& x) { return x ? number(*x) : "NULL"; }

    static void seed(db::Database& d)
    {
        auto sql = [&](const std::string& statement) { d.execute(statement); };
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas en producción', 2, 1, 20, 0)");
        test::dairy::seedNutrientsAndIngredients(sql, false);
        // The group shows every nutrient but the price and phosphorus.
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 2), (1, 3), (1, 4), (1, 5)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3)");
    }

    FormatSettings savedFormat_;
};

}  // namespace tavro::testing
