#pragma once
// A little web site for tests: an HTTP or HTTPS server on 127.0.0.1 at a
// port of the system's choice, answering each path from a table of routes.
// It runs on the test's own thread, so it answers while the code under test
// waits in an event loop.  Answers of known length keep the connection open
// for the next request; the others close it.
//
//   TestSite site;                                   // or TestSite site(makeTestCertificate(dir))
//   site.page("/app.htm", TestSite::versionPage({{"qvVersion", "0701"}}));
//   site.file("/app.zip", bytes);
//   site.redirect("/old.htm", "/app.htm");
//   site.serve("/slow.zip", SiteResponse(bytes).inPieces(100, 20));
//   site.serve("/short.zip", SiteResponse(bytes.left(10)).announce(bytes.size()));
//   site.url("/app.htm")                             // "http://127.0.0.1:PORT/app.htm"
//   site.addHttps(certificate);                      // the same routes over https too, at a port of their own
//   site.url("/app.htm", "https")                    // "https://127.0.0.1:PORT2/app.htm"
//
// Paths without a route answer 404.  requests() lists what was asked, and over which scheme.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::test {

struct SiteRequest {
    QByteArray scheme;   // "http" or "https"
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers;   // names in lower case
};

struct SiteResponse {
    SiteResponse(QByteArray body = {}, int status = 200) : status(status), body(std::move(body)) {}

    // No Content-Length: the closing connection ends the body.
    SiteResponse& noLength() { sendLength = false; return *this; }
    // A Content-Length other than the body's size (a short file).
    SiteResponse& announce(qint64 length) { announcedLength = length; return *this; }
    // A literal Content-Length text, e.g. "12x".
    SiteResponse& lengthText(QByteArray text) { rawLength = std::move(text); return *this; }
    // The body goes out in pieces of `bytes`, one every `delayMs` milliseconds.
    SiteResponse& inPieces(int bytes, int delayMs) { pieceBytes = bytes; pieceDelayMs = delayMs; return *this; }
    SiteResponse& header(QByteArray name, QByteArray value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }

    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool sendLength = true;
    qint64 announcedLength = -1;
    QByteArray rawLength;
    int pieceBytes = 0;
    int pieceDelayMs = 0;
};

// A self-signed certificate for 127.0.0.1, made with the openssl command in
// folder; error says what went wrong when it could not be made.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

inline TestCertificate makeTestCertificate(const QString& folder)
{
    TestCertificate made;
    const QString keyPath = QDir(folder).filePath("site-key.pem");
    const QString certPath = QDir(folder).filePath("site-cert.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        made.error = "openssl: " + QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString();
        return made;
    }
    QFile keyFile(keyPath), certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        made.error = "certificate files missing";
        return made;
    }
    made.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    made.certificate = QSslCertificate(certFile.readAll());
    if (made.key.isNull() || made.certificate.isNull()) made.error = "certificate files unreadable";
    return made;
}

class TestSite {
public:
    using Handler = std::function<SiteResponse(const SiteRequest&)>;

    TestSite() : server_(std::make_unique<Server>(*this)) { server_->start(); }
    explicit TestSite(const TestCertificate& tls) : server_(std::make_unique<Server>(*this, tls))
    {
        server_->start();
    }
    // Answers over https as well, from the same routes, at a port of its own.
    bool addHttps(const TestCertificate& tls)
    {
        secure_ = std::make_unique<Server>(*this, tls);
        return secure_->start();
    }

