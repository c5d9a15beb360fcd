#include "cli/ServiceCommand.h"

#include "cli/ExitStatus.h"
#include "cli/HistoryCommand.h"
#include "cli/JsonReport.h"
#include "cli/ServiceProtocol.h"
#include "cli/Utf8Text.h"
#include "core/system/LocalSocket.h"

#include <chrono>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

// A reply is small but for the history, which holds every run of the logs.
constexpr std::size_t MaxReplyBytes = 256 * 1024 * 1024;
// A run takes seconds; one that waits out the minutes around midnight takes longer.
constexpr auto RunAnswerTimeout = 120s;

std::string text(const Json& value) {
    return value.is_string() ? printableText(value.get<std::string>()) : "";
}

// The run as the command prints one of its own: the status text, on standard output when the
// run adjusted or answered, else on standard error.
void printRun(const Json& run, bool json, CommandContext& context) {
    if (json) {
        context.out << jsonLine(reportWithDecimals(run)) << "\n";
        return;
    }
    const bool good = run.value("exitStatus", -1) == ExitAdjusted;
    (good ? context.out : context.err) << text(run.value("status", Json(""))) << "\n";
}

void printStatus(const Json& reply, bool json, CommandContext& context) {
    const Json& s = reply["service"];
    if (json) {
        Json object;
        object["service"] = s;
        object["lastRun"] =
            reply["lastRun"].is_object() ? reportWithDecimals(reply["lastRun"]) : Json(nullptr);
        context.out << jsonLine(object) << "\n";
        return;
    }
    const bool chrony = s.value("mode", "") == "chrony";
    context.out << "Service:     tavrined " << text(s.value("version", Json(""))) << ", "
                << (chrony ? "feeds chrony from " : "sets the clock from ")
                << text(s.value("port", Json(""))) << " (" << text(s.value("device", Json("")))
                << ") every " << s.value("intervalSeconds", 0) << " s\n"
                << "Limit:       " << s.value("noAdjustMinutes", 0)
                << " min (0: none); receiver zone " << text(s.value("receiverZone", Json("")))
                << "\n"
                << "Runs:        " << s.value("runs", 0) << ", failed " << s.value("failures", 0)
                << "\n"
                << "Next run:    "
                << (s.value("running", false) ? "under way"
                                              : text(s.value("nextRun", Json("none"))))
                << "\n";
    if (reply["lastRun"].is_object())
        context.out << "Last run:    " << text(reply["lastRun"].value("status", Json(""))) << "\n";
}

int refused(const Json& reply, CommandContext& context) {
    const std::string error = reply.value("error", "");
    context.err << context.programName << ": the service says " << printableText(error) << ": "
                << text(reply.value("message", Json(""))) << "\n";
    if (error == ServiceError::Busy) return ExitServiceBusy;
    if (error == ServiceError::Forbidden) return ExitServiceRefused;
    return ExitServiceUnavailable;
}

int unavailable(CommandContext& context, const std::string& why) {
    context.err << context.programName << ": " << printableText(why) << "\n";
    return ExitServiceUnavailable;
}

} // namespace

int runServiceCommand(const CommandOptions& options, CommandContext& context) {
    const std::string socket = options.serviceSocket.value_or(DefaultServiceSocket);
    LocalConnectResult connected = connectLocalSocket(socket);
    if (!connected.connection) {
        context.err << context.programName << ": " << printableText(connected.error);
        if (connected.denied) {
            context.err << " (only root and the members of the group tavrine may use it)\n";
            return ExitServiceRefused;
        }
        context.err << (connected.absent ? " (is tavrined running?)\n" : "\n");
        return ExitServiceUnavailable;
    }
    LocalConnection& connection = *connected.connection;
    ServiceRequest request;
    const std::string& action = *options.service;
    request.kind = action == "sync"      ? ServiceRequestKind::Sync
                   : action == "history" ? ServiceRequestKind::History
                   : action == "watch"   ? ServiceRequestKind::Watch
                                         : ServiceRequestKind::Status;
    if (!connection.send(serviceRequestLine(request), 10s))
        return unavailable(context, socket + ": " + connection.error());

    const auto timeout = request.kind == ServiceRequestKind::Sync ? RunAnswerTimeout : 60s;
    const std::optional<std::string> line = connection.readLine(timeout, MaxReplyBytes);
    if (!line)
        return unavailable(
            context, socket + ": " +
                         (connection.error().empty() ? "no answer in time" : connection.error()));
    const std::optional<Json> reply = parseServiceReply(*line);
    if (!reply) return unavailable(context, socket + ": the service's answer is not JSON");
    if (!reply->value("ok", false)) return refused(*reply, context);

    switch (request.kind) {
    case ServiceRequestKind::Status:
        printStatus(*reply, options.json, context);
        return ExitAdjusted;
    case ServiceRequestKind::Sync: {
        const Json& run = (*reply)["run"];
        printRun(run, options.json, context);
        return run.value("exitStatus", static_cast<int>(ExitServiceUnavailable));
    }
    case ServiceRequestKind::History: {
        const Json& history = (*reply)["history"];
        const std::optional<LogHistory> runs = logHistoryFromJson(history);
        if (!runs)
            return unavailable(context, socket + ": the service's history is not of its form");
        printLogHistory(*runs, history.value("logFolder", ""), options.json, context.out);
        return ExitAdjusted;
    }
    case ServiceRequestKind::Watch:
        break;
    }
    // Each run as it finishes, until the service ends or this command is stopped.
    for (;;) {
        const std::optional<std::string> event = connection.readLine(24h, MaxReplyBytes);
        if (!event) {
            if (connection.error().empty()) continue;
            return unavailable(context, socket + ": " + connection.error());
        }
        const std::optional<Json> json = parseServiceReply(*event);
        if (json && json->value("event", "") == "run") {
            printRun((*json)["run"], options.json, context);
            context.out.flush();
            context.err.flush();
        }
    }
}

} // namespace tavrine
