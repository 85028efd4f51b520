#include "WindowsTestSupport.h"

#include "platform/ipc/PeerEndpoint.h"
#include "platform/ipc/peer.h"
#include "storage/Tdm.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"

#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavro::test {
namespace {

class Peers : public ProgramTest {
protected:
    // One message as a peer writes it (peer.h): u32 message, u32 code, i32 data, little-endian.
    static std::string peerMessage(std::uint32_t message, std::uint32_t code, std::int32_t data)
    {
        std::string out;
        for (std::uint32_t v : {message, code, std::uint32_t(data)})
            for (int b = 0; b < 4; ++b) out.push_back(char((v >> (8 * b)) & 0xFF));
        return out;
    }
    // Writes the bytes to the window behind the handle on one connection.
    static ::testing::AssertionResult sendAsPeer(std::uint32_t handle, const std::string& bytes)
    {
        char dir[256];
        if (tavro_peer_run_dir(dir, sizeof dir, 0) != 0) return ::testing::AssertionFailure() << "no run folder";
        char path[300];
        std::snprintf(path, sizeof path, "%s/h%08X", dir, unsigned(handle));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path, std::min(std::strlen(path), sizeof addr.sun_path - 1));
        const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                          ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
        if (fd >= 0) ::close(fd);
        return sent ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "could not post to " << path;
    }
    // The import block under a name of this process, so that copies of the suite run side by side.
    static std::string importBlockName()
    {
        return std::string(importblock::kName) + std::to_string(::getpid());
    }
    // A stand-in for the import program beside the program: it only starts.
    void fakeImportProgram()
    {
        dm->ImportShareName = importBlockName();
        const std::string folder = root + "/program";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string exe = folder + "/" + kImportProgram;
        QFile f(QString::fromStdString(exe));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dmVacas->programDir = folder;
    }
    // What the import program does when it has converted a file.
    void answerAsImportProgram(const std::string& name, int lengthByte, std::uint8_t flag = 1)
    {
        auto* block = static_cast<std::uint8_t*>(tavro_peer_open_block(importBlockName().c_str(), importblock::kSize));
        ASSERT_NE(block, nullptr);
        std::uint32_t handle = 0;
        for (int i = 0; i < 4; ++i) handle |= std::uint32_t(block[204 + i]) << (8 * i);
        EXPECT_EQ(handle, frmMain->peerHandle());
        EXPECT_EQ(block[208], 0);
        block[101] = std::uint8_t(lengthByte);
        std::memcpy(block + 102, name.data(), std::min<std::size_t>(name.size(), 110));
        block[208] = flag;
        tavro_peer_close_block(block, importblock::kSize);
        const std::size_t before = handled.size();
        ASSERT_EQ(tavro_peer_post(handle, WM_MAINCMD, MC_IMPORT_DONE, 0), 0);
        ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_IMPORT_DONE)));
    }
    bool blockExists() const
    {
        void* view = tavro_peer_open_block(importBlockName().c_str(), importblock::kSize);
        if (view) tavro_peer_close_block(view, importblock::kSize);
        return view != nullptr;
    }
};

// A second start finds the running one, posts MC_ACTIVATE and ends without
// making anything.
TEST_F(Peers, ASecondProcessActivatesTheRunningOneAndEnds)
{
    writeSettings(makeWorkFile("Vacas.qvv"));
    ASSERT_EQ(start({}, true), TavroApplication::Outcome::Running);
    ASSERT_TRUE(WAIT_UNTIL(handled.size() >= 3));
    ASSERT_TRUE(frmMain->listeningAsInstance());

    const QString secondData = QString::fromStdString(root + "/second");
    QDir().mkpath(secondData);
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", secondData);
    env.insert("XDG_CONFIG_HOME", secondData);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(TAVRO_WEB_PROGRAM, {});
    ASSERT_TRUE(second.waitForStarted(30000));
    ASSERT_TRUE(WAIT_UNTIL(second.state() == QProcess::NotRunning));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WAIT_UNTIL(handledCode(MC_ACTIVATE)));
    EXPECT_TRUE(QDir(secondData).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the second process made no module";
}

