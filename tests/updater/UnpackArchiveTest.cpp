/*
 * Tests unpackArchive against ZIP archives built on the fly with libzip. Each test describes its
 * members as ZipEntry values, writes them to an archive, unpacks it into a scratch target folder,
 * and checks the problem reported for each entry, the files left behind, their modes and the
 * overall result. The UnpackTree fixture surrounds every unpacking with a snapshot of everything
 * outside the target folder, compared before and after, and with a scan for leftover names
 * containing ".tavro-". Table-driven cases empty the target folder before each row and may first
 * plant links or files in it, so every row starts from a known tree.
 */
#include "updater/UnpackArchive.h"

#include "support/WaitUntil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavro::updater;
namespace fs = std::filesystem;
using P = UnpackProblem;

namespace {

// One archive member for writeZip. The flags are independent, and an entry with neither unixMode
// nor dos keeps libzip's default external attributes.
struct ZipEntry {
    ZipEntry(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    std::string name;
    std::string data;
    std::optional<std::uint32_t> unixMode;  // type and permission bits, made on Unix
    bool dos = false;                       // made on a system without Unix modes
    bool folder = false;
    bool store = false;                     // not compressed
};

// The mode holds the file type bits as well: 0100755 is a regular executable file, and 0120777 is
// a symbolic link whose data is the link target.
ZipEntry unixFile(std::string name, std::string data, std::uint32_t mode) {
    ZipEntry e{std::move(name), std::move(data)};
    e.unixMode = mode;
    return e;
}
ZipEntry dosFile(std::string name, std::string data) {
    ZipEntry e{std::move(name), std::move(data)};
    e.dos = true;
    return e;
}
ZipEntry storedFile(std::string name, std::string data) {
    ZipEntry e{std::move(name), std::move(data)};
    e.store = true;
    return e;
}
ZipEntry folder(std::string name) {
    ZipEntry e{std::move(name), {}};
    e.folder = true;
    return e;
}

// Writes the entries to path, replacing any existing archive. An ASSERT_* failure inside this void
// helper only returns from the helper, so the calling test carries on after it.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& e : entries) {
        zip_int64_t index;
        if (e.folder) {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // Freeing is off (last argument 0), so the entries' strings must stay alive until
            // zip_close, when libzip reads the buffers.
            zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
            // ZIP_FL_ENC_RAW keeps the name bytes as given, so backslashes, drive letters and
            // UTF-8 accents reach the unpacker unchanged.
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
        const auto i = static_cast<zip_uint64_t>(index);
        // Unix keeps st_mode in the high 16 bits of the external attributes, hence the shift; the
        // low 16 bits stay zero.
        if (e.unixMode) zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, *e.unixMode << 16);
        // A DOS origin with zero attributes gives the unpacker no Unix mode to use for this entry.
        if (e.dos) zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0);
        if (e.store) zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The permissions are set only after the text is written, so a read-only mode such as 0444 does
// not block the write itself.
void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// lstat describes a link itself, not its target. Only the permission, setuid, setgid and sticky
// bits are kept, so 0100755 gives 0755. If lstat fails, st stays zeroed and the result is 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A scratch tree: the target folder, a folder beside it with a file that must stay as it is,
// and the archive. After every unpacking nothing outside the target folder has changed.
class UnpackTree : public ::testing::Test {
protected:
    // The files outside/keep.txt and root/x are bait: rows aim "../x" and
    // "a/../../outside/keep.txt" at them, and both must still read "untouched".
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        target_ = root_ / "target";
        outside_ = root_ / "outside";
        archive_ = (root_ / "update.zip").string();
        fs::create_directories(target_);
        fs::create_directories(outside_);
        writeFile(outside_ / "keep.txt", "untouched");
        writeFile(root_ / "x", "untouched");
    }

