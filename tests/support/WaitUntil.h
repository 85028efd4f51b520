#pragma once
// Waiting in tests for a condition, never for a time.  waitUntil runs the
// event loop until the condition holds and fails, naming what never
// happened, once a deadline that only a real fault reaches has passed.
// drainPostedEvents delivers everything posted so far, and what that posts
// in turn: it waits for a sentinel posted behind it.  To check that something
// did NOT happen, let its cause run, drain (or wait for a sentinel of the
// test's own behind it) and only then look.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tavro::test {

// Generous on a machine under a load of 20 and more: a test that waits this
// long has found a fault, not a slow machine.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Runs what is pending, or waits a little for something to arrive.
inline void runEventsOnce()
{
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    // The timer wakes the wait below for conditions that no event announces
    // (a file another process writes, a child that ends).
    QTimer wake;
    wake.start(5);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Outside an event loop a deleteLater would wait for ever.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs events until done() holds.  `what` names the condition for the
// failure message.
inline ::testing::AssertionResult waitUntil(const std::function<bool()>& done, const std::string& what,
                                            std::chrono::milliseconds deadline = kPatience)
{
    QDeadlineTimer timer(deadline);
    while (!done()) {
        if (timer.hasExpired())
            return ::testing::AssertionFailure()
                   << "never happened within " << deadline.count() / 1000.0 << " s: " << what;
        runEventsOnce();
    }
    return ::testing::AssertionSuccess();
}

// ASSERT_TRUE(WAIT_UNTIL(list.isEmpty())) fails with the condition's own text.
#define WAIT_UNTIL(...) ::tavro::test::waitUntil([&] { return bool(__VA_ARGS__); }, #__VA_ARGS__)

namespace detail {

// Counts the posted events delivered to anything but the sentinel: queued
// calls, deferred deletes and the program's own events.
class PostedEventCounter : public QObject {
public:
    QObject* sentinel = nullptr;
    long long count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        const auto t = e->type();
        if (receiver != sentinel && (t == QEvent::MetaCall || t == QEvent::DeferredDelete || t >= QEvent::User))
            ++count;
        return false;
    }
};

class Sentinel : public QObject {
public:
    static QEvent::Type type()
    {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    bool arrived = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != type()) return QObject::event(e);
        arrived = true;
        return true;
    }
};

}  // namespace detail

// Delivers every event posted so far and whatever those post in turn: posts
// a sentinel behind them, and again, until one arrives with no other posted
// event delivered since the one before.  Ends at once without an application.
inline ::testing::AssertionResult drainPostedEvents(std::chrono::milliseconds deadline = kPatience)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return ::testing::AssertionSuccess();
    detail::Sentinel sentinel;
    detail::PostedEventCounter counter;
    counter.sentinel = &sentinel;
    app->installEventFilter(&counter);
    QDeadlineTimer timer(deadline);
    for (;;) {
        const long long before = counter.count;
        sentinel.arrived = false;
        QCoreApplication::postEvent(&sentinel, new QEvent(detail::Sentinel::type()));
        while (!sentinel.arrived) {
            if (timer.hasExpired()) {
                app->removeEventFilter(&counter);
                return ::testing::AssertionFailure()
                       << "the posted events never ran out within " << deadline.count() / 1000.0 << " s";
            }
            runEventsOnce();
        }
        if (counter.count == before) break;
    }
    app->removeEventFilter(&counter);
    return ::testing::AssertionSuccess();
}

}  // namespace tavro::test
