// The main window on Win32: a modeless dialog whose controls sit at their design positions,
// forwarding their events to the toolkit-neutral MainForm, with the status bar, the right-click
// menu, the repeat timer and the notification-area icon.
#pragma once

#include "app/win32/PipeServiceLink.h"
#include "app/win32/SpinEdit.h"
#include "app/win32/TrayIcon.h"
#include "app/win32/WindowTimer.h"
#include "core/form/MainForm.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>

namespace tavrine::win32 {

class MainWindow final : public MainFormView {
public:
    // With a `servicePipe`, start-up looks for the system service there first, and the window
    // is its client when one answers (see ServiceClientForm); empty: the window works alone.
    MainWindow(AppState& state, ProgramFiles files, const RegionalSettings& regional,
               const std::string& servicePipe = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up, as the window's creation runs it; then the window shows unless start-up left it
    // in the notification area (or no notification area took the icon).
    void startUp();
    // Shut-down has run and no handler is still running: the program may end.
    bool closed() const { return closed_; }
    HWND handle() const { return window_; }
    // Dispatches one message to the window's controls as the event loop does.
    void dispatchMessage(MSG& message);
    MainForm& form() { return form_; }

    // Control identifiers (never IDOK or IDCANCEL, which a dialog makes of Enter and Escape).
    enum ControlId : int {
        IdTimeSP = 100,
        IdComNo,
        IdNoAdjust,
        IdCBTemp,
        IdCBcsv,
        IdCBRun,
        IdBOnline,
        IdBTimeSet,
        IdStatusBar1,
        IdAbout1,
        IdViewLOGFILE1,
        IdExit1,
        IdLabel2 = 200, // "分毎に時刻合わせする"
        IdLabel4,       // "電波時計の接続ポート", the port box's
        IdLabel1,       // "分以上の修正はしない"
    };
    // The status text as the run wrote it; the status bar shows what fits of it (a run's
    // adjustment figure always whole), its tip the whole text.
    std::string statusText() const { return statusText_; }
    std::string shownStatusText() const;
    HWND statusTip() const { return statusTip_; }
    // A figure too wide for the window's font is shown in a smaller one, no smaller than this.
    static constexpr int SmallestStatusPixels = 9;
    bool trayIconShown() const { return tray_ && tray_->shown(); }
    std::string trayTip() const;
    // The window posts itself this when something has come from the service.
    static constexpr UINT ServiceArrivedMessage = WM_APP + 1;

    // MainFormView
    void setCaption(const std::string& caption) override;
    void selectFirstPort() override;
    std::string portText() const override;
    void setPortText(const std::string& text) override;
    int intervalValue() const override { return TimeSP.value(); }
    std::string intervalText() const override { return TimeSP.text(); }
    void setIntervalValue(int value) override { TimeSP.setValue(value); }
    int noAdjustValue() const override { return NoAdjust.value(); }
    std::string noAdjustText() const override { return NoAdjust.text(); }
    void setNoAdjustValue(int value) override { NoAdjust.setValue(value); }
    bool isChecked(CheckBoxId box) const override;
    void setChecked(CheckBoxId box, bool checked) override;
    void setOnlineButtonCaption(const std::string& caption) override;
    void lockSettings(const std::string& tip) override;
    void setStatusText(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void processEvents(std::chrono::nanoseconds maxWait) override;
    void showAboutBox() override;
    void openInTextEditor(const std::string& path) override;
    std::string openFileToView(const std::string& path,
                               std::function<void(const std::string&)> failedLater) override;
    void showRunResult(const std::string& statusText) override;
    void requestClose() override;
    void setShowOnStart(bool show) override { showOnStart_ = show; }
    void addTrayIcon() override;
    void removeTrayIcon() override;

private:
    static INT_PTR CALLBACK dialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // At creation; a change of scale takes the place Windows suggests instead.
    void centreOnWorkArea();
    // The controls at their design places at this scale.
    void layout();
    // At its design place, wide enough for its widest item in the window's font.
    void placePortBox();
    // Shows statusText_ in the status bar, fitted to its width, and in its tip.
    void showStatusText();
    TOOLINFOW statusTool(wchar_t* text) const;
    // The tips of the locked controls, over their places (a disabled control takes no mouse).
    TOOLINFOW lockedTool(int id);
    void placeLockedTips();
    // Hands what came from the service to the window's behaviour, as a handler of the window.
    void takeServiceArrivals();
    void onCommand(int id, int code);
    INT_PTR onNotify(const NMHDR& header);
    // Runs one of MainForm's handlers; once shut-down has run and the outermost handler has
    // returned, the window goes and the program may end.
    void dispatch(const std::function<void()>& handler);
    void closeRequested();
    // The tray icon's click: the window shows, restored, in front and focused.
    void FormShow();
    HWND checkBox(CheckBoxId box) const;
    HWND control(int id) const { return GetDlgItem(window_, id); }

    HWND window_ = nullptr;
    WindowTimer timer1_;
    WindowTimer serviceRetry_;
    // Both empty when no service is looked for.
    std::unique_ptr<PipeServiceLink> serviceLink_;
    std::unique_ptr<ServiceClientForm> serviceClient_;
    MainForm form_;
    std::wstring lockedTip_; // empty while the settings are the user's
    HFONT font_ = nullptr;
    HFONT statusFont_ = nullptr; // the status bar's while smaller than font_
    HWND statusTip_ = nullptr;
    std::string statusText_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HMENU popupMenu_ = nullptr;
    int dpi_ = 96;
    SpinEdit TimeSP{1, 999999999, 1};
    SpinEdit NoAdjust{0, 0, 60};
    std::unique_ptr<TrayIcon> tray_;
    bool controlsReady_ = false;
    bool showOnStart_ = true;
    int handlerDepth_ = 0;
    bool shutDown_ = false;
    bool closed_ = false;
};

// Runs the event loop until the window has closed and no run is waiting any more.
int runEventLoop(MainWindow& window);

} // namespace tavrine::win32