    // Every path under the root but inside the target folder, with its contents.
    std::map<std::string, std::string> outsideTarget() const {
        // Maps each path under the root to its contents, "link" or "folder". The target's subtree
        // and the archive are skipped, so comparing two snapshots catches any write that escaped
        // the target.
        std::map<std::string, std::string> found;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path p = it->path();
            if (p == target_) {
                // Skips both the target entry and everything beneath it.
                it.disable_recursion_pending();
                continue;
            }
            if (p.string() == archive_) continue;
            found[p.string()] = it->is_symlink() ? "link" : it->is_regular_file() ? contents(p) : "folder";
        }
        return found;
    }

    // A name containing ".tavro-" that survives an unpacking counts as a leftover temporary file
    // and fails the test.
    void expectNoTemporaryFiles() const {
        for (const auto& e : fs::recursive_directory_iterator(target_))
            EXPECT_EQ(e.path().filename().string().find(".tavro-"), std::string::npos) << e.path();
    }

    // The snapshot is taken after the archive is written, so the archive file is not part of the
    // difference; both guards then run on every unpacking.
    UnpackResult unpack(const std::vector<ZipEntry>& entries, const UnpackLimits& limits = {}) {
        writeZip(archive_, entries);
        const auto before = outsideTarget();
        UnpackResult result = unpackArchive(archive_, target_.string(), limits);
        EXPECT_EQ(outsideTarget(), before) << "something changed outside the target folder";
        expectNoTemporaryFiles();
        return result;
    }

    QTemporaryDir dir_;
    fs::path root_, target_, outside_;
    std::string archive_;
};

// Lists each entry's problem in result order, so it can be compared element by element with a
// Case's expected list.
std::vector<P> problems(const UnpackResult& r) {
    std::vector<P> out;
    for (const auto& e : r.entries) out.push_back(e.problem);
    return out;
}

struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::vector<P> problems;                              // one per entry
    std::vector<std::pair<std::string, std::string>> files;  // in the target folder afterwards
    // Runs on the freshly emptied target before unpacking, to plant the links or files the entries
    // must cope with.
    std::function<void(const fs::path& target)> prepare = nullptr;
};

}  // namespace

TEST_F(UnpackTree, WritesOnlyEntriesThatStayInTheFolder) {
    const Case cases[] = {
        {"files and folders",
         {{"a.txt", "A"}, folder("sub/"), {"sub/deep/b.txt", "B"}},
         {P::None, P::None, P::None},
         {{"a.txt", "A"}, {"sub/deep/b.txt", "B"}}},
        {"backslashes as folder separators",
         {{"win\\c.txt", "C"}, {".\\d.txt", "D"}},
         {P::None, P::None},
         {{"win/c.txt", "C"}, {"d.txt", "D"}}},
        {"accents in names", {{"añadido/ñandú.txt", "Ñ"}}, {P::None}, {{"añadido/ñandú.txt", "Ñ"}}},
        {"parent folder", {{"../x", "evil"}, {"ok.txt", "ok"}}, {P::ParentFolder, P::None}, {{"ok.txt", "ok"}}},
        {"parent folder with backslashes", {{"a\\..\\..\\x", "evil"}}, {P::ParentFolder}, {}},
        {"parent folder in the middle", {{"a/../../outside/keep.txt", "evil"}}, {P::ParentFolder}, {}},
        {"absolute", {{"/abs", "evil"}, {"\\abs2", "evil"}}, {P::AbsoluteName, P::AbsoluteName}, {}},
        {"drives", {{"C:\\x", "evil"}, {"c:x", "evil"}, {"D:/x", "evil"}},
         {P::DriveName, P::DriveName, P::DriveName}, {}},
        {"names without a file", {folder("./"), {"./.", "x"}},
         {P::EmptyName, P::EmptyName}, {}},
        {"symbolic links",
         {unixFile("link", "/etc/passwd", 0120777u), unixFile("up", "..", 0120777u), {"after.txt", "after"}},
         {P::Link, P::Link, P::None},
         {{"after.txt", "after"}}},
        {"a link in the tree leading out",
         {{"out/x", "evil"}, {"out/new/y", "evil"}, folder("out")},
         {P::OutsideFolder, P::OutsideFolder, P::OutsideFolder},
         {},
         [](const fs::path& target) { fs::create_directory_symlink("../outside", target / "out"); }},
        {"a link in the tree leading within it",
         {{"inner/z.txt", "Z"}},
         {P::None},
         {{"real/z.txt", "Z"}},
         [](const fs::path& target) {
             fs::create_directories(target / "real");
             fs::create_directory_symlink("real", target / "inner");
         }},
        {"a link in the tree is replaced, not followed",
         {{"keep-link", "new"}},
         {P::None},
         {{"keep-link", "new"}},
         [](const fs::path& target) { fs::create_symlink("../outside/keep.txt", target / "keep-link"); }},
        {"a file where a folder is, and a folder where a file is",
         {{"dir", "file"}, {"file.txt/inner", "x"}},
         {P::NotAFile, P::NotAFile},
         {{"file.txt", "old"}},
         [](const fs::path& target) {
             fs::create_directories(target / "dir");
             writeFile(target / "file.txt", "old");
         }},
    };
    // Each row removes and recreates the target, so nothing one row leaves behind reaches the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target_);
        fs::create_directories(target_);
        if (c.prepare) c.prepare(target_);
        const UnpackResult result = unpack(c.entries);
        // Refused entries are reported per entry; the archive-wide error stays empty for every row
        // here.
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_EQ(problems(result), c.problems);
        bool allWritten = true;
        for (const auto& e : result.entries) {
            // An entry carries a message exactly when it is not ok, and the whole result succeeds
            // only if every entry was written.
            EXPECT_EQ(e.message.empty(), e.ok()) << e.name;
            allWritten = allWritten && e.ok();
        }
        EXPECT_EQ(result.succeeded(), allWritten);
        for (const auto& [path, text] : c.files) {
            // symlink_status keeps a surviving link from passing as a file, as in the keep-link
            // row, where the old link must have become a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target_ / path))) << path;
            EXPECT_EQ(contents(target_ / path), text) << path;
        }
    }
    EXPECT_FALSE(fs::exists(root_ / "abs"));
    EXPECT_EQ(contents(outside_ / "keep.txt"), "untouched");
}

