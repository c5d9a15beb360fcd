/*
 * Sends one request to the service over a local socket and prints its answer in words or as JSON.
 * runServiceCommand connects, sends, reads the first reply and checks its "ok" member before any
 * printer sees it; a watch then stays on the same connection and prints runs as they arrive.
 * Members are read with fallbacks, so an incomplete reply still prints, and the service's texts
 * are made printable before they are written in words. Failures after connecting end in refused or
 * unavailable, which write the reason to standard error and choose the exit status.
 */
#include "cli/ServiceCommand.h"

#include "cli/HistoryCommand.h"
#include "core/history/HistoryJson.h"
#include "core/protocol/ServiceProtocol.h"
#include "core/report/ExitStatus.h"
#include "core/report/JsonReport.h"
#include "core/rtl/Utf8Text.h"
#include "core/system/LocalSocket.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SystemWords.h"

#include <chrono>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

// A reply is small but for the history: a few MiB, where an older service sent every run.
constexpr std::size_t MaxReplyBytes = 256 * 1024 * 1024;
// A run takes seconds; one that waits out the minutes around midnight takes longer.
constexpr auto RunAnswerTimeout = 120s;

// A text member of the service's answer, made printable; empty when it is not a text.
std::string text(const Json& object, const char* name, const std::string& fallback = "") {
    return printableText(memberOr<std::string>(object, name, fallback));
}

// The run as the command prints one of its own: the status text, on standard output when the
// run adjusted or answered, else on standard error.
void printRun(const Json& run, bool json, CommandContext& context) {
    // As JSON the run goes to standard output whether it went well or not; only the words are
    // divided between the streams.
    if (json) {
        context.out << jsonLine(reportWithDecimals(run)) << "\n";
        return;
    }
    // A run without an exit status reads as -1 and so counts as failed.
    const bool good = memberOr<int>(run, "exitStatus", -1) == ExitAdjusted;
    (good ? context.out : context.err) << text(run, "status") << "\n";
}

void printStatus(const Json& reply, bool json, CommandContext& context) {
    const Json& s = memberOrNull(reply, "service");
    const Json& lastRun = memberOrNull(reply, "lastRun");
    if (json) {
        // Json keeps members in the order they are set, so service comes before lastRun. Without a
        // last run the member is null, not left out.
        Json object;
        object["service"] = s;
        object["lastRun"] = lastRun.is_object() ? reportWithDecimals(lastRun) : Json(nullptr);
        context.out << jsonLine(object) << "\n";
        return;
    }
    // Any mode other than chrony and ntp, a missing one included, is described as setting the
    // clock.
    const std::string mode = memberOr<std::string>(s, "mode", "");
    const std::string does = mode == "chrony" ? "feeds chrony from "
                             : mode == "ntp"  ? "feeds NTP shared memory from "
                                              : "sets the clock from ";
    // A missing number prints as 0 and a missing text as nothing. A run under way hides the next
    // run's time, and "none" appears when the service gives no such time.
    context.out << "Service:     tavrined " << text(s, "version") << ", " << does << text(s, "port")
                << " (" << text(s, "device") << ") every " << memberOr<int>(s, "intervalSeconds", 0)
                << " s\n"
                << "Limit:       " << memberOr<int>(s, "noAdjustMinutes", 0)
                << " min (0: none); receiver zone " << text(s, "receiverZone") << "\n"
                << "Runs:        " << memberOr<int>(s, "runs", 0) << ", failed "
                << memberOr<int>(s, "failures", 0) << "\n"
                << "Next run:    "
                << (memberOr<bool>(s, "running", false) ? "under way" : text(s, "nextRun", "none"))
                << "\n";
    if (lastRun.is_object()) context.out << "Last run:    " << text(lastRun, "status") << "\n";
    // A feed that no longer writes its samples says so where an administrator looks first.
    if (const Json& stopped = memberOrNull(s, "feedStopped"); stopped.is_string())
        context.out << "Feed:        stopped: " << printableText(stopped.get<std::string>())
                    << "\n";
    // So does a port that others may open too (the administrator's SharedPort=1).
    if (const Json& openTo = memberOrNull(s, "portOpenTo"); openTo.is_array() && !openTo.empty()) {
        // Joins the names with commas: a and b give "a, b". An entry that is not a text shows as
        // "?", so that the list does not hide that someone else has access.
        std::string who;
        for (const Json& name : openTo)
            who += (who.empty() ? "" : ", ") +
                   printableText(name.is_string() ? name.get<std::string>() : "?");
        context.out << "Port:        open to others too (" << who
                    << "): they can type the receiver's replies\n";
    }
}

