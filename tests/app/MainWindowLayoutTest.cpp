// The main window's controls: designer names, captions, items, places, tab order and font, and
// that every caption fits in the room it was given.
#include "app/SpinEdit.h"
#include "tests/app/WindowRig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::WindowRig;

// The expected captions are UTF-8 literals, decoded here so that they compare as whole characters
// with what the controls return.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Everything before the tab order is read without rig.start(), so it is the state that building
// the window leaves, not one a started program has changed.
TEST(MainWindowLayout, ControlsOfTheDesign) {
    WindowRig rig({.portsLeadNowhere = true});
    TForm1& w = *rig.window;
    EXPECT_EQ(w.size(), QSize(183, 176));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    // Each rectangle is x, y, width and height in pixels inside the window. The status bar, for
    // example, starts at 157 and is 19 high, which ends exactly at the window's height of 176.
    struct Placed {
        QWidget* control;
        QRect geometry;
    } placed[] = {
        {w.TimeSP, {6, 8, 49, 21}},        {w.COM_NO, {122, 31, 57, 20}},
        {w.NoAdjust, {6, 50, 49, 21}},     {w.CBTemp, {7, 74, 153, 17}},
        {w.CBcsv, {7, 91, 163, 17}},       {w.CBRun, {7, 108, 161, 17}},
        {w.BOnline, {19, 128, 60, 25}},    {w.BTimeSet, {102, 128, 60, 25}},
        {w.StatusBar1, {0, 157, 183, 19}},
    };
    for (const auto& p : placed)
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->metaObject()->className();
    // Labels are held to their top left corner only; whether their text fits is measured in the
    // next test.
    EXPECT_EQ(w.Label2->pos(), QPoint(59, 12));
    EXPECT_EQ(w.Label4->pos(), QPoint(5, 35));
    EXPECT_EQ(w.Label1->pos(), QPoint(60, 55));

    EXPECT_EQ(w.Label2->text(), utf8("分毎に時刻合わせする"));
    EXPECT_EQ(w.Label4->text(), utf8("電波時計の接続ポート"));
    EXPECT_EQ(w.Label1->text(), utf8("分以上の修正はしない"));
    EXPECT_EQ(w.CBTemp->text(), utf8("温度データも記録する"));
    EXPECT_EQ(w.CBcsv->text(), utf8("ログをCSVファイルにする"));
    EXPECT_EQ(w.CBRun->text(), utf8("起動時にオンラインにする"));
    EXPECT_EQ(w.BOnline->text(), utf8("オンライン"));
    EXPECT_EQ(w.BTimeSet->text(), utf8("時刻合せ"));
    QStringList items;
    for (int i = 0; i < w.COM_NO->count(); ++i)
        items << w.COM_NO->itemText(i);
    EXPECT_EQ(items, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_TRUE(w.COM_NO->isEditable());

    EXPECT_EQ(w.TimeSP->text(), "1");
    EXPECT_EQ(w.TimeSP->minValue(), 1);
    EXPECT_EQ(w.TimeSP->maxValue(), 999999999);
    EXPECT_EQ(w.NoAdjust->text(), "60");
    EXPECT_EQ(w.NoAdjust->minValue(), w.NoAdjust->maxValue()) << "unbounded";
    EXPECT_FALSE(w.StatusBar1->isSizeGripEnabled());
    EXPECT_FALSE(w.timer1Backend().isActive());

    QStringList menu;
    for (QAction* a : w.PopupMenu1->actions())
        menu << a->text();
    // The design's three items, with "History" added before "Exit".
    EXPECT_EQ(menu, (QStringList{"About", "View LOG", "History", "Exit"}));
    // The texts alone would not show which member stands for which entry. Comparing the pointers
    // ties them together, so that triggering Exit1 elsewhere really is choosing "Exit".
    EXPECT_EQ(w.PopupMenu1->actions(),
              (QList<QAction*>{w.About1, w.ViewLOGFILE1, w.History1, w.Exit1}));

    // Tab order 0 to 7, as the Tab key walks it from the first control.
    rig.start();
    // Qt reports a focus widget only while one of the program's windows is active, so the walk
    // needs this first.
    rig.activate();
    // BOnline stands at both ends: the eighth Tab must wrap round to it.
    QWidget* order[] = {w.BOnline, w.BTimeSet, w.TimeSP, w.COM_NO, w.NoAdjust,
                        w.CBTemp,  w.CBcsv,    w.CBRun,  w.BOnline};
    EXPECT_EQ(QApplication::focusWidget(), w.BOnline) << "focused when the window shows";
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // Focus may sit on a part inside a control, so climb to the window's direct child. If
        // there is none, null is left and the comparison fails.
        while (focused && focused->parentWidget() != &w)
            focused = focused->parentWidget();
        EXPECT_EQ(focused, order[i]) << "tab order " << i;
    }
}

// The room is tight: Label4 starts at 5 and the port box at 122, which leaves 117 pixels for ten
// characters. At a full 12 pixels each they would need 120, so a font that sets some of them
// narrower is needed.
TEST(MainWindowLayout, JapaneseFontAndEveryCaptionFits) {
    WindowRig rig({.portsLeadNowhere = true});
    TForm1& w = *rig.window;
    // QFontInfo tells which font was really matched, while w.font() only holds the one asked for.
    const QFontInfo used(w.font());
    EXPECT_EQ(used.pixelSize(), 12);
    const QFontMetrics metrics(w.font());
    for (QChar c : utf8("分毎時刻合電波計接続温度記録起動"))
        EXPECT_TRUE(metrics.inFont(c)) << used.family().toStdString();

    // Labels end before the control to their right, or inside the window.
    EXPECT_LE(w.Label4->x() + metrics.horizontalAdvance(w.Label4->text()), w.COM_NO->x());
    for (QLabel* label : {w.Label1, w.Label2})
        EXPECT_LE(label->x() + metrics.horizontalAdvance(label->text()), w.width())
            << label->text().toStdString();
    // The size hint counts the tick box and its gap as well as the text.
    for (QCheckBox* box : {w.CBTemp, w.CBcsv, w.CBRun})
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
    // BOnline changes between the first two captions, so both must fit. BTimeSet is also 60 wide,
    // so the one limit, under 56 pixels, serves for all three.
    for (const char* caption : {"オンライン", "オフライン", "時刻合せ"})
        EXPECT_LT(metrics.horizontalAdvance(utf8(caption)), w.BOnline->width() - 4) << caption;
    // The port's text shows whole beside the drop-down arrow.
    EXPECT_GT(w.COM_NO->lineEdit()->width(),
              QFontMetrics(w.COM_NO->font()).horizontalAdvance("COM4") + 3);
}

} // namespace
} // namespace tavrine
