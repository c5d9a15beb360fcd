// The main window's behaviour, toolkit-neutral: start-up, the handlers of its controls and menu,
// the online switch with the repeat timer, and shut-down. A toolkit's window is one view of it.
#pragma once

#include "core/AppState.h"
#include "core/feed/TimeServerFeed.h"
#include "core/form/MainFormView.h"
#include "core/form/RepeatTimer.h"
#include "core/form/ServiceClientForm.h"
#include "core/rtl/RegionalSettings.h"
#include "core/settings/SettingsKeys.h"
#include "core/sync/SyncHost.h"
#include "core/sync/Synchroniser.h"
#include "core/system/ProgramFolders.h"

#include <functional>
#include <string>

namespace tavrine {

class MainForm final : private SyncHost {
public:
    // With `service`, start-up looks for the system service first, and a window that finds
    // one is its client (see ServiceClientForm) instead of working alone.
    MainForm(AppState& state, MainFormView& view, OneShotTimer& timer, ProgramFiles files,
             const RegionalSettings& regional, ServiceClientForm* service = nullptr);

    // Start-up, in the window's creation.
    void FormCreate();
    // Shut-down; closing is always allowed.
    bool FormCloseQuery();

    void BOnlineClick();
    void BTimeSetClick();
    void Timer1Timer();
    void TimeSPChange();
    void TimeSPExit();
    void NoAdjustChange();
    void NoAdjustExit();
    void COM_NOChange();
    void CBRunClick();
    void CBTempClick();
    void CBcsvClick();
    void About1Click();
    void ViewLOGFILE1Click();
    void Exit1Click();
    void SetTimer1();
    void TimeGetSet();

    // The toolkit's one-shot timer ran out.
    void timerExpired() { timer1_.expired(); }
    const RepeatTimer& Timer1() const { return timer1_; }
    // Start-up has run to its end (the about box may be shown from then on).
    bool startupFinished() const { return startupFinished_; }
    // Start-up found the system service: the window is its client, with no port, no settings
    // file and no log of its own.
    bool isServiceClient() const { return service_ != nullptr && service_->isClient(); }

private:
    // SyncHost, for the runs this window starts.
    std::string portNameText() const override { return view_.portText(); }
    int noAdjustLimit() const override { return view_.noAdjustValue(); }
    // Read as every run starts, as the port map is, so an edit applies without a restart.
    std::string receiverTimeZone() const override { return run_.receiverZone; }
    // The user's own setting, also for a copy that may set the clock; read as every run starts.
    int timeReplies() const override { return run_.timeReplies; }
    void setStatusText(const std::string& text) override {
        view_.setStatusText(text);
        view_.showRunResult(text);
    }
    void showMessage(const std::string& text) override { view_.showMessage(text); }
    void processEvents(std::chrono::nanoseconds maxWait) override { view_.processEvents(maxWait); }

    // With a time server to feed in the settings (chrony's socket, NTP shared memory), a run
    // hands its reading to it and never sets the clock.
    void feedServers(const FeedTargets& targets);
    // Runs a handler's body; a refused settings write or a conversion error ends the body and
    // shows the error box, as the application object does. False when it ended that way.
    bool handled(const std::function<void()>& body);
    // False when a handler fired by the loading had its write refused.
    bool loadSettings();
    void logEvent(const std::string& text) { state_.Log.WriteLog(text); }

    AppState& state_;
    MainFormView& view_;
    ProgramFiles files_;
    const RegionalSettings& regional_;
    Synchroniser synchroniser_;
    TimeServerFeed feed_;
    RepeatTimer timer1_;
    ServiceClientForm* service_;
    // What the run under way took from the settings, in the one reading it made as it started.
    struct RunSettings {
        std::string receiverZone = DefaultTimeZone;
        int timeReplies = DefaultTimeReplies;
    };
    RunSettings run_;
    bool startupFinished_ = false;
    int handlerFailures_ = 0;
    bool errorBoxOpen_ = false;
};

} // namespace tavrine
