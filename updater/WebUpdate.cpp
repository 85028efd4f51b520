/*
 * RunUpdateCheck drives one check. GetUpdateInfo fetches the product page and follows its
 * redirection values, and ParseUpdatePage fills page_ from the page's lines. The version
 * comparison and the handlers then decide, and DownloadUpdate fetches the named file into a
 * temporary file that is checked and renamed over the target. HttpGet is the single transfer
 * routine for both the page, which is kept in memory and split into lines, and the file; a
 * Transfer wraps its reply and blocks in local event loops. Each HttpGet resets abort_, outcome_,
 * lastError_ and the counters, and a successful page fetch moves origin_ to where that page came
 * from.
 */
#include "updater/WebUpdate.h"

#include "updater/ArchiveCheck.h"
#include "updater/UpdatePage.h"

#include "platform/format/Format.h"
#include "platform/fs/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>

#include <filesystem>
#include <unistd.h>

namespace tavro::updater {

namespace {

// The system's proxy for every request, as the desktop's own programs use it.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        // systemProxyForQuery asks the platform for the proxy of each request.
        return systemProxyForQuery(query);
    }
};

bool isRedirectStatus(int status)
{
    // The first wait in HttpGet treats these statuses as not yet final, expecting Qt to follow the
    // redirection to another response.
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

// A Content-Length header: decimal digits only.  After a followed
// redirection Qt may join the lengths of every response with ", "; the last
// one is the final response's.
bool parseLength(const QByteArray& raw, std::int64_t& length)
{
    // lastIndexOf gives -1 without a comma, so the whole header is used; "512, 2048" keeps "2048".
    // At most 18 digits keeps the sum below the int64 limit.
    const QByteArray text = raw.mid(raw.lastIndexOf(',') + 1).trimmed();
    if (text.isEmpty() || text.size() > 18) return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + (c - '0');
    }
    return true;
}

// The page may only name a file for the target folder, never a path.
bool isBareFileName(const std::string& name)
{
    // "." and ".." would name folders; slashes, backslashes, colons and control characters could
    // reach outside the target folder or form a drive or invalid name.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
    }
    return true;
}

std::string text(const QString& s) { return s.toStdString(); }

constexpr const char* kHttpsOnly = "lo que llega por https solo puede llevar a direcciones https.";

// Renames the checked download over its target in one step.
bool replaceWith(QTemporaryFile& part, const std::string& target)
{
    part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    std::error_code error;
    // On POSIX, rename replaces an existing target in one step, so readers see either the old file
    // or the whole new one.
    std::filesystem::rename(part.fileName().toStdString(), target, error);
    if (error) return false;
    // Only after a successful rename, so the QTemporaryFile destructor does not try to remove the
    // file; after a failure the caller removes the part.
    part.setAutoRemove(false);
    return true;
}

}  // namespace

// One running request: waits for the reply in a local event loop that any
// of the reply's signals, an abort or the end of the program leaves.
class TWebUpdate::Transfer {
public:
    Transfer(TWebUpdate& owner, QNetworkReply* reply) : owner_(owner), reply_(reply)
    {
        // The reply is the context of each connection, so these lambdas end with the reply; every
        // signal only wakes the wait.
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { wake(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { wake(); });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { wake(); });
        // Registered so that AbortTransfer can wake a wait in progress.
        owner_.running_ = this;
    }
    ~Transfer()
    {
        owner_.running_ = nullptr;
        // Disconnecting first keeps the finished signal that abort may emit from reaching wake on
        // an object being destroyed.
        reply_->disconnect();
        reply_->abort();
        delete reply_;
    }

    QNetworkReply& reply() { return *reply_; }

    void wake()
    {
        // woken_ tells a quit caused by this Transfer apart from an exit that ends every running
        // loop.
        woken_ = true;
        if (loop_) loop_->quit();
    }

