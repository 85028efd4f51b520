/*
 * Builds the socket path of a program class inside the run directory. The running instance listens
 * on that path, and a second start posts one message to it through the C peer layer.
 */
#include "platform/ipc/SingleInstance.h"

#include "platform/ipc/RunDir.h"
#include "platform/ipc/peer.h"

namespace tavro::ipc {

std::string instancePath(const std::string& className)
{
    // An empty name or a name with a slash is refused, so the path can never leave the run
    // directory.
    if (className.empty() || className.find('/') != std::string::npos)
        return {};
    const std::string dir = runDir();
    return dir.empty() ? std::string() : dir + "/class-" + className;
}

InstanceEndpoint::~InstanceEndpoint() = default;

bool InstanceEndpoint::listen(const std::string& className, std::string* error)
{
    std::string dirError;
    // The run directory is checked first so that its own error text, not the class-name message,
    // reaches the caller.
    if (runDir(&dirError).empty()) {
        if (error) *error = dirError;
        return false;
    }
    const std::string path = instancePath(className);
    if (path.empty()) {
        if (error) *error = "Nombre de clase de ventana no válido: " + className;
        return false;
    }
    return listenOn(path, error);
}

bool postToInstance(const std::string& className, std::uint32_t message, std::uint32_t code,
                    std::int32_t data)
{
    const std::string path = instancePath(className);
    // Any failure gives false, including a socket file that nobody listens on.
    return !path.empty() && tavro_peer_post_path(path.c_str(), message, code, data) == 0;
}

}  // namespace tavro::ipc