// Prints the service's error word and message, then maps the word to an exit status. Only the busy
// and forbidden words have a status of their own; an unknown or missing one counts as unavailable.
int refused(const Json& reply, CommandContext& context) {
    const std::string error = memberOr<std::string>(reply, "error", "");
    context.err << context.programName << ": the service says " << printableText(error) << ": "
                << text(reply, "message") << "\n";
    if (error == ServiceError::Busy) return ExitServiceBusy;
    if (error == ServiceError::Forbidden) return ExitServiceRefused;
    return ExitServiceUnavailable;
}

// For failures of the connection or of the reply's form; a well-formed reply that says no goes to
// refused instead.
int unavailable(CommandContext& context, const std::string& why) {
    context.err << context.programName << ": " << printableText(why) << "\n";
    return ExitServiceUnavailable;
}

} // namespace

int runServiceCommand(const CommandOptions& options, CommandContext& context) {
    const std::string socket = options.serviceSocket.value_or(systemPlaces().serviceAddress);
    LocalConnectResult connected = connectLocalSocket(socket);
    if (!connected.connection) {
        context.err << context.programName << ": " << printableText(connected.error);
        // Being denied gets its own exit status, so a script can tell missing rights from a
        // service that is not there. Only an absent socket earns the question whether tavrined is
        // running.
        if (connected.denied) {
            context.err << " (only " << systemWords().serviceUsers << " may use it)\n";
            return ExitServiceRefused;
        }
        context.err << (connected.absent ? " (is tavrined running?)\n" : "\n");
        return ExitServiceUnavailable;
    }
    // Refers into `connected`, which must therefore live as long as the connection is used,
    // through the whole watch.
    LocalConnection& connection = *connected.connection;
    ServiceRequest request;
    // Dereferenced without a test: the caller must have checked that the option is set, as
    // runSyncCommand does.
    const std::string& action = *options.service;
    // Any word other than sync, history and watch asks for the status.
    request.kind = action == "sync"      ? ServiceRequestKind::Sync
                   : action == "history" ? ServiceRequestKind::History
                   : action == "watch"   ? ServiceRequestKind::Watch
                                         : ServiceRequestKind::Status;
    if (!connection.send(serviceRequestLine(request), 10s))
        return unavailable(context, socket + ": " + connection.error());

    const auto timeout = request.kind == ServiceRequestKind::Sync ? RunAnswerTimeout : 60s;
    // A watch gets this first reply too, so a refusal is reported before the endless loop begins.
    const std::optional<std::string> line = connection.readLine(timeout, MaxReplyBytes);
    // No line with an empty error means that the time ran out; otherwise the connection says what
    // went wrong.
    if (!line)
        return unavailable(
            context, socket + ": " +
                         (connection.error().empty() ? "no answer in time" : connection.error()));
    const std::optional<Json> reply = parseServiceReply(*line);
    if (!reply) return unavailable(context, socket + ": the service's answer is not JSON");
    // A reply without "ok" counts as a refusal, so nothing is printed as a result unless the
    // service confirmed it.
    if (!memberOr<bool>(*reply, "ok", false)) return refused(*reply, context);

    switch (request.kind) {
    case ServiceRequestKind::Status:
        printStatus(*reply, options.json, context);
        return ExitAdjusted;
    case ServiceRequestKind::Sync: {
        const Json& run = memberOrNull(*reply, "run");
        printRun(run, options.json, context);
        // The run's own exit status becomes the command's, so a script sees what the service's run
        // came to. A reply without one must not look like success and gives the unavailable
        // status.
        return memberOr<int>(run, "exitStatus", static_cast<int>(ExitServiceUnavailable));
    }
    case ServiceRequestKind::History: {
        const std::optional<SentHistory> sent =
            sentHistoryFromJson(memberOrNull(*reply, "history"));
        // The history is converted whole before anything is printed, so one that does not fit its
        // form leaves no partial output.
        if (!sent)
            return unavailable(context, socket + ": the service's history is not of its form");
        printLogHistory(sent->history, sent->summary, sent->logFolder, options.json, context.out);
        return ExitAdjusted;
    }
    case ServiceRequestKind::Watch:
        // Leaves the switch for the loop below; the other kinds have all returned by then.
        break;
    }
    // Each run as it finishes, until the service ends or this command is stopped.
    for (;;) {
        // The long wait is not a limit on the watch: when it runs out the error is empty and the
        // loop waits again. Only a connection error leaves the loop, so a watch the service ends
        // returns the unavailable status.
        const std::optional<std::string> event = connection.readLine(24h, MaxReplyBytes);
        if (!event) {
            if (connection.error().empty()) continue;
            return unavailable(context, socket + ": " + connection.error());
        }
        const std::optional<Json> json = parseServiceReply(*event);
        // Lines that are not JSON and events other than a run are passed over, and the watch goes
        // on.
        if (json && memberOr<std::string>(*json, "event", "") == "run") {
            printRun(memberOrNull(*json, "run"), options.json, context);
            // Without the flush, output into a pipe or a file could sit in the buffer until many
            // runs later.
            context.out.flush();
            context.err.flush();
        }
    }
}

} // namespace tavrine
