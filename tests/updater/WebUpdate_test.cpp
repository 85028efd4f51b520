/*
 * WebUpdateTest gives each test a TWebUpdate wired to a local TestSite and a temporary target
 * folder. The site holds a page announcing 0701 against the installed 0693, with a 3000-byte
 * archive. configure sets the "qv" tag names and turns every callback into a line in events, so
 * tests compare whole event sequences. check() sets the product address and runs RunUpdateCheck,
 * which returns once the check is over, true just when an archive was stored. Cases within a test
 * share the fixture, so each clears events, republishes the page and resets what it changed before
 * arranging its own fault.
 */
#include "updater/WebUpdate.h"

#include "updater/ArchiveCheck.h"

#include "Signing.h"
#include "support/TestSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavro::updater {
namespace {

using test::SiteResponse;
using test::TestSite;
using Values = std::vector<std::pair<std::string, std::string>>;

// The i / 251 term shifts the pattern every 251 bytes, so it does not repeat every 256: byte 0 is
// 0 but byte 256 is (1792 + 1) & 0xFF = 1, and a piece stored at a wrong offset shows.
QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A file that cannot be opened reads as "<missing>", the value tests compare against to assert
// absence.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An ASSERT failure returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Strips the folder so event lines do not depend on the temporary directory.
std::string name(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

// The updater's settings of the component, a site with one application, and
// every event written down as a line.
class WebUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(site.listening());
        configure(wu);
        archive = archiveBytes(3000);
        site.file("/files/Tavro.zip", archive);
        publish(site, standardPage(site));
    }

    // The tag names carry the "qv" prefix that standardPage uses; an unconfigured component reads
    // other names, as the first test shows. uoOverwrite lets a found archive be replaced, and the
    // handlers allow every update and suppress the information window. The lambdas capture this,
    // so a client configured here must not outlive the fixture.
    void configure(TWebUpdate& w)
    {
        w.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        w.TagInfo = {.Author = "qvAuthor", .Email = "qvEmail", .ClientFileName = "qvClientSideName",
                     .Download = "qvDownload", .ProductName = "qvProduct", .Redirection = "qvRedirection",
                     .RunParameters = "qvRunParameters", .Version = "qvVersion", .Digest = "qvSHA256",
                     .Signature = "qvSignature"};
        w.ProductInfo.VersionFormat = vfString;
        w.ProductInfo.Version = "0693";
        w.Options = {uoOverwrite};
        w.TargetFolder = dir.path().toStdString();
        w.OnBeforeGetInfo = [this](TWebUpdate&) { events.push_back("BeforeGetInfo"); };
        w.OnAfterGetInfo = [this](TWebUpdate&) { events.push_back("AfterGetInfo"); };
        w.OnNoUpdateFound = [this](TWebUpdate&) { events.push_back("NoUpdateFound"); };
        w.OnDownloadError = [this](TWebUpdate&) { events.push_back("DownloadError"); };
        w.OnUpdateAvailable = [this](TWebUpdate&, const std::string& actual, const std::string& fresh, bool& can) {
            events.push_back("UpdateAvailable " + actual + " " + fresh);
            can = true;
        };
        w.OnBeforeShowInfo = [this](TWebUpdate&, bool& show, bool&) {
            events.push_back("BeforeShowInfo");
            show = false;
        };
        // Records the overwrite flag as the component offers it, without changing it.
        w.OnClientFileExists = [this](TWebUpdate&, std::string& file, bool& overwrite) {
            events.push_back("ClientFileExists " + name(file) + (overwrite ? " yes" : " no"));
        };
        w.OnBeforeDownload = [this](TWebUpdate&, const std::string& file) {
            events.push_back("BeforeDownload " + name(file));
        };
        w.OnAfterDownload = [this](TWebUpdate&, const std::string& file) {
            events.push_back("AfterDownload " + name(file));
        };
        // Progress lines start with "Download ", which withoutProgress drops.
        w.OnDownload = [this](TWebUpdate&, std::int64_t total, std::int64_t done) {
            events.push_back("Download " + std::to_string(total) + " " + std::to_string(done));
        };
    }

