// An X server of the desktop tests' own: Xvfb on a free display with a minimal window manager,
// a notification area (trayer) that a test starts and stops, and the look-ups the tests make.
#pragma once

#include "tests/desktop/ChildProcess.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using XID = unsigned long; // Xlib's window id, without pulling Xlib's macros into every test

namespace tavrine::test {

// Polls `done` every 20 ms for up to `timeout`, dispatching this process's Qt events meanwhile.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Lets `duration` pass while dispatching Qt events.
void settle(std::chrono::milliseconds duration);

class XSession {
public:
    // Starts Xvfb on the display TAVRINE_TEST_DISPLAY names, else on the first free one from :90
    // (free: neither a lock file nor a socket, in the file system or the abstract namespace),
    // and the window manager; throws when the server cannot be started. Stops both (and the
    // tray) when destroyed.
    explicit XSession(const std::string& workFolder);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }

    // The notification area: trayer at the bottom right.
    void startTray();
    void stopTray();
    bool trayOwned() const; // a notification area holds the system tray selection
    // Icons embedded in the notification area now (all programs).
    std::vector<XID> trayIcons() const;
    // The embedded icon window of the process `pid`, or 0.
    XID trayIconOf(int pid) const;

    // The top-level window of `pid` titled `title`, or 0.
    XID topLevel(int pid, const std::string& title) const;
    // Top-level windows of `pid` that are mapped now (menus included).
    std::vector<XID> viewableTopLevels(int pid) const;
    bool isViewable(XID window) const;
    // ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic; -1 when not set.
    long wmState(XID window) const;
    XID focusWindow() const;
    // The names in _NET_WM_STATE (e.g. "_NET_WM_STATE_ABOVE").
    std::vector<std::string> netWmState(XID window) const;
    // Position and size of the window on the screen.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect geometry(XID window) const;
    Rect screen() const;

    // Asks the window to close, as its close box does (WM_DELETE_WINDOW).
    void requestClose(XID window) const;
    // Counts MapNotify events of `window` from now on.
    void watchMaps(XID window);
    int mapsSinceWatch(XID window);

    // Sends the program behind `window` (a top-level or a tray icon) a _NET_WM_PING and waits
    // for its answer: the program has then dispatched every event sent to it before. False when
    // none came within `timeout`.
    bool pingAnswered(XID window, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs xdotool against this display.
    bool xdotool(const std::vector<std::string>& args) const;
    bool click(XID window, int button, int repeat = 1) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string display_;
};

// The session of this test program, started by its main().
XSession& desktop();

} // namespace tavrine::test
