// Complement programs: the shared block at its offsets as a peer sees it,
// its answer turned into restrictions, and the list of programs rebuilt from
// the registry-like file.

#include "windows/rules/Complements.h"

#include "engine/WorkDatabaseFixture.h"
#include "platform/ipc/peer.h"
#include "platform/ini/IniFile.h"
#include "storage/Tdmqvv.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The process id, taken modulo 100000, keeps concurrent test runs from sharing a block name.
std::string uniqueBlockName(const char* what)
{
    return std::string("Cx") + what + std::to_string(QCoreApplication::applicationPid() % 100000);
}

void writeFile(const std::string& path, const std::string& text)
{
    // Binary mode writes the "\r\n" line ends exactly as given.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ComplementBlock, LayoutSizesAreSixtyFourBit)
{
    // Each block has a 16-byte header plus 16 bytes per item (two 64-bit bounds), so 2 items need
    // 48 bytes and 255 items need 4096. MaxOffset(1) = 16 + 16 + 8 = 40, where item 1's maximum
    // starts.
    EXPECT_EQ(complementblock::BlockSize(2), 48u);
    EXPECT_EQ(complementblock::MaxOffset(1), 40u);
    EXPECT_EQ(complementblock::BlockSize(255), 4096u);
    // The size is computed in 64 bits, so 2^32 items do not wrap around to a small block.
    EXPECT_EQ(complementblock::BlockSize(0x100000000ull), 16u + 16u * 0x100000000ull) << "no wrap-around";
}

TEST(ComplementBlock, TheIniFileGivesTheItemsAndACountOutsideTheRangeIsRefused)
{
    QTemporaryDir dir;
    const std::string ini = dir.filePath("comp.ini").toStdString();
    struct Case { const char* count; bool accepted; std::size_t items; };
    const Case cases[] = {{"2", true, 2}, {"0", true, 0}, {"255", true, 255}, {"256", false, 0},
                          {"-1", false, 0}, {"4294967297", true, 0} /* not a 32-bit number: reads 0 */};
    for (const Case& c : cases) {
        writeFile(ini, std::string("[Estructura]\r\nNutrientes=") + c.count + "\r\n[N0]\r\nCodigo=9\r\n[N1]\r\nCodigo=13\r\n");
        TDataApp data(0, 20);
        if (c.accepted) {
            data.LoadIni(ini);
            EXPECT_EQ(data.Items.size(), c.items) << c.count;
        } else {
            EXPECT_THROW(data.LoadIni(ini), ComplementError) << c.count;
            // A refused count leaves no partial item list behind.
            EXPECT_TRUE(data.Items.empty());
        }
    }
    TDataApp data(0, 20);
    writeFile(ini, "[Estructura]\r\nNutrientes=2\r\n[N0]\r\nCodigo=9\r\n[N1]\r\nCodigo=13\r\n");
    data.LoadIni(ini);
    EXPECT_EQ(data.Items[0].Codigo, 9);
    EXPECT_EQ(data.Items[1].Codigo, 13);
}

TEST(ComplementBlock, ThePeerFindsTheHeaderAndItsAnswerIsReadBack)
{
    TDataApp data(7, 22.5f);
    data.BlockName = uniqueBlockName("a");
    data.Items = {{9, 0, 0}, {13, 0, 0}};
    // The value passed here is what the peer finds in the first four bytes.
    data.OpenBlock(0x1234ABCD);
    ASSERT_TRUE(data.Mapeado);
    ASSERT_EQ(data.Block.size(), 48u);

    // The complement's side, through the peer library.
    auto* view = static_cast<unsigned char*>(tavro_peer_open_block(data.BlockName.c_str(), 48));
    ASSERT_NE(view, nullptr);
    std::uint32_t handle;
    float cons;
    // The header holds the handle in bytes 0–3, the float in 4–7 and the first constructor
    // argument in byte 9. The remaining header bytes are zero.
    std::memcpy(&handle, view + 0, 4);
    std::memcpy(&cons, view + 4, 4);
    EXPECT_EQ(handle, 0x1234ABCDu);
    EXPECT_FLOAT_EQ(cons, 22.5f);
    EXPECT_EQ(view[8], 0);
    EXPECT_EQ(view[9], 7);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(view[i], 0) << i;
    // Each bound is a 64-bit integer scaled by 10000 (15000 reads back as 1.5, 38000 as 3.8). Item
    // 0's bounds sit at offsets 16 and 24, item 1's at 32 and 40.
    const std::int64_t answer[4] = {15000, 0, 25000, 38000};
    std::memcpy(view + 16, answer, sizeof answer);
    const float newCons = 21.0f;
    // The peer may also overwrite the float at offset 4, and ReadBack takes that new value.
    std::memcpy(view + 4, &newCons, 4);
    tavro_peer_close_block(view, 48);

    data.ReadBack();
    EXPECT_FLOAT_EQ(data.Consumo, 21.0f);
    EXPECT_FLOAT_EQ(data.Items[0].Min, 1.5f);
    EXPECT_FLOAT_EQ(data.Items[0].Max, 0.0f);
    EXPECT_FLOAT_EQ(data.Items[1].Min, 2.5f);
    EXPECT_FLOAT_EQ(data.Items[1].Max, 3.8f);

    // A second exchange finds the block held and does not take it.
    TDataApp second(0, 20);
    second.BlockName = data.BlockName;
    second.Items = {{9, 0, 0}};
    // OpenBlock throws while another exchange holds the name and leaves Mapeado false.
    EXPECT_THROW(second.OpenBlock(1), ComplementError);
    EXPECT_FALSE(second.Mapeado);
    data.ReadBack();
    EXPECT_FLOAT_EQ(data.Items[0].Min, 1.5f) << "the first exchange's block is untouched";
}

class ComplementOnDatabase : public WorkDatabase {
protected:
    db::Value bound(const char* which, int nutrient)
    {
        // The column name is quoted into the statement. Rows come from restriction list 5, the
        // formula added in the test.
        return first(std::string("SELECT \"") + which + "\" FROM RNu WHERE LR = 5 AND CNI = " + std::to_string(nutrient));
    }
    tavro::test::ScriptedPrompts prompts_;
};

// Both bounds are replaced as answered, without the nutrient dialog's checks:
// a negative bound and crossed bounds are applied too (the engine reports
// them with its suggestions).
TEST_F(ComplementOnDatabase, TheAnswerBecomesTheFormulasRestrictions)
{
    addFormula(5, {}, {{nCalcium, 0.5, 0.9}, {nProtein, 16, 18}, {nPhosphorus, 0.2, 0.4}});
    sql("UPDATE NutCla SET IdNut = 0");
    sql("UPDATE NutCla SET IdNut = 4 WHERE Codigo = 1");   // energy: no restriction yet
    sql("UPDATE NutCla SET IdNut = 5 WHERE Codigo = 2");   // calcium: replaced
    sql("UPDATE NutCla SET IdNut = 3 WHERE Codigo = 3");   // protein: 0/0 leaves it
    sql("UPDATE NutCla SET IdNut = 6 WHERE Codigo = 5");   // phosphorus: crossed bounds, replaced
    sql("UPDATE NutCla SET IdNut = 2 WHERE Codigo = 6");   // dry matter: a negative minimum, inserted
    TDataApp data(0, 20);
    // A repeated code is applied again, so energy ends at the later 1.7. The 1e30 calcium value is
    // refused with a message, and the earlier 0.6/0.8 stays.
    data.Items = {{1, 1.5f, 0}, {2, 0.6f, 0.8f}, {3, 0, 0}, {4, 1, 2}, {5, 3, 2}, {6, -1, 0}, {1, 1.7f, 0},
                  {2, 1e30f, 0}};
    // One scripted Ok for each of the two messages expected below.
    prompts_.results = {DialogResult::Ok, DialogResult::Ok};
    DataChanged = false;
    EXPECT_EQ(ApplyComplementAnswer(*tdm_, 5, data), 5);
    EXPECT_EQ(prompts_.messages(), (std::vector<std::string>{
        "No se encontró el nutriente 4", "Error: El aplicativo devolvió un valor fuera de rango para Calcio"}));
    EXPECT_EQ(bound("Min", nEnergy).asMoney(), Money::fromDouble(1.7));
    EXPECT_TRUE(bound("Max", nEnergy).isNull());
    EXPECT_EQ(bound("Min", nCalcium).asMoney(), Money::fromDouble(0.6));
    EXPECT_EQ(bound("Max", nCalcium).asMoney(), Money::fromDouble(0.8));
    EXPECT_EQ(bound("Min", nProtein).asMoney(), Money::fromUnits(16));
    EXPECT_EQ(bound("Max", nProtein).asMoney(), Money::fromUnits(18));
    EXPECT_EQ(bound("Min", nPhosphorus).asMoney(), Money::fromUnits(3));
    EXPECT_EQ(bound("Max", nPhosphorus).asMoney(), Money::fromUnits(2));
    EXPECT_EQ(bound("Min", nDryMatter).asMoney(), Money::fromUnits(-1));
    EXPECT_TRUE(bound("Max", nDryMatter).isNull());
    // Three restrictions come from addFormula, and energy and dry matter are inserted, making
    // five.
    EXPECT_EQ(first("SELECT COUNT(*) FROM RNu WHERE LR = 5").asInteger(), 5);
    EXPECT_TRUE(DataChanged);
}

TEST(ComplementList, RebuiltFromTheRegistryCuttingNamesAndVersions)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeFile(folder + "/modelo.ini", "[Principal]\r\nVer=2.10.3\r\n");
    // Only the files that exist keep their entries; "perdido" is never created.
    writeFile(folder + "/modelo", "");
    writeFile(folder + "/otro.ini", "[Principal]\r\nVer=1.0\r\n");
    const std::string registry = folder + "/Korvena/Tavro.ini";
    std::filesystem::create_directories(folder + "/Korvena");
    writeFile(registry, "[Aplicativos]\r\nModelo de requerimientos NRC=" + folder + "/modelo\r\nPerdido=" + folder +
                            "/perdido\r\nOtro=" + folder + "/otro.exe\r\n");
    const std::string list = folder + "/Aplicativos.ini";
    // The stale count of 5 is replaced by the rebuilt list, which CargarIni reads back as two
    // items.
    writeFile(list, "[Principal]\r\nCantidad=5\r\n");

    TAplicativo apps;
    apps.Actualizar(registry, list);
    ASSERT_EQ(apps.Items.size(), 2u);
    // Names are cut to 20 characters and versions to 5, so "2.10.3" becomes "2.10.".
    EXPECT_EQ(apps.Items[0].Nombre, "Modelo de requerimie");
    EXPECT_EQ(apps.Items[0].Ver, "2.10.");
    EXPECT_EQ(apps.Items[1].Nombre, "Otro");
    EXPECT_EQ(apps.Items[1].Ver, "1.0");
    EXPECT_EQ(IniFile(registry).keys("Aplicativos"),
              (std::vector<std::string>{"Modelo de requerimientos NRC", "Otro"})) << "the lost entry leaves the registry";

    TAplicativo loaded;
    loaded.CargarIni(list);
    ASSERT_EQ(loaded.Items.size(), 2u);
    EXPECT_EQ(loaded.Items[0].Nombre, "Modelo de requerimie");
    EXPECT_EQ(loaded.Items[0].Dir, folder + "/modelo");
    EXPECT_EQ(loaded.Items[1].Ver, "1.0");

    TAplicativo none;
    // A missing list file gives an empty list rather than an error.
    none.CargarIni(folder + "/falta.ini");
    EXPECT_TRUE(none.Items.empty());
}

TEST(ComplementList, TheRegistryLivesInTheUsersConfiguration)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The path follows XDG_CONFIG_HOME, which is saved and restored around the check.
    qputenv("XDG_CONFIG_HOME", "/tmp/conf");
    EXPECT_EQ(ComplementRegistryPath(), "/tmp/conf/Korvena/Tavro.ini");
    qputenv("XDG_CONFIG_HOME", saved);
    // The extension ".exe" becomes ".ini" in the same folder.
    EXPECT_EQ(ComplementIniPath("/opt/x/modelo.exe"), "/opt/x/modelo.ini");
}

}  // namespace
