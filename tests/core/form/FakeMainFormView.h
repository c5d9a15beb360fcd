// A main window stand-in for MainForm: controls that behave like the real ones (spin edits
// clamp and fire their change handler when their text changes, check boxes fire their click
// handler when their mark changes), recorded outputs, and user actions.
#pragma once

#include "core/form/MainForm.h"
#include "core/form/MainFormView.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::test {

// A spin edit: its text, read as an integer or as the minimum; min == max means unbounded.
struct FakeSpinEdit {
    int minValue;
    int maxValue;
    std::string text;

    int value() const;
    int clamped(int value) const;
};

class FakeMainFormView final : public MainFormView {
public:
    // Receives the handlers the controls fire; null while the form does not exist yet.
    MainForm* form = nullptr;

    // Every call from the form that changes something, in order ("caption Tavrine [0.02a]",
    // "interval := 10", "status オンライン", ...).
    std::vector<std::string> journal;

    std::string caption;
    std::string port;
    FakeSpinEdit interval{1, 999999999, "1"};
    FakeSpinEdit noAdjust{0, 0, "60"};
    bool checks[3] = {false, false, false};
    std::string onlineCaption = "オンライン";
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> openedFiles;
    std::vector<std::string> runResults;
    // What openFileToView answers (empty: a viewer started), and how a started viewer that
    // fails later reports it.
    std::string openFailure;
    std::function<void(const std::string&)> viewerFailedLater;
    int aboutBoxes = 0;
    int closeRequests = 0;
    bool showOnStart = true;
    bool trayIcon = false;

    std::string status() const { return statuses.empty() ? std::string{} : statuses.back(); }
    bool checked(CheckBoxId box) const { return checks[static_cast<int>(box)]; }

    // The user types `text` over a spin edit's text, or leaves the control.
    void typeInterval(const std::string& text);
    void leaveInterval();
    void typeNoAdjust(const std::string& text);
    void leaveNoAdjust();
    void typePort(const std::string& text);
    void click(CheckBoxId box);
    // Runs `event` in the next pass of event dispatching, as a click in the middle of a run.
    void post(std::function<void()> event) { events_.push_back(std::move(event)); }
    // Runs `event` in the event loop of the next error box, as a timer that fires while the
    // box waits for the user.
    void postWhileErrorShows(std::function<void()> event) {
        errorBoxEvents_.push_back(std::move(event));
    }
    // The most error boxes open at once so far.
    int mostErrorBoxesOpen = 0;

    void setCaption(const std::string& text) override;
    void selectFirstPort() override;
    std::string portText() const override { return port; }
    void setPortText(const std::string& text) override;
    int intervalValue() const override { return interval.value(); }
    std::string intervalText() const override { return interval.text; }
    void setIntervalValue(int value) override;
    int noAdjustValue() const override { return noAdjust.value(); }
    std::string noAdjustText() const override { return noAdjust.text; }
    void setNoAdjustValue(int value) override;
    bool isChecked(CheckBoxId box) const override { return checked(box); }
    void setChecked(CheckBoxId box, bool value) override;
    void setOnlineButtonCaption(const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override;
    void processEvents(std::chrono::nanoseconds maxWait) override;
    void showAboutBox() override { ++aboutBoxes; }
    void openInTextEditor(const std::string& path) override { openedFiles.push_back(path); }
    std::string openFileToView(const std::string& path,
                               std::function<void(const std::string&)> failedLater) override {
        openedFiles.push_back(path);
        viewerFailedLater = std::move(failedLater);
        return openFailure;
    }
    void showRunResult(const std::string& text) override { runResults.push_back(text); }
    void requestClose() override { ++closeRequests; }
    void setShowOnStart(bool show) override;
    void addTrayIcon() override;
    void removeTrayIcon() override;

private:
    // Sets the text; the change handler runs when it differs.
    void setSpinText(FakeSpinEdit& spin, const std::string& text, void (MainForm::*onChange)());
    void fire(void (MainForm::*handler)());

    std::deque<std::function<void()>> events_;
    std::deque<std::function<void()>> errorBoxEvents_;
    int errorBoxesOpen_ = 0;
};

// The window's one-shot timer: remembers what it was armed with; the test makes it run out.
class FakeOneShotTimer final : public OneShotTimer {
public:
    void start(std::chrono::milliseconds after) override;
    void stop() override { armed.reset(); }

    std::optional<std::chrono::milliseconds> armed;
    std::vector<std::chrono::milliseconds> starts;
};

} // namespace tavrine::test
