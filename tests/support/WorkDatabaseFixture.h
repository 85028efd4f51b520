#pragma once
// A work database for tests: made through CreateDatabase and seeded once per
// test suite, then copied afresh into each test's own folder and opened
// there as "dbQuor", with a catalogue module on it.  Seed is a class with
// `static void seed(db::Database&)`.  Folders lie under $TMPDIR.

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

namespace tavro::test {

template <class Seed>
class WorkDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        seeded_ = new QTemporaryDir;
        CreateDatabase(seeded_->path().toStdString());
        db::Database d;
        d.open(seeded_->path().toStdString());
        Seed::seed(d);
        d.close();
    }
    static void TearDownTestSuite()
    {
        delete seeded_;
        seeded_ = nullptr;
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
        for (const auto& entry : std::filesystem::directory_iterator(seeded_->path().toStdString()))
            std::filesystem::copy(entry.path(), folder_ + "/" + entry.path().filename().string());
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
    static inline QTemporaryDir* seeded_ = nullptr;
};

}  // namespace tavro::test
