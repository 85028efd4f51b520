#pragma once
// A running program on a work file of two groups (1, and 70000 beyond 16
// bits), six nutrients, four ingredients and their values, for the tests of
// the results page, the manual-mix window and the group and mix windows.

#include "ModalDialogs.h"
#include "WindowsTestSupport.h"
#include "support/DairyCatalogue.h"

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

using dairy::nPrice, dairy::nDryMatter, dairy::nProtein, dairy::nEnergy, dairy::nCalcium, dairy::nPhosphorus;
using dairy::iSilage, dairy::iHay, dairy::iCorn, dairy::iSalt;

class MixWindowsTest : public RunningProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RunningProgramTest::SetUp());
        dm->database().startTransaction();
        DBDef.MS = nDryMatter;
        DBDef.Precio = nPrice;
        DBDef.Categoria = 1;
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO, EnMS) VALUES "
            "(1, 'Vacas en producción', 2, 1, 20, 0, 0), (70000, 'Novillas', 2, 1, 20, 0, 1)");
        dairy::seedNutrientsAndIngredients([this](const std::string& s) { sql(s); }, true);
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (1, 5), (70000, 3)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (1, 3), (1, 4), (70000, 1), (70000, 3)");
        dm->database().commit();
        DataChanged = false;
    }
    void TearDown() override
    {
        if (frmMain) {
            for (QMdiSubWindow* s : frmMain->mdiArea()->subWindowList()) s->close();
            EXPECT_TRUE(WAIT_UNTIL(frmMain->mdiArea()->subWindowList().isEmpty()));
        }
        RunningProgramTest::TearDown();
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
};

}  // namespace tavro::test
