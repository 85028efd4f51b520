#pragma once
// A window handle that peer programs post to.  The window owns a nonzero
// 32-bit handle and listens on the local socket <rundir>/h%08X.  A peer sends
// 12 bytes per message, little-endian: u32 message, u32 first parameter, i32
// second parameter (platform/ipc/peer.h); one connection may carry several.
// Only the same user's processes are heard (SO_PEERCRED), and a message is
// delivered only when (message, code) is in `accepted`: it arrives as a
// tavro::WindowMessageEvent posted to `target` with code = first parameter,
// data = second parameter and fromPeer() true.  Everything else is dropped
// and reported through refused().

#include "platform/ipc/WindowMessages.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace tavro::ipc {

// Why a peer with these credentials may not post to us (Spanish text), or
// nothing when it may: only processes of our own user are heard.
std::optional<QString> peerRefusal(uid_t peerUid, uid_t ownUid);

// Listens on one socket path and turns 12-byte messages into posted events.
// PeerEndpoint and InstanceEndpoint differ only in where they listen.
class MessageListener : public QObject {
    Q_OBJECT
public:
    struct Accepted {
        std::uint32_t message;
        std::int32_t code;
    };
    MessageListener(QObject* target, std::vector<Accepted> accepted, QObject* parent = nullptr);
    ~MessageListener() override;   // stops listening, removes the socket file

    bool listening() const;
    const std::string& path() const { return path_; }

signals:
    void refused(QString why);   // a message dropped (foreign user, code not accepted, short)

protected:
    // Listens on `path`.  A socket file left by a dead endpoint is removed;
    // a live one makes this fail, as does any other file there.
    bool listenOn(const std::string& path, std::string* error);
    void close();

private:
    void onNewConnection();
    void onReadable(QLocalSocket* socket);
    void deliver(std::uint32_t message, std::uint32_t code, std::int32_t data);

    QPointer<QObject> target_;
    std::vector<Accepted> accepted_;
    QLocalServer* server_ = nullptr;
    std::string path_;
};

class PeerEndpoint : public MessageListener {
    Q_OBJECT
public:
    using MessageListener::MessageListener;
    ~PeerEndpoint() override;

    // Picks a handle that no live endpoint of ours holds and listens on it.
    bool listen(std::string* error = nullptr);
    std::uint32_t handle() const { return handle_; }   // 0 until listening

private:
    std::uint32_t handle_ = 0;
};

// The socket path of a handle: <rundir>/h%08X (empty when there is no rundir).
std::string handlePath(std::uint32_t handle);

}  // namespace tavro::ipc