// As the rows show, Unix entries keep their permission bits but never more than 0755: 0777 and
// 04755 both become 0755, while 0600 stays. DOS entries take the mode of the file they replace, or
// 0644 when the file is new. A Unix mode wins over a read-only old file.
TEST_F(UnpackTree, ModesComeFromUnixArchivesElseFromTheReplacedFile) {
    writeFile(target_ / "kept700", "old", 0700);
    writeFile(target_ / "readonly", "old", 0444);
    writeFile(target_ / "unix-over-readonly", "old", 0444);
    const struct {
        ZipEntry entry;
        mode_t expected;
    } cases[] = {
        {unixFile("exe", "x", 0100755u), 0755},
        {unixFile("all", "x", 0100777u), 0755},
        {unixFile("setuid", "x", 0104755u), 0755},
        {unixFile("private", "x", 0100600u), 0600},
        {unixFile("unix-over-readonly", "new", 0100644u), 0644},
        {dosFile("kept700", "new"), 0700},
        {dosFile("readonly", "new"), 0444},
        {dosFile("fresh", "new"), 0644},
    };
    std::vector<ZipEntry> entries;
    for (const auto& c : cases) entries.push_back(c.entry);
    // All eight entries go into one archive, so replaced and new files are handled in a single
    // unpacking.
    const UnpackResult result = unpack(entries);
    EXPECT_TRUE(result.succeeded());
    for (const auto& c : cases) {
        EXPECT_EQ(modeOf(target_ / c.entry.name), c.expected) << c.entry.name;
        EXPECT_EQ(contents(target_ / c.entry.name), c.entry.data) << c.entry.name;
    }
}

