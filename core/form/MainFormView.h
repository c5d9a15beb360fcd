// The main window as the toolkit-neutral window behaviour sees it: its controls and services.
// Setting a value from here behaves like a program setting a control: a spin edit clamps to its
// bounds, and a spin edit or check box whose value changes fires its change or click handler.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tavrine {

enum class CheckBoxId { CBTemp, CBcsv, CBRun };

class MainFormView {
public:
    virtual ~MainFormView() = default;

    virtual void setCaption(const std::string& caption) = 0;

    // COM_NO: selecting its first item or setting its text fires nothing.
    virtual void selectFirstPort() = 0;
    virtual std::string portText() const = 0;
    virtual void setPortText(const std::string& text) = 0;

    // TimeSP (1 to 999999999) and NoAdjust (unbounded). value() is the text read as an integer,
    // the minimum when the text is not one.
    virtual int intervalValue() const = 0;
    virtual std::string intervalText() const = 0;
    virtual void setIntervalValue(int value) = 0;
    virtual int noAdjustValue() const = 0;
    virtual std::string noAdjustText() const = 0;
    virtual void setNoAdjustValue(int value) = 0;

    virtual bool isChecked(CheckBoxId box) const = 0;
    virtual void setChecked(CheckBoxId box, bool checked) = 0;

    virtual void setOnlineButtonCaption(const std::string& caption) = 0;
    // The settings controls and the online switch show another's settings: they take no input,
    // and their tips say whose they are. Only views that can be a service's client need it.
    virtual void lockSettings(const std::string& /*tip*/) {}
    virtual void setStatusText(const std::string& text) = 0;
    // A run's result, for what shows it beyond the status bar (the tray icon's tip).
    virtual void showRunResult(const std::string& /*statusText*/) {}

    // A message box, and the application's error box; both wait for the user.
    virtual void showMessage(const std::string& text) = 0;
    virtual void showError(const std::string& text) = 0;

    // One pass of dispatching the window's pending events; may sleep up to `maxWait` for one.
    virtual void processEvents(std::chrono::nanoseconds maxWait) = 0;

    virtual void showAboutBox() = 0;
    // Opens the file in the desktop's text editor; failures are silent.
    virtual void openInTextEditor(const std::string& path) = 0;
    // As openInTextEditor, but says why nothing opens: returns the reason when no viewer could
    // be started (empty when one started), and calls `failedLater` from the event loop with
    // the reason when a started one fails.
    virtual std::string openFileToView(const std::string& path,
                                       std::function<void(const std::string&)> /*failedLater*/) {
        openInTextEditor(path);
        return {};
    }
    // Asks the window to close, as its close box does.
    virtual void requestClose() = 0;
    // Whether the window shows itself when the event loop starts (start-up may start hidden).
    virtual void setShowOnStart(bool show) = 0;

    // The notification-area icon: added once at start-up, removed as shut-down begins.
    virtual void addTrayIcon() = 0;
    virtual void removeTrayIcon() = 0;
};

// A single-shot timer of the toolkit; the repeat timer builds on it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // (Re)starts the countdown; the owner's expiry callback runs from the event loop.
    virtual void start(std::chrono::milliseconds after) = 0;
    virtual void stop() = 0;
};

} // namespace tavrine