    // Waits until ready() holds; false when an abort came first.  A wait
    // that ends without our own wake-up means the application is quitting
    // (QCoreApplication::exit ends every running loop): that is an abort.
    template <typename Ready>
    bool waitUntil(Ready ready)
    {
        while (!ready()) {
            if (owner_.abort_) return false;
            if (QCoreApplication::closingDown()) {
                owner_.abort_ = true;
                return false;
            }
            // A new local loop for each wait; exec returns only when wake quits it or something
            // exits all loops.
            QEventLoop loop;
            loop_ = &loop;
            woken_ = false;
            loop.exec();
            loop_ = nullptr;
            if (!woken_) {
                owner_.abort_ = true;
                return false;
            }
        }
        // ready() may hold while an abort has also arrived; the abort wins.
        return !owner_.abort_;
    }

private:
    TWebUpdate& owner_;
    QNetworkReply* reply_;
    QEventLoop* loop_ = nullptr;
    bool woken_ = false;
};

void TProductInfo::SetProductUrl(std::string_view url) { url_ = ProductUrl(url); }

TWebUpdate::TWebUpdate() = default;

TWebUpdate::~TWebUpdate() { AbortTransfer(); }

void TWebUpdate::AbortTransfer()
{
    // The flag alone would not end a wait blocked in exec, so the running transfer is woken to see
    // it.
    abort_ = true;
    if (running_) running_->wake();
}

void TWebUpdate::DoDownload(std::int64_t total, std::int64_t downloaded)
{
    if (OnDownload) OnDownload(*this, total, downloaded);
}
void TWebUpdate::DoDownloadError()
{
    if (OnDownloadError) OnDownloadError(*this);
}
void TWebUpdate::DoBeforeDownload(const std::string& fileName)
{
    if (OnBeforeDownload) OnBeforeDownload(*this, fileName);
}
void TWebUpdate::DoAfterDownload(const std::string& fileName)
{
    if (OnAfterDownload) OnAfterDownload(*this, fileName);
}
void TWebUpdate::DoNoUpdateFound()
{
    if (OnNoUpdateFound) OnNoUpdateFound(*this);
}
void TWebUpdate::DoAfterGetInfo()
{
    if (OnAfterGetInfo) OnAfterGetInfo(*this);
}
void TWebUpdate::DoBeforeGetInfo()
{
    if (OnBeforeGetInfo) OnBeforeGetInfo(*this);
}

bool TWebUpdate::ShowUpdateInfo()
{
    bool showInfo = true;
    bool checkForUpdate = true;
    if (OnBeforeShowInfo) OnBeforeShowInfo(*this, showInfo, checkForUpdate);
    // Without a handler showInfo stays true and the download is declined; only a handler that
    // clears showInfo lets it go on.
    return !showInfo;
}

std::string TWebUpdate::ClientFilePath()
{
    const QFileInfo folder(QString::fromStdString(TargetFolder));
    // An empty TargetFolder, or one that is not an existing directory, sends the file to the
    // system temporary folder.
    if (!TargetFolder.empty() && folder.isDir()) return joinPath(TargetFolder, page_.ClientFileName);
    return joinPath(text(QDir::tempPath()), page_.ClientFileName);
}

UrlParts TWebUpdate::SplitUrl(const std::string& address) { return SplitAddress(address); }

bool TWebUpdate::RunUpdateCheck()
{
    // A second check while one runs, for example started from a handler or from events processed
    // during a transfer, is refused.
    if (busy_) return false;
    busy_ = true;
    // Idle clears busy_ on every return, and also when a handler throws.
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};

    page_.Redirection.clear();
    // origin_ starts as the product address, so the https rule already applies to the first
    // request.
    origin_ = SplitUrl(ProductInfo.URL());
    DoBeforeGetInfo();
    GetUpdateInfo();
    DoAfterGetInfo();
    // After an abort the check ends quietly, as the aborted transfer did.
    if ((page_.Product.empty() || page_.Version.empty()) && !abort_)
        Fail("La página de versión no indica el producto o la versión.");
    // outcome_ is false after any Fail or failed transfer; IsNewerVersion raises OnNoUpdateFound
    // when the page's version is not newer.
    if (!outcome_ || !IsNewerVersion()) return false;
    bool canUpdate = true;
    if (OnUpdateAvailable) OnUpdateAvailable(*this, ProductInfo.Version, page_.Version, canUpdate);
    if (!canUpdate || !ShowUpdateInfo()) return false;
    DownloadUpdate();
    // outcome_ now holds the download's result: true from HttpGet unless the archive check or the
    // rename failed afterwards.
    return outcome_;
}