// Peers may post only MC_ACTIVATE and MC_IMPORT_DONE.
TEST_F(Peers, PeersReachOnlyTheirTwoCodes)
{
    startRunning("Vacas.qvv", true);
    const std::uint32_t handle = frmMain->peerHandle();
    ASSERT_NE(handle, 0u);
    const std::size_t before = handled.size();
    // One connection keeps the messages in order, so the accepted code sent
    // last is the sentinel: once it has run, every refused one would have too.
    std::string bytes;
    for (std::uint32_t code : {1u, 2u, 6u, 7u, 8u, 15u, 16u, 17u, 18u}) bytes += peerMessage(WM_MAINCMD, code, 3);
    bytes += peerMessage(WM_FORMULACMD, 3, 0) + peerMessage(WM_MAINCMD, MC_ACTIVATE, 0);
    ASSERT_TRUE(sendAsPeer(handle, bytes));
    ASSERT_TRUE(WAIT_UNTIL(handledSince(before, MC_ACTIVATE)));
    ASSERT_TRUE(drainPostedEvents());
    // The formula list's activation notices (code 6) are the program's own.
    std::vector<int> heard;
    for (auto it = handled.begin() + long(before); it != handled.end(); ++it)
        if (*it != MC_WINDOW_ACTIVE) heard.push_back(*it);
    EXPECT_EQ(heard, std::vector<int>{MC_ACTIVATE});
    EXPECT_TRUE(ipc::peerRefusal(getuid() + 1, getuid()).has_value()) << "another user is refused";
}

TEST_F(Peers, TheImportExchange)
{
    const std::string imported = makeWorkFile("Importado.qvv");
    const std::string other = makeWorkFile("Otro.qvv");
    startRunning("Vacas.qvv", true);
    fakeImportProgram();

    // The block carries the handle and a cleared flag; the answer is asked and the file opens.
    dmVacas->al.action("acImport")->trigger();
    ASSERT_TRUE(dm->ImportShare.mapped());
    prompts.results = {DialogResult::Yes};
    answerAsImportProgram(imported, int(imported.size()));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Se ha importado el archivo '" + imported + "'. ¿Desea abrir este archivo?");
    EXPECT_EQ(WorkFileName, imported);
    EXPECT_FALSE(dm->ImportShare.mapped()) << "released";
    EXPECT_FALSE(blockExists());

    // Declined: nothing opens, the block goes too.
    prompts.asked.clear();
    dmVacas->al.action("acImport")->trigger();
    prompts.results = {DialogResult::No};
    answerAsImportProgram(other, int(other.size()));
    EXPECT_EQ(WorkFileName, imported);
    EXPECT_FALSE(blockExists());

    // A length byte past the 100 reserved bytes is clamped.
    prompts.asked.clear();
    dmVacas->al.action("acImport")->trigger();
    prompts.results = {DialogResult::No};
    answerAsImportProgram(std::string(110, 'x'), 250);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Se ha importado el archivo '" + std::string(100, 'x') + "'. ¿Desea abrir este archivo?");

    // A flag left at 0: no question, block released.
    prompts.asked.clear();
    dmVacas->al.action("acImport")->trigger();
    answerAsImportProgram(other, int(other.size()), 0);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(blockExists());

    // A name that leaves its folder is refused after the question.
    prompts.asked.clear();
    dmVacas->al.action("acImport")->trigger();
    prompts.results = {DialogResult::Yes, DialogResult::Ok};
    const std::string escaping = root + "/files/../files/Otro.qvv";
    answerAsImportProgram(escaping, int(escaping.size()));
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[1], "El nombre del archivo importado no es válido: \"" + escaping + "\"");
    EXPECT_EQ(WorkFileName, imported);
}

TEST_F(Peers, ImportBlockIsReusedAndReleasedWhenTheProgramIsMissing)
{
    startRunning("Vacas.qvv", true);
    fakeImportProgram();
    dmVacas->al.action("acImport")->trigger();
    const void* view = dm->ImportShare.View();
    dmVacas->al.action("acImport")->trigger();
    EXPECT_EQ(dm->ImportShare.View(), view) << "a second import reuses the block";

    dmVacas->programDir = root + "/nowhere";
    prompts.results = {DialogResult::Ok};
    dmVacas->al.action("acImport")->trigger();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No existe el programa kel2dbv.Exe"});
    EXPECT_FALSE(dm->ImportShare.mapped());
    EXPECT_FALSE(blockExists());
}

TEST(ImportedFileName, StaysInTheFolderItNames)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    QDir().mkpath(dir.filePath("sub"));
    QDir().mkpath(dir.filePath("other"));
    for (const char* f : {"A.qvv", "sub/B.qvv", "other/C.qvv"}) {
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir.filePath("other/C.qvv"), dir.filePath("sub/link.qvv")));
    struct Case { std::string name; std::string expected; };
    const std::vector<Case> cases = {
        {"A.qvv", base + "/A.qvv"},
        {base + "/sub/B.qvv", base + "/sub/B.qvv"},
        {"sub\\B.qvv", base + "/sub/B.qvv"},
        {"sub/../other/C.qvv", ""},
        {"../A.qvv", ""},
        {"./A.qvv", ""},
        {base + "/sub/link.qvv", ""},   // a link out of its folder
        {"Falta.qvv", ""},
        {"", ""},
        {"A\n.qvv", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ResolveImportedFile(c.name, base, &error), c.expected) << c.name;
        EXPECT_EQ(error.empty(), !c.expected.empty()) << c.name;
    }
}

}  // namespace
}  // namespace tavro::test
