#pragma once
// TWebUpdate checks one product against its version page on the maker's web
// site and, when the page announces a newer version, downloads the file the
// page names into a target folder, reporting every step through its events.
//
// Everything runs on the user-interface thread: a transfer waits in a local
// event loop and lets pending events through after every chunk, so the
// owner window stays responsive and an abort button can stop it.  A check
// started while another is running returns false at once.
//
// A downloaded archive is written to a temporary file beside its target and
// renamed over it only when the transfer is whole, the response was a 2xx,
// the page's SHA-256 digest (when it has one) matches, and, when PublicKey
// is set, the page's Ed25519 signature of the archive verifies.  A refused
// archive is deleted and reported through OnDownloadError.
//
// A bare path on a page is on the host and scheme that page came from.  A
// page that came over https leads only to https: an http address among its
// values, or a site's redirection to one, fails the check (LastError says
// which and why).
//
// Quitting the application during a transfer aborts it and the check
// returns; the owner destroys the component only after RunUpdateCheck has
// returned (its handlers must not destroy it either).

#include "updater/UpdateUrl.h"
#include "updater/VersionCompare.h"

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QIODevice;
class QNetworkAccessManager;
class QUrl;

namespace tavro::updater {

// The address of the version page and the installed version.
class TProductInfo {
public:
    const std::string& URL() const { return url_; }
    // Kept when it starts with "http://" or "https://" (any case), else
    // stored with "http://" in front.
    void SetProductUrl(std::string_view url);

    std::string Version = "1.0";
    TVersionFormat VersionFormat = vfStandard;

private:
    std::string url_;
};

// The names of the page's keys.
struct TTagInfo {
    std::string Author = "wuAuthor";
    std::string Email = "wuEmail";
    std::string ClientFileName = "wuClientSideName";
    std::string Download = "wuDownload";
    std::string ProductName = "wuProduct";
    std::string Redirection = "wuRedirection";
    std::string RunParameters = "wuRunParameters";
    std::string Version = "wuVersion";
    // Hex SHA-256 of the announced file, and the maker's Ed25519 signature of
    // its bytes (base64).
    std::string Digest = "wuSHA256";
    std::string Signature = "wuSignature";
};

// Captions of an information window; this system never shows one.
struct TInfoCaption {
    std::string OkButton = "&OK";
    std::string CancelButton = "&Cancel";
    std::string CheckForUpdate = "C&heck for updates in the future";
};

enum class TUpdateOption { uoOverwrite };
using enum TUpdateOption;

// The values of the last page read.
struct TPageValues {
    std::string Product, Version, Download, ClientFileName, Redirection;
    std::string Author, Email, RunParameters;   // read and kept, used by nothing
    std::string Digest, Signature;
};

class TWebUpdate {
public:
    TWebUpdate();
    virtual ~TWebUpdate();
    TWebUpdate(const TWebUpdate&) = delete;
    TWebUpdate& operator=(const TWebUpdate&) = delete;

    TTagInfo TagInfo;
    TProductInfo ProductInfo;
    TInfoCaption InfoCaption;
    std::string UserName;
    std::string Password;
    std::set<TUpdateOption> Options;
    std::string TargetFolder;
    int HTTPPort = 80;   // for http addresses without a port of their own; https uses 443

    // The maker's Ed25519 public key (base64 of its 32 bytes).  When set,
    // every download must carry a valid signature; empty: none is required.
    std::string PublicKey;
    // The proxy of the transfers; by default the system's.  Tests set NoProxy.
    QNetworkProxy Proxy{QNetworkProxy::DefaultProxy};
    // TLS settings of https transfers (certificate checks on by default).
    QSslConfiguration SslConfiguration = QSslConfiguration::defaultConfiguration();

    std::function<void(TWebUpdate&)> OnBeforeGetInfo, OnAfterGetInfo, OnNoUpdateFound, OnDownloadError;
    std::function<void(TWebUpdate&, const std::string& actualVersion, const std::string& newVersion,
                       bool& canUpdate)> OnUpdateAvailable;
    std::function<void(TWebUpdate&, bool& showInfo, bool& checkForUpdate)> OnBeforeShowInfo;
    std::function<void(TWebUpdate&, std::string& fileName)> OnGetClientFileName;
    std::function<void(TWebUpdate&, std::string& fileName, bool& overwrite)> OnClientFileExists;
    std::function<void(TWebUpdate&, const std::string& fileName)> OnBeforeDownload, OnAfterDownload;
    std::function<void(TWebUpdate&, std::int64_t total, std::int64_t downloaded)> OnDownload;

    // True when a newer version was announced and its file was downloaded.
    bool RunUpdateCheck();
    // The running transfer stops at its next check, without OnDownloadError.
    void AbortTransfer();

    const TPageValues& Page() const { return page_; }
    const std::vector<std::string>& PageLines() const { return lines_; }
    // Of the last transfer.
    std::int64_t ContentLength() const { return contentLength_; }
    std::int64_t Received() const { return received_; }
    std::int64_t LastRead() const { return lastRead_; }
    bool TransferSucceeded() const { return outcome_; }
    // Why the last transfer or download failed, in Spanish; empty after success or an abort.
    const std::string& LastError() const { return lastError_; }
    // The path of the download target.
    const std::string& TargetPath() const { return targetPath_; }
    bool Busy() const { return busy_; }

    // Largest page held in memory, and the longest chain of page redirections.
    static constexpr std::int64_t kMaxPageBytes = 1 << 20;
    static constexpr int kMaxRedirections = 10;
    static constexpr int kChunkBytes = 1025;

protected:
    // Event raisers: each calls its handler when one is assigned.
    virtual void DoDownload(std::int64_t total, std::int64_t downloaded);
    virtual void DoDownloadError();
    virtual void DoBeforeDownload(const std::string& fileName);
    virtual void DoAfterDownload(const std::string& fileName);
    virtual void DoNoUpdateFound();
    virtual void DoAfterGetInfo();
    virtual void DoBeforeGetInfo();
    // True when the download is to go on; this system shows no information
    // window, so an OnBeforeShowInfo that leaves ShowInfo set answers no.
    virtual bool ShowUpdateInfo();
    // TargetFolder + the page's client-side name when the folder exists,
    // else the temporary folder + that name.
    virtual std::string ClientFilePath();
    virtual UrlParts SplitUrl(const std::string& address);

private:
    class Transfer;

    void GetUpdateInfo();
    void ParseUpdatePage();
    bool IsNewerVersion();
    void DownloadUpdate();
    // Into the page lines when file is null; a file transfer needs a Content-Length.
    bool HttpGet(const std::string& address, QIODevice* file);
    bool RequestUrl(const std::string& address, QUrl& url);
    void Fail(std::string message);

    TPageValues page_;
    std::vector<std::string> lines_;
    std::int64_t contentLength_ = 0;
    std::int64_t received_ = 0;
    std::int64_t lastRead_ = 0;
    bool outcome_ = false;
    std::string lastError_;
    std::string targetPath_;
    // The page that names the next address (at first the product page): a
    // bare path is on its host and scheme, and after https only https may
    // follow.
    UrlParts origin_;
    bool busy_ = false;
    bool abort_ = false;
    Transfer* running_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace tavro::updater