void TWebUpdate::GetUpdateInfo()
{
    for (int redirections = 0;; ++redirections) {
        // Redirection and ClientFileName survive the reset; ParseUpdatePage clears them again, so
        // they stay in page_ only when the fetch fails.
        const std::string redirection = page_.Redirection;
        const std::string clientFileName = page_.ClientFileName;
        page_ = TPageValues{};
        page_.Redirection = redirection;
        page_.ClientFileName = clientFileName;
        // Each redirection value is resolved against origin_, which the previous page's fetch
        // moved to where that page came from.
        if (!HttpGet(redirection.empty() ? ProductInfo.URL() : redirection, nullptr)) return;
        ParseUpdatePage();
        if (page_.Redirection.empty()) return;
        // Counting starts at 0, so the first page and up to 10 redirections are read. A page that
        // still redirects after that fails with page_ cleared, and the later "no product" Fail
        // keeps this message.
        if (redirections == kMaxRedirections) {
            page_ = TPageValues{};
            Fail("La página de versión redirige demasiadas veces.");
            return;
        }
    }
}

void TWebUpdate::ParseUpdatePage()
{
    page_ = TPageValues{};
    // Maps each configured tag name to the page_ field it fills; keys compare exactly, case
    // included, and a later line with the same key overwrites an earlier one.
    const std::pair<const std::string*, std::string*> fields[] = {
        {&TagInfo.Author, &page_.Author},
        {&TagInfo.Email, &page_.Email},
        {&TagInfo.ClientFileName, &page_.ClientFileName},
        {&TagInfo.Download, &page_.Download},
        {&TagInfo.ProductName, &page_.Product},
        {&TagInfo.Redirection, &page_.Redirection},
        {&TagInfo.RunParameters, &page_.RunParameters},
        {&TagInfo.Version, &page_.Version},
        {&TagInfo.Digest, &page_.Digest},
        {&TagInfo.Signature, &page_.Signature},
    };
    for (const std::string& line : lines_) {
        const std::string key = MetaNameKey(line);
        if (key.empty()) continue;
        for (const auto& [name, value] : fields) {
            if (*name == key) *value = MetaContentValue(line);
        }
    }
}

bool TWebUpdate::IsNewerVersion()
{
    const bool newer = updater::IsNewerVersion(page_.Version, ProductInfo.Version, ProductInfo.VersionFormat);
    if (!newer) DoNoUpdateFound();
    return newer;
}

void TWebUpdate::DownloadUpdate()
{
    // Set first so that every early return below reports failure.
    outcome_ = false;
    // The check applies to the page's name; the path from OnGetClientFileName is used as the
    // handler leaves it.
    if (!isBareFileName(page_.ClientFileName)) {
        Fail("La página de versión no da un nombre de archivo válido.");
        return;
    }
    std::string path = ClientFilePath();
    if (OnGetClientFileName) OnGetClientFileName(*this, path);
    targetPath_ = path;
    if (QFileInfo::exists(QString::fromStdString(path))) {
        bool overwrite = Options.contains(uoOverwrite);
        if (OnClientFileExists) OnClientFileExists(*this, path, overwrite);
        // Set again because the handler may change the path, so TargetPath names the file in
        // question.
        targetPath_ = path;
        if (!overwrite) {
            Fail("El archivo " + path + " ya existe.");
            return;
        }
    }

    DoBeforeDownload(path);
    // The old file stays whole until the new one is complete and checked.
    QTemporaryFile part(QString::fromStdString(path) + ".XXXXXX");
    if (!part.open()) {
        Fail("No se pudo crear el archivo " + path + ".");
    } else if (HttpGet(page_.Download, &part)) {
        // Flushing and fsync put the bytes on disk before they are checked and renamed; a failure
        // counts as Unreadable.
        const bool synced = part.flush() && ::fsync(part.handle()) == 0;
        part.close();
        const ArchiveCheckResult check =
            synced ? CheckArchive(text(part.fileName()), page_.Digest, page_.Signature, PublicKey)
                   : ArchiveCheckResult::Unreadable;
        if (check != ArchiveCheckResult::Accepted) {
            part.remove();
            Fail(ArchiveCheckMessage(check));
        } else if (!replaceWith(part, path)) {
            part.remove();
            Fail("No se pudo guardar el archivo " + path + ".");
        }
    } else {
        // The transfer has already reported its failure, or was aborted, so only the partial file
        // is removed.
        part.remove();
    }
    // Raised on every path past DoBeforeDownload, failures included.
    DoAfterDownload(path);
}

