#pragma once
// One running program per user: the main window also listens on
// <rundir>/class-<className> ("class-Tavro 1.1"), and a second start posts
// its activation code there and ends.

#include "platform/ipc/PeerEndpoint.h"

#include <cstdint>
#include <string>

namespace tavro::ipc {

// The main window's second socket; the same acceptance rules as PeerEndpoint.
class InstanceEndpoint : public MessageListener {
    Q_OBJECT
public:
    using MessageListener::MessageListener;
    ~InstanceEndpoint() override;

    // Fails when a live instance already listens under that class name.
    bool listen(const std::string& className, std::string* error = nullptr);
};

// <rundir>/class-<className> (empty when there is no rundir).
std::string instancePath(const std::string& className);

// A second start: true when a running instance took the message (then the
// caller ends); false when none listens, a stale socket file included.
bool postToInstance(const std::string& className, std::uint32_t message, std::uint32_t code,
                    std::int32_t data);

}  // namespace tavro::ipc
