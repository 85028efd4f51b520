// Random mutations of valid archives: reading a damaged file gives one of the
// component's errors and never crashes, hangs, allocates without bound or
// writes anything.  Short here; run longer by hand (under the sanitizers) with
// TAVRO_ARCHIVE_FUZZ_ITERATIONS and TAVRO_ARCHIVE_FUZZ_SEED.

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <random>

namespace tavro::test {
namespace {

// Reads a count from the environment. An unset or empty variable gives the fallback, but text that
// strtoull cannot parse gives 0, not the fallback.
std::size_t envNumber(const char* name, std::size_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

// Counts folder entries whose names do not start with a dot, which leaves out "." and "..". A
// folder that cannot be opened counts as 0.
int filesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// Builds one seed archive and returns its bytes. The 1024-byte block size makes the 2500-byte text
// span several blocks. The contents cover a dated file, incompressible noise, an empty file and an
// empty-folder marker, so mutations can land in each kind of entry. The key comes from
// OnEnterCryptKey, so the encrypted seed never prompts.
Bytes sample(const std::string& path, TOptions options)
{
    TestArchiver a;
    a.SetOptions(options);
    a.SetBlockSize(1024);
    a.SetFileName(path);
    a.OnEnterCryptKey = [](TArchiverRoot&, std::string& key) { key = "clave-de-prueba"; };
    a.OpenArchive();
    a.Add("DB.def", textBytes(2500), 45292.5);
    a.Add("Ins.DB", noiseBytes(1500));
    a.Add("vacio.txt", {});
    a.AddEmptyFolder("Lotes\\.");
    a.Add("Nut.DB", textBytes(700));
    a.CloseArchive();
    return readFile(path);
}

// Applies one to four random edits: flip one bit, overwrite a byte, drop a chosen 32-bit value at
// a random offset, truncate, insert 1 to 64 noise bytes, or delete one byte. The loop stops early
// once the buffer is empty.
void mutate(Bytes& b, std::mt19937& rng)
{
    // pick treats n = 0 as 1, so the modulo never divides by zero and an empty range yields 0.
    const auto pick = [&](std::size_t n) { return std::size_t(rng() % std::max<std::size_t>(n, 1)); };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds && !b.empty(); ++r) {
        switch (rng() % 6) {
        case 0: b[pick(b.size())] ^= std::uint8_t(1u << (rng() % 8)); break;
        case 1: b[pick(b.size())] = std::uint8_t(rng()); break;
        case 2: {  // a telling 32-bit value over a field
            const std::int32_t values[] = {0, -1, 1, 8, 1023, 1024, 1025, 273, std::numeric_limits<std::int32_t>::max(),
                                           std::numeric_limits<std::int32_t>::min(), std::int32_t(b.size()),
                                           std::int32_t(b.size()) + 1, 1 << 24, -(1 << 24)};
            // Offsets run from 0 to size - 4, so all four bytes stay inside the buffer. For a
            // 10-byte buffer pick(7) gives 0..6, and the last byte written is at most index 9.
            if (b.size() >= 4) putInt32(b, pick(b.size() - 3), values[rng() % std::size(values)]);
            break;
        }
        // The new size is strictly smaller and may be 0, which ends the rounds.
        case 3: b.resize(pick(b.size())); break;
        case 4: {
            // Seeding noiseBytes from rng makes each insertion different while the run stays
            // reproducible from the seed.
            const Bytes extra = noiseBytes(1 + pick(64), rng());
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size())), extra.begin(), extra.end());
            break;
        }
        default: b.erase(b.begin() + std::ptrdiff_t(pick(b.size()))); break;
        }
    }
}

TEST(ArchiveFuzz, DamagedFilesFailCleanly)
{
    TempDir dir;
    ScriptedPrompts prompts;  // no question may be asked: the key comes from the event
    const std::size_t iterations = envNumber("TAVRO_ARCHIVE_FUZZ_ITERATIONS", 300);
    // The fixed default seed repeats the same sequence on every run. Each failure names its
    // iteration, so a case can be replayed with the same seed and count.
    std::mt19937 rng(std::uint32_t(envNumber("TAVRO_ARCHIVE_FUZZ_SEED", 20240101)));

    // There are three seeds: compressed, stored, and compressed plus encrypted. Iteration i
    // mutates seed i % 3.
    const std::vector<Bytes> seeds = {sample(dir / "a.qvv", TOptions{oCompress}),
                                      sample(dir / "b.qvv", TOptions{}),
                                      sample(dir / "c.qvv", TOptions{oCompress, oCrypt})};
    const std::string target = dir / "damaged.qvv";
    std::size_t opened = 0, read = 0;
    for (std::size_t i = 0; i < iterations; ++i) {
        Bytes b = seeds[i % seeds.size()];
        mutate(b, rng);
        writeFile(target, b);
        TestArchiver a;
        a.SetFileName(target);
        // Supplies the key when the damaged copy of the encrypted seed is read.
        a.OnRequestCryptKey = [](TArchiverRoot&, std::string& key) { key = "clave-de-prueba"; };
        // A header that claims further parts asks for them; the user gives none.
        a.OnLocateSegment = [](TArchiverRoot&, int, std::string&) {};
        a.OnLocateLastSegment = [](TArchiverRoot&, std::string&) {};
        // Only the component's own exception types count as a clean refusal. Any other
        // std::exception records a failure for this iteration, and the loop goes on.
        try {
            a.OpenExistingArchive();
            ++opened;
            a.ReadAll();
            ++read;
        } catch (const EArchiver&) {
        } catch (const EStreamError&) {
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "iteration " << i << ": unexpected " << e.what();
        }
        // Closing runs after every outcome, including a refused open, before the checks below.
        a.CloseArchive();
        // Reading must never write. The damaged file stays byte-identical.
        ASSERT_EQ(readFile(target), b) << "iteration " << i << " changed the file";
        // The folder must hold exactly four files: the three seeds plus damaged.qvv. A leftover
        // temporary or segment file breaks this.
        ASSERT_EQ(filesIn(dir.path()), 4) << "iteration " << i << " left a file behind";
        ASSERT_EQ(a.StateWord(), 0u);
    }
    EXPECT_TRUE(prompts.asked.empty());
    // The mutations must not all be caught at the door.
    EXPECT_GT(opened, iterations / 4);
    RecordProperty("opened", int(opened));
    RecordProperty("read", int(read));
}

}  // namespace
}  // namespace tavro::test