void TWebUpdate::Fail(std::string message)
{
    outcome_ = false;
    // The first cause counts: a failed page fetch is followed by "no product".
    if (lastError_.empty()) lastError_ = std::move(message);
    DoDownloadError();
}

bool TWebUpdate::RequestUrl(const std::string& address, QUrl& url)
{
    // Example: a bare "/files/new.zip" from a page fetched over https from host h becomes scheme
    // https, host h, path /files/new.zip.
    UrlParts parts = SplitUrl(address);
    // A bare path is on the host and the scheme of the page that gave it.
    if (parts.host.empty()) {
        parts.host = origin_.host;
        if (parts.scheme.empty()) parts.scheme = origin_.scheme;
    }
    // An address with a host but no scheme takes the origin's scheme, or http when there is none.
    if (parts.scheme.empty()) parts.scheme = origin_.scheme.empty() ? "http" : origin_.scheme;
    if (parts.scheme != "http" && parts.scheme != "https") return false;
    if (parts.path.empty()) return false;
    if (parts.path.front() != '/') parts.path.insert(parts.path.begin(), '/');
    url = QUrl(QString::fromStdString(parts.scheme + "://" + parts.host + parts.path), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    // HTTPPort applies only to http addresses without their own port; 80 is the default and is
    // left implicit.
    if (url.port() == -1 && parts.scheme == "http" && HTTPPort != 80) url.setPort(HTTPPort);
    // The credentials go into every request URL built here, whichever host it names.
    if (!UserName.empty()) {
        url.setUserName(QString::fromStdString(UserName));
        url.setPassword(QString::fromStdString(Password));
    }
    return true;
}

bool TWebUpdate::HttpGet(const std::string& address, QIODevice* file)
{
    // Per-transfer state starts fresh, so LastError, Received and ContentLength describe only this
    // transfer.
    abort_ = false;
    outcome_ = false;
    lastError_.clear();
    lastRead_ = 0;
    received_ = 0;
    contentLength_ = 0;

    QUrl url;
    if (!RequestUrl(address, url)) {
        Fail("La dirección \"" + address + "\" no es válida.");
        return false;
    }
    // A page that came over https was safe on the way, an http address it
    // names would not be: after https only https is fetched.
    if (origin_.scheme == "https" && url.scheme() != "https") {
        Fail("Se rechazó la dirección \"" + address + "\" que da la página " + origin_.scheme + "://" +
             origin_.host + origin_.path + ": " + kHttpsOnly);
        return false;
    }
    // Created once and kept; the quit connection uses the manager as its context, so it lasts as
    // long as the manager does.
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // Closing the program during a transfer stops it as an abort does.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, manager_.get(),
                             [this] { AbortTransfer(); });
    }
    // The manager takes ownership of the factory and deletes any previous one.
    if (Proxy.type() == QNetworkProxy::DefaultProxy)
        manager_->setProxyFactory(new SystemProxyFactory);
    else
        manager_->setProxy(Proxy);

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "TWebUpdate");
    request.setRawHeader("Accept", "*/*");
    // Compressed answers would not match their Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    // Always from the network and over HTTP/1.1. Qt follows redirections itself, up to
    // kMaxRedirections, and refuses one from https to http with InsecureRedirectError. A transfer
    // that moves no bytes for 60 seconds is ended.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirections);
    request.setTransferTimeout(60000);
    // Also for http: a redirection may lead on to https.
    request.setSslConfiguration(SslConfiguration);

    // The Transfer's destructor aborts and deletes the reply on every return below.
    Transfer transfer(*this, manager_->get(request));
    QNetworkReply& reply = transfer.reply();
    auto status = [&] {
        const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return code.isValid() ? code.toInt() : 0;
    };
    auto failed = [&](const std::string& why) {
        Fail(why);
        return false;
    };

    // Waits until data is buffered, the reply has finished, or a final status has come.
    if (!transfer.waitUntil([&] {
            return reply.isFinished() || reply.bytesAvailable() > 0 ||
                   (status() != 0 && !isRedirectStatus(status()));
        }))
        return false;
    const int code = status();
    if (reply.error() == QNetworkReply::InsecureRedirectError)
        return failed("Se rechazó la redirección de " + text(url.toDisplayString()) + " a \"" +
                      text(QString::fromLatin1(reply.rawHeader("Location"))) + "\": " + kHttpsOnly);
    // Without any status no response arrived, so the reply's own error describes the connection
    // failure.
    if (code == 0)
        return failed("No se pudo conectar con " + text(url.toDisplayString()) + ": " +
                      text(reply.errorString()));
    if (code < 200 || code > 299)
        return failed(Format("El sitio respondió %d a %s.", {code, text(url.toDisplayString())}));

    if (abort_) return false;
    const bool hasLength = reply.hasRawHeader("Content-Length");
    if (hasLength && !parseLength(reply.rawHeader("Content-Length"), contentLength_))
        return failed("El sitio dio una longitud no válida.");
    if (abort_) return false;
    // A file must declare its length, since completeness is judged against it at the end.
    if (file && !hasLength) return failed("El sitio no dio la longitud del archivo.");
    // A declared length over kMaxPageBytes (1 MiB) refuses a page before reading; the count while
    // reading catches pages with no length or longer than declared.
    if (!file && contentLength_ > kMaxPageBytes) return failed("La página de versión es demasiado grande.");

    QByteArray page;
    char chunk[kChunkBytes];
    while (true) {
        if (abort_) return false;
        // Waits for a whole chunk, or for the end, when read may return less; a read of 0 or -1
        // ends the loop.
        if (!transfer.waitUntil([&] { return reply.isFinished() || reply.bytesAvailable() >= kChunkBytes; }))
            return false;
        const qint64 read = reply.read(chunk, kChunkBytes);
        if (read <= 0) break;
        lastRead_ = read;
        if (file) {
            if (file->write(chunk, read) != read) return failed("No se pudo escribir el archivo descargado.");
        } else {
            page.append(chunk, read);
        }
        received_ += read;
        if (!file && received_ > kMaxPageBytes) return failed("La página de versión es demasiado grande.");
        DoDownload(contentLength_, received_);
        // Lets pending events run, such as an abort button whose AbortTransfer is seen at the top
        // of the loop.
        QCoreApplication::processEvents();
    }
    // Errors such as a timeout end the loop like a normal finish, so the reply's error is checked
    // after it.
    if (reply.error() != QNetworkReply::NoError)
        return failed("La transferencia se interrumpió: " + text(reply.errorString()));
    // Example: 2000 bytes received of a declared 2048 is incomplete; a page only has to be
    // non-empty.
    if (file ? received_ != contentLength_ : received_ == 0)
        return failed(file ? "La descarga quedó incompleta." : "La página de versión está vacía.");
    outcome_ = true;
    if (!file) {
        lines_ = SplitPageLines(std::string_view(page.constData(), static_cast<std::size_t>(page.size())));
        // Where the page really came from, after the site's own redirections.
        origin_.scheme = text(reply.url().scheme());
        origin_.host = text(reply.url().authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded));
        origin_.path = text(reply.url().path(QUrl::FullyEncoded));
    }
    return true;
}

}  // namespace tavro::updater