    Values standardPage(const TestSite& s) const
    {
        return {{"qvProduct", "Tavro"}, {"qvVersion", "0701"}, {"qvDownload", s.url("/files/Tavro.zip")},
                {"qvClientSideName", "Tavro.zip"}, {"qvAuthor", "Korvena"}};
    }
    static void publish(TestSite& s, const Values& values, const QByteArray& path = "/tavro.htm")
    {
        s.page(path, TestSite::versionPage(values));
    }
    // Serves the response at path and, once its request has come, aborts the
    // transfer from the event loop.
    void abortOnRequest(const QByteArray& path, const SiteResponse& response)
    {
        site.handle(path, [this, response](const tavro::test::SiteRequest&) {
            // The timer fires from the event loop after the handler has returned, so the abort
            // lands while the response is still being sent.
            QTimer::singleShot(0, [this] { wu.AbortTransfer(); });
            return response;
        });
    }
    // Removes every pair with key and appends the new one only when value is not empty, so
    // with(page, "qvVersion", "") leaves a page without a version.
    static Values with(Values values, const std::string& key, const std::string& value)
    {
        values.erase(std::remove_if(values.begin(), values.end(), [&](auto& v) { return v.first == key; }),
                     values.end());
        if (!value.empty()) values.emplace_back(key, value);
        return values;
    }

    // Sets the product address again before each check.
    bool check()
    {
        wu.ProductInfo.SetProductUrl(site.url("/tavro.htm"));
        return wu.RunUpdateCheck();
    }
    int count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    std::vector<std::string> withoutProgress() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (!e.starts_with("Download ")) out.push_back(e);
        return out;
    }
    // Hidden files are listed too, so a file whose name starts with a dot still counts.
    QStringList folderFiles() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QString target() const { return dir.filePath("Tavro.zip"); }

    QTemporaryDir dir;
    TestSite site;
    TWebUpdate wu;
    QByteArray archive;
    std::vector<std::string> events;
};

// A component left as made verifies certificates, goes through the system's
// proxy, and reads a page written with its default tag names, comparing in its
// default version format with its default version and keeping a file it finds.
TEST_F(WebUpdateTest, AComponentAsMadeReadsItsDefaultTagsAndTransfersSafely)
{
    // A separate component without configure, so its own defaults are what is tested.
    TWebUpdate fresh;
    EXPECT_NE(fresh.SslConfiguration.peerVerifyMode(), QSslSocket::VerifyNone);
    EXPECT_EQ(fresh.Proxy.type(), QNetworkProxy::DefaultProxy);   // the system's proxy
    EXPECT_EQ(fresh.HTTPPort, 80);
    EXPECT_TRUE(fresh.PublicKey.empty());
    EXPECT_FALSE(fresh.Busy());
    fresh.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);   // the test site is on 127.0.0.1
    fresh.TargetFolder = dir.path().toStdString();
    std::vector<std::string> announced;
    fresh.OnUpdateAvailable = [&](TWebUpdate&, const std::string& actual, const std::string& offered, bool& can) {
        announced.push_back(actual + " " + offered);
        can = true;
    };
    fresh.OnBeforeShowInfo = [](TWebUpdate&, bool& show, bool&) { show = false; };
    // In the default format "1.0.1" is newer than the default version and "1.0" is not; the third
    // case finds the file and, without overwrite, keeps it.
    struct Case {
        const char* version;
        bool existing;
        bool downloads;
    } cases[] = {{"1.0.1", false, true}, {"1.0", false, false}, {"1.0.1", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.existing ? ", file there" : ""));
        QFile::remove(target());
        if (c.existing) writeFile(target(), "old archive");
        // The page uses the "wu" prefix, the component's default tag names.
        publish(site, {{"wuProduct", "Tavro"}, {"wuVersion", c.version}, {"wuDownload", site.url("/files/Tavro.zip")},
                       {"wuClientSideName", "Tavro.zip"}, {"wuAuthor", "Korvena"}});
        fresh.ProductInfo.SetProductUrl(site.url("/tavro.htm"));
        EXPECT_EQ(fresh.RunUpdateCheck(), c.downloads);
        EXPECT_EQ(fresh.Page().Author, "Korvena");
        EXPECT_EQ(fresh.Page().Product, "Tavro");
        EXPECT_EQ(readFile(target()), c.downloads ? archive : QByteArray(c.existing ? "old archive" : "<missing>"));
    }
    // Two announcements: the first and third cases offer 1.0.1, while the second offers nothing
    // newer.
    EXPECT_EQ(announced, (std::vector<std::string>{"1.0 1.0.1", "1.0 1.0.1"}));
}

