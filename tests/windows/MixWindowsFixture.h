#pragma once
// A running program on a work file of two groups (1, and 70000 beyond 16
// bits), six nutrients, four ingredients and their values, for the tests of
// the results page, the manual-mix window and the group and mix windows.

#include "ModalDialogs.h"
#include "WindowsTestSupport.h"

#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "storage/Tdm.h"
#include "windows/rules/CatalogPickers.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

enum : int { nPrice = 1, nDryMatter = 2, nProtein = 3, nEnergy = 4, nCalcium = 5, nPhosphorus = 6 };
enum : int { iSilage = 1, iHay = 2, iCorn = 3, iSalt = 4 };

class MixWindowsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        savedFormat_ = setDefaultFormatSettings(FormatSettings::fixed());
        ASSERT_NO_FATAL_FAILURE(startRunning());
        dm->database().startTransaction();
        DBDef.MS = nDryMatter;
        DBDef.Precio = nPrice;
        DBDef.Categoria = 1;
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO, EnMS) VALUES "
            "(1, 'Vacas en producción', 2, 1, 20, 0, 0), (70000, 'Novillas', 2, 1, 20, 0, 1)");
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES "
            "(1, 'Precio', '$/Kg', 1, 5), (2, 'Materia seca', '%', 2, 4), (3, 'Proteína cruda', '%', 0, 1), "
            "(4, 'Energía neta', 'Mcal/Kg', 3, 2), (5, 'Calcio', '%', 0, 3), (6, 'Fósforo', '%', 0, 6)");
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (1, 5), (70000, 3)");
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES "
            "(1, 'Ensilaje de maíz', '-4', 1), (2, 'Heno de alfalfa', '-4', 1), (3, 'Maíz molido', '-4', 3), "
            "(4, 'Sal común', '-4', 3)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (70000, 1), (70000, 3)");
        const double values[3][6] = {
            {2.0, 50, 20, 1.5, 0.25, 0.2}, {3.0, 100, 10, 1.2, 1.4, 0.25}, {1.5, 88, 12, 2.0, 0.03, 0.3}};
        for (int i = 0; i < 3; ++i)
            for (int n = 0; n < 6; ++n)
                sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (" + std::to_string(i + 1) + ", " +
                    std::to_string(n + 1) + ", " + std::to_string(values[i][n]) + ")");
        dm->database().commit();
        DataChanged = false;
    }
    void TearDown() override
    {
        catalogPickers() = CatalogPickers{};
        if (frmMain) {
            for (QMdiSubWindow* s : frmMain->mdiArea()->subWindowList()) s->close();
            EXPECT_TRUE(WAIT_UNTIL(frmMain->mdiArea()->subWindowList().isEmpty()));
        }
        ProgramTest::TearDown();
        setDefaultFormatSettings(savedFormat_);
        // The tests change the definition and the settings; the suites after them start clean.
        DBDef = DBDefinition{};
        SisOpc = QuorSisOpc{};
        WorkFileName.clear();
        WorkDir.clear();
    }

    void sql(const std::string& s) { dm->database().execute(s); }
    db::Value stored(const std::string& select)
    {
        db::Query q(dm->database(), select);
        q.open();
        return q.isEmpty() ? db::Value() : q.value(0, 0);
    }
    std::int64_t count(const std::string& from) { return stored("SELECT COUNT(*) FROM " + from).asInteger(); }
    // Rows of a query as texts, fields joined by "|".
    std::vector<std::string> rows(const std::string& select)
    {
        db::Query q(dm->database(), select);
        q.open();
        std::vector<std::string> out;
        for (int r = 0; r < q.rowCount(); ++r) {
            std::string line;
            for (int f = 0; f < q.fieldCount(); ++f) line += (f ? "|" : "") + q.value(r, f).asString();
            out.push_back(line);
        }
        return out;
    }

    // The windows of that class in the frame, oldest first.
    template <class W>
    std::vector<W*> windowsOf() const
    {
        std::vector<W*> out;
        if (!frmMain) return out;
        for (QMdiSubWindow* s : frmMain->mdiArea()->subWindowList())
            if (auto* w = dynamic_cast<W*>(s->widget())) out.push_back(w);
        return out;
    }
    // Posts a pair command and answers the window of that class it opened.
    template <class W>
    W* openPair(std::int32_t code, std::int32_t group, std::int32_t item)
    {
        const std::size_t before = handled.size(), windows = windowsOf<W>().size();
        postMainPair(code, {group, item});
        EXPECT_TRUE(WAIT_UNTIL(handledSince(before, code)));
        const auto all = windowsOf<W>();
        return all.size() > windows ? all.back() : nullptr;
    }
    static QStringList lines(const QTextEdit& editor)
    {
        return editor.document()->toPlainText().split(QChar('\n'));
    }
    static void settle() { EXPECT_TRUE(drainPostedEvents()); }

    ModalDialogs dialogs;
    FormatSettings savedFormat_;
};

}  // namespace tavro::test
