#include "core/form/MainForm.h"

#include "core/UConst.h"
#include "core/form/RunResultText.h"
#include "core/form/ServiceTexts.h"
#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/settings/FeedSettings.h"
#include "core/settings/PrivilegedRun.h"
#include "core/settings/ReceiverSettings.h"
#include "core/settings/SettingsKeys.h"
#include "core/system/TimeZones.h"

#include <algorithm>

namespace tavrine {
namespace {

constexpr int IntervalMin = 1;
constexpr int IntervalMax = 999999999;

const std::string StartText = std::string(ProductName) + " Version" + VersionText;

} // namespace

MainForm::MainForm(AppState& state, MainFormView& view, OneShotTimer& timer, ProgramFiles files,
                   const RegionalSettings& regional, ServiceClientForm* service)
    : state_(state), view_(view), files_(std::move(files)), regional_(regional),
      synchroniser_(state, *this, regional), feed_(state.Log),
      timer1_(timer, [this] { Timer1Timer(); }), service_(service) {}

bool MainForm::handled(const std::function<void()>& body) {
    std::string message;
    try {
        body();
        return true;
    } catch (const EIniFileException& e) {
        message = e.what();
    } catch (const EConvertError& e) {
        message = e.what();
    }
    if (message.empty() || message.back() != '.') message += '.';
    ++handlerFailures_;
    // One error box at a time. The box's own event loop runs the repeat timer: a faulty receiver
    // would otherwise open a box inside the box at every run, without end. The run itself goes
    // on as any run does; only its box is left out.
    if (errorBoxOpen_) return false;
    errorBoxOpen_ = true;
    view_.showError(message);
    errorBoxOpen_ = false;
    return false;
}

void MainForm::FormCreate() {
    view_.setCaption(std::string(ProductName) + " [" + VersionText + "]");
    view_.selectFirstPort();
    state_.IsOnline = false;
    view_.addTrayIcon();
    const ServiceReach service = service_ ? service_->FormCreate() : ServiceReach::Absent;
    if (isServiceClient()) {
        // The user's settings file stays closed, so the locked controls' handlers write nothing.
        startupFinished_ = true;
        return;
    }

    state_.IniFile = std::make_unique<TIniFile>(files_.settingsFile);
    // A refused write while loading ends the start-up: the window shows, the log stays unnamed.
    if (!loadSettings()) return;

    state_.Log.CsvLog = view_.isChecked(CheckBoxId::CBcsv);
    state_.Log.DecimalSeparator = regional_.decimalSeparator;
    state_.Log.RecordTemperature = view_.isChecked(CheckBoxId::CBTemp);
    state_.Log.LogFileName =
        logFileNameFor(files_.logBase, localDateTime(state_.clock.now()), state_.Log.CsvLog);
    logEvent("[Start Program] " + StartText);
    view_.setStatusText(StartText);
    if (DebugMode) logEvent("★デバッグモード★");

    if (view_.isChecked(CheckBoxId::CBRun)) {
        BOnlineClick();
        view_.setShowOnStart(false);
    }
    // Once: the service could do the runs for this user, but its group does not include them.
    if (service == ServiceReach::Denied) view_.setStatusText(serviceDeniedText());
    startupFinished_ = true;
}

bool MainForm::loadSettings() {
    const TIniFile& ini = *state_.IniFile;
    // Each control fires its handler when the loaded value differs from the one it holds, and
    // a handler whose write is refused ends the loading there.
    const std::function<void()> steps[] = {
        [&] {
            int interval = ini.ReadInteger(SettingsSection, KeyInterval, DefaultInterval);
            view_.setIntervalValue(std::clamp(interval, IntervalMin, IntervalMax));
        },
        [&] {
            view_.setNoAdjustValue(
                ini.ReadInteger(SettingsSection, KeyNoAdjustTime, DefaultNoAdjustTime));
        },
        [&] { view_.setPortText(ini.ReadString(SettingsSection, KeyCom, DefaultCom)); },
        [&] {
            view_.setChecked(CheckBoxId::CBRun, ini.ReadBool(SettingsSection, KeyRun, DefaultRun));
        },
        [&] {
            view_.setChecked(CheckBoxId::CBTemp,
                             ini.ReadBool(SettingsSection, KeyTemperature, DefaultTemperature));
        },
        [&] {
            view_.setChecked(CheckBoxId::CBcsv,
                             ini.ReadBool(SettingsSection, KeyCsvLog, DefaultCsvLog));
        },
    };
    for (const auto& step : steps) {
        const int failuresBefore = handlerFailures_;
        step();
        if (handlerFailures_ != failuresBefore) return false;
    }
    return true;
}

bool MainForm::FormCloseQuery() {
    if (isServiceClient()) {
        service_->FormCloseQuery();
        return true;
    }
    if (!state_.IniFile) return true; // shut-down already ran
    view_.removeTrayIcon();
    logEvent("Exit Program");
    // A run still waiting finishes before the program ends; no new one may start meanwhile.
    timer1_.setEnabled(false);
    state_.IniFile->UpdateFile();
    state_.IniFile.reset();
    return true;
}

void MainForm::BOnlineClick() {
    if (isServiceClient()) return; // the service's interval is the administrator's
    if (state_.IsOnline) {
        view_.setOnlineButtonCaption("オンライン");
        state_.IsOnline = false;
        logEvent("OFF Line");
        view_.setStatusText("オフライン");
        timer1_.setEnabled(false);
        return;
    }
    view_.setOnlineButtonCaption("オフライン");
    state_.IsOnline = true;
    logEvent("ON Line");
    view_.setStatusText("オンライン");
    Timer1Timer();
    // Switched offline, or shut down, while this first run waited: the timer stays off, as
    // that switch or the shut-down left it.
    if (!state_.IsOnline || !state_.IniFile) return;
    SetTimer1();
    timer1_.setEnabled(true);
}

void MainForm::BTimeSetClick() {
    if (isServiceClient()) return service_->BTimeSetClick();
    TimeGetSet();
}

void MainForm::Timer1Timer() {
    if (DebugMode) logEvent("Timer1 ON");
    TimeGetSet();
}

void MainForm::TimeGetSet() {
    // One reading of the settings file serves the whole run. A run started while this one waits
    // (and refused as busy) makes its own, and this one's comes back after it.
    const RunSettings outer = run_;
    const TIniFile settings(files_.settingsFile);
    run_.timeReplies = readTimeReplies(settings);
    run_.receiverZone = files_.timeSettingsFile.empty() ? readReceiverZone(settings)
                                                        : receiverZoneIn(files_.timeSettingsFile);
    const LoadedFeedTargets feed = readFeedTargets(settings);
    // A mistyped feed must not turn the runs into ones that set the clock.
    if (!feed.problem.empty())
        setStatusText("[Error]" + feed.problem);
    else if (!feed.targets.empty())
        handled([&] { feedServers(feed.targets); });
    else
        handled([this] { synchroniser_.TimeGetSet(); });
    run_ = outer;
}

void MainForm::feedServers(const FeedTargets& targets) {
    RunReport report;
    try {
        report = synchroniser_.TimeGetSet(RunMode::Query);
    } catch (const EConvertError& e) {
        // Missed as any fault; the error box follows as for every run.
        feed_.feed(conversionFaultReport(e.what()), noAdjustLimit(), targets);
        throw;
    }
    const TimeServerFeed::Step step = feed_.feed(report, noAdjustLimit(), targets);
    const std::string label = targets.chronySocket.empty() ? "NTP" : "Chrony";
    if (step.sent) {
        setStatusText(label + " " + TimeToStr(localDateTime(state_.clock.now()), regional_) + "(" +
                      CurrToStr(step.sent->offsetSeconds, regional_) + "s)<" +
                      report.clockStatusLine + ">");
    } else if (step.held && report.radioTime) {
        // A single reading is sent once the next one agrees with it.
        setStatusText(label + " [" + RadioTimeText(localDateTime(*report.radioTime), regional_) +
                      "] 確認待ち");
    } else if (step.sendFailed) {
        setStatusText(
            std::string(step.failedTag == "[Ntp]" ? "[Error]NTPサーバーに" : "[Error]chronyに") +
            "時刻を渡せません。(" + step.problem + ")");
    } else if (report.outcome == RunOutcome::Answered && report.radioTime) {
        // The limit refused the reading, as it refuses a set.
        setStatusText("Don't Adjust [" +
                      RadioTimeText(localDateTime(*report.radioTime), regional_) + "]");
    }
}

void MainForm::SetTimer1() {
    // A typed value of 0 or less stops the timer until the control is left.
    std::int64_t minutes = std::max(0, view_.intervalValue());
    timer1_.setInterval(static_cast<std::uint64_t>(minutes) * 60000);
}

void MainForm::TimeSPChange() {
    SetTimer1();
    handled([this] {
        if (state_.IniFile)
            state_.IniFile->WriteInteger(SettingsSection, KeyInterval, view_.intervalValue());
        if (DebugMode) view_.setStatusText("Interval " + view_.intervalText());
    });
}

void MainForm::TimeSPExit() {
    if (view_.intervalText().empty()) view_.setIntervalValue(1);
}

void MainForm::NoAdjustChange() {
    handled([this] {
        if (state_.IniFile)
            state_.IniFile->WriteInteger(SettingsSection, KeyNoAdjustTime, view_.noAdjustValue());
        if (DebugMode) view_.setStatusText("NoAdjustTime " + view_.noAdjustText());
    });
}

void MainForm::NoAdjustExit() {
    if (view_.noAdjustText().empty()) view_.setNoAdjustValue(0);
}

void MainForm::COM_NOChange() {
    handled([this] {
        if (state_.IniFile) state_.IniFile->WriteString(SettingsSection, KeyCom, view_.portText());
    });
}

void MainForm::CBRunClick() {
    handled([this] {
        if (state_.IniFile)
            state_.IniFile->WriteBool(SettingsSection, KeyRun, view_.isChecked(CheckBoxId::CBRun));
    });
}

void MainForm::CBTempClick() {
    handled([this] {
        bool checked = view_.isChecked(CheckBoxId::CBTemp);
        if (state_.IniFile)
            state_.IniFile->WriteBool(SettingsSection, KeyTemperatureClick, checked);
        state_.Log.RecordTemperature = checked;
    });
}

void MainForm::CBcsvClick() {
    // The log's format is fixed for this run; the setting applies from the next start.
    handled([this] {
        if (state_.IniFile)
            state_.IniFile->WriteBool(SettingsSection, KeyCsvLog,
                                      view_.isChecked(CheckBoxId::CBcsv));
    });
}

void MainForm::About1Click() {
    view_.setStatusText(std::string(ProductName) + " version " + VersionText);
    view_.showAboutBox();
}

void MainForm::ViewLOGFILE1Click() {
    if (isServiceClient()) return view_.setStatusText(serviceLogText());
    // Only a viewer that started may be claimed; one that fails later corrects the status.
    const std::string path = state_.Log.LogFileName;
    auto notShown = [this, path](const std::string& reason) {
        view_.setStatusText(logNotShownText(path, reason));
    };
    if (path.empty()) return notShown("start-up did not name the log");
    const std::string reason = view_.openFileToView(path, notShown);
    if (reason.empty())
        view_.setStatusText("ログを表示しました");
    else
        notShown(reason);
}

void MainForm::Exit1Click() {
    view_.requestClose();
}

} // namespace tavrine