TEST_F(WebUpdateTest, DownloadsANewerVersionReportingEveryStep)
{
    EXPECT_TRUE(check());
    // The page's single progress event carries its full length as both total and done.
    const std::string page = std::to_string(TestSite::versionPage(standardPage(site)).size());
    // The archive arrives in reads of up to 1025 bytes: 1025, 2050, then the last 950.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "BeforeGetInfo", "Download " + page + " " + page, "AfterGetInfo",
                          "UpdateAvailable 0693 0701", "BeforeShowInfo", "BeforeDownload Tavro.zip",
                          "Download 3000 1025", "Download 3000 2050", "Download 3000 3000",
                          "AfterDownload Tavro.zip"}));
    EXPECT_EQ(readFile(target()), archive);
    EXPECT_EQ(folderFiles(), QStringList{"Tavro.zip"});
    EXPECT_TRUE(wu.TransferSucceeded());
    EXPECT_EQ(wu.ContentLength(), 3000);
    EXPECT_EQ(wu.Received(), 3000);
    // 3000 - 2050 = 950, the size of the last read.
    EXPECT_EQ(wu.LastRead(), 950);
    EXPECT_EQ(wu.Page().Product, "Tavro");
    EXPECT_EQ(wu.Page().Author, "Korvena");
    EXPECT_EQ(wu.TargetPath(), target().toStdString());
    EXPECT_FALSE(wu.Busy());
    // Exactly two requests, the page and the archive, each asking for no content encoding and
    // naming the component as user agent.
    ASSERT_EQ(site.requests().size(), 2u);
    for (const auto& request : site.requests()) {
        EXPECT_EQ(request.headers.at("accept-encoding"), "identity");
        EXPECT_EQ(request.headers.at("user-agent"), "TWebUpdate");
    }
}

