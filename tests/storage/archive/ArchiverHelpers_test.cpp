/*
 * Tests the archive helper routines: path shortening and separators, DOS-style masks, drive and
 * disk queries on a platform without drive letters, file sizes, dates and attributes, and the
 * per-user temporary folder. Dialog tests run against ScriptedPrompts, which hands out scripted
 * results and texts in order and records each question. Each test therefore sets its script before
 * the calls that consume it. The message tests show that setting a language or assigning a message
 * table changes what DialogTexts() returns afterwards. A final test checks how each creating mode
 * of TFileStream treats a symbolic link at the target name.
 */
#include "storage/archive/ArchiverDialogs.h"
#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"
#include "storage/archive/Messages.h"

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavro {
namespace {

TEST(ShortenPath, Cases)
{
    const std::string longName(60, 'n');
    struct Case { std::string path; int limit; std::string expected; };
    // Middle folders give way to ... while the drive and file name stay. The full path is 35
    // characters, so the 33 case drops Granjas to get 31. In the limit-10 case the kept parts
    // already take 16 characters, so the result may exceed the limit. A name with no separator is
    // cut to 47 characters plus ..., exactly 50. The ñandú path is 34 characters but 36 bytes.
    const Case cases[] = {
        {R"(C:\Datos\Granjas\Lecheras\Vacas.qvv)", 20, R"(C:\...\Vacas.qvv)"},
        {R"(C:\Datos\Granjas\Lecheras\Vacas.qvv)", 50, R"(C:\Datos\Granjas\Lecheras\Vacas.qvv)"},
        {R"(C:\Datos\Granjas\Lecheras\Vacas.qvv)", 33, R"(C:\Datos\...\Lecheras\Vacas.qvv)"},
        {R"(C:\Datos\Granjas\Lecheras\Vacas.qvv)", 27, R"(C:\...\Lecheras\Vacas.qvv)"},
        {R"(C:\Datos\Vacas.qvv)", 10, R"(C:\...\Vacas.qvv)"},
        {longName, 50, std::string(47, 'n') + "..."},
        {"/home/ana/granjas/lecheras/2024/Vacas.qvv", 30, "/home/.../2024/Vacas.qvv"},
        {"/home/ana/ñandú/lecheras/Vacas.qvv", 35, "/home/ana/ñandú/lecheras/Vacas.qvv"},  // counts characters
    };
    for (const Case& c : cases) EXPECT_EQ(ShortenPath(c.path, c.limit), c.expected) << c.path << " " << c.limit;
}

TEST(PathHelpers, TrailingSeparatorsAndNames)
{
    // An empty path stays empty instead of becoming a root; otherwise one / is added only when
    // missing.
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AddTrailingBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(RemoveTrailingBackslash("/tmp/"), "/tmp");
    EXPECT_EQ(RemoveTrailingBackslash(R"(C:\x\)"), R"(C:\x)");
    EXPECT_EQ(ExtractFileName(R"(a\b/c.txt)"), "c.txt");
    EXPECT_EQ(ExtractFilePath(R"(a\b/c.txt)"), R"(a\b/)");
    // Only the final extension counts, compared without regard to case.
    EXPECT_TRUE(IsExeName("setup.ExE"));
    EXPECT_FALSE(IsExeName("setup.exe.qvv"));
}

TEST(MatchesMask, DosWildcards)
{
    struct Case { const char* name; const char* mask; bool match; };
    // Matching ignores case, *.* also matches a name with no dot, and ? stands for exactly one
    // character. For *abd against abcabd, the first try at abc fails and matching must go on to
    // the later abd.
    for (const Case& c : {Case{"DB.def", "*.*", true}, Case{"sinpunto", "*.*", true}, Case{"Ins.DB", "*.db", true},
                          Case{"Ins.PX", "*.db", false}, Case{"Nut1.db", "Nut?.DB", true},
                          Case{"Nut12.db", "Nut?.DB", false}, Case{"abcabd", "*abd", true}})
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(DriveHelpers, PlatformWithoutDriveLetters)
{
    // On this platform every letter counts as a ready drive, while a non-letter throws.
    EXPECT_TRUE(DriveReady('c'));
    EXPECT_TRUE(DriveReady('Z'));
    EXPECT_THROW(DriveReady('1'), EArchiver);
    EXPECT_FALSE(IsRemovableDrive("/"));
    std::string label = "x";
    std::uint32_t serial = 7;
    // There are no volume labels here: the call returns false and clears both outputs.
    EXPECT_FALSE(VolumeLabel('C', label, serial));
    EXPECT_EQ(label, "");
    EXPECT_EQ(serial, 0u);
    std::int64_t total, free;
    DiskSpace("/tmp", total, free);
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    // A folder that does not exist reports -1 for both figures.
    DiskSpace("/no/such/folder", total, free);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(free, -1);
}

TEST(FileHelpers, DatesSizesAndAttributes)
{
    test::TempDir dir;
    const std::string f = dir / "a.db";
    test::writeFile(f, test::textBytes(1234));
    EXPECT_EQ(FileSizeOf(f), 1234);
    // Missing files give 0 for size and date instead of failing.
    EXPECT_EQ(FileSizeOf(dir / "missing"), 0);
    EXPECT_EQ(FileDateOf(dir / "missing"), 0);
    EXPECT_EQ(FileAttributesOf(f), faArchive);
    EXPECT_EQ(FileAttributesOf(dir.path()), faDirectory);

    // Setting and clearing read-only both read back exactly.
    ASSERT_TRUE(SetFileAttributesOf(f, faArchive | faReadOnly));
    EXPECT_EQ(FileAttributesOf(f), faArchive | faReadOnly);
    ASSERT_TRUE(SetFileAttributesOf(f, faArchive));
    EXPECT_EQ(FileAttributesOf(f), faArchive);

    // A date set on a file reads back the same (2-second resolution, local time).
    const double date = 45292.5 + 17.0 / 86400;  // 1 January 2024, 12:00:17
    {
        TFileStream s(f, TOpenMode::ReadWrite);
        ASSERT_TRUE(SetFileDate(s.Handle(), date));
    }
    // 17 seconds are stored as 16: the date is rounded down to the even second.
    EXPECT_NEAR(FileDateOf(f), 45292.5 + 16.0 / 86400, 1e-9);
}

TEST(FileHelpers, DateTimeConversionRoundTrips)
{
    // Each serial date survives the trip through Unix time to within two seconds.
    for (double d : {36526.0, 45292.75, 45500.0 + 3601.0 / 86400, 25569.0}) {
        const std::time_t t = UnixFromDateTime(d);
        EXPECT_NEAR(DateTimeFromUnix(t), d, 2.0 / 86400) << d;
    }
    // Dots group thousands, and the date follows two spaces; a zero date leaves the date part
    // empty.
    EXPECT_EQ(FormatSizeAndDate(1234567, 45292.5), "1.234.567 bytes  01/01/2024 12:00:00");
    EXPECT_EQ(FormatSizeAndDate(0, 0), "0 bytes  ");
}

TEST(TempFolder, PrivateToTheUser)
{
    test::TempDir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    // TMPDIR is set just before this, so the folder is made under the test directory, named with
    // the user id and ending in /.
    const std::string folder = TempFolder();
    EXPECT_EQ(folder, dir.path() + "/tavro-" + std::to_string(::getuid()) + "/");
    struct stat st;
    // lstat examines the entry itself, so a link would not pass as the folder, and only the owner
    // may use it (0700).
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A planted link in its place is refused, not followed.
    const std::string planted = dir / "other";
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(::rmdir(RemoveTrailingBackslash(folder).c_str()), 0);
    // The real folder is replaced by a link to a folder anyone may write to, and TempFolder must
    // throw instead of using it.
    ASSERT_EQ(::symlink(planted.c_str(), RemoveTrailingBackslash(folder).c_str()), 0);
    EXPECT_THROW(TempFolder(), EArchiver);
    ::unsetenv("TMPDIR");
}

TEST(Dialogs, MessageBoxButtonRules)
{
    struct Case { unsigned requested, shown; };
    // The requested set is reduced to a combination the box can show. Abort/retry/ignore wins over
    // yes, and retry with cancel drops ok. No buttons, or a set such as yes with cancel, falls
    // back to ok.
    for (const Case& c : {Case{mbYes | mbNo | mbCancel, mbYes | mbNo | mbCancel}, Case{mbYes | mbNo, mbYes | mbNo},
                          Case{mbOK, mbOK}, Case{0, mbOK}, Case{mbAbort | mbRetry | mbIgnore | mbYes, mbAbort | mbRetry | mbIgnore},
                          Case{mbRetry | mbCancel | mbOK, mbCancel | mbRetry}, Case{mbOK | mbCancel, mbOK | mbCancel},
                          Case{mbYes | mbCancel, mbOK}})
        EXPECT_EQ(MessageBoxButtons(c.requested), c.shown) << c.requested;
}

TEST(Dialogs, CaptionsComeFromTheDialogTexts)
{
    test::ScriptedPrompts prompts;
    TExtrMessages spanish;
    spanish.SetLanguage(lgSpanish);
    // One scripted Ok per message, consumed in the order shown.
    prompts.results = {DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok};
    // Kinds 0 to 3 have their own captions; kind 7 gets the information caption.
    for (int kind : {0, 1, 2, 3, 7}) ShowArchiverMessage("texto", kind, mbOK);
    ASSERT_EQ(prompts.asked.size(), 5u);
    EXPECT_EQ(prompts.asked[0].caption, "Advertencia");
    EXPECT_EQ(prompts.asked[1].caption, "Error");
    EXPECT_EQ(prompts.asked[2].caption, "Información");
    EXPECT_EQ(prompts.asked[3].caption, "Confirmación");
    EXPECT_EQ(prompts.asked[4].caption, "Información");
    EXPECT_EQ(prompts.asked[3].kind, MessageKind::Confirmation);
    // Setting Spanish on the extractor messages also shows in the shared dialog texts.
    EXPECT_EQ(DialogTexts().YesToAll, "Si a &Todo");
    EXPECT_EQ(DialogTexts().ConfirmFileOverwrite, "Confirma sobreescribir archivo");
}

TEST(Dialogs, QueriesChangeTheValueOnlyOnOk)
{
    test::ScriptedPrompts prompts;
    // Scripted answers in order: the empty text makes the first query return false, the
    // 600-character one is cut to 511, and the last is taken as typed.
    prompts.texts = {"", std::string(600, 'x'), "secreto123"};
    std::string value = "antes";
    EXPECT_FALSE(ShowPasswordQuery("c", "p", value));
    EXPECT_EQ(value, "antes");
    EXPECT_TRUE(ShowInputQuery("c", "p", value));
    EXPECT_EQ(value.size(), 511u);
    EXPECT_TRUE(ShowPasswordQuery("c", "p", value));
    EXPECT_EQ(value, "secreto123");
    EXPECT_EQ(prompts.asked[0].what, "password");
    // Each query is recorded as either a password or a plain input request.
    EXPECT_EQ(prompts.asked[1].what, "input");
}

TEST(Messages, LanguagesAndFormatting)
{
    TArchMessages m;
    m.SetLanguage(lgSpanish);
    EXPECT_EQ(m.BadSignature, "Firma Erronea: el archivo \"%s\" no es valido");
    EXPECT_EQ(m.CompressingSolidArchive, "Comprimiendo un archivo solido");
    m.SetLanguage(lgEnglish);
    EXPECT_EQ(m.BadCRC, "Bad CRC: data stored in the archive is corrupted");
    EXPECT_EQ(m.CantUseSolidArchiveWithExternalStream, "Can't use a solid Archive with an external stream");
    // A language outside the table is ignored, so English stays.
    m.SetLanguage(TLanguage(40));  // outside the table: nothing changes
    EXPECT_EQ(m.Language(), lgEnglish);

    TArchMessages copy;
    m.Yes = "Vale";
    // AssignTo copies every text, edited ones included, and DialogTexts() then returns the edited
    // Yes as well.
    m.AssignTo(copy);
    EXPECT_EQ(copy.Yes, "Vale");
    EXPECT_EQ(copy.BadCRC, m.BadCRC);
    EXPECT_EQ(DialogTexts().Yes, "Vale");

    // %s takes a string, %.0n a number already grouped by FormatThousands, %d a number given as
    // text, and %% yields a literal percent sign.
    EXPECT_EQ(FormatText("Agregando %s (%.0n) %d%%", {"DB.def", FormatThousands(1234567), "5"}),
              "Agregando DB.def (1.234.567) 5%");
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// Every mode that makes a file makes a new one and never writes through a
// link at the name; the file a link leads to keeps its bytes.
TEST(FileStream, CreatingNeverFollowsALink)
{
    test::TempDir dir;
    const std::string victim = dir / "victima";
    test::writeFile(victim, {'k', 'e', 'e', 'p'});
    struct Case {
        TOpenMode mode;
        bool replacesTheLink;   // else the creation fails
    } cases[] = {{TOpenMode::Create, true}, {TOpenMode::CreateNew, false}, {TOpenMode::CreateExclusive, false}};
    // Each mode starts with a fresh link named enlace that points at the victim file.
    for (const Case& c : cases) {
        const std::string name = dir / "enlace";
        ::unlink(name.c_str());
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        try {
            // Create must replace the link with a new regular file; CreateNew and CreateExclusive
            // must throw EStreamError.
            TFileStream s(name, c.mode);
            s.WriteBuffer("archive header", 14);
            EXPECT_TRUE(c.replacesTheLink) << int(c.mode);
            struct stat st;
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself was replaced";
        } catch (const EStreamError&) {
            EXPECT_FALSE(c.replacesTheLink) << int(c.mode);
        }
        // Whatever the mode did, the link's target keeps its four bytes.
        EXPECT_EQ(test::readFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'})) << int(c.mode);
    }
}

}  // namespace
}  // namespace tavro
