// The lot tables that the feed-lot program reads from the work folder.

#include "storage/Tdm.h"

#include "storage/DayNumber.h"
#include "storage/TdmSupport.h"
#include "storage/Tdmqvv.h"

#include <QDateTime>

#include <cmath>

namespace tavro {

std::vector<LotEntry> Tdm::Lots()
{
    // Codes and names come ordered by name; an empty table gives an empty list.
    db::Query q(db_, "SELECT Codigo, Nombre FROM LOTES ORDER BY Nombre");
    q.open();
    std::vector<LotEntry> out;
    for (int row = 0; row < q.rowCount(); ++row)
        out.push_back({static_cast<std::int32_t>(q.value(row, 0).asInteger()), q.value(row, 1).asString()});
    return out;
}

std::int32_t Tdm::StoreDiet(LotTarget& target, const std::string& name, double fecha, Money cant,
                            const std::vector<DietItem>& items)
{
    std::int32_t diet = 0;
    std::int32_t lot = target.Lot;
    // The lot, the diet header and one DETDIE row per item go in one atomically block. Each code
    // is read from lastInsertedCode right after its own insert.
    atomically([&] {
        if (target.NewLot) {
            const QDateTime now = QDateTime::currentDateTime();
            db::Query add(db_, "INSERT INTO LOTES (Nombre, Precio, Fecha) VALUES (:_N, :_P, :_F)");
            add.param("_N").setString(tdm::CutText(target.NewLotName, 30));
            add.param("_P").setInteger(0);
            // A new lot gets today's date and a price of 0.
            add.param("_F").setDateTime(dayNumber(now.date()));
            add.execSql();
            lot = lastInsertedCode();
        }
        db::Query addDiet(db_, "INSERT INTO DIETAS (Nombre, Fecha, Cant, LoteId) VALUES (:N, :F, :C, :L)");
        addDiet.param("N").setString(tdm::CutText(name, 30));
        // floor drops the time of day, so 45000.75 is stored as 45000.
        addDiet.param("F").setDateTime(std::floor(fecha));   // a date field
        addDiet.param("C").setMoney(cant);
        addDiet.param("L").setInteger(lot);
        addDiet.execSql();
        diet = lastInsertedCode();
        db::Query addRow(db_, "INSERT INTO DETDIE (Die, Ins, Valor) VALUES (:D, :I, :V)");
        for (const DietItem& item : items) {
            addRow.param("D").setInteger(diet);
            addRow.param("I").setInteger(item.Ins);
            addRow.param("V").setMoney(item.Valor);
            addRow.execSql();
        }
    });
    // target changes only after the block has run, so a failed store still asks for a new lot on
    // the next try.
    target.Lot = lot;
    target.NewLot = false;
    DataChanged = true;
    reread({&tabDieta, &tabDD});
    return diet;
}

}  // namespace tavro
