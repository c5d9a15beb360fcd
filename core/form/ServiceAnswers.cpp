#include "core/form/ServiceAnswers.h"

namespace tavrine {
namespace {

// The status text of the run in a sync reply or a run event.
std::string runStatusOf(const Json& reply) {
    return memberOr<std::string>(memberOrNull(reply, "run"), "status", "");
}

ServiceRefusal refusalNamed(const std::string& error) {
    if (error == ServiceError::Busy) return ServiceRefusal::Busy;
    if (error == ServiceError::Forbidden) return ServiceRefusal::Forbidden;
    return ServiceRefusal::Other;
}

} // namespace

ServiceShown serviceShownOf(const ServiceStatus& status) {
    ServiceShown shown;
    // The administrator's file gives whole minutes.
    shown.intervalMinutes = status.intervalSeconds / 60;
    shown.port = status.port;
    shown.noAdjustMinutes = status.noAdjustMinutes;
    shown.temperature = status.temperature;
    shown.csvLog = status.csvLog;
    shown.online = status.online;
    shown.lastRunStatus = status.lastStatusText;
    return shown;
}

void takeServiceLine(ServiceRequestKind askedFor, std::string_view line, ServiceClientForm& form) {
    const std::optional<Json> reply = parseServiceReply(line);
    if (!reply) return form.lost("the service sent a line that is not a JSON object");
    // Events carry no "ok"; only a refusal says false.
    if (!memberOr<bool>(*reply, "ok", true)) {
        const std::string error = memberOr<std::string>(*reply, "error", "");
        const std::string message = memberOr<std::string>(*reply, "message", "");
        const ServiceRefusal refusal = refusalNamed(error);
        if (askedFor == ServiceRequestKind::Sync)
            return form.runRefused(
                refusal, refusal == ServiceRefusal::Other ? error + ": " + message : message);
        return form.lost(error + ": " + message);
    }
    const std::string kind = memberOr<std::string>(*reply, "reply", "");
    switch (askedFor) {
    case ServiceRequestKind::Status:
        if (const std::optional<ServiceStatus> status = serviceStatusOf(*reply))
            return form.statusArrived(serviceShownOf(*status));
        break;
    case ServiceRequestKind::Sync:
        if (kind == "sync") return form.runAnswered(runStatusOf(*reply));
        break;
    case ServiceRequestKind::Watch:
        if (memberOr<std::string>(*reply, "event", "") == "run")
            return form.runFinished(runStatusOf(*reply));
        if (kind == "watch" || reply->contains("event")) return;
        break;
    case ServiceRequestKind::History:
        break;
    }
    form.lost("the service answered what was not asked");
}

} // namespace tavrine
