// Archiving and extracting a work folder (300 ingredients x 150 nutrients,
// about 2 MB of tables) as a solid work file, next to zlib alone compressing
// and uncompressing the same bytes in the same pieces at the same level.
// Run by hand: archive_bench [runs] [extract]; with "extract" the folder is
// archived once and only the extraction is timed, as a profile wants it.

#include "storage/archive/Archiver.h"
#include "storage/archive/ArchiverHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Catalogue size: Valores.DB gets one record per ingredient and nutrient pair, 300 x 150 = 45,000
// records.
constexpr int kIngredients = 300, kNutrients = 150;
// Used both as the archiver's block size and as the piece size for zlib, so both compress the same
// bytes in pieces of the same length.
constexpr std::int32_t kBlockSize = 100000;  // the work-file component's

void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Fixed-length records in 2048-byte blocks, as the table files hold them:
// numbers, names padded with zeros, and unused room at each block's end.
Bytes table(int rows, int recordSize, const std::function<void(int, std::uint8_t*)>& fill)
{
    // Whole records per block by integer division, e.g. 2048 / 120 = 17 records with 8 bytes left
    // unused at the block's end.
    const int perBlock = 2048 / recordSize;
    // Bytes(2048) is zero-filled, so the header holds only the 11 copied characters (no
    // terminating zero) followed by zeros.
    Bytes out(2048);  // header block
    std::memcpy(out.data(), "TAVRO-TABLE", 11);
    // One block per step, and the last block may be partly empty. The output is 2048 x (1 +
    // ceil(rows / perBlock)) bytes, e.g. 300 rows of 120 bytes give 18 data blocks and 38,912
    // bytes.
    for (int r = 0; r < rows; r += perBlock) {
        Bytes block(2048, 0);
        // fill gets the row's index across the whole table and the start of its record. It must
        // write no more than recordSize bytes.
        for (int i = 0; i < perBlock && r + i < rows; ++i) fill(r + i, block.data() + i * recordSize);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Writes the four files and returns their bytes joined in writing order. The zlib timings compress
// and uncompress this buffer.
Bytes buildFolder(const std::string& folder)
{
    fs::create_directories(folder);
    // Fixed seed so every run builds the same bytes. rnd wraps modulo 2^32 on the unsigned type,
    // and the order of its calls decides every value, so reordering the fills changes the
    // contents.
    std::uint32_t seed = 2024;
    const auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    Bytes all;
    const auto put = [&](const std::string& name, const Bytes& b) {
        writeFile(folder + "/" + name, b);
        all.insert(all.end(), b.begin(), b.end());
    };
    // std::begin and std::end of a string literal span its terminating zero, so DB.def is written
    // with a trailing zero byte (46 bytes).
    put("DB.def", Bytes(std::begin("[DB]\nVersion=14\nNombre=Granja\nEnBaseFresca=0\n"),
                        std::end("[DB]\nVersion=14\nNombre=Granja\nEnBaseFresca=0\n")));
    put("Ingredientes.DB", table(kIngredients, 120, [&](int i, std::uint8_t* p) {
            // snprintf writes at most 60 bytes including its zero, so bytes 60 to 63 stay zero,
            // the price takes 64 to 71 and the index 72 to 75.
            std::snprintf(reinterpret_cast<char*>(p), 60, "Ingrediente %d", i + 1);
            const double price = double(rnd() % 100000) / 100;
            std::memcpy(p + 64, &price, 8);
            std::memcpy(p + 72, &i, 4);
        }));
    put("Nutrientes.DB", table(kNutrients, 96, [&](int i, std::uint8_t* p) {
            std::snprintf(reinterpret_cast<char*>(p), 40, "Nutriente %d", i + 1);
            std::memcpy(p + 48, &i, 4);
        }));
    // Records run ingredient by ingredient, e.g. i = 151 gives ing 1, nut 1.
    put("Valores.DB", table(kIngredients * kNutrients, 40, [&](int i, std::uint8_t* p) {
            const std::int32_t ing = i / kNutrients, nut = i % kNutrients;
            // About a quarter of the values are zero. A nonzero value takes a second rnd call, so
            // the number of calls per record varies.
            const double value = (rnd() % 4 == 0) ? 0.0 : double(rnd() % 1000000) / 10000;
            std::memcpy(p, &ing, 4);
            std::memcpy(p + 4, &nut, 4);
            std::memcpy(p + 8, &value, 8);
        }));
    return all;
}

// The processor time of this thread (user and system), which other programs
// on a busy machine disturb far less than the wall time.
double processorSeconds()
{
    // Thread processor time; on a busy machine other programs disturb it far less than wall time.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Times {
    std::vector<double> wall, processor;
};

// The wall clock starts before the processor clock and stops after it, so the wall interval
// encloses the processor one. Each call adds one sample to both lists.
void timed(Times& times, const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double p0 = processorSeconds();
    f();
    times.processor.push_back(processorSeconds() - p0);
    times.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// Takes a copy and needs at least one sample. With an even count it returns the upper middle, e.g.
// index 2 of 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tavro;
    // Defaults to 9 runs. atoi gives 0 for a non-number, which the clamp raises to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const bool extractOnly = argc > 2 && std::string(argv[2]) == "extract";
    const std::string root = TempFolder() + "archive-bench";
    // Removes what an earlier run left behind before the folder is rebuilt.
    fs::remove_all(root);
    const std::string folder = root + "/work", archive = root + "/Granja.qvv";
    const Bytes bytes = buildFolder(folder);

    // Applied to every fresh TArchiver, whether it writes or reads the work file.
    const auto configure = [&](TArchiver& a) {
        a.SetLanguage(lgSpanish);
        a.SetBlockSize(kBlockSize);
        a.SetOptions(TOptions{oCreateSolidArchives, oCompress, oEraseNewDisk, oRestorePath, oNoSpanning,
                              oShowBusyMessage});
        a.SetRestoreAction(raOverwrite);
        a.SetFileName(archive);
    };

    Times archiving, extracting, zlibCompress, zlibUncompress;
    // Sized for zlib's worst case on one full piece and reused by every compress2 call.
    Bytes packed(std::size_t(compressBound(kBlockSize)));
    std::vector<Bytes> pieces;
    for (int run = 0; run < runs; ++run) {
        // With extract, only run 0 archives and compresses. Every later run reuses that archive
        // and those pieces, so archiving and zlibCompress hold one sample each.
        const bool archiveNow = run == 0 || !extractOnly;
        if (archiveNow) fs::remove(archive);
        if (archiveNow) timed(archiving, [&] {
            TArchiver a;
            configure(a);
            a.OpenArchive();
            a.AddFolderFiles(folder);
            a.CloseArchive();
        });
        // Each run extracts into its own folder. Removing it afterwards happens outside the
        // timing.
        const std::string out = root + "/out" + std::to_string(run);
        timed(extracting, [&] {
            TArchiver a;
            configure(a);
            a.SetExtractPath(out);
            a.OpenExistingArchive();
            a.ExtractAllFiles();
            a.CloseArchive();
        });
        fs::remove_all(out);

        // Without this clear, pieces from earlier runs would pile up and the uncompress timing
        // would cover them too.
        if (archiveNow) pieces.clear();
        if (archiveNow) timed(zlibCompress, [&] {
            // The 1,867,822 bytes split into 18 full pieces and one of 67,822 bytes.
            for (std::size_t done = 0; done < bytes.size(); done += kBlockSize) {
                const auto n = std::min<std::size_t>(kBlockSize, bytes.size() - done);
                // On entry this is the buffer's capacity, on return the compressed length.
                uLongf length = uLongf(packed.size());
                compress2(packed.data(), &length, bytes.data() + done, uLong(n), Z_DEFAULT_COMPRESSION);
                pieces.emplace_back(packed.begin(), packed.begin() + long(length));
            }
        });
        // Reused output buffer whose contents are thrown away. No piece unpacks to more than
        // kBlockSize.
        Bytes plain(kBlockSize);
        timed(zlibUncompress, [&] {
            for (const Bytes& p : pieces) {
                // Reset on every piece because uncompress overwrites it with the unpacked length.
                uLongf length = kBlockSize;
                uncompress(plain.data(), &length, p.data(), uLong(p.size()));
            }
        });
    }
    // The archive left by the last run that archived.
    const double archived = double(fs::file_size(archive));
    fs::remove_all(root);

    std::printf("work folder: %zu bytes in 4 files; work file %.0f bytes; %d runs, medians\n", bytes.size(),
                archived, runs);
    // Ratios are ours over zlib, taken from medians; the target is only printed.
    const auto line = [](const char* what, const Times& ours, const char* zlibWhat, const Times& zlib, double target) {
        const double w = median(ours.wall), zw = median(zlib.wall);
        const double p = median(ours.processor), zp = median(zlib.processor);
        std::printf("%-8s %8.2f ms   %-15s %8.2f ms   ratio %.2f (target %.2f); processor time %.2f ms / %.2f ms, "
                    "ratio %.2f\n",
                    what, w * 1e3, zlibWhat, zw * 1e3, w / zw, target, p * 1e3, zp * 1e3, p / zp);
    };
    // With extract there is a single archiving sample, so no archive line is printed.
    if (!extractOnly) line("archive", archiving, "zlib compress", zlibCompress, 1.30);
    line("extract", extracting, "zlib uncompress", zlibUncompress, 1.00);
    return 0;
}
