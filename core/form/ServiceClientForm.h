// The main window as the client of the system service: it shows the service's settings, locked
// since they are the administrator's, and the service's runs as they finish; 時刻合せ asks the
// service for a run. When the service goes away the window says so and tries again now and
// then. It stays the service's client until it is started anew: a window that took over the
// port would fight the service for it the moment the service came back.
#pragma once

#include "core/form/MainFormView.h"
#include "core/form/ServiceLink.h"

#include <chrono>
#include <string>

namespace tavrine {

// What the window shows of the service's status.
struct ServiceShown {
    int intervalMinutes = 0;
    std::string port;
    int noAdjustMinutes = 0;
    bool temperature = false;
    bool csvLog = false;
    bool online = true;        // the service runs on its interval
    std::string lastRunStatus; // the last run's status text; empty before the first run
};

class ServiceClientForm {
public:
    // How long the window waits before it tries again to reach a service that went away.
    static constexpr std::chrono::milliseconds RetryAfter{10000};

    ServiceClientForm(MainFormView& view, ServiceLink& link, OneShotTimer& retry);

    // Start-up: connects. Where a service is there, the window becomes its client for good
    // (isClient()): its settings controls lock, and a service there that did not take the
    // connection is tried again. Absent or Denied: the window works alone.
    ServiceReach FormCreate();
    bool isClient() const { return client_; }
    // Shut-down: the icon goes, the connections close, no retry follows.
    void FormCloseQuery();

    void BTimeSetClick();

    // What arrives from the service.
    void statusArrived(const ServiceShown& status);
    // A run of the service has finished (any run, also one this window asked for).
    void runFinished(const std::string& statusText);
    // The run this window asked for has finished, or was refused.
    void runAnswered(const std::string& statusText);
    void runRefused(ServiceRefusal refusal, const std::string& message);
    // The connection ended, or the service said what the window cannot take.
    void lost(const std::string& reason);

    // The retry timer ran out.
    void retryExpired();

private:
    // In the status bar and the tray icon's tip.
    void show(const std::string& text);
    void retryLater(const std::string& reason);

    MainFormView& view_;
    ServiceLink& link_;
    OneShotTimer& retry_;
    bool client_ = false;
    bool following_ = false; // connected; cleared when the connection is lost
    bool runAsked_ = false;  // 時刻合せ waits for the service's answer
    bool closed_ = false;
    std::string lostReason_;
};

} // namespace tavrine
