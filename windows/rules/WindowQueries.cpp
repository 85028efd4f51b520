#include "windows/rules/WindowQueries.h"

namespace tavro::windowquery {

// With sortLine 0 the nutrient list stays in Orden, the display order; the insert does not write
// Codigo.
const WindowQuery Nutrients{
    "SELECT *\nFROM NUT\nORDER BY\nORDEN",
    0,
    {"INSERT INTO NUT (Nombre, Unidad, ItId, Tipo, Orden) VALUES (:Nombre, :Unidad, :ItId, :Tipo, :Orden)",
     "UPDATE NUT SET Nombre = :Nombre, Unidad = :Unidad, ItId = :ItId, Tipo = :Tipo, Orden = :Orden "
     "WHERE Codigo = :OLD_Codigo",
     "DELETE FROM NUT WHERE Codigo = :OLD_Codigo"},
};

const WindowQuery Ingredients{
    "SELECT CODIGO, NOMBRE, REDONDEO, ITID\nFROM INS\nORDER BY\nNOMBRE",
    3,
    {"INSERT INTO INS (NOMBRE, REDONDEO, ITID) VALUES (:NOMBRE, :REDONDEO, :ITID)",
     "UPDATE INS SET NOMBRE = :NOMBRE, REDONDEO = :REDONDEO, ITID = :ITID WHERE CODIGO = :OLD_CODIGO",
     "DELETE FROM INS WHERE CODIGO = :OLD_CODIGO"},
};

// UsaCon is read here, but none of the three write statements set it.
const WindowQuery Groups{
    "SELECT Codigo, Nombre, Precio, Cons, EnMS, UsaCon\nFROM CAT\nORDER BY\nCodigo",
    3,
    {"INSERT INTO CAT (Nombre, Precio, Cons, EnMS) VALUES (:Nombre, :Precio, :Cons, :EnMS)",
     "UPDATE CAT SET Nombre = :Nombre, Precio = :Precio, Cons = :Cons, EnMS = :EnMS WHERE Codigo = :OLD_Codigo",
     "DELETE FROM CAT WHERE Codigo = :OLD_Codigo"},
};

// The select binds the group as :Codigo, while the rows carry it in Cat, which the insert and
// update write from the row.
const WindowQuery Mixes{
    "SELECT Codigo, Nombre, Cat, EnMS\nFROM MM\nWHERE CAT = :Codigo\nORDER BY\nNOMBRE",
    4,
    {"INSERT INTO MM (Nombre, Cat, EnMS) VALUES (:Nombre, :Cat, :EnMS)",
     "UPDATE MM SET Nombre = :Nombre, Cat = :Cat, EnMS = :EnMS WHERE Codigo = :OLD_Codigo",
     "DELETE FROM MM WHERE Codigo = :OLD_Codigo"},
};

const WindowQuery Formulas{
    "SELECT Codigo, Nombre, Cat, MS, Precio, TCO, Ultima, Valor, DefCon, Cons\n"
    "FROM LR\n"
    "WHERE Cat = :Cat\n"
    "ORDER BY\n"
    "Nombre",
    4,
    {"INSERT INTO LR (Nombre, Cat, MS, Precio, TCO, Ultima, Valor, DefCon, Cons) "
     "VALUES (:Nombre, :Cat, :MS, :Precio, :TCO, :Ultima, :Valor, :DefCon, :Cons)",
     "UPDATE LR SET Nombre = :Nombre, Cat = :Cat, MS = :MS, Precio = :Precio, TCO = :TCO, "
     "Ultima = :Ultima, Valor = :Valor, DefCon = :DefCon, Cons = :Cons WHERE Codigo = :OLD_Codigo",
     "DELETE FROM LR WHERE Codigo = :OLD_Codigo"},
};

namespace {
// Both value windows write VAL by its key (Ins, Nut).
db::UpdateSql valueUpdate()
{
    // The update also rewrites the key columns Ins and Nut and finds the row by its old pair, so
    // editing either one moves the value to another key instead of adding a row.
    return {"INSERT INTO VAL (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)",
            "UPDATE VAL SET Ins = :Ins, Nut = :Nut, Valor = :Valor WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut",
            "DELETE FROM VAL WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut"};
}
}  // namespace

const WindowQuery ValuesOfIngredient{
    "Select N.Nombre, N.Unidad, Ins, Nut, Valor, N.Orden\nFrom NUT N, VAL \n"
    "WHERE Nut = N.Codigo AND  (Ins = :Codigo)\nOrder By \nN.Orden",
    4,
    valueUpdate(),
};

const WindowQuery ValuesOfNutrient{
    "Select I.Nombre, Ins, Nut, Valor\nFrom INS I INNER JOIN VAL ON (Ins = I.Codigo) \n"
    "WHERE (Nut = :Codigo)\nOrder By \nNombre",
    4,
    valueUpdate(),
};

const char* const kPriceItems = "SELECT Nombre, Codigo FROM Nut WHERE Tipo = 1";
const char* const kDryMatterItems = "SELECT Nombre, Codigo FROM Nut WHERE Tipo = 2";
const char* const kNutrientsByName = "SELECT Codigo, Nombre FROM Nut ORDER BY Nombre";
// ifnull keeps a missing name or unit from making the whole NomUni null; a nutrient with neither
// shows as ", ".
const char* const kElements =
    "SELECT Codigo, ifnull(Nombre, '') || ', ' || ifnull(Unidad, '') AS NomUni FROM Nut ORDER BY NomUni";
const char* const kIngredientRestrictionCounts = "SELECT LR, COUNT(*) AS N FROM RIn GROUP BY LR";
const char* const kNutrientRestrictionCounts = "SELECT LR, COUNT(*) AS N FROM RNu GROUP BY LR";
const char* const kFormulasToCopy = "SELECT Codigo, Nombre FROM LR WHERE Cat = :Cat ORDER BY Nombre";
const char* const kRestrictionCountsToCopy =
    "SELECT LR, Count (CNI) as NR\n"
    "FROM RIN \n"
    "INNER JOIN LR ON (Codigo = LR)\n"
    "GROUP BY LR";
const char* const kNutrientRestrictionTableLine = "From  RNU";
const char* const kLots = "SELECT Codigo, Nombre FROM LOTES ORDER BY Nombre";

}  // namespace tavro::windowquery
