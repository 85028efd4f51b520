/*
 * Turns a stream of 12-byte records on a local socket into posted window-message events. listenOn
 * clears a stale socket file and starts a QLocalServer. onNewConnection checks each connecting
 * process's user with SO_PEERCRED before wiring its reads. onReadable cuts the stream into
 * records, and deliver posts a record to target_ only if its (message, code) pair is accepted;
 * otherwise it emits refused. PeerEndpoint::listen picks a random nonzero handle and listens on
 * the path handlePath derives for it under runDir.
 */
#include "platform/ipc/PeerEndpoint.h"

#include "platform/ipc/RunDir.h"
#include "platform/ipc/peer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::ipc {

namespace {

constexpr qsizetype kMessageSize = 12;

// Builds the value from the bytes regardless of host byte order. For example, 01 02 00 00 gives
// 0x0201 = 513.
std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

// Why the local server could not listen, in the user's words (Qt's own
// texts are English).
std::string listenErrorText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::SocketAccessError: return "permiso denegado";
    case QAbstractSocket::AddressInUseError: return "la dirección ya está en uso";
    case QAbstractSocket::SocketResourceError: return "no hay recursos suficientes en el sistema";
    case QAbstractSocket::HostNotFoundError: return "no existe la carpeta de la dirección";
    // Error kinds with no Spanish text still show their numeric code.
    default: return "error de comunicación número " + std::to_string(int(error));
    }
}

}  // namespace

std::optional<QString> peerRefusal(uid_t peerUid, uid_t ownUid)
{
    // Equality of user IDs is the whole rule; the refusal text quotes the peer's uid.
    if (peerUid == ownUid)
        return std::nullopt;
    return QStringLiteral("Mensaje rechazado: lo envía otro usuario (%1).").arg(peerUid);
}

std::string handlePath(std::uint32_t handle)
{
    const std::string dir = runDir();
    // An empty result is how callers learn there is no rundir; PeerEndpoint::listen stops on it.
    if (dir.empty())
        return {};
    char name[16];
    // "/h", 8 hex digits and the terminator take 11 bytes, so they fit in 16. For example, handle
    // 0x1F gives "/h0000001F".
    std::snprintf(name, sizeof name, "/h%08X", static_cast<unsigned>(handle));
    return dir + name;
}

MessageListener::MessageListener(QObject* target, std::vector<Accepted> accepted, QObject* parent)
    : QObject(parent), target_(target), accepted_(std::move(accepted))
{
}

MessageListener::~MessageListener() { close(); }

bool MessageListener::listening() const { return server_ && server_->isListening(); }

void MessageListener::close()
{
    if (!server_)
        return;
    // Connections still open go with the server; they must not report to
    // a listener that is being taken down.
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        socket->disconnect(this);
    server_->close();   // removes the socket file it made
    delete server_;
    server_ = nullptr;
    // Clearing path_ keeps path() empty whenever nothing is listening.
    path_.clear();
}

bool MessageListener::listenOn(const std::string& path, std::string* error)
{
    // Closing first means a second listenOn drops the previous server instead of leaking it.
    close();
    struct stat st {};
    // lstat does not follow links, so a symlink at path is not a socket and is refused.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            if (error) *error = "Ya existe un archivo que no es un punto de comunicación: " + path;
            return false;
        }
        // Only a socket that tavro_peer_alive does not report live is unlinked and reused.
        if (tavro_peer_alive(path.c_str())) {
            if (error) *error = "Otro programa ya escucha en " + path;
            return false;
        }
        ::unlink(path.c_str());   // left by an endpoint that died
    }
    server_ = new QLocalServer(this);
    // Restricts the socket file to the same user, on top of the SO_PEERCRED check per connection.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(path))) {
        if (error) *error = "No se puede escuchar en " + path + ": " + listenErrorText(server_->serverError());
        // The server is dropped on failure, so listening() stays false.
        delete server_;
        server_ = nullptr;
        return false;
    }
    path_ = path;
    connect(server_, &QLocalServer::newConnection, this, &MessageListener::onNewConnection);
    return true;
}

void MessageListener::onNewConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        struct ucred cred {};
        socklen_t len = sizeof cred;
        const int fd = static_cast<int>(socket->socketDescriptor());
        std::optional<QString> why;
        // SO_PEERCRED gives the credentials of the connecting process. If they cannot be read, the
        // sender is refused as unknown.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
            why = QStringLiteral("Mensaje rechazado: no se conoce el remitente.");
        else
            why = peerRefusal(cred.uid, ::geteuid());
        if (why) {
            emit refused(*why);
            // abort drops the connection at once, discarding any bytes the peer already sent.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Both lambdas use this as context, so the disconnect(this) in close removes them.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Reads the last whole records first; only a remainder under 12 bytes is left. For
            // example, 15 bytes give one delivered message and a refusal for 3 bytes.
            onReadable(socket);
            if (const auto rest = socket->bytesAvailable(); rest > 0) {
                socket->readAll();
                emit refused(QStringLiteral("Mensaje rechazado: incompleto (%1 bytes).").arg(rest));
            }
        });
        onReadable(socket);   // bytes that came with the connection
    }
}

void MessageListener::onReadable(QLocalSocket* socket)
{
    // Only whole records are taken; a partial one waits for the next readyRead.
    while (socket->bytesAvailable() >= kMessageSize) {
        const QByteArray m = socket->read(kMessageSize);
        // The fields sit at offsets 0, 4 and 8; the third is reinterpreted as signed.
        deliver(le32(m.constData()), le32(m.constData() + 4),
                static_cast<std::int32_t>(le32(m.constData() + 8)));
    }
}

void MessageListener::deliver(std::uint32_t message, std::uint32_t code, std::int32_t data)
{
    // Accepted::code is signed, so the raw field is compared by its bits. For example, 0xFFFFFFFF
    // matches code -1.
    const auto signedCode = static_cast<std::int32_t>(code);
    for (const Accepted& a : accepted_) {
        if (a.message == message && a.code == signedCode) {
            // target_ is a QPointer, so if the target was destroyed an accepted message is dropped
            // without a refusal.
            if (target_)
                QCoreApplication::postEvent(
                    target_, new WindowMessageEvent(message, signedCode, data, 0, true));
            return;
        }
    }
    emit refused(QStringLiteral("Mensaje rechazado: %1 con código %2 no se admite de otro programa.")
                     .arg(message)
                     .arg(signedCode));
}

PeerEndpoint::~PeerEndpoint() = default;

bool PeerEndpoint::listen(std::string* error)
{
    // Reset first so that handle() reads 0 whenever this call fails.
    handle_ = 0;
    std::string dirError;
    // Checks the rundir once up front, to report its own error text rather than a per-path one.
    if (runDir(&dirError).empty()) {
        if (error) *error = dirError;
        return false;
    }
    // A random handle, so a peer cannot guess it from the last one; a live
    // endpoint's handle is skipped, a dead one's socket file is taken over.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint32_t h = QRandomGenerator::system()->generate();
        // 0 is skipped because handle() uses it to mean not listening.
        if (h == 0)
            continue;
        const std::string path = handlePath(h);
        // An empty path means the rundir is gone, so further handles cannot help.
        if (path.empty())
            break;
        std::string why;
        if (listenOn(path, &why)) {
            handle_ = h;
            return true;
        }
        // Only the last attempt's failure text survives in *error.
        if (error) *error = why;
    }
    return false;
}

}  // namespace tavro::ipc
