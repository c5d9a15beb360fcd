// The spin edits as the user types into them and leaves them: typed values are used and saved
// unclamped until the control is left; an emptied control takes its minimum when left.
#include "app/SpinEdit.h"
#include "tests/app/WindowRig.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::WindowRig;

struct TypingRig : WindowRig {
    TypingRig() : WindowRig({.portsLeadNowhere = true}) {
        start();
        activate();
    }
    // Replaces the control's text by typing, as a user does.
    void typeInto(SpinEdit* spin, const QString& keys) {
        spin->setFocus(Qt::MouseFocusReason);
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, keys);
    }
    void leave(SpinEdit* spin) { QTest::keyClick(spin, Qt::Key_Tab); }
    std::uint64_t interval() { return window->form().Timer1().interval(); }
};

TEST(MainWindowSpinEdit, TypedZeroStopsTheTimerUntilTheControlIsLeft) {
    TypingRig rig;
    rig.typeInto(rig.window->TimeSP, "0");
    EXPECT_EQ(rig.window->TimeSP->text(), "0");
    EXPECT_EQ(rig.interval(), 0u);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=0\r\n");

    rig.leave(rig.window->TimeSP);
    EXPECT_EQ(rig.window->TimeSP->text(), "1");
    EXPECT_EQ(rig.interval(), 60000u);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=1\r\n");
    EXPECT_TRUE(rig.window->COM_NO->hasFocus()) << "the next in the tab order";
}

TEST(MainWindowSpinEdit, EmptiedControlsTakeTheirMinimumWhenLeft) {
    TypingRig rig;
    rig.typeInto(rig.window->TimeSP, "");
    EXPECT_EQ(rig.window->TimeSP->text(), "");
    EXPECT_EQ(rig.interval(), 60000u) << "an empty text reads as the minimum";
    rig.leave(rig.window->TimeSP);
    EXPECT_EQ(rig.window->TimeSP->text(), "1");

    rig.typeInto(rig.window->NoAdjust, "");
    rig.leave(rig.window->NoAdjust);
    EXPECT_EQ(rig.window->NoAdjust->text(), "0");
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=1\r\nNoAdjustTime=0\r\n");
}

TEST(MainWindowSpinEdit, OutOfRangeIsClampedOnlyWhenLeftAndTheLimitNever) {
    TypingRig rig;
    rig.typeInto(rig.window->TimeSP, "1234567890");
    EXPECT_EQ(rig.interval(), 1234567890ull * 60000);
    rig.leave(rig.window->TimeSP);
    EXPECT_EQ(rig.window->TimeSP->text(), "999999999");

    rig.typeInto(rig.window->NoAdjust, "-7");
    rig.leave(rig.window->NoAdjust);
    EXPECT_EQ(rig.window->NoAdjust->text(), "-7");
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=999999999\r\nNoAdjustTime=-7\r\n");
}

TEST(MainWindowSpinEdit, OnlyDigitsSignsAndTheDecimalSeparatorCanBeTyped) {
    TypingRig rig;
    rig.typeInto(rig.window->TimeSP, QStringLiteral("a1 x2.+-"));
    EXPECT_EQ(rig.window->TimeSP->text(), "12.+-");
    EXPECT_EQ(rig.window->TimeSP->value(), 1) << "not an integer: the minimum";
}

TEST(MainWindowSpinEdit, KeysAndArrowsStepByOneWithinTheBounds) {
    TypingRig rig;
    SpinEdit* interval = rig.window->TimeSP;
    interval->setFocus();
    QTest::keyClick(interval, Qt::Key_Up);
    EXPECT_EQ(interval->text(), "11");
    interval->setValue(1);
    QTest::keyClick(interval, Qt::Key_Down);
    EXPECT_EQ(interval->text(), "1");

    SpinEdit* limit = rig.window->NoAdjust;
    limit->setValue(0);
    QTest::keyClick(limit, Qt::Key_Down);
    EXPECT_EQ(limit->text(), "-1") << "unbounded";
    limit->stepBy(1);
    EXPECT_EQ(limit->text(), "0");

    // Unbounded means up to the ends of the integer range, never round past them.
    limit->setValue(2147483647);
    QTest::keyClick(limit, Qt::Key_Up);
    EXPECT_EQ(limit->text(), "2147483647");
    limit->setValue(-2147483647 - 1);
    QTest::keyClick(limit, Qt::Key_Down);
    EXPECT_EQ(limit->text(), "-2147483648");
}

// The control on its own: the program's values are clamped and a change fires only when the
// text changes; a pop-up menu taking the focus does not leave the control.
TEST(MainWindowSpinEdit, ProgramValuesAreClampedAndFireOnlyOnAChangedText) {
    SpinEdit spin(1, 99, 5);
    QSignalSpy changed(&spin, &SpinEdit::changed);
    QSignalSpy exited(&spin, &SpinEdit::exited);
    spin.setValue(5);
    EXPECT_EQ(changed.count(), 0);
    spin.setValue(500);
    EXPECT_EQ(spin.text(), "99");
    EXPECT_EQ(changed.count(), 1);

    spin.setText("0");
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(&spin, &popup);
    EXPECT_EQ(spin.text(), "0");
    EXPECT_EQ(exited.count(), 0);
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&spin, &tab);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(spin.text(), "1");
}

} // namespace
} // namespace tavrine
