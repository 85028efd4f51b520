// Archiving and extracting a work folder (300 ingredients x 150 nutrients,
// about 2 MB of tables) as a solid work file, next to zlib alone compressing
// and uncompressing the same bytes in the same pieces at the same level.
// Run by hand: archive_bench [runs]

#include "storage/archive/Archiver.h"
#include "storage/archive/ArchiverHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr int kIngredients = 300, kNutrients = 150;
constexpr std::int32_t kBlockSize = 100000;  // the work-file component's

void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Fixed-length records in 2048-byte blocks, as the table files hold them:
// numbers, names padded with zeros, and unused room at each block's end.
Bytes table(int rows, int recordSize, const std::function<void(int, std::uint8_t*)>& fill)
{
    const int perBlock = 2048 / recordSize;
    Bytes out(2048);  // header block
    std::memcpy(out.data(), "TAVRO-TABLE", 11);
    for (int r = 0; r < rows; r += perBlock) {
        Bytes block(2048, 0);
        for (int i = 0; i < perBlock && r + i < rows; ++i) fill(r + i, block.data() + i * recordSize);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

Bytes buildFolder(const std::string& folder)
{
    fs::create_directories(folder);
    std::uint32_t seed = 2024;
    const auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    Bytes all;
    const auto put = [&](const std::string& name, const Bytes& b) {
        writeFile(folder + "/" + name, b);
        all.insert(all.end(), b.begin(), b.end());
    };
    put("DB.def", Bytes(std::begin("[DB]\nVersion=14\nNombre=Granja\nEnBaseFresca=0\n"),
                        std::end("[DB]\nVersion=14\nNombre=Granja\nEnBaseFresca=0\n")));
    put("Ingredientes.DB", table(kIngredients, 120, [&](int i, std::uint8_t* p) {
            std::snprintf(reinterpret_cast<char*>(p), 60, "Ingrediente %d", i + 1);
            const double price = double(rnd() % 100000) / 100;
            std::memcpy(p + 64, &price, 8);
            std::memcpy(p + 72, &i, 4);
        }));
    put("Nutrientes.DB", table(kNutrients, 96, [&](int i, std::uint8_t* p) {
            std::snprintf(reinterpret_cast<char*>(p), 40, "Nutriente %d", i + 1);
            std::memcpy(p + 48, &i, 4);
        }));
    put("Valores.DB", table(kIngredients * kNutrients, 40, [&](int i, std::uint8_t* p) {
            const std::int32_t ing = i / kNutrients, nut = i % kNutrients;
            const double value = (rnd() % 4 == 0) ? 0.0 : double(rnd() % 1000000) / 10000;
            std::memcpy(p, &ing, 4);
            std::memcpy(p + 4, &nut, 4);
            std::memcpy(p + 8, &value, 8);
        }));
    return all;
}

double seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tavro;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string root = TempFolder() + "archive-bench";
    fs::remove_all(root);
    const std::string folder = root + "/work", archive = root + "/Granja.qvv";
    const Bytes bytes = buildFolder(folder);

    const auto configure = [&](TArchiver& a) {
        a.SetLanguage(lgSpanish);
        a.SetBlockSize(kBlockSize);
        a.SetOptions(TOptions{oCreateSolidArchives, oCompress, oEraseNewDisk, oRestorePath, oNoSpanning,
                              oShowBusyMessage});
        a.SetRestoreAction(raOverwrite);
        a.SetFileName(archive);
    };

    std::vector<double> archiving, extracting, zlibCompress, zlibUncompress;
    Bytes packed(std::size_t(compressBound(kBlockSize)));
    std::vector<Bytes> pieces;
    for (int run = 0; run < runs; ++run) {
        fs::remove(archive);
        archiving.push_back(seconds([&] {
            TArchiver a;
            configure(a);
            a.OpenArchive();
            a.AddFolderFiles(folder);
            a.CloseArchive();
        }));
        const std::string out = root + "/out" + std::to_string(run);
        extracting.push_back(seconds([&] {
            TArchiver a;
            configure(a);
            a.SetExtractPath(out);
            a.OpenExistingArchive();
            a.ExtractAllFiles();
            a.CloseArchive();
        }));
        fs::remove_all(out);

        pieces.clear();
        zlibCompress.push_back(seconds([&] {
            for (std::size_t done = 0; done < bytes.size(); done += kBlockSize) {
                const auto n = std::min<std::size_t>(kBlockSize, bytes.size() - done);
                uLongf length = uLongf(packed.size());
                compress2(packed.data(), &length, bytes.data() + done, uLong(n), Z_DEFAULT_COMPRESSION);
                pieces.emplace_back(packed.begin(), packed.begin() + long(length));
            }
        }));
        Bytes plain(kBlockSize);
        zlibUncompress.push_back(seconds([&] {
            for (const Bytes& p : pieces) {
                uLongf length = kBlockSize;
                uncompress(plain.data(), &length, p.data(), uLong(p.size()));
            }
        }));
    }
    const double archived = double(fs::file_size(archive));
    fs::remove_all(root);

    const double a = median(archiving), e = median(extracting), zc = median(zlibCompress), zu = median(zlibUncompress);
    std::printf("work folder: %zu bytes in 4 files; work file %.0f bytes; %d runs, medians\n", bytes.size(),
                archived, runs);
    std::printf("archive  %8.2f ms   zlib compress   %8.2f ms   ratio %.2f (target 1.30)\n", a * 1e3, zc * 1e3,
                a / zc);
    std::printf("extract  %8.2f ms   zlib uncompress %8.2f ms   ratio %.2f (target 1.50)\n", e * 1e3, zu * 1e3,
                e / zu);
    return 0;
}
