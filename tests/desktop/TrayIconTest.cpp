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

    ASSERT_TRUE(desktop().click(icon, 3));
    ASSERT_TRUE(desktop().click(icon, 2));
    test::settle(500ms);
    EXPECT_EQ(asked.count(), 3);
    EXPECT_EQ(visiblePopupOrTip("QMenu"), nullptr) << "the icon has no menu";
}

TEST(TrayIcon, ItsTipIsTheProductName) {
    desktop().startTray();
    TrayIcon tray(applicationIcon());
    tray.add();
    ASSERT_TRUE(waitFor([] { return ownIcon() != 0; }));
    ASSERT_TRUE(desktop().xdotool({"mousemove", "--window", std::to_string(ownIcon()), "5", "5",
                                   "mousemove_relative", "2", "2"}));
    QWidget* tip = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tip = visiblePopupOrTip("QTipLabel")) != nullptr; }, 5s));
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

TEST(TrayIcon, RemovingIsFinal) {
    desktop().startTray();
    TrayIcon tray(applicationIcon());
    tray.add();
    ASSERT_TRUE(waitFor([] { return ownIcon() != 0; }));
    tray.remove();
    EXPECT_TRUE(waitFor([] { return desktop().trayIcons().empty(); }, 3s))
        << "no empty place is left in the notification area";
    EXPECT_FALSE(tray.isShown());

    desktop().stopTray();
    desktop().startTray();
    tray.add();
    test::settle(5s); // longer than the watch's interval
    EXPECT_EQ(ownIcon(), 0u);
}

} // namespace
} // namespace tavrine
