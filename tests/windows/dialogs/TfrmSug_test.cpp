#include "windows/dialogs/TfrmSug.h"

#include "platform/ui/GridTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>

namespace tavro::test {
namespace {

// The dialog opens tall enough to show every suggestion, as far as the
// screen allows; a short list keeps the dialog's own size.
TEST(SuggestionDialog, OpensWithEveryRowInView)
{
    ui::testing::app();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    for (const int count : {2, 18, 60}) {
        SCOPED_TRACE(count);
        TItemList<TRecom> list;
        for (int i = 0; i < count; ++i) {
            TRecom& s = list.Add();
            s.Clase = 1;   // the 100 % row: no catalogue needed for its texts
            s.Limite = 6;
            s.Sugerido = Money::fromUnits(100);
        }
        TfrmSug d;
        d.ListaSug = &list;
        d.show();
        ASSERT_EQ(d.lv->rowCount(), count);
        EXPECT_GE(d.height(), 300);
        EXPECT_LE(d.frameGeometry().height(), screen);
        const QRect last = d.lv->visualRect(d.lv->model()->index(count - 1, 0));
        if (d.height() < screen * 9 / 10) {
            EXPECT_TRUE(d.lv->viewport()->rect().contains(last)) << "the last row is out of view";
        }
        if (count == 18) {
            EXPECT_TRUE(d.lv->viewport()->rect().contains(last)) << "18 rows fit on the screen";
        }
        d.close();
    }
}

}  // namespace
}  // namespace tavro::test
