#include "platform/fs/WholeFile.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

class WholeFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    int entries() const
    {
        return int(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
    }
    QTemporaryDir dir;
};

// The new bytes replace the old ones whole and keep the file's permissions;
// nothing is left beside it.
TEST_F(WholeFileTest, ReplacesTheBytesAndKeepsThePermissions)
{
    const std::string f = path("informe.txt");
    ASSERT_TRUE(writeFileBytes(f, "antes"));
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    replaceFileWhole(f, "después");
    EXPECT_EQ(readFileBytes(f), "después");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1);
}

// A link at the name: followed, the file it leads to is replaced and the
// link stays; replaced, the link itself gives way and what it led to keeps
// its bytes.
TEST_F(WholeFileTest, ALinkIsFollowedOrReplacedItself)
{
    for (const AtLink atLink : {AtLink::Follow, AtLink::Replace}) {
        const bool follow = atLink == AtLink::Follow;
        SCOPED_TRACE(follow ? "followed" : "replaced");
        const std::string far = path(follow ? "lejos-1" : "lejos-2"), name = path(follow ? "enlace-1" : "enlace-2");
        ASSERT_TRUE(writeFileBytes(far, "antes"));
        ASSERT_EQ(::symlink(far.c_str(), name.c_str()), 0);
        replaceFileWhole(name, "nuevo", atLink);
        EXPECT_EQ(readFileBytes(far), follow ? "nuevo" : "antes");
        EXPECT_EQ(readFileBytes(name), "nuevo");
        struct stat st {};
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), follow);
    }
    EXPECT_EQ(entries(), 4);
}

// A failure says why in the user's words, and leaves nothing behind.
TEST_F(WholeFileTest, AFailureSaysWhyInTheUsersWords)
{
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {path("no/hay/carpeta.txt"), "no existe el archivo o la carpeta"},
        {path("carpeta"), "no es un archivo normal"},
    };
    ASSERT_EQ(::mkdir(path("carpeta").c_str(), 0700), 0);
    for (const auto& c : cases) {
        try {
            replaceFileWhole(c.path, "x");
            ADD_FAILURE() << c.path << " was written";
        } catch (const WholeFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(entries(), 1);
}

}  // namespace
}  // namespace tavro
