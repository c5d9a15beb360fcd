// The Win32 window in this process, with a simulated clock (never the machine's) and the receiver
// simulator behind TAVRINE_TEST_COM: its controls where the design puts them, the tab order, the
// spin edits, a run started by a click, what the status bar shows, the tray icon and the
// shut-down.
#include "app/win32/UiFont.h"
#include "platform/windows/WinText.h"
#include "tests/windows/window/WindowRig.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdlib>

namespace tavrine::win32 {
namespace {

using Id = MainWindow::ControlId;

// Reads at most 255 characters; the buffer starts empty, so a failed call gives an empty string.
std::string text(HWND window) {
    wchar_t buffer[256] = L"";
    GetWindowTextW(window, buffer, 256);
    return win::narrow(buffer, wcslen(buffer));
}

TEST(MainWindowWin32, ShowsItsControlsWhereTheDesignPutsThem) {
    WindowRig rig;
    rig.window().startUp();
    HWND w = rig.window().handle();
    ASSERT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(text(w), "Tavrine [0.02a]");
    const int dpi = dpiOf(w);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, scaled(183, dpi));
    EXPECT_EQ(client.bottom, scaled(176, dpi));

    struct Expected {
        int id;
        const char* caption; // nullptr: not compared
        int left, top, width, height;
    };
    const Expected controls[] = {
        {Id::IdBOnline, "オンライン", 19, 128, 60, 25},
        {Id::IdBTimeSet, "時刻合せ", 102, 128, 60, 25},
        {Id::IdCBTemp, "温度データも記録する", 7, 74, 153, 17},
        {Id::IdCBcsv, "ログをCSVファイルにする", 7, 91, 163, 17},
        {Id::IdCBRun, "起動時にオンラインにする", 7, 108, 161, 17},
        {Id::IdStatusBar1, nullptr, 0, 157, 183, 19},
        {Id::IdTimeSP, "10", 6, 8, -1, 21}, // the arrows take the rest of the 49 pixels
        {Id::IdNoAdjust, "60", 6, 50, -1, 21},
    };
    for (const Expected& c : controls) {
        HWND h = rig.control(c.id);
        ASSERT_NE(h, nullptr) << c.id;
        EXPECT_TRUE(IsWindowVisible(h)) << c.id;
        if (c.caption != nullptr) {
            EXPECT_EQ(text(h), c.caption) << c.id;
        }
        RECT r{};
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, scaled(c.left, dpi)) << c.id;
        EXPECT_EQ(r.top, scaled(c.top, dpi)) << c.id;
        if (c.width > 0) {
            EXPECT_EQ(r.right - r.left, scaled(c.width, dpi)) << c.id;
        }
        if (c.height > 0) {
            EXPECT_EQ(r.bottom - r.top, scaled(c.height, dpi)) << c.id;
        }
    }
    EXPECT_EQ(rig.window().portText(), rig.port().empty() ? "COM1" : rig.port());
    EXPECT_EQ(rig.window().statusText(), "Tavrine Version0.02a");
}

RECT placeIn(HWND control, HWND window) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The port box at 96 dpi clipped "COM1": at every scale each of its items fits the part its
// arrow and edges leave, in its own font, with the box between its label and the window's edge.
void expectPortBoxFitsItsItems(HWND window, HWND box, HWND label, int dpi) {
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    ASSERT_TRUE(GetComboBoxInfo(box, &parts));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(parts.hwndItem, WM_GETFONT, 0, 0));
    for (const wchar_t* item : {L"COM1", L"COM2", L"COM3", L"COM4"}) {
        EXPECT_LE(textExtent(box, font, item).cx, parts.rcItem.right - parts.rcItem.left)
            << "at " << dpi << " dpi: " << win::narrow(item);
    }
    const RECT at = placeIn(box, window);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(at.top, scaled(31, dpi)) << dpi;
    EXPECT_GE(at.right, scaled(122 + 57, dpi)) << dpi;
    EXPECT_LE(at.right, client.right) << dpi;
    EXPECT_GE(at.right - at.left, scaled(57, dpi)) << dpi;
    EXPECT_LT(placeIn(label, window).right, at.left) << "the box covers its label at " << dpi;
}

TEST(MainWindowWin32, ThePortBoxShowsItsItemsWhole) {
    WindowRig rig;
    rig.window().startUp();
    HWND w = rig.window().handle();
    expectPortBoxFitsItsItems(w, rig.control(Id::IdComNo), rig.control(Id::IdLabel4), dpiOf(w));
}

