// What tavrined and its clients say over the service's local socket or named pipe (where:
// systemPlaces().serviceAddress): one JSON object per line each way. Clients may look and ask
// for a run; no request names a port, a zone, a limit or a time.
#pragma once

#include "core/report/JsonText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

// A request line is at most this long, its line end included; a longer one is refused and the
// connection closed.
constexpr std::size_t MaxRequestBytes = 4096;

// The requests:
//   {"request":"status"}   the service's settings, its state and the last run
//   {"request":"history"}  the runs of its logs; optional "from" and "to" ("yyyy-mm-dd", local
//                          days, both included) limit them to a period
//   {"request":"sync"}     a run now; the answer comes when it has finished
//   {"request":"watch"}    one line per run as each finishes, until the client leaves
enum class ServiceRequestKind { Status, History, Sync, Watch };

struct ServiceRequest {
    ServiceRequestKind kind = ServiceRequestKind::Status;
    std::optional<DateTime> from; // history: the first local day (its midnight)
    std::optional<DateTime> to;   // history: the last local day (its midnight)
};

// The error words of a refused request ({"ok":false,"error":WORD,"message":TEXT}).
namespace ServiceError {
constexpr const char* BadRequest = "bad-request"; // not JSON, not a known request, extra members
constexpr const char* TooLong = "too-long";       // a line past MaxRequestBytes
constexpr const char* Forbidden = "forbidden";    // sync from outside root and the group
constexpr const char* Busy = "busy"; // a run under way, one less than 10 s ago, or full
} // namespace ServiceError

// A request line (without its line end) read; on failure `error` holds the reply's word and
// `message` says why.
struct ParsedServiceRequest {
    std::optional<ServiceRequest> request;
    std::string error;
    std::string message;
};
ParsedServiceRequest parseServiceRequest(std::string_view line);

// A request as a client sends it, with its line end.
std::string serviceRequestLine(const ServiceRequest& request);

// Replies; each a JSON object ready for jsonLine:
//   {"ok":true,"reply":"status","service":{...},"lastRun":RUN or null}
//   {"ok":true,"reply":"history","history":HISTORY}   (tavrine-sync --history --json's object)
//   {"ok":true,"reply":"sync","run":RUN}
//   {"ok":true,"reply":"watch"}, then {"event":"run","run":RUN} per run
// RUN is tavrine-sync --json's object for that run.
Json serviceErrorReply(const std::string& error, const std::string& message);

// A line from the service; empty when it is not a JSON object.
std::optional<Json> parseServiceReply(std::string_view line);

// The "service" member of a status reply, as a client shows it.
struct ServiceStatus {
    // "set": runs set the clock; "chrony": runs feed chrony (and maybe NTP shared memory too);
    // "ntp": runs feed NTP shared memory alone
    std::string mode = "set";
    bool online = true;         // runs on its interval
    int intervalSeconds = 0;    // between the starts of two runs
    std::string port;           // COMn, as the administrator's file names it
    std::string device;         // where that leads
    int noAdjustMinutes = 0;    // the limit; 0: none
    std::string receiverZone;   // the zone of the receiver's replies
    bool temperature = false;   // the receiver's temperature is recorded
    bool csvLog = false;        // the log is CSV
    bool running = false;       // a run is under way
    std::string nextRun;        // local "yyyy-mm-ddThh:mm:ss.mmm", empty when none is planned
    int runs = 0;               // since the service started
    int failures = 0;           // of those, runs that neither adjusted nor answered
    std::string lastStatusText; // the last run's status text; empty before the first run
    std::optional<Json> lastRun;
};

// Reads a status reply; empty when it is not one.
std::optional<ServiceStatus> serviceStatusOf(const Json& reply);

} // namespace tavrine
