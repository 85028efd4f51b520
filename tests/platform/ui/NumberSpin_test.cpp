// The number spin edit that may be empty, the dialogs where Enter moves on
// unless a button has the focus, and the modal driver that stands in for the
// nested loop in tests.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "UiTestSupport.h"
#include "platform/format/FormatSettings.h"
#include "platform/ui/FormDialog.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/NumberSpin.h"

using namespace tavro;
using namespace tavro::ui;

namespace {

// Each test gets the program's application and switches the default number format to fixed with a
// comma as decimal separator. The settings it replaces are kept in saved_ so that TearDown can put
// them back, and later tests still see the format they expect.
class NumberSpinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::uiApplication();
        saved_ = setDefaultFormatSettings(FormatSettings::fixed(","));
    }
    void TearDown() override { setDefaultFormatSettings(saved_); }
    FormatSettings saved_;
};

TEST_F(NumberSpinTest, TextsValuesAndRange)
{
    // Each case says whether the range 0..100 is set, whether an empty text is allowed, what is
    // typed into a cleared edit, the value read at once, and the text after focus leaves, at four
    // decimals. For example, "250" in the range is read as 100.0 and shown as "100,0000", while an
    // empty text not allowed reads as 0.0.
    struct Case {
        bool ranged, allowEmpty;
        const char* typed;
        std::optional<double> value;
        const char* afterFocusOut;
    } cases[] = {
        {false, true, "", std::nullopt, ""},
        {false, false, "", 0.0, "0,0000"},
        {false, true, "12,5", 12.5, "12,5000"},
        {false, true, "-3", -3.0, "-3,0000"},   // without a range any value
        {true, true, "250", 100.0, "100,0000"},   // brought into the range
        {true, true, "-1", 0.0, "0,0000"},
    };
    for (const Case& c : cases) {
        NumberSpin spin;
        spin.setDecimals(4);
        spin.setAllowEmpty(c.allowEmpty);
        if (c.ranged) spin.setRange(0, 100);
        spin.show();
        spin.setFocus();
        // The inner line edit is cleared first, so the typed keys replace the spin's starting text
        // instead of adding to it.
        spin.findChild<QLineEdit*>()->clear();
        QTest::keyClicks(&spin, c.typed);
        EXPECT_EQ(spin.value(), c.value) << c.typed;
        spin.clearFocus();
        // sendEvent delivers the FocusOut synchronously, so the text is reformatted before the
        // next line reads it.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(&spin, &out);
        EXPECT_EQ(spin.text().toStdString(), c.afterFocusOut) << c.typed;
    }
    // Five decimals are refused as they are typed; the step moves by 0.01.
    NumberSpin spin;
    spin.setDecimals(4);
    spin.setSingleStep(0.01);
    spin.setValue(1.0);
    // A fifth decimal against setDecimals(4) makes validate answer Invalid, so a keystroke that
    // would produce this text is refused.
    QString text = "1,00001";
    int pos = 0;
    EXPECT_EQ(spin.validate(text, pos), QValidator::Invalid);
    // Three steps of 0.01 from 1.0 give 1.03.
    spin.stepBy(3);
    EXPECT_DOUBLE_EQ(*spin.value(), 1.03);
    spin.clearValue();
    EXPECT_FALSE(spin.value().has_value());
    // With the comma settings this pattern shows 22.5 as "22,5": no trailing zeros are added and
    // the decimal mark is a comma.
    spin.setDisplayFormat("0.####");
    spin.setValue(22.5);
    EXPECT_EQ(spin.text().toStdString(), "22,5");
}

TEST_F(NumberSpinTest, EnterMovesOnUnlessAButtonHasTheFocus)
{
    FormDialog d;
    auto* layout = new QVBoxLayout(&d);
    auto* first = new NumberSpin(&d);
    auto* second = new NumberSpin(&d);
    auto* ok = new QPushButton("&Aceptar", &d);
    FormDialog::setTag(ok, 1);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(ok);
    int clicked = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
    d.show();
    // Focus only counts inside the active window, so the dialog is made active before focus is set
    // and checked.
    QApplication::setActiveWindow(&d);
    first->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Focus may land on the spin's inner line edit rather than on the spin itself, hence the
    // ancestor check.
    EXPECT_TRUE(second->hasFocus() || second->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(clicked, 0);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
}

// Each case installs a driver that execModal calls with the dialog in place of a nested loop.
// Accepting gives Accepted, rejecting gives Rejected, and a driver that does nothing also gives
// Rejected. In all three cases the dialog is hidden afterwards.
TEST_F(NumberSpinTest, ModalDriverAnswersInPlaceOfTheLoop)
{
    struct Case {
        const char* what;
        std::function<void(QDialog&)> driver;
        int result;
    } cases[] = {
        {"accepted", [](QDialog& d) { d.accept(); }, QDialog::Accepted},
        {"rejected", [](QDialog& d) { d.reject(); }, QDialog::Rejected},
        {"left open", [](QDialog&) {}, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        setModalDriver(c.driver);
        QDialog d;
        EXPECT_EQ(execModal(d), c.result) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
    }
    // The driver is a global setting, so it is cleared here to keep it from answering dialogs in
    // later tests.
    setModalDriver({});
}

}  // namespace