// A change of scale (another monitor, or the scale changed in Settings) puts the window where
// Windows suggests, instead of back in the middle of the screen, with its layout at the new scale.
TEST(MainWindowWin32, AChangeOfScaleTakesThePlaceWindowsSuggests) {
    WindowRig rig;
    rig.window().startUp();
    HWND w = rig.window().handle();
    HWND box = rig.control(Id::IdComNo);
    for (const int dpi : {120, 144, 192, 96}) {
        RECT frame{0, 0, scaled(183, dpi), scaled(176, dpi)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
        const RECT suggested{7 + dpi / 8, 11, 7 + dpi / 8 + frame.right - frame.left,
                             11 + frame.bottom - frame.top};
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(w, &now);
        EXPECT_EQ(now.left, suggested.left) << dpi;
        EXPECT_EQ(now.top, suggested.top) << dpi;
        EXPECT_EQ(now.right, suggested.right) << dpi;
        EXPECT_EQ(now.bottom, suggested.bottom) << dpi;
        const RECT button = placeIn(rig.control(Id::IdBTimeSet), w);
        EXPECT_EQ(button.left, scaled(102, dpi)) << dpi;
        EXPECT_EQ(button.bottom - button.top, scaled(25, dpi)) << dpi;
        expectPortBoxFitsItsItems(w, box, rig.control(Id::IdLabel4), dpi);
    }
}

TEST(MainWindowWin32, TabGoesThroughTheControlsInTheDesignsOrder) {
    WindowRig rig;
    rig.window().startUp();
    HWND w = rig.window().handle();
    const int order[] = {Id::IdBOnline,  Id::IdBTimeSet, Id::IdTimeSP, Id::IdComNo,
                         Id::IdNoAdjust, Id::IdCBTemp,   Id::IdCBcsv,  Id::IdCBRun};
    HWND at = rig.control(order[0]);
    // Runs one step past the last control: the eighth step compares with order[8 % 8], the first
    // control, so the wrap-around is tested as well.
    for (std::size_t i = 1; i <= std::size(order); ++i) {
        // Asks the dialog manager which control follows, without sending a Tab key or moving the
        // focus.
        at = GetNextDlgTabItem(w, at, FALSE);
        EXPECT_EQ(GetDlgCtrlID(at), order[i % std::size(order)]) << "after step " << i;
    }
}

TEST(MainWindowWin32, SpinEditsFilterTypingStepAndClampWhenLeft) {
    WindowRig rig;
    rig.window().startUp();
    HWND edit = rig.control(Id::IdTimeSP);
    // The edit needs the focus first, because the clamping checked below happens when it loses it.
    SetFocus(edit);
    // Selects the whole "10", so that the typed 0 replaces it. The x and the a that follow must
    // leave no trace.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : {L'0', L'x', L'a'})
        SendMessageW(edit, WM_CHAR, c, 0);
    EXPECT_EQ(text(edit), "0") << "only digits, signs and the decimal separator are typed";
    EXPECT_NE(rig.settingsText().find("Interval=0"), std::string::npos)
        << "a typed value is used and saved before it is clamped";
    // Moving the focus is what triggers the clamp: the 0 accepted while typing becomes 1, in the
    // edit and in the settings file.
    SetFocus(rig.control(Id::IdBOnline));
    EXPECT_EQ(text(edit), "1") << "leaving the control clamps it";
    EXPECT_NE(rig.settingsText().find("Interval=1"), std::string::npos);
    SetFocus(edit);
    SendMessageW(edit, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(text(edit), "2");
    // The arrows beside the edit step it as well.
    NMUPDOWN down{};
    // The arrows are found as the window next after the edit in the sibling order, so creating
    // another control between the two would break this step.
    down.hdr.hwndFrom = GetWindow(edit, GW_HWNDNEXT);
    down.hdr.code = UDN_DELTAPOS;
    // The notification is sent by hand in place of a mouse click; a delta of -1 takes the 2 from
    // the key press back to 1.
    down.iDelta = -1;
    SendMessageW(rig.window().handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&down));
    EXPECT_EQ(text(edit), "1");
}

TEST(MainWindowWin32, AClickOnTheSetButtonRunsASynchronisation) {
    WindowRig rig;
    if (rig.port().empty()) GTEST_SKIP() << "TAVRINE_TEST_COM names no port led to the simulator";
    rig.window().startUp();
    // As a click does: the button's notification, with the run pumping the window's events.
    SendMessageW(rig.control(Id::IdBTimeSet), BM_CLICK, 0, 0);
    // BM_CLICK is sent, not posted, so the button's handler has returned by now and the result can
    // be read at once. Searching backwards from position 0 tests that the text starts with
    // "AdjustTime ".
    EXPECT_EQ(rig.window().statusText().rfind("AdjustTime ", 0), 0u) << rig.window().statusText();
    EXPECT_NE(rig.logText().find("] [AdjustTime] ("), std::string::npos) << rig.logText();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string tipText(HWND tip, const TOOLINFOW& tool) {
    wchar_t buffer[512] = L"";
    TOOLINFOW asked = tool;
    asked.lpszText = buffer;
    SendMessageW(tip, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&asked));
    return win::narrow(buffer, wcslen(buffer));
}

// The 183-pixel bar cut a run's result inside its figure: the figure now shows whole, what follows
// it cut with "…"; the bar's tip holds the whole text, the tray icon's its first 127 characters.
TEST(MainWindowWin32, TheStatusBarShowsTheWholeAdjustmentFigure) {
    WindowRig rig;
    rig.window().startUp();
    HWND w = rig.window().handle();
    HWND status = rig.control(Id::IdStatusBar1);
    RECT bar{};
    GetClientRect(status, &bar);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = w;
    tool.uId = reinterpret_cast<UINT_PTR>(status);
    const std::string receiver = "JJY adjusted, antenna 2, signal level 5, last reception 21:00";
    const struct {
        std::string status;
        std::string figure;
        std::string shownEnd; // what the bar shows ends so
    } cases[] = {
        {"AdjustTime 21:13:37(42.4993s)<" + receiver + ">", "(42.4993s)",
         "AdjustTime 21:13:37(42.4993s)…"},
        // As wide as a figure within the limit of 60 minutes and a time of day get.
        {"AdjustTime 午後 12:35:25(-3599.9999s)<JJY adjusted>", "(-3599.9999s)",
         "12:35:25(-3599.9999s)…"},
        {"AdjustTime 9:13:46(0.5s)<" + std::string(200, 'x') + ">", "(0.5s)",
         "AdjustTime 9:13:46(0.5s)…"},
    };
    for (const auto& c : cases) {
        rig.window().setStatusText(c.status);
        rig.window().showRunResult(c.status);
        EXPECT_EQ(rig.window().statusText(), c.status);
        const std::string shown = rig.window().shownStatusText();
        EXPECT_TRUE(endsWith(shown, c.shownEnd)) << shown;
        // Drawn inside a one-pixel edge, three pixels in.
        const auto font = reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0));
        EXPECT_LE(textExtent(status, font, win::widen(shown).c_str()).cx,
                  bar.right - scaled(5, dpiOf(w)))
            << shown;
        EXPECT_EQ(tipText(rig.window().statusTip(), tool), c.status);
        const std::string tray = rig.window().trayTip();
        EXPECT_EQ(tray.rfind("Tavrine\nAdjustTime ", 0), 0u) << tray;
        EXPECT_NE(tray.find(c.figure), std::string::npos) << tray;
        EXPECT_LE(win::widen(tray).size(), 127u) << tray;
    }
    // Other texts show as they are, in the window's font.
    rig.window().setStatusText("オフライン");
    EXPECT_EQ(rig.window().shownStatusText(), "オフライン");
    LOGFONTW shownFont{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)), sizeof shownFont,
               &shownFont);
    EXPECT_EQ(shownFont.lfHeight, -scaled(UiFontPixels, dpiOf(w)));
}

