// The Win32 window as the client of the system service (a fake one on a pipe of the test's own):
// it shows the service's settings, locked, and its runs; 時刻合せ asks the service for a run; a
// service that goes away is said and followed again when it is back. Without the service's
// pipe the window works alone.
#include "core/system/ProgramFolders.h"
#include "platform/windows/WinText.h"
#include "tests/windows/support/FakePipeService.h"
#include "tests/windows/window/WindowRig.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

namespace tavrine::win32 {
namespace {

using Id = MainWindow::ControlId;
using wintest::FakePipeService;

const std::string LastRun = "AdjustTime 9:13:46(0.0123s)<JJY adjusted>";
const std::string RunAsked = "サービスに時刻合せを依頼しました";

std::string text(HWND window) {
    wchar_t buffer[256] = L"";
    GetWindowTextW(window, buffer, 256);
    return win::narrow(buffer, wcslen(buffer));
}

// The tip over a locked control, from the window's tool tip control.
std::string lockedTip(MainWindow& window, int id) {
    wchar_t buffer[512] = L"";
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window.handle();
    tool.uId = static_cast<UINT_PTR>(id);
    tool.lpszText = buffer;
    SendMessageW(window.statusTip(), TTM_GETTEXTW, std::size(buffer),
                 reinterpret_cast<LPARAM>(&tool));
    return win::narrow(buffer, wcslen(buffer));
}

struct ServiceRig {
    FakePipeService service{wintest::uniquePipeName("window")};
    std::unique_ptr<WindowRig> rig;
    std::string userSettings;

