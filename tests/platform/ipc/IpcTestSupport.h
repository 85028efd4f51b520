#pragma once
// What the inter-process tests share: a private run folder, a window that
// records the messages it gets, and waiting for them.

#include "platform/ipc/WindowMessages.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tavro::ipc::test {

// Points XDG_RUNTIME_DIR at a fresh folder for one test.
class PrivateRunDir {
public:
    PrivateRunDir()
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }
    ~PrivateRunDir()
    {
        if (hadOld_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string base() const { return dir_.path().toStdString(); }
    std::string runDir() const { return base() + "/tavro"; }

private:
    QTemporaryDir dir_;
    bool hadOld_ = false;
    std::string old_;
};

struct Got {
    std::uint32_t message;
    std::int32_t code;
    std::int64_t data;
    bool fromPeer;
    CodePair pair;
};

class Recorder : public QObject {
public:
    std::vector<Got> got;
    bool event(QEvent* e) override
    {
        if (e->type() != WindowMessageEvent::eventType())
            return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        got.push_back({m->message(), m->code(), m->data(), m->fromPeer(), m->pair()});
        return true;
    }
};

// What most endpoint tests start from: an event loop, a private run folder
// and a window to post to.
struct EndpointSetting {
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    PrivateRunDir env;
    Recorder window;
};

using ::tavro::test::drainPostedEvents;

// Runs the event loop until done() holds; a failure once the deadline (only
// a fault reaches it) has passed.  WAIT_UNTIL names the condition.
inline ::testing::AssertionResult waitFor(const std::function<bool()>& done)
{
    return ::tavro::test::waitUntil(done, "the awaited messages");
}

}  // namespace tavro::ipc::test