// The notification area comes with the desktop's shell, which may start after this process.
void awaitNotificationArea() {
    for (int i = 0; i < 100 && FindWindowW(L"Shell_TrayWnd", nullptr) == nullptr; ++i)
        Sleep(100);
}

TEST(MainWindowWin32, TheTrayIconShowsTheMinimisedWindow) {
    if (std::getenv("TAVRINE_TEST_TRAY") == nullptr)
        GTEST_SKIP() << "TAVRINE_TEST_TRAY says no notification area runs";
    awaitNotificationArea();
    WindowRig rig;
    rig.window().startUp();
    ASSERT_TRUE(rig.window().trayIconShown());
    HWND w = rig.window().handle();
    ShowWindow(w, SW_MINIMIZE);
    rig.pump();
    EXPECT_FALSE(IsWindowVisible(w)) << "only the icon remains";
    SendMessageW(w, TrayIcon::callbackMessage(), 1, WM_RBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(w)) << "a right click does nothing";
    SendMessageW(w, TrayIcon::callbackMessage(), 1, WM_LBUTTONDOWN);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
}

// The notification area that comes with a restarted Explorer holds none of the old icons; its
// broadcast brings this one back. (That a copy started elevated hears it at all is Windows' own
// filter, which Wine does not have.)
TEST(MainWindowWin32, TheIconComesBackWhenTheNotificationAreaIsMadeAnew) {
    if (std::getenv("TAVRINE_TEST_TRAY") == nullptr)
        GTEST_SKIP() << "TAVRINE_TEST_TRAY says no notification area runs";
    awaitNotificationArea();
    WindowRig rig;
    rig.window().startUp();
    ASSERT_TRUE(rig.window().trayIconShown());
    HWND w = rig.window().handle();
    // The icon is known by its window and number; changing it succeeds only while it is there.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = w;
    icon.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon)) << "the icon was not there";
    ASSERT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
    PostMessageW(w, TrayIcon::taskbarCreatedMessage(), 0, 0);
    rig.pump();
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the icon did not come back";
    EXPECT_TRUE(rig.window().trayIconShown());
}

TEST(MainWindowWin32, ExitFromTheMenuShutsDown) {
    WindowRig rig;
    rig.window().startUp();
    // A zero last parameter marks the command as coming from a menu, not from a control.
    SendMessageW(rig.window().handle(), WM_COMMAND, Id::IdExit1, 0);
    EXPECT_TRUE(rig.window().closed());
    EXPECT_FALSE(rig.window().trayIconShown());
    // The window has closed, but the rig still holds the state and the folder, so the log can be
    // read.
    const std::string log = rig.logText();
    EXPECT_NE(log.find("] Exit Program\r\n"), std::string::npos) << log;
}

} // namespace
} // namespace tavrine::win32