    // Starts the window and waits until it shows the service's status.
    bool startFollowing() {
        if (!service.listen()) return false;
        rig = std::make_unique<WindowRig>(service.pipeName());
        userSettings = rig->settingsText();
        rig->window().startUp();
        return rig->waitUntil([&] {
            return service.watchers() == 1 && service.countOf("status") == 1 &&
                   rig->window().portText() == "COM5";
        });
    }
    std::string status() { return rig->window().statusText(); }
    // The window has done nothing of its own: no log, its settings untouched.
    bool leftItsOwnPartsAlone() const {
        return rig->state().Log.LogFileName.empty() && rig->settingsText() == userSettings;
    }
};

TEST(MainWindowWin32Service, ShowsTheServicesSettingsLockedAndFollowsItsRuns) {
    ServiceRig s;
    s.service.lastRun = {{"status", LastRun}};
    ASSERT_TRUE(s.startFollowing());
    MainWindow& w = s.rig->window();

    EXPECT_EQ(s.status(), LastRun);
    EXPECT_EQ(w.trayTip(), "Tavrine\nAdjustTime 9:13:46 (0.0123s) JJY adjusted");
    EXPECT_EQ(text(s.rig->control(Id::IdTimeSP)), "60") << "3600 s";
    EXPECT_EQ(text(s.rig->control(Id::IdNoAdjust)), "5");
    for (const CheckBoxId box : {CheckBoxId::CBTemp, CheckBoxId::CBcsv, CheckBoxId::CBRun})
        EXPECT_TRUE(w.isChecked(box));
    EXPECT_EQ(text(s.rig->control(Id::IdBOnline)), "オンライン");
    const std::string tip = "管理者の設定です (" + systemPlaces().settingsFile + ")";
    for (const int id : {Id::IdTimeSP, Id::IdComNo, Id::IdNoAdjust, Id::IdCBTemp, Id::IdCBcsv,
                         Id::IdCBRun, Id::IdBOnline}) {
        EXPECT_FALSE(IsWindowEnabled(s.rig->control(id))) << id;
        EXPECT_EQ(lockedTip(w, id), tip) << id;
    }
    EXPECT_TRUE(IsWindowEnabled(s.rig->control(Id::IdBTimeSet)));

    // A run of the service's own shows as it finishes, and brings the settings anew.
    const std::string result = "Don't Adjust [2026/12/16 10:00:01]";
    s.service.finishRun(result);
    EXPECT_TRUE(s.rig->waitUntil([&] { return s.status() == result; })) << s.status();
    EXPECT_EQ(w.trayTip(), "Tavrine\n" + result);
    EXPECT_TRUE(s.rig->waitUntil([&] { return s.service.countOf("status") == 2; }));
    EXPECT_TRUE(s.leftItsOwnPartsAlone());

    SendMessageW(w.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(w.closed());
    EXPECT_FALSE(w.trayIconShown());
    EXPECT_TRUE(s.rig->waitUntil([&] { return s.service.watchers() == 0; }))
        << "the window left the service";
}

TEST(MainWindowWin32Service, TimeSetAsksTheServiceForARunAndShowsItsAnswer) {
    ServiceRig s;
    ASSERT_TRUE(s.startFollowing());
    HWND button = s.rig->control(Id::IdBTimeSet);

    // The service holds its answer until the run has finished; the click returns before.
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(s.status(), RunAsked);
    ASSERT_TRUE(s.rig->waitUntil([&] { return s.service.countOf("sync") == 1; }));
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(s.status(), "サービスの時刻合せの結果を待っています") << "one run asked at a time";

    const std::string result = "AdjustTime 10:00:01(-0.0042s)<JJY adjusted>";
    s.service.finishRun(result);
    ASSERT_TRUE(s.rig->waitUntil([&] { return s.status() == result; })) << s.status();
    EXPECT_EQ(s.rig->window().trayTip(), "Tavrine\nAdjustTime 10:00:01 (-0.0042s) JJY adjusted");
    EXPECT_EQ(s.service.countOf("sync"), 1);
    EXPECT_TRUE(s.leftItsOwnPartsAlone());
}

TEST(MainWindowWin32Service, ARefusedRunIsSaidInWords) {
    const struct {
        const char* error;
        const char* start;
        const char* says;
    } cases[] = {
        {"forbidden", "[Forbidden]", "グループ tavrine のメンバーだけです"},
        {"busy", "[Busy]", "時刻合せ中か、合せた直後です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ServiceRig s;
        s.service.refuseRunsWith = c.error;
        ASSERT_TRUE(s.startFollowing());
        SendMessageW(s.rig->control(Id::IdBTimeSet), BM_CLICK, 0, 0);
        ASSERT_TRUE(s.rig->waitUntil([&] { return s.status() != RunAsked; }));
        EXPECT_EQ(s.status().rfind(c.start, 0), 0u) << s.status();
        EXPECT_NE(s.status().find(c.says), std::string::npos) << s.status();
        EXPECT_NE(s.status().find("as the test says"), std::string::npos) << "the service's reason";
        // A refusal is an answer: the next click asks again.
        SendMessageW(s.rig->control(Id::IdBTimeSet), BM_CLICK, 0, 0);
        EXPECT_TRUE(s.rig->waitUntil([&] { return s.service.countOf("sync") == 2; }));
    }
}

// The retry waits its ten seconds, as in the program.
TEST(MainWindowWin32Service, AServiceThatGoesAwayIsSaidAndFollowedAgainWhenBack) {
    ServiceRig s;
    ASSERT_TRUE(s.startFollowing());
    s.service.stop();
    const std::string lost = "[Error]サービスに接続できません。再接続を試みます。(";
    ASSERT_TRUE(s.rig->waitUntil([&] { return s.status().rfind(lost, 0) == 0; })) << s.status();
    EXPECT_FALSE(IsWindowEnabled(s.rig->control(Id::IdTimeSP))) << "still the service's client";
    SendMessageW(s.rig->control(Id::IdBTimeSet), BM_CLICK, 0, 0);
    EXPECT_EQ(s.status().rfind(lost, 0), 0u) << "no run without the service: " << s.status();

    ASSERT_TRUE(s.service.listen());
    EXPECT_TRUE(s.rig->waitUntil(
        [&] { return s.service.watchers() == 1 && s.status() == "サービスが動作中です"; },
        std::chrono::seconds(20)))
        << s.status();
    EXPECT_TRUE(s.leftItsOwnPartsAlone());
}

TEST(MainWindowWin32Service, WithoutTheServicesPipeTheWindowWorksAlone) {
    WindowRig rig(wintest::uniquePipeName("nobody"));
    rig.window().startUp();
    EXPECT_EQ(rig.window().statusText(), "Tavrine Version0.02a");
    EXPECT_TRUE(IsWindowEnabled(rig.control(Id::IdTimeSP)));
    EXPECT_TRUE(IsWindowEnabled(rig.control(Id::IdBOnline)));
    EXPECT_FALSE(rig.state().Log.LogFileName.empty()) << "its own log";
}

} // namespace
} // namespace tavrine::win32
