// One widget application for the whole test program; it must outlive every test.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[20] = "updater_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

}  // namespace
