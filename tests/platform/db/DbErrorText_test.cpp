// What the database engine refuses reaches the user in Spanish, naming the
// table and fields concerned, never in the engine's own English.

#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <string>

using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// Each case reopens the folder, optionally read-only, and runs one statement that must fail. It
// then checks the DbError code, that the Spanish text is contained in the message, and that none
// of the English fragments appears.
TEST(DbErrorText, RefusalsAreInTheUsersWords) {
    TempFolder dir;
    {
        Database db;
        db.open(dir.path());
        db.createTable({"Val",
                        {{"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}},
                        {{"", {"Ins", "Nut"}, true}}});
        db.execute("INSERT INTO Val (Ins, Nut, Valor) VALUES (1, 2, 3)");
        db.close();
    }
    struct Case {
        bool readOnly;
        const char* sql;
        DbErrorCode code;
        const char* said;
    };
    const Case cases[] = {
        {false, "INSERT INTO Val (Ins, Nut, Valor) VALUES (1, 2, 4)", DbErrorCode::KeyViolation,
         "Ya existe un registro con los mismos valores de Ins y Nut en la tabla Val"},
        {true, "UPDATE Val SET Valor = 9", DbErrorCode::ReadOnly, "La base de datos es de sólo lectura"},
        {false, "SELECT * FROM Nada", DbErrorCode::Engine, "No existe la tabla Nada"},
        {false, "SELECT Falta FROM Val", DbErrorCode::Engine, "No existe el campo Falta"},
        {false, "SELEC * FROM Val", DbErrorCode::Engine, "Error de sintaxis en la consulta"},
    };
    for (const Case& c : cases) {
        Database db;
        // The second argument opens read-only, which only the UPDATE case uses.
        db.open(dir.path(), c.readOnly);
        try {
            db.execute(c.sql);
            ADD_FAILURE() << c.sql << " was taken";
        } catch (const DbError& e) {
            const std::string said = e.what();
            EXPECT_EQ(e.code(), c.code) << c.sql;
            EXPECT_NE(said.find(c.said), std::string::npos) << c.sql << ": " << said;
            // Any of these fragments in the text would mean an engine message reached the user
            // untranslated.
            for (const char* english : {"constraint", "attempt to", "no such", "syntax error", "readonly"})
                EXPECT_EQ(said.find(english), std::string::npos) << c.sql << ": " << said;
        }
        db.closeDiscarding();
    }
    // A required field, while the table made here knows it.
    TempFolder other;
    // A separate folder holds a Nut table created here, whose Nombre field definition carries the
    // fourth element. Inserting only Codigo leaves Nombre empty, and this must give RequiredField
    // with this exact text.
    Database db;
    db.open(other.path());
    db.createTable({"Nut", {{"Codigo", FieldType::Long}, {"Nombre", FieldType::Alpha, 25, true}}, {{"", {"Codigo"}, true}}});
    try {
        db.execute("INSERT INTO Nut (Codigo) VALUES (1)");
        ADD_FAILURE() << "an empty required field was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::RequiredField);
        EXPECT_STREQ(e.what(), "El campo Nombre de la tabla Nut debe tener un valor");
    }
}

}  // namespace
