/*
 * Builds, under one temporary root, the folders, settings files, program images and archives that
 * a ProductUpdater run needs, and serves version pages and archives from a TestSite owned by the
 * same UpdateScenario. The path helpers give absolute folders ending in '/', and the writers
 * append file names to them. options() then points an updater at those folders and at the site, so
 * a scenario is filled in before the updater is made. Recorder hooks every sink of an updater into
 * vectors, which tests inspect after waitForRun has let the event loop run to the end.
 */
#pragma once
// An installation of the maker's products made by a test, and the update
// site that serves it: a Program Files folder with "Korvena/<product>/", the
// updater's own folder, "UPDATE.INI" files, programs with version blocks,
// version pages and zip archives on a TestSite.
//
//   UpdateScenario s;
//   s.suite(s.install("Tavro"), s.suiteText("Suite Tavro", {{"Tavro", "tavro", "TavroWeb"}}));
//   s.program(s.install("Tavro"), "TavroWeb.EXE", "693");
//   s.publish("tavro", "0701", "Tavro.zip", s.zip({{"TavroWeb.EXE", s.programBytes("0701")}}));
//   ProductUpdater updater(s.options());

#include "updater/ProductUpdater.h"
#include "updater/VersionInfoWriter.h"

#include "support/TestSite.h"
#include "support/WaitUntil.h"
#include "updater/ProgramImageBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavro::updater::test {

using ::tavro::test::SiteResponse;
using ::tavro::test::TestSite;

// One "[AppN]" section of UPDATE.INI: the four fields become Nombre, URL, EXE and ZIP in that
// order; zip defaults to empty, so a three-value initializer writes an empty "ZIP=" line.
struct SuiteEntry {
    std::string nombre, url, exe, zip = "";
};

struct ZipItem {
    std::string name;
    QByteArray data;
};

// Makes the parent folders first, so a file can go into an install folder no test has created yet;
// an ASSERT failure here returns from this helper only, and the calling test goes on.
inline void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as the text "<missing>", so comparing it with expected bytes
// fails visibly instead of matching an empty file.
inline QByteArray readBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Lets events through until the run is over.
inline void waitForRun(ProductUpdater& updater)
{
    EXPECT_TRUE(::tavro::test::waitUntil([&] { return !updater.Running(); }, "the end of the update run"));
}

class UpdateScenario {
public:
    // EXPECT is used because ASSERT cannot be used in a constructor; both folders exist before any
    // test writes into them.
    UpdateScenario()
    {
        EXPECT_TRUE(root.isValid());
        EXPECT_TRUE(site.listening());
        QDir().mkpath(QString::fromStdString(programFiles()));
        QDir().mkpath(QString::fromStdString(own()));
    }

    // root.path() has no trailing slash, hence the inserted "/"; a relative path ending in '/'
    // gives a folder.
    std::string path(const std::string& relative) const { return root.path().toStdString() + "/" + relative; }
    // Folders, each ending in '/'.
    std::string programFiles() const { return path("Archivos de programa/"); }
    std::string install(const std::string& product) const
    {
        return programFiles() + "Korvena/" + product + "/";
    }
    std::string own() const { return path("actualizador/"); }

    // The site address is the site's root, and a runDelayMs of zero lets the run start without its
    // delay; each call makes a fresh Options value.
    ProductUpdater::Options options() const
    {
        ProductUpdater::Options o;
        o.settings.SiteAddress = site.url("/");
        o.settings.ProgramFiles = programFiles();
        o.ownFolder = own();
        o.runDelayMs = 0;
        return o;
    }
    // The component of the updater talks to the test site only.
    static void direct(ProductUpdater& updater) { updater.Web().Proxy = QNetworkProxy(QNetworkProxy::NoProxy); }

    // A non-empty count replaces the Apps value, so a test can announce more or fewer sections
    // than it writes. Sections are numbered from 1 with CRLF line ends: suiteText("S", {{"a", "u",
    // "e"}}) gives
    // "[Principal]\r\nSuite=S\r\nApps=1\r\n\r\n[App1]\r\nNombre=a\r\nURL=u\r\nEXE=e\r\nZIP=\r\n".
    static std::string suiteText(const std::string& suite, const std::vector<SuiteEntry>& apps,
                                 const std::string& count = "")
    {
        std::string text = "[Principal]\r\nSuite=" + suite + "\r\nApps=" +
                           (count.empty() ? std::to_string(apps.size()) : count) + "\r\n";
        for (std::size_t n = 0; n < apps.size(); ++n)
            text += "\r\n[App" + std::to_string(n + 1) + "]\r\nNombre=" + apps[n].nombre + "\r\nURL=" +
                    apps[n].url + "\r\nEXE=" + apps[n].exe + "\r\nZIP=" + apps[n].zip + "\r\n";
        return text;
    }
    void suite(const std::string& folder, const std::string& text) const
    {
        writeBytes(folder + "UPDATE.INI", QByteArray::fromStdString(text));
    }

