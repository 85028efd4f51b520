#pragma once
// A work database for tests: made through CreateDatabase and seeded once per
// run of the tests (support/MadeOnce.h), then copied afresh into each test's
// own folder and opened there as "dbQuor", with a catalogue module on it.
// Seed is a class with `static void seed(db::Database&)` that writes the same
// rows every time.  The tests' folders lie under $TMPDIR.

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "support/MadeOnce.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

namespace tavro::test {

template <class Seed>
class WorkDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // gtest gives each suite of a program a name of its own; the seed's
        // type may be in an anonymous namespace.
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        const std::string entry = std::string("seeded-") + (suite ? suite->name() : "") + "-" + typeid(Seed).name();
        seeded_ = madeOnce(entry, [](const std::string& folder) {
            copyNewDatabase(folder);
            db::Database d;
            d.open(folder);
            Seed::seed(d);
            d.close();
            return true;
        });
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        database_ = std::make_unique<db::Database>("dbQuor");
        startOver();
        tdm_ = std::make_unique<Tdm>(*database_);
        savedDefinition_ = DBDef;
    }
    void TearDown() override
    {
        CloseValueTable();
        tdm_.reset();
        database_->closeDiscarding();
        database_.reset();
        DBDef = savedDefinition_;
    }

    // The seeded database again, as the suite made it.
    void startOver()
    {
        if (database_->connected()) database_->closeDiscarding();
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
        copyFolderFiles(seeded_, folder_);
        database_->open(folder_);
    }

    void sql(const std::string& statement) { database_->execute(statement); }

    // The first column of the first row of a query; empty when no row.
    db::Value first(const std::string& select)
    {
        db::Query q(*database_, select);
        q.open();
        return q.isEmpty() ? db::Value() : q.value(0, 0);
    }

    std::string folder_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<Tdm> tdm_;

private:
    QTemporaryDir dir_;
    DBDefinition savedDefinition_;
    static inline std::string seeded_;
};

}  // namespace tavro::test
