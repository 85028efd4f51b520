/*
 * Implements the catalogue data module and the free helpers it uses for single-value queries and
 * nullable columns. The constructor binds every table and prepared query to one database, and the
 * global dm is cleared when its own module is destroyed. Multi-step changes go through atomically,
 * which either joins the caller's transaction or opens, commits or rolls back its own.
 * Parameterised lists run through eachRow, which codes and firstOf wrap. PrepareImportShare and
 * ImportedFileName read and write a fixed-layout shared block at the offsets of importblock.
 */
#include "storage/Tdm.h"

#include "platform/db/DbError.h"
#include "platform/ipc/WindowMessages.h"
#include "storage/DBDefinition.h"
#include "storage/GenProcDb.h"
#include "storage/Settings.h"
#include "storage/TdmSupport.h"

#include <QString>

#include <algorithm>

namespace tavro {

// The program-wide module pointer, which stays null until a module is assigned to it.
Tdm* dm = nullptr;

// Each dataset is only bound here, and stays closed until its own open call. Queries with :name
// markers expect that parameter to be set before they are opened.
Tdm::Tdm(db::Database& database)
    : tabCat(database, "Cat"),
      tabTN(database, "TN"),
      tabVal(database, "Val"),
      tabMM(database, "MM"),
      tabEI(database, "EI"),
      tabEN(database, "EN"),
      tabDD(database, "DETDIE"),
      tabDieta(database, "DIETAS"),
      qCat(database, "SELECT * FROM Cat"),
      qIns(database, "SELECT * FROM Ins"),
      qNut(database, "SELECT * FROM Nut"),
      qFor(database, "SELECT * FROM LR"),
      qlbIns(database, "SELECT Codigo, Nombre FROM Ins ORDER BY Nombre"),
      qlbTI(database, "SELECT Codigo, Nombre FROM TI"),
      qlbTN(database, "SELECT Codigo, Tipo FROM TN"),
      // A nutrient without unit still shows its name.
      qNutUni(database,
              "SELECT Codigo, ifnull(Nombre, '') || ', ' || ifnull(Unidad, '') AS NomUni, Tipo "
              "FROM Nut ORDER BY NomUni"),
      qNutxIns(database,
               "SELECT Codigo, COUNT(Ins) AS NNut FROM Ins INNER JOIN Val ON (Ins.Codigo = Val.Ins) "
               "GROUP BY Codigo"),
      qGetGrupoEnMS(database, "SELECT EnMS FROM Cat WHERE Codigo = :_Sp"),
      qTipoNut(database, "SELECT Tipo FROM Nut WHERE Codigo = :Codigo"),
      q01(database),
      qUpdVal(database, "UPDATE Val SET Valor = :Valor WHERE Ins = :Ins AND Nut = :Nut"),
      qAddVal(database, "INSERT INTO Val (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)"),
      qAddIns(database,
              "INSERT INTO Ins (Nombre, Redondeo, ItId) VALUES (:Nombre, :Redondeo, :ItId)"),
      qAddNut(database,
              "INSERT INTO Nut (Nombre, Unidad, ItId, Tipo, Orden) "
              "VALUES (:Nombre, :Unidad, :ItId, :Tipo, :Orden)"),
      qAddRI(database,
             "INSERT INTO RIn (\"LR\", \"CNI\", \"Min\", \"Max\", \"Resul\") "
             "VALUES (:LR, :CNI, :Min, :Max, :Resul)"),
      qAddRN(database,
             "INSERT INTO RNu (\"LR\", \"CNI\", \"Min\", \"Max\", \"Resul\") "
             "VALUES (:LR, :CNI, :Min, :Max, :Resul)"),
      qAddMMI(database,
              "INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) "
              "VALUES (:CMM, :CIns, :Valor, :Red, :DefRed, :Perc, :MS)"),
      qAddFor(database,
              "INSERT INTO LR (Nombre, Cat, MS, Precio, TCO, Ultima, Valor) "
              "VALUES (:Nombre, :Cat, :MS, :Precio, :TCO, :Ultima, :Valor)"),
      queDelValIns(database, "DELETE FROM Val WHERE Ins = :Ins"),
      queDelEIIns(database, "DELETE FROM EI WHERE CNI = :Ins"),
      queDelRINIns(database, "DELETE FROM RIn WHERE CNI = :Ins"),
      queDelMMIIns(database, "DELETE FROM MMI WHERE CIns = :Ins"),
      queDelValNut(database, "DELETE FROM Val WHERE Nut = :Nut"),
      queDelENNut(database, "DELETE FROM EN WHERE CNI = :Nut"),
      queDelRNuNut(database, "DELETE FROM RNu WHERE CNI = :Nut"),
      qDelForRI(database, "DELETE FROM RIn WHERE LR = :For"),
      qDelForRN(database, "DELETE FROM RNu WHERE LR = :For"),
      qDelFor(database, "DELETE FROM LR WHERE Codigo = :Codigo"),
      qDelCatEI(database, "DELETE FROM EI WHERE Cat = :Cat"),
      qDelCatEN(database, "DELETE FROM EN WHERE Cat = :Cat"),
      qDelMMI(database, "DELETE FROM MMI WHERE CMM = :MM"),
      queCopyIns(database, "SELECT Nut, Valor FROM Val WHERE Ins = :Ins"),
      queCopyNut(database, "SELECT Ins, Valor FROM Val WHERE Nut = :Nut"),
      queCopyForI(database, "SELECT * FROM RIn WHERE LR = :For"),
      queCopyForN(database, "SELECT * FROM RNu WHERE LR = :For"),
      qCopyMM(database, "SELECT CIns, Valor, Red, DefRed FROM MMI WHERE CMM = :MM"),
      qCopyCatEI(database, "SELECT * FROM EI WHERE Cat = :Cat"),
      qCopyCatEN(database, "SELECT * FROM EN WHERE Cat = :Cat"),
      qCopyCatF(database, "SELECT * FROM LR WHERE Cat = :Cat"),
      qCopyCatM(database, "SELECT * FROM MM WHERE Cat = :Cat"),
      db_(database)
{
}

// Pending window messages are processed before the shared block is released, so handlers that
// still run can reach the block. dm is cleared only when it points at this instance, so destroying
// another instance leaves the global as it was.
Tdm::~Tdm()
{
    processPendingMessages();
    ImportShare.release();
    if (dm == this) dm = nullptr;
}

// A block that is already mapped is reused as it stands. When mapping fails, the flag and handle
// are never written. The flag is reset before the handle is written, so an earlier name is never
// read as the answer to this import.
bool Tdm::PrepareImportShare(std::uint32_t windowHandle)
{
    if (!ImportShare.mapped())
        ImportShare = SharedMemory(ImportShareName, importblock::kSize);
    if (!ImportShare.mapped())
        return false;
    ImportShare.setU8(importblock::kFlag, 0);
    ImportShare.setU32(importblock::kWindowHandle, windowHandle);
    return true;
}

// The length byte at offset 101 is capped at 100. For example, a stored 150 reads only the 100
// bytes from offset 102.
std::string Tdm::ImportedFileName() const
{
    if (!ImportShare.mapped() || ImportShare.u8(importblock::kFlag) == 0)
        return {};
    const std::size_t length =
        std::min<std::size_t>(ImportShare.u8(importblock::kFileNameLength), importblock::kFileNameMax);
    return ImportShare.bytes(importblock::kFileName, length);
}

void Tdm::dmCreate()
{
    LoadSettings();
}

// Datasets that are already open are not reopened, so this can be called again safely. The
// defaults and the nutrient list, however, are reread on every call.
void Tdm::OpenCatalog()
{
    if (!tabCat.active()) tabCat.open();
    if (!qCat.active()) qCat.open();
    if (!tabMM.active()) tabMM.open();
    ReadDefaults();
    RefreshNutrientList();
}

// Only price, dry matter and the default group are taken from the stored definition. Any other
// field of DBDef keeps its value.
void Tdm::ReadDefaults()
{
    const DBDefinition stored = ReadDefinition(db_.path());
    DBDef.Precio = stored.Precio;
    DBDef.MS = stored.MS;
    DBDef.Categoria = stored.Categoria;
}

void Tdm::RefreshNutrientList()
{
    ReopenQuery(qNutUni);
}

void Tdm::CloseCatalog()
{
    tabCat.close();
    tabMM.close();
}

// A nested call neither commits nor rolls back, so a failure inside it reaches the outer caller,
// which decides. Rollback is attempted only while a transaction is still open, for example when
// commit has already ended it.
void Tdm::atomically(const std::function<void()>& change)
{
    if (db_.inTransaction()) {
        change();   // part of the caller's transaction, which decides
        return;
    }
    db_.startTransaction();
    try {
        change();
        db_.commit();
    } catch (...) {
        // The rollback rereads the open datasets.  The change's own failure
        // is what the caller must hear of, not a failing rollback.
        if (db_.inTransaction()) {
            try {
                db_.rollback();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}

// Tables that are being edited are skipped, so their unsaved edits are not thrown away by the
// refresh.
void Tdm::reread(std::initializer_list<db::Table*> tables)
{
    for (db::Table* t : tables)
        if (t->state() == db::DatasetState::Browse) t->refresh();
}

// Must follow the insert directly: any insert in between on the same connection changes the
// answer.
std::int32_t Tdm::lastInsertedCode()
{
    // The autoincrement code is the row id of the row just inserted on this connection.
    return static_cast<std::int32_t>(tdm::FirstValue(db_, "SELECT last_insert_rowid()").asInteger());
}

// The list is closed first so the new parameter value takes effect. It is closed again afterwards
// so the next caller starts fresh. A code with no rows calls each zero times.
void Tdm::eachRow(db::Query& list, const char* param, std::int32_t code,
                  const std::function<void(int row)>& each)
{
    list.close();
    list.param(param).setInteger(code);
    list.open();
    for (int row = 0; row < list.rowCount(); ++row) each(row);
    list.close();
}

// Collects the first column of every row as a 32-bit code, so a value beyond int32 is truncated.
std::vector<std::int32_t> Tdm::codes(db::Query& query, const char* param, std::int32_t code)
{
    std::vector<std::int32_t> out;
    eachRow(query, param, code, [&](int row) {
        out.push_back(static_cast<std::int32_t>(query.value(row, 0).asInteger()));
    });
    return out;
}

// Only row 0 is read. For example, with no rows and missing set to -1, the result is -1.
std::int64_t Tdm::firstOf(db::Query& query, const char* param, std::int32_t code,
                          std::int64_t missing)
{
    std::int64_t v = missing;
    eachRow(query, param, code, [&](int row) {
        if (row == 0) v = query.value(0, 0).asInteger();
    });
    return v;
}

// The table name is pasted into the SQL text, so only fixed internal names belong here. Codes come
// back in ascending order.
std::vector<std::int32_t> Tdm::allCodes(const char* table)
{
    db::Query q(db_, std::string("SELECT Codigo FROM ") + table + " ORDER BY Codigo");
    q.open();
    std::vector<std::int32_t> out;
    out.reserve(q.rowCount());
    for (int row = 0; row < q.rowCount(); ++row)
        out.push_back(static_cast<std::int32_t>(q.value(row, 0).asInteger()));
    return out;
}

namespace tdm {

// Each parameter is bound by name before the query opens. No rows gives a default-constructed
// Value.
db::Value FirstValue(db::Database& database, const std::string& sql,
                     std::initializer_list<NamedValue> params)
{
    db::Query q(database, sql);
    for (const auto& p : params) q.param(p.name).setValue(p.value);
    q.open();
    if (q.isEmpty()) return {};
    return q.value(0, 0);
}

// A missing row gives whatever a default Value converts to as Money.
Money StoredValue(db::Database& database, std::int32_t ingredient, std::int32_t nutrient)
{
    return FirstValue(database, "SELECT Valor FROM Val WHERE (Ins = :Ins) AND (Nut = :Nut)",
                      {{"Ins", ingredient}, {"Nut", nutrient}})
        .asMoney();
}

// Counts UTF-16 code units, not bytes, so "Energía" has length 7. Text that is short enough is
// returned as the same bytes, without being re-encoded.
std::string CutText(const std::string& text, int count)
{
    const QString s = QString::fromStdString(text);
    if (s.size() <= count) return text;
    return s.left(count).toStdString();
}

// These three helpers map a null column to nullopt and otherwise convert the value. OptionalInt
// truncates to 32 bits.
std::optional<Money> OptionalMoney(const db::Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.asMoney();
}

std::optional<std::int32_t> OptionalInt(const db::Value& v)
{
    if (v.isNull()) return std::nullopt;
    return static_cast<std::int32_t>(v.asInteger());
}

std::optional<bool> OptionalBool(const db::Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.asBoolean();
}

}  // namespace tdm

}  // namespace tavro
