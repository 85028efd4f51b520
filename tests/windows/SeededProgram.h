#pragma once
// The program running on a work file with a small catalogue: a price, a dry
// matter and the electrolytes among the nutrients, three ingredients with
// their values, one group and one formula, and the key nutrients of the
// electrolytes assigned.  The modal dialogs are answered through their
// widgets by the steps a test queues.

#include "ModalDialogs.h"
#include "WindowsTestSupport.h"

#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "storage/Tdm.h"
#include "windows/TdmVacas.h"

#include <functional>
#include <memory>
#include <string>

namespace tavro::test {

enum : int { nPrecio = 1, nMS = 2, nProteina = 3, nSodio = 4, nPotasio = 5, nCloro = 6, nAzufre = 7, nCalcio = 8 };
enum : int { iEnsilaje = 1, iHeno = 2, iSal = 3 };

class SeededProgram : public RunningProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RunningProgramTest::SetUp());
        dm->database().startTransaction();
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO) VALUES (1, 'Vacas en producción', 2, 1, 20, 0)");
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES "
            "(1, 'Precio', '$/Kg', 1, 1), (2, 'Materia seca', '%', 2, 2), (3, 'Proteína cruda', '%', 0, 3), "
            "(4, 'Sodio', '%', 0, 4), (5, 'Potasio', '%', 0, 5), (6, 'Cloro', '%', 0, 6), (7, 'Azufre', '%', 0, 7), "
            "(8, 'Calcio', '%', 0, 8)");
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES "
            "(1, 'Ensilaje de maíz', '-4', 1), (2, 'Heno de alfalfa', '-4', 1), (3, 'Sal común', '-4', 3)");
        // Price, dry matter, protein, Na, K, Cl, S, Ca.
        const double values[3][8] = {{2.0, 25, 2, 0.23, 0.391, 0.355, 0.16, 1},
                                     {3.0, 30, 10, 0.46, 0, 0, 0, 0.5},
                                     {1.5, 0, 0, 39.1, 0, 60.3, 0, 0}};
        for (int i = 0; i < 3; ++i)
            for (int n = 0; n < 8; ++n)
                sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(i + 1) + ", " +
                    std::to_string(n + 1) + ", " + std::to_string(values[i][n]) + ")");
        sql("INSERT INTO LR (Codigo, Nombre, Cat, Cons, TCO, DefCon) VALUES (1, 'Lactancia', 1, 20, 7, 0)");
        sql("INSERT INTO RIn (LR, CNI, \"Min\", \"Max\") VALUES (1, 1, 0, 100)");
        sql("INSERT INTO RNu (LR, CNI, \"Min\", \"Max\") VALUES (1, 8, 1, 2)");
        sql("UPDATE NutCla SET IdNut = 0");
        sql("UPDATE NutCla SET IdNut = 5 WHERE Codigo = 9");
        sql("UPDATE NutCla SET IdNut = 4 WHERE Codigo = 10");
        sql("UPDATE NutCla SET IdNut = 6 WHERE Codigo = 11");
        sql("UPDATE NutCla SET IdNut = 7 WHERE Codigo = 13");
        dm->database().commit();
        DBDef.Precio = nPrecio;
        DBDef.MS = nMS;
        DataChanged = false;
        dialogs_ = std::make_unique<ModalDialogs>();
    }
    void TearDown() override
    {
        if (dialogs_) {
            EXPECT_TRUE(dialogs_->allShown()) << "a dialog that was expected did not show";
        }
        dialogs_.reset();
        RunningProgramTest::TearDown();
    }

    double valueOf(int ingredient, int nutrient)
    {
        return stored("SELECT Valor FROM Val WHERE Ins = " + std::to_string(ingredient) +
                      " AND Nut = " + std::to_string(nutrient))
            .asFloat();
    }

    // The next modal dialog is handed to step, which works its widgets.
    template <class D>
    void then(std::function<void(D&)> step)
    {
        dialogs_->then<D>(std::move(step));
    }
    // Runs a main-menu action.
    void trigger(const char* action) { dmVacas->al.action(action)->trigger(); }

private:
    std::unique_ptr<ModalDialogs> dialogs_;
};

}  // namespace tavro::test
