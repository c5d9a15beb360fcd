// The tray icon in a real notification area: what its clicks ask for, and that it comes back
// when a notification area appears late or restarts, until it is removed.
#include "app/TrayIcon.h"
#include "app/ProgramPictures.h"
#include "tests/desktop/XSession.h"

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::desktop;
using test::waitFor;

XID ownIcon() {
    return desktop().trayIconOf(::getpid());
}

QWidget* visiblePopupOrTip(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className)) return w;
    return nullptr;
}

TEST(TrayIcon, ALeftClickOrDoubleClickAsksForTheWindowOtherButtonsDoNothing) {
    desktop().startTray();
    TrayIcon tray(applicationIcon());
    QSignalSpy asked(&tray, &TrayIcon::showWindowRequested);
    tray.add();
    ASSERT_TRUE(waitFor([] { return ownIcon() != 0; }));
    EXPECT_TRUE(tray.isShown());
    const XID icon = ownIcon();

    ASSERT_TRUE(desktop().click(icon, 1));
    EXPECT_TRUE(waitFor([&] { return asked.count() == 1; }));

    // A double click is a click and then the double click: the window is asked for again.
    ASSERT_TRUE(desktop().click(icon, 1, 2));
    EXPECT_TRUE(waitFor([&] { return asked.count() == 3; }));

    // The right and middle buttons ask for nothing: the left click after them is the next ask.
    ASSERT_TRUE(desktop().click(icon, 3));
    ASSERT_TRUE(desktop().click(icon, 2));
    ASSERT_TRUE(desktop().click(icon, 1));
    EXPECT_TRUE(waitFor([&] { return asked.count() >= 4; }));
    test::settle(100ms);
    EXPECT_EQ(asked.count(), 4);
    EXPECT_EQ(visiblePopupOrTip("QMenu"), nullptr) << "the icon has no menu";
}

TEST(TrayIcon, ItsTipIsTheProductName) {
    desktop().startTray();
    TrayIcon tray(applicationIcon());
    tray.add();
    ASSERT_TRUE(waitFor([] { return ownIcon() != 0; }));
    // The notification area may still be placing the icon when it is first listed, so a hover
    // that lands beside it is tried again: away, then onto the icon.
    QWidget* tip = nullptr;
    const auto tipShown = [&] { return (tip = visiblePopupOrTip("QTipLabel")) != nullptr; };
    for (int attempt = 0; attempt < 5 && !tip; ++attempt) {
        desktop().xdotool({"mousemove", "0", "0"});
        desktop().xdotool({"mousemove", "--window", std::to_string(ownIcon()), "5", "5",
                           "mousemove_relative", "2", "2"});
        waitFor(tipShown, 2s);
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(tip)->text(), QStringLiteral("Tavrine"));
    desktop().xdotool({"mousemove", "0", "0"});
}

// Where the original's icon stayed missing for good, this one is added when a notification area
// appears after start-up or comes back after a restart.
TEST(TrayIcon, IsAddedWhenANotificationAreaAppearsLateOrComesBack) {
    desktop().stopTray();
    TrayIcon tray(applicationIcon());
    QSignalSpy changes(&tray, &TrayIcon::availabilityChanged);
    tray.add();
    EXPECT_FALSE(tray.isShown());
    EXPECT_FALSE(TrayIcon::notificationAreaExists());

    desktop().startTray();
    ASSERT_TRUE(waitFor([] { return ownIcon() != 0; }, 6s));
    EXPECT_TRUE(tray.isShown());
    ASSERT_TRUE(waitFor([&] { return changes.count() == 1; }, 3s));
    EXPECT_TRUE(changes.at(0).at(0).toBool());

    desktop().stopTray();
    ASSERT_TRUE(waitFor([&] { return changes.count() == 2; }, 6s));
    EXPECT_FALSE(changes.at(1).at(0).toBool());
    EXPECT_FALSE(tray.isShown());

    desktop().startTray();
    EXPECT_TRUE(waitFor([] { return ownIcon() != 0; }, 6s));
    EXPECT_TRUE(tray.isShown());
}

// A second icon, added at the same moment, watches on: once its watch has seen the notification
// area go and come back, the removed icon's watch would have seen it too.
TEST(TrayIcon, RemovingIsFinal) {
    desktop().startTray();
    TrayIcon tray(applicationIcon());
    TrayIcon witness(applicationIcon());
    tray.add();
    witness.add();
    QSignalSpy witnessSaw(&witness, &TrayIcon::availabilityChanged);
    ASSERT_TRUE(waitFor([] { return desktop().trayIcons().size() == 2; }));
    tray.remove();
    EXPECT_TRUE(waitFor([] { return desktop().trayIcons().size() == 1; }, 3s))
        << "no empty place is left in the notification area";
    EXPECT_FALSE(tray.isShown());

    desktop().stopTray();
    ASSERT_TRUE(waitFor([&] { return witnessSaw.count() == 1; }, 6s)) << "the area went";
    desktop().startTray();
    tray.add();
    ASSERT_TRUE(waitFor([&] { return witnessSaw.count() == 2; }, 6s)) << "and came back";
    ASSERT_TRUE(waitFor([] { return !desktop().trayIcons().empty(); }, 3s));
    test::settle(300ms);
    EXPECT_EQ(desktop().trayIcons().size(), 1u) << "only the witness";
    EXPECT_FALSE(tray.isShown());
}

} // namespace
} // namespace tavrine
