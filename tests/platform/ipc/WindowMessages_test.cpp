#include "platform/ipc/WindowMessages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Recorder : public QObject {
public:
    std::vector<std::pair<std::int32_t, std::int64_t>> got;
    bool event(QEvent* e) override
    {
        if (e->type() == tavro::WindowMessageEvent::eventType()) {
            auto* m = static_cast<tavro::WindowMessageEvent*>(e);
            got.emplace_back(m->code(), m->data());
            return true;
        }
        return QObject::event(e);
    }
};

TEST(WindowMessages, MainCommandsArriveLaterInOrderAndOnlyWithAMainWindow)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    tavro::postMainCommand(tavro::MC_CLOSE_ALL, 0);   // no main window: dropped

    auto window = std::make_unique<Recorder>();
    tavro::setMainWindow(window.get());
    tavro::postMainCommand(tavro::MC_REFRESH_CAPTION, 0);
    tavro::postMainCommand(tavro::MC_SHOW_FORMULAS, -1);
    EXPECT_TRUE(window->got.empty());   // never inside the poster
    tavro::processPendingMessages();
    ASSERT_EQ(window->got.size(), 2u);
    EXPECT_EQ(window->got[0], std::make_pair(1, std::int64_t{0}));
    EXPECT_EQ(window->got[1], std::make_pair(8, std::int64_t{-1}));

    window.reset();   // a destroyed main window is forgotten
    EXPECT_EQ(tavro::mainWindow(), nullptr);
    tavro::postMainCommand(tavro::MC_CLOSE_ALL, 0);
    tavro::processPendingMessages();
}

}  // namespace