    bool listening() const { return server_->isListening() && (!secure_ || secure_->isListening()); }
    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:PORT" or "https://...", without a trailing '/'.
    std::string base() const { return base(server_->scheme()); }
    // The same on the other scheme, when the site serves it.
    std::string base(std::string_view scheme) const
    {
        const Server& server = secure_ && scheme == secure_->scheme() ? *secure_ : *server_;
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server.serverPort());
    }
    std::string url(std::string_view path) const { return base() + std::string(path); }
    std::string url(std::string_view path, std::string_view scheme) const { return base(scheme) + std::string(path); }

    void serve(const QByteArray& path, SiteResponse response)
    {
        routes_[path] = [response](const SiteRequest&) { return response; };
    }
    void handle(const QByteArray& path, Handler handler) { routes_[path] = std::move(handler); }
    void page(const QByteArray& path, const QByteArray& html) { serve(path, SiteResponse(html)); }
    void file(const QByteArray& path, const QByteArray& bytes) { serve(path, SiteResponse(bytes)); }
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302)
    {
        serve(path, SiteResponse({}, status).header("Location", location));
    }
    void remove(const QByteArray& path) { routes_.erase(path); }

    const std::vector<SiteRequest>& requests() const { return requests_; }
    void forgetRequests() { requests_.clear(); }
    int hits(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : requests_) n += r.path == path ? 1 : 0;
        return n;
    }

    // A version page: one META line per value, in the given order.
    static QByteArray versionPage(const std::vector<std::pair<std::string, std::string>>& values)
    {
        QByteArray html = "<HTML>\r\n<HEAD>\r\n";
        for (const auto& [key, value] : values)
            html += "<META NAME=\"" + QByteArray::fromStdString(key) + "\" CONTENT=\"" +
                    QByteArray::fromStdString(value) + "\">\r\n";
        return html + "</HEAD>\r\n<BODY></BODY>\r\n</HTML>\r\n";
    }

private:
    class Server : public QTcpServer {
    public:
        explicit Server(TestSite& site) : site_(site) {}
        Server(TestSite& site, const TestCertificate& tls) : site_(site), tls_(tls), https_(true) {}

        bool start() { return listen(QHostAddress::LocalHost, 0); }
        std::string_view scheme() const { return https_ ? "https" : "http"; }

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            QTcpSocket* socket = nullptr;
            if (https_) {
                auto* tls = new QSslSocket(this);
                if (!tls->setSocketDescriptor(descriptor)) {
                    delete tls;
                    return;
                }
                tls->setLocalCertificate(tls_.certificate);
                tls->setPrivateKey(tls_.key);
                tls->setPeerVerifyMode(QSslSocket::VerifyNone);
                tls->startServerEncryption();
                socket = tls;
            } else {
                socket = new QTcpSocket(this);
                if (!socket->setSocketDescriptor(descriptor)) {
                    delete socket;
                    return;
                }
            }
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                if (socket->property("closing").toBool()) return;
                *buffer += socket->readAll();
                // Requests of a kept-alive connection are answered in turn.
                for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                    const QByteArray head = buffer->left(end);
                    buffer->remove(0, end + 4);
                    if (!site_.answer(socket, head, scheme())) {
                        socket->setProperty("closing", true);
                        return;
                    }
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }

    private:
        TestSite& site_;
        TestCertificate tls_;
        bool https_ = false;
    };

    // False when the answer closes the connection.
    bool answer(QTcpSocket* socket, const QByteArray& head, std::string_view scheme)
    {
        SiteRequest request;
        request.scheme = QByteArray(scheme.data(), static_cast<qsizetype>(scheme.size()));
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        requests_.push_back(request);

        const auto route = routes_.find(request.path);
        SiteResponse response = route == routes_.end()
                                    ? SiteResponse("<HTML>No existe</HTML>", 404)
                                    : route->second(request);
        // Only a whole answer of known length keeps the connection, as real servers do.
        const bool keepAlive = response.sendLength && response.announcedLength < 0 &&
                               response.rawLength.isEmpty() && response.pieceBytes <= 0;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                         reason(response.status) + "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") +
                         "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        if (!response.rawLength.isEmpty())
            out += "Content-Length: " + response.rawLength + "\r\n";
        else if (response.sendLength)
            out += "Content-Length: " +
                   QByteArray::number(response.announcedLength >= 0 ? response.announcedLength
                                                                    : response.body.size()) +
                   "\r\n";
        out += "\r\n";
        socket->write(out);
        if (response.pieceBytes <= 0) {
            socket->write(response.body);
            if (!keepAlive) socket->disconnectFromHost();
            return keepAlive;
        }
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response] {
            socket->write(response.body.mid(*sent, response.pieceBytes));
            *sent += response.pieceBytes;
            if (*sent >= response.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(response.pieceDelayMs);
        return false;
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    std::unique_ptr<Server> server_;
    std::unique_ptr<Server> secure_;   // the https listener beside an http one
    std::map<QByteArray, Handler> routes_;
    std::vector<SiteRequest> requests_;
};

}  // namespace tavro::test
