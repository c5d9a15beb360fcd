#include "core/form/ServiceClientForm.h"

#include "core/form/ServiceTexts.h"

namespace tavrine {

ServiceClientForm::ServiceClientForm(MainFormView& view, ServiceLink& link, OneShotTimer& retry)
    : view_(view), link_(link), retry_(retry) {}

ServiceReach ServiceClientForm::FormCreate() {
    const ServiceConnectResult found = link_.follow();
    if (found.reach == ServiceReach::Absent || found.reach == ServiceReach::Denied)
        return found.reach;
    client_ = true;
    view_.lockSettings(serviceSettingsTip());
    if (found.reach == ServiceReach::Connected) {
        following_ = true;
        show(serviceConnectedText());
    } else {
        retryLater(found.reason);
    }
    return found.reach;
}

void ServiceClientForm::FormCloseQuery() {
    if (closed_) return;
    closed_ = true;
    view_.removeTrayIcon();
    retry_.stop();
    link_.leave();
}

void ServiceClientForm::BTimeSetClick() {
    if (closed_) return;
    if (!following_) return view_.setStatusText(serviceLostText(lostReason_));
    if (runAsked_) return view_.setStatusText(serviceRunPendingText());
    runAsked_ = true;
    view_.setStatusText(serviceRunAskedText());
    link_.askRun();
}

void ServiceClientForm::statusArrived(const ServiceShown& status) {
    // Each control fires its change handler as it does for a program's change; with the user's
    // settings file closed those write nothing.
    view_.setIntervalValue(status.intervalMinutes);
    view_.setPortText(status.port);
    view_.setNoAdjustValue(status.noAdjustMinutes);
    view_.setChecked(CheckBoxId::CBTemp, status.temperature);
    view_.setChecked(CheckBoxId::CBcsv, status.csvLog);
    view_.setChecked(CheckBoxId::CBRun, status.online);
    // The button switches nothing here: it names the service's state.
    view_.setOnlineButtonCaption(status.online ? "オンライン" : "オフライン");
    show(status.lastRunStatus.empty() ? serviceRunsText() : status.lastRunStatus);
}

void ServiceClientForm::runFinished(const std::string& statusText) {
    if (!statusText.empty()) show(statusText);
    // The administrator may have changed the settings since (the service rereads them on SIGHUP).
    link_.askStatus();
}

void ServiceClientForm::runAnswered(const std::string& statusText) {
    runAsked_ = false;
    if (!statusText.empty()) show(statusText);
}

void ServiceClientForm::runRefused(ServiceRefusal refusal, const std::string& message) {
    runAsked_ = false;
    view_.setStatusText(serviceRefusalText(refusal, message));
}

void ServiceClientForm::lost(const std::string& reason) {
    if (closed_ || !following_) return;
    following_ = false;
    runAsked_ = false;
    // What the old connections might still bring would only confuse the next one's state.
    link_.leave();
    retryLater(reason);
}

void ServiceClientForm::retryExpired() {
    if (closed_ || following_) return;
    const ServiceConnectResult found = link_.follow();
    if (found.reach != ServiceReach::Connected) return retryLater(found.reason);
    following_ = true;
    show(serviceConnectedText());
}

void ServiceClientForm::show(const std::string& text) {
    view_.setStatusText(text);
    view_.showRunResult(text);
}

void ServiceClientForm::retryLater(const std::string& reason) {
    lostReason_ = reason;
    show(serviceLostText(reason));
    retry_.start(RetryAfter);
}

} // namespace tavrine
