#pragma once
// Small fixtures for the database tests: a fresh folder per test, Paradox
// files written directly through pxlib (as another program would leave them),
// and reading a written file back through pxlib.

#include "support/TempFolder.h"
#include "platform/db/Pxlib.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace tavro::db::testing {

class TempFolder {
public:
    TempFolder() {
        path_ = ::tavro::test::makeTempFolder("tavro-db");
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A field for pxFixture: name, pxlib type code, size.
struct PxField {
    std::string name;
    char type;
    int size;
};

// One record: raw field values already encoded by the caller's lambda.
using PxRecordWriter = void (*)(pxdoc_t*, char* record, int row);

// Writes a table with pxlib: rows records, each filled by fill().
inline void pxFixture(const std::string& path, const std::vector<PxField>& fields, int keys, int codePage,
                      int rows, PxRecordWriter fill) {
    pxdoc_t* doc = PX_new();
    auto* f = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "f"));
    int size = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        f[i].px_fname = PX_strdup(doc, fields[i].name.c_str());
        f[i].px_ftype = fields[i].type;
        f[i].px_flen = fields[i].size;
        f[i].px_fdc = 0;
        size += fields[i].size;
    }
    PX_create_file(doc, f, static_cast<int>(fields.size()), path.c_str(), keys ? pxfFileTypIndexDB : pxfFileTypNonIndexDB);
    if (keys) PX_set_value(doc, "numprimkeys", static_cast<float>(keys));
    doc->px_head->px_doscodepage = codePage;
    std::vector<char> rec(size);
    for (int r = 0; r < rows; ++r) {
        std::fill(rec.begin(), rec.end(), 0);
        fill(doc, rec.data(), r);
        PX_put_record(doc, rec.data());
    }
    PX_close(doc);
    PX_delete(doc);
}

// A small catalogue for the dataset tests: Nut (codes 1..3, "Proteína",
// "Calcio", "Fósforo"), Ins (codes 1..3, "Maíz", "Soya", "Alfalfa") and
// Val with every ingredient x nutrient, Valor = 10 * Ins + Nut.
inline void makeCatalogue(const std::string& folder) {
    Database db;
    db.open(folder);
    db.createTable({"Nut",
                    {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}, {"Unidad", FieldType::Alpha, 12}},
                    {{"", {"Codigo"}, true}}});
    db.createTable({"Ins",
                    {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}},
                    {{"", {"Codigo"}, true}, {"Nombre", {"Nombre"}}}});
    db.createTable({"Val",
                    {{"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}},
                    {{"", {"Ins", "Nut"}, true}}});
    for (const char* n : {"Proteína", "Calcio", "Fósforo"})
        db.execute("INSERT INTO Nut (Nombre, Unidad) VALUES (:N, '%')", [&] { Params p; p["N"].setString(n); return p; }());
    for (const char* n : {"Maíz", "Soya", "Alfalfa"})
        db.execute("INSERT INTO Ins (Nombre) VALUES (:N)", [&] { Params p; p["N"].setString(n); return p; }());
    db.execute("INSERT INTO Val SELECT I.Codigo, N.Codigo, 10.0 * I.Codigo + N.Codigo FROM Ins I, Nut N");
    db.close();
}

// The catalogue above, opened.
struct CatalogueDatabase {
    TempFolder dir;
    Database db;
    CatalogueDatabase() {
        makeCatalogue(dir.path());
        db.open(dir.path());
    }
};

}  // namespace tavro::db::testing