// Under vfNumber an unreadable announced version never downloads.
TEST_F(WebUpdateTest, ComparesWithTheInstalledVersion)
{
    struct Case {
        TVersionFormat format;
        const char* installed;
        const char* announced;
        bool download;
    } cases[] = {
        {vfString, "0693", "0701", true},
        {vfString, "0701", "0701", false},
        {vfString, "0693", "701", true},
        {vfStandard, "1.0", "1.0.1", true},
        {vfStandard, "1.0.1", "1.0", false},
        {vfNumber, "1.5", "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " -> " + c.announced);
        events.clear();
        QFile::remove(target());
        publish(site, with(standardPage(site), "qvVersion", c.announced));
        wu.ProductInfo.VersionFormat = c.format;
        wu.ProductInfo.Version = c.installed;
        EXPECT_EQ(check(), c.download);
        EXPECT_EQ(QFile::exists(target()), c.download);
        // Each case without a download reports NoUpdateFound once and never a download error.
        EXPECT_EQ(count("NoUpdateFound"), c.download ? 0 : 1);
        EXPECT_EQ(count("DownloadError"), 0);
    }
}

TEST_F(WebUpdateTest, AHandlerThatRefusesTheUpdateStopsIt)
{
    // Setting can to false ends the check before the archive is fetched.
    wu.OnUpdateAvailable = [](TWebUpdate&, const std::string&, const std::string&, bool& can) { can = false; };
    EXPECT_FALSE(check());
    EXPECT_FALSE(QFile::exists(target()));
    wu.OnUpdateAvailable = nullptr;
    wu.OnBeforeShowInfo = nullptr;   // an information window would be shown: we show none and stop
    EXPECT_FALSE(check());
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(count("DownloadError"), 0);
}

// Pages that cannot give a version: two errors when the fetch itself failed
// (the fetch's, then the missing product's), one when the page lacks a value.
TEST_F(WebUpdateTest, PageFaults)
{
    // The address is taken while gone still listens, before it is destroyed.
    std::string closedUrl;
    {
        TestSite gone;
        closedUrl = gone.url("/tavro.htm");
    }   // nothing listens on that port any more

    // errors is 2 where the fetch failed and 1 where the page arrived without a product or a
    // version. The 1 MiB cases show the limit applies both to an announced length and to bytes
    // counted while reading, and self-redirections by page or by http both end as fetch failures.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int errors;
    } cases[] = {
        {"missing page", [&] { site.remove("/tavro.htm"); }, 2},
        {"error status with a page",
         [&] { site.serve("/tavro.htm", SiteResponse(TestSite::versionPage(standardPage(site)), 500)); }, 2},
        {"no product", [&] { publish(site, with(standardPage(site), "qvProduct", "")); }, 1},
        {"no version", [&] { publish(site, with(standardPage(site), "qvVersion", "")); }, 1},
        {"empty page", [&] { site.page("/tavro.htm", ""); }, 2},
        {"bad length", [&] { site.serve("/tavro.htm", SiteResponse("x").lengthText("12x")); }, 2},
        {"page over 1 MiB",
         [&] { site.page("/tavro.htm", TestSite::versionPage(standardPage(site)) + QByteArray(1 << 20, ' ')); }, 2},
        {"page over 1 MiB without a length",
         [&] {
             site.serve("/tavro.htm", SiteResponse(QByteArray(1 << 20, ' ') + TestSite::versionPage(standardPage(site)))
                                          .noLength());
         },
         2},
        {"page redirecting to itself",
         [&] { publish(site, with(standardPage(site), "qvRedirection", site.url("/tavro.htm"))); }, 2},
        {"http redirection to itself", [&] { site.redirect("/tavro.htm", "/tavro.htm"); }, 2},
        {"closed port", [&] { site.redirect("/tavro.htm", QByteArray::fromStdString(closedUrl)); }, 2},
        {"unsupported scheme",
         [&] { publish(site, with(standardPage(site), "qvRedirection", "ftp://127.0.0.1/x.htm")); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // Each case starts from the standard page before making its own change.
        publish(site, standardPage(site));
        c.arrange();
        EXPECT_FALSE(check());
        EXPECT_EQ(count("DownloadError"), c.errors);
        EXPECT_EQ(count("BeforeDownload Tavro.zip"), 0);
        EXPECT_FALSE(QFile::exists(target()));
        // Every case leaves a LastError text.
        EXPECT_FALSE(wu.LastError().empty());
    }
    site.remove("/tavro.htm");
    // With no page, a redirection to itself ends with an error text naming the 302 status of the
    // redirections.
    site.redirect("/tavro.htm", "/tavro.htm");
    events.clear();
    EXPECT_FALSE(check());
    EXPECT_EQ(count("DownloadError"), 2);
    EXPECT_NE(wu.LastError().find("302"), std::string::npos) << wu.LastError();
    // Our own count of page redirections is exact (Qt may send a redirected
    // request twice when a kept-alive connection closes under it, so the
    // requests of http redirections are not counted).
    publish(site, with(standardPage(site), "qvRedirection", site.url("/tavro.htm")));
    // Forgets earlier requests, so hits counts only this check.
    site.forgetRequests();
    EXPECT_FALSE(check());
    EXPECT_EQ(site.hits("/tavro.htm"), 11);   // the first request and ten redirections
}

TEST_F(WebUpdateTest, RedirectionsAreFollowedUpToTen)
{
    struct Case {
        int redirections;
        bool followed;
    } cases[] = {{1, true}, {10, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirections);
        events.clear();
        QFile::remove(target());
        // tavro.htm -> r1.htm -> ... -> rN.htm, the last the real page; each
        // hop announces other values, which must all be dropped.
        for (int i = 0; i < c.redirections; ++i) {
            const QByteArray from = i == 0 ? "/tavro.htm" : "/r" + QByteArray::number(i) + ".htm";
            const std::string to = "/r" + std::to_string(i + 1) + ".htm";
            publish(site, {{"qvProduct", "Otro"}, {"qvVersion", "9999"}, {"qvClientSideName", "Otro.zip"},
                           {"qvDownload", "/otro.zip"}, {"qvRedirection", i % 2 ? site.url(to) : to}},
                    from);
        }
        publish(site, standardPage(site), "/r" + QByteArray::number(c.redirections) + ".htm");
        // Eleven hops exceed the limit: the check fails with two errors and downloads nothing.
        EXPECT_EQ(check(), c.followed);
        EXPECT_EQ(QFile::exists(target()), c.followed);
        EXPECT_EQ(count("DownloadError"), c.followed ? 0 : 2);
        if (c.followed) {
            EXPECT_EQ(wu.Page().Version, "0701");
            // Page holds only the last page's values, with no redirection left over from the hops.
            EXPECT_EQ(wu.Page().Redirection, "");
        }
        // Values announced by the hops never lead to a download.
        EXPECT_FALSE(QFile::exists(dir.filePath("Otro.zip")));
    }
}

TEST_F(WebUpdateTest, HttpRedirectionsAndRelativeAddresses)
{
    // A 301 moves the page; the bare "/moved.zip" on it is resolved against that page's host and
    // is itself redirected to the archive.
    site.redirect("/tavro.htm", "/pages/tavro.htm", 301);
    publish(site, with(standardPage(site), "qvDownload", "/moved.zip"), "/pages/tavro.htm");
    site.redirect("/moved.zip", QByteArray::fromStdString(site.url("/files/Tavro.zip")));
    EXPECT_TRUE(check()) << wu.LastError();
    EXPECT_EQ(readFile(target()), archive);

    // The address without a port takes HTTPPort; a bare path the page's host.
    events.clear();
    QFile::remove(target());
    wu.HTTPPort = site.port();
    wu.ProductInfo.SetProductUrl("127.0.0.1/pages/tavro.htm");
    EXPECT_EQ(wu.ProductInfo.URL(), "http://127.0.0.1/pages/tavro.htm");
    EXPECT_TRUE(wu.RunUpdateCheck());
    EXPECT_EQ(readFile(target()), archive);
}

TEST_F(WebUpdateTest, APageWithoutALengthIsRead)
{
    site.serve("/tavro.htm", SiteResponse(TestSite::versionPage(standardPage(site))).noLength());
    EXPECT_TRUE(check());
    // Without a length, the page's progress reports a total of 0.
    EXPECT_EQ(events.at(1).rfind("Download 0 ", 0), 0u) << events.at(1);
    EXPECT_EQ(readFile(target()), archive);
}

// Every failing download leaves the old archive as it was and nothing else
// in the folder, and reports through OnDownloadError once.
TEST_F(WebUpdateTest, DownloadFaultsKeepTheOldArchive)
{
    const test::MakerKey maker;
    ASSERT_FALSE(maker.publicKey.empty());
    const std::string key = maker.publicKey;
    // badSignature and wrongDigest are copies of the right values changed by test::altered.
    const std::string signature = maker.sign(archive);
    const std::string badSignature = test::altered(signature, 5);
    const std::string wrongDigest = test::altered(Sha256Hex(archive.toStdString()), 63);

    // "signature missing" shows that a set public key demands a signature. The last signature case
    // shows that a good signature does not excuse a wrong digest.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"missing archive", [&] { site.remove("/files/Tavro.zip"); }},
        {"error status", [&] { site.serve("/files/Tavro.zip", SiteResponse(archive, 500)); }},
        {"redirected to a missing file", [&] { site.redirect("/files/Tavro.zip", "/none.zip"); }},
        {"short file", [&] { site.serve("/files/Tavro.zip", SiteResponse(archive.left(1000)).announce(3000)); }},
        {"no length", [&] { site.serve("/files/Tavro.zip", SiteResponse(archive).noLength()); }},
        {"bad length", [&] { site.serve("/files/Tavro.zip", SiteResponse(archive).lengthText("3000x")); }},
        {"no download address", [&] { publish(site, with(standardPage(site), "qvDownload", "")); }},
        {"unsupported scheme",
         [&] { publish(site, with(standardPage(site), "qvDownload", "file:///etc/passwd")); }},
        {"digest mismatch", [&] { publish(site, with(standardPage(site), "qvSHA256", wrongDigest)); }},
        {"signature missing", [&] { wu.PublicKey = key; }},
        {"signature bad",
         [&] {
             wu.PublicKey = key;
             publish(site, with(standardPage(site), "qvSignature", badSignature));
         }},
        {"signature of the right archive, wrong digest",
         [&] {
             wu.PublicKey = key;
             publish(site, with(with(standardPage(site), "qvSignature", signature), "qvSHA256", wrongDigest));
         }},
        {"target folder missing",
         [&] {
             wu.OnGetClientFileName = [&](TWebUpdate&, std::string& path) {
                 path = dir.filePath("none/Tavro.zip").toStdString();
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        writeFile(target(), "old archive");
        site.file("/files/Tavro.zip", archive);
        publish(site, standardPage(site));
        // Resets what earlier cases set on the shared component.
        wu.PublicKey.clear();
        wu.OnGetClientFileName = nullptr;
        c.arrange();
        EXPECT_FALSE(check());
        EXPECT_EQ(count("DownloadError"), 1);
        // OnAfterDownload comes once, and last, even when the download fails.
        EXPECT_EQ(count("AfterDownload Tavro.zip"), 1);
        EXPECT_EQ(withoutProgress().back(), "AfterDownload Tavro.zip");
        EXPECT_FALSE(wu.TransferSucceeded());
        EXPECT_EQ(readFile(target()), "old archive");
        // Nothing but the old archive is left in the folder.
        EXPECT_EQ(folderFiles(), QStringList{"Tavro.zip"});
        EXPECT_FALSE(wu.LastError().empty());
    }
}

TEST_F(WebUpdateTest, CheckedArchivesAreAccepted)
{
    const test::MakerKey maker;
    ASSERT_FALSE(maker.publicKey.empty());
    const std::string key = maker.publicKey;
    const std::string signature = maker.sign(archive);
    std::string digest = Sha256Hex(archive.toStdString());
    std::string upper = digest;
    // The upper-case digest is accepted too, so digests compare without regard to case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* what;
        std::string digest, signature, key;
    } cases[] = {
        {"digest", digest, "", ""},
        {"digest in capitals", upper, "", ""},
        {"signature", "", signature, key},
        {"both", digest, signature, key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        writeFile(target(), "old archive");
        publish(site, with(with(standardPage(site), "qvSHA256", c.digest), "qvSignature", c.signature));
        // An empty key means no signature is demanded.
        wu.PublicKey = c.key;
        EXPECT_TRUE(check());
        EXPECT_EQ(count("DownloadError"), 0);
        // With uoOverwrite the component offers to overwrite the old archive.
        EXPECT_EQ(count("ClientFileExists Tavro.zip yes"), 1);
        EXPECT_EQ(readFile(target()), archive);
        EXPECT_EQ(folderFiles(), QStringList{"Tavro.zip"});
    }
}

TEST_F(WebUpdateTest, ClientFileNamesMustBeBareNames)
{
    // Names with a folder part, a drive prefix or a dot entry are refused before the archive is
    // requested.
    const char* names[] = {"../Tavro.zip", "sub/Tavro.zip", "sub\\Tavro.zip", "C:Tavro.zip", "..", "."};
    for (const char* clientName : names) {
        SCOPED_TRACE(clientName);
        events.clear();
        publish(site, with(standardPage(site), "qvClientSideName", clientName));
        EXPECT_FALSE(check());
        EXPECT_EQ(count("DownloadError"), 1);
        EXPECT_EQ(count("BeforeDownload Tavro.zip"), 0);
        EXPECT_TRUE(folderFiles().isEmpty());
        EXPECT_EQ(site.hits("/files/Tavro.zip"), 0);
    }
    events.clear();
    // An empty client name is refused as well.
    publish(site, with(standardPage(site), "qvClientSideName", ""));
    EXPECT_FALSE(check());
    EXPECT_EQ(count("DownloadError"), 1);
}

TEST_F(WebUpdateTest, AnExistingFileIsKeptWithoutOverwrite)
{
    writeFile(target(), "old archive");
    // Without uoOverwrite the found file ends the check with a download error, before any
    // BeforeDownload.
    wu.Options.clear();
    EXPECT_FALSE(check());
    EXPECT_EQ(withoutProgress(), (std::vector<std::string>{"BeforeGetInfo", "AfterGetInfo",
                                                           "UpdateAvailable 0693 0701", "BeforeShowInfo",
                                                           "ClientFileExists Tavro.zip no", "DownloadError"}));
    EXPECT_EQ(readFile(target()), "old archive");
}

// An abort stops the running transfer without OnDownloadError; OnAfterDownload
// still follows, and the old archive stays.
TEST_F(WebUpdateTest, AbortStopsTheTransfer)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"from a progress event",
         [&] {
             wu.OnDownload = [](TWebUpdate& w, std::int64_t total, std::int64_t) {
                 // The abort comes at the first progress event whose total is 3000, the archive's
                 // size.
                 if (total == 3000) w.AbortTransfer();
             };
         }},
        // The abort comes from the event loop once the site has the request:
        // the answer's thirty pieces are still to come.
        {"from a timer while waiting", [&] { abortOnRequest("/files/Tavro.zip", SiteResponse(archive).inPieces(100, 20)); }},
        {"while the page is read",
         [&] {
             abortOnRequest("/tavro.htm", SiteResponse(TestSite::versionPage(standardPage(site)) + QByteArray(3000, ' '))
                                              .inPieces(100, 20));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        writeFile(target(), "old archive");
        publish(site, standardPage(site));
        site.serve("/files/Tavro.zip", SiteResponse(archive).inPieces(100, 20));
        // Restores the handlers a previous case replaced.
        configure(wu);
        c.arrange();
        // An abort during the page read stops before the archive download begins, so no
        // OnAfterDownload follows.
        const bool pageAborted = std::string(c.what) == "while the page is read";
        EXPECT_FALSE(check());
        EXPECT_EQ(count("DownloadError"), 0);
        EXPECT_EQ(count("AfterDownload Tavro.zip"), pageAborted ? 0 : 1);
        EXPECT_FALSE(wu.TransferSucceeded());
        // Less than the whole archive has arrived.
        EXPECT_LT(wu.Received(), 3000);
        EXPECT_EQ(readFile(target()), "old archive");
        EXPECT_EQ(folderFiles(), QStringList{"Tavro.zip"});
    }
    // The next check starts afresh.
    configure(wu);
    publish(site, standardPage(site));
    site.file("/files/Tavro.zip", archive);
    EXPECT_TRUE(check());
    EXPECT_EQ(readFile(target()), archive);
}

TEST_F(WebUpdateTest, QuittingTheProgramDuringATransferIsAnAbort)
{
    writeFile(target(), "old archive");
    site.serve("/files/Tavro.zip", SiteResponse(archive).inPieces(100, 20));
    // The program is told to quit once the site has the request, with the
    // answer's thirty pieces still to come.
    site.handle("/files/Tavro.zip", [&](const tavro::test::SiteRequest&) {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        return SiteResponse(archive).inPieces(100, 20);
    });
    bool result = true;
    // The check starts inside exec, so the event loop is running when quit arrives. exec returns
    // only after the nested check has returned false.
    QTimer::singleShot(0, [&] { result = check(); });
    QCoreApplication::exec();
    EXPECT_FALSE(result);
    EXPECT_EQ(count("DownloadError"), 0);
    EXPECT_EQ(count("AfterDownload Tavro.zip"), 1);
    EXPECT_EQ(readFile(target()), "old archive");
    EXPECT_EQ(folderFiles(), QStringList{"Tavro.zip"});
}

TEST_F(WebUpdateTest, ACheckDuringACheckReturnsAtOnce)
{
    std::vector<bool> nested;
    // A check started from a progress event returns false at once. The four events are the page's
    // one and the archive's three, and the page is fetched only once.
    wu.OnDownload = [&](TWebUpdate& w, std::int64_t, std::int64_t) { nested.push_back(w.RunUpdateCheck()); };
    EXPECT_TRUE(check());
    ASSERT_EQ(nested.size(), 4u);   // the page and three chunks
    EXPECT_EQ(std::count(nested.begin(), nested.end(), true), 0);
    EXPECT_EQ(site.hits("/tavro.htm"), 1);
}

TEST_F(WebUpdateTest, HttpsWithACertificateTrustedOnlyForThisRun)
{
    // The certificate files go into the test's temporary folder.
    const test::TestCertificate certificate = test::makeTestCertificate(dir.path());
    ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
    TestSite secure(certificate);
    ASSERT_TRUE(secure.listening());
    // The download address is a bare path: it stays on https.
    publish(secure, with(standardPage(secure), "qvDownload", "/files/Tavro.zip"));
    secure.file("/files/Tavro.zip", archive);
    // The default configuration plus the test certificate as an authority, given only to clients
    // of the trusting cases.
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(certificate.certificate);

    // An untrusted certificate fails the page fetch with two errors, as in PageFaults. A
    // redirection from https to plain http is refused with one error, and the plain site records
    // no request.
    struct Case {
        const char* what;
        bool trust;
        std::function<void()> arrange;
        bool downloaded;
        int errors;
    } cases[] = {
        {"untrusted certificate", false, [] {}, false, 2},
        {"trusted certificate", true, [] {}, true, 0},
        {"redirected to plain http", true,
         [&] { secure.redirect("/files/Tavro.zip", QByteArray::fromStdString(site.url("/files/Tavro.zip"))); },
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        QFile::remove(target());
        site.forgetRequests();
        c.arrange();
        // A new client per case, so an SSL configuration never carries over.
        TWebUpdate client;
        configure(client);
        if (c.trust) client.SslConfiguration = trusted;
        client.ProductInfo.SetProductUrl(secure.url("/tavro.htm"));
        EXPECT_EQ(client.ProductInfo.URL().substr(0, 8), "https://");
        EXPECT_EQ(client.RunUpdateCheck(), c.downloaded);
        EXPECT_EQ(count("DownloadError"), c.errors);
        EXPECT_EQ(readFile(target()), c.downloaded ? archive : QByteArray("<missing>"));
        EXPECT_TRUE(site.requests().empty());
    }
}

}  // namespace
}  // namespace tavro::updater