    // A Windows program (or one of our ELF programs) whose ProductVersion is version.
    static QByteArray programBytes(const std::string& version, bool elf = false)
    {
        VersionInfo info;
        info.fileVersion = {1, 1, 0, 0};
        info.productVersion = info.fileVersion;
        info.tables = {{"280A04E4", {{"ProductName", "Korvena"}, {"ProductVersion", version}}}};
        info.translations = {{0x280A, 0x04E4}};
        const Image block = versionInfoBytes(info);
        const Image image = elf ? buildElf(block) : buildPe(block);
        return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    }
    void program(const std::string& folder, const std::string& name, const std::string& version,
                 bool elf = false) const
    {
        writeBytes(folder + name, programBytes(version, elf));
    }

    // libzip writes to a file, so each archive is made as "made-N.zip" under root, read back and
    // removed. zips_ is mutable so this const method still gives each call its own name. A failed
    // open yields empty bytes.
    QByteArray zip(const std::vector<ZipItem>& items) const
    {
        const std::string file = path("made-" + std::to_string(zips_++) + ".zip");
        int error = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        if (!archive) return {};
        for (const ZipItem& item : items) {
            // With freep 0, libzip does not free item.data; the buffers belong to items, which
            // outlive zip_close, where libzip reads them.
            zip_source_t* source = zip_source_buffer(archive, item.data.constData(),
                                                     static_cast<zip_uint64_t>(item.data.size()), 0);
            EXPECT_GE(zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << item.name;
        }
        EXPECT_EQ(zip_close(archive), 0);
        QByteArray bytes = readBytes(file);
        QFile::remove(QString::fromStdString(file));
        return bytes;
    }

    // The version page "<url>.htm" announcing version with archive clientName
    // at "/files/<clientName>"; extra values go after the standard ones.
    void publish(const std::string& url, const std::string& version, const std::string& clientName,
                 const QByteArray& archive, const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        // The four standard values come first and extras are appended after them; qvDownload is an
        // absolute address on this site, matching the "/files/" path the archive is served at.
        std::vector<std::pair<std::string, std::string>> values = {
            {"qvProduct", "Korvena"},
            {"qvVersion", version},
            {"qvDownload", site.url("/files/" + clientName)},
            {"qvClientSideName", clientName}};
        values.insert(values.end(), extra.begin(), extra.end());
        site.page(QByteArray::fromStdString("/" + url + ".htm"), TestSite::versionPage(values));
        site.file(QByteArray::fromStdString("/files/" + clientName), archive);
    }

    QTemporaryDir root;
    TestSite site;

private:
    mutable int zips_ = 0;
};

// Every sink of an updater written down.
struct Recorder {
    // The lambdas capture this, so the Recorder must stay at one address and outlive every
    // callback the updater makes.
    explicit Recorder(ProductUpdater& updater)
    {
        updater.OnLog = [this](const std::string& text) { texts.push_back(text); };
        // A clear empties the recorded texts as well as counting, so texts holds only what came
        // after the last clear.
        updater.OnClearLog = [this] { texts.clear(); ++clears; };
        updater.OnShowPage = [this](int page) { pages.push_back(page); };
        updater.OnProgress = [this](std::int64_t maximum, std::int64_t position) {
            // Only non-negative maxima are kept, so a call with a negative maximum updates the
            // position alone; progress stays -1 until the first call.
            if (maximum >= 0) maxima.push_back(maximum);
            progress = position;
        };
        updater.OnAbortEnabled = [this](bool enabled) { abortStates.push_back(enabled); };
        updater.OnRunning = [this](bool running) { runningStates.push_back(running); };
    }
    std::vector<std::string> lines() const { return logLines(texts); }
    // The lines from the first that equals `from` on.
    std::vector<std::string> linesFrom(const std::string& from) const
    {
        const std::vector<std::string> all = lines();
        const auto at = std::find(all.begin(), all.end(), from);
        return {at, all.end()};
    }

    std::vector<std::string> texts;
    int clears = 0;
    std::vector<int> pages;
    std::vector<std::int64_t> maxima;
    std::int64_t progress = -1;
    std::vector<bool> abortStates, runningStates;
};

}  // namespace tavro::updater::test