// A running program cannot be opened for writing ("text file busy"); it is replaced by rename,
// and the running copy goes on undisturbed.
TEST_F(UnpackTree, ReplacesARunningProgram) {
    // A copy of /bin/sleep runs from inside the target, so the file being replaced is really busy.
    const fs::path program = target_ / "prog";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, static_cast<fs::perms>(0755));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, _exit skips the test framework's teardown if execl fails; 127 marks the failed
    // exec.
    if (child == 0) {
        ::execl(program.c_str(), "prog", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the program really runs from that file.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    std::error_code ignored;
    // /proc/<pid>/exe names the program file only after execl has replaced the child's image;
    // before that it still names the test program.
    ASSERT_TRUE(WAIT_UNTIL(fs::read_symlink(exe, ignored) == program));
    // Confirms the precondition: on Linux a running program cannot be opened for writing, so
    // writing in place would fail here.
    const int inPlace = ::open(program.c_str(), O_WRONLY);
    EXPECT_LT(inPlace, 0) << "a running program should not open for writing";
    if (inPlace >= 0) ::close(inPlace);

    const UnpackResult result = unpack({unixFile("prog", "#!/bin/sh\necho new\n", 0100755u)});
    EXPECT_TRUE(result.succeeded()) << (result.entries.empty() ? result.error : result.entries[0].message);
    EXPECT_EQ(contents(program), "#!/bin/sh\necho new\n");
    EXPECT_EQ(modeOf(program), 0755u);
    // With WNOHANG, waitpid returns 0 while the child still runs; sleep 30 far outlasts the
    // unpacking, so any other value means the old program stopped.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the running program was disturbed";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// The default limit is 1 GiB. Here the limit is 1 MiB (1048576), and the two 600 KiB entries
// declare 1228800 bytes together, so the archive is refused before anything is written, not even
// the small first entry.
TEST_F(UnpackTree, RefusesArchivesDeclaringTooMuchBeforeWriting) {
    EXPECT_EQ(UnpackLimits{}.maxTotalBytes, std::uint64_t{1} << 30);
    const std::string zeros(600 * 1024, '\0');
    const UnpackResult result = unpack({{"first", "small"}, {"a", zeros}, {"b", zeros}},
                                       UnpackLimits{1024 * 1024});
    EXPECT_FALSE(result.succeeded());
    EXPECT_NE(result.error.find("declara más datos"), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST_F(UnpackTree, DamagedDataFailsTheEntryAndLeavesTheOldFile) {
    writeFile(target_ / "damaged", "old");
    // Stored, not compressed, so the payload appears verbatim in the archive bytes and can be
    // found and altered.
    writeZip(archive_, {{"good", "fine"}, storedFile("damaged", "PAYLOAD-PAYLOAD-PAYLOAD")});
    {  // flip one byte of the stored data: the checksum no longer matches
        std::string bytes = contents(archive_);
        const auto at = bytes.find("PAYLOAD-PAYLOAD");
        ASSERT_NE(at, std::string::npos);
        // Changes the fourth byte of the first match, the 'L', keeping the size intact so that
        // only the checksum can reveal it.
        bytes[at + 3] = 'X';
        std::ofstream(archive_, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Called directly rather than through unpack, which would rewrite the archive and undo the
    // edit.
    const UnpackResult result = unpackArchive(archive_, target_.string());
    // Only the damaged entry fails: the good entry is still written, and the old file stays
    // instead of a half-written one.
    EXPECT_EQ(problems(result), (std::vector<P>{P::None, P::ReadFailed}));
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(contents(target_ / "damaged"), "old");
    EXPECT_EQ(contents(target_ / "good"), "fine");
    expectNoTemporaryFiles();
}

TEST_F(UnpackTree, AnArchiveThatCannotBeOpenedIsAnError) {
    writeFile(root_ / "not.zip", "this is no archive");
    const struct {
        std::string archive, target;
    } cases[] = {
        {(root_ / "not.zip").string(), target_.string()},
        {(root_ / "missing.zip").string(), target_.string()},
        {(root_ / "not.zip").string(), (root_ / "no-such-folder").string()},
    };
    // Each row fails as a whole: an archive-wide error, no success and no entries at all.
    for (const auto& c : cases) {
        const UnpackResult result = unpackArchive(c.archive, c.target);
        EXPECT_FALSE(result.error.empty()) << c.archive;
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.entries.empty());
    }
}
