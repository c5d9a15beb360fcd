/*
 * Turns requests and replies into JSON lines and back, for both ends of the connection. On the
 * service's side a line is parsed without exceptions, its name is matched to a kind, and then
 * every other member must be one that kind takes; the first thing wrong ends the parse with a
 * refusal. On the client's side a request is written as a line, and a reply is first read as any
 * JSON object, then as a status if it says it is one. Nothing here keeps state or touches the
 * socket.
 */
#include "core/protocol/ServiceProtocol.h"

#include <cstdio>

namespace tavrine {
namespace {

std::optional<ServiceRequestKind> requestKindNamed(const std::string& name) {
    if (name == "status") return ServiceRequestKind::Status;
    if (name == "history") return ServiceRequestKind::History;
    if (name == "sync") return ServiceRequestKind::Sync;
    if (name == "watch") return ServiceRequestKind::Watch;
    return std::nullopt;
}

const char* requestName(ServiceRequestKind kind) {
    switch (kind) {
    case ServiceRequestKind::Status:
        return "status";
    case ServiceRequestKind::History:
        return "history";
    case ServiceRequestKind::Sync:
        return "sync";
    case ServiceRequestKind::Watch:
        return "watch";
    }
    // Reached only by a value outside the enumeration; a new kind needs a case here and a name in
    // requestKindNamed, or it would go out as "status".
    return "status";
}

// "yyyy-mm-dd" of a real calendar day, as its midnight.
std::optional<DateTime> dayNamed(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    int year = 0, month = 0, day = 0;
    char end = 0;
    // The trailing %c catches anything left after the day: "2024-05-1x" has ten characters but
    // converts four items, so it is refused. The length test turns away "2024-5-1", which would
    // convert three.
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3)
        return std::nullopt;
    if (year < 1 || !isValidDate(year, month, day)) return std::nullopt;
    return encodeDateTime(year, month, day, 0, 0, 0);
}

std::string dayText(DateTime day) {
    const LocalTime t = decodeDateTime(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

// A refusal leaves the request empty, which is how a caller tells it from success.
ParsedServiceRequest refused(const std::string& message) {
    return {std::nullopt, ServiceError::BadRequest, message};
}

} // namespace

ParsedServiceRequest parseServiceRequest(std::string_view line) {
    // With exceptions off, malformed text comes back as a discarded value, so a client's bad line
    // cannot throw out of the parser.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return refused("a request is one JSON object on one line");
    const auto name = json.find("request");
    if (name == json.end() || !name->is_string()) return refused("the request has no name");
    const std::optional<ServiceRequestKind> kind = requestKindNamed(name->get<std::string>());
    if (!kind) return refused("no such request: " + name->get<std::string>());

    ServiceRequest request;
    request.kind = *kind;
    for (const auto& [member, value] : json.items()) {
        if (member == "request") continue;
        const bool period = member == "from" || member == "to";
        // Unknown members are refused rather than ignored, and so is a period on any other kind:
        // {"request":"status","from":"2024-05-01"} fails here on 'from'.
        if (!period || *kind != ServiceRequestKind::History)
            return refused("the request takes no member '" + member + "'");
        const std::optional<DateTime> day = dayNamed(value);
        if (!day) return refused("'" + member + "' must be a day, yyyy-mm-dd");
        (member == "from" ? request.from : request.to) = day;
    }
    return {request, {}, {}};
}

// The days are written in the form dayNamed reads, so a request survives the trip; the line end is
// added here because jsonLine gives none.
std::string serviceRequestLine(const ServiceRequest& request) {
    Json json;
    json["request"] = requestName(request.kind);
    if (request.from) json["from"] = dayText(*request.from);
    if (request.to) json["to"] = dayText(*request.to);
    return jsonLine(json) + "\n";
}

Json serviceErrorReply(const std::string& error, const std::string& message) {
    Json json;
    json["ok"] = false;
    json["error"] = error;
    json["message"] = message;
    return json;
}

// An error reply is an object too and passes; the caller has to look at what it says.
std::optional<Json> parseServiceReply(std::string_view line) {
    Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

std::optional<ServiceStatus> serviceStatusOf(const Json& reply) {
    // An error reply carries no "reply" member, so it ends here as not a status.
    if (memberOr<std::string>(reply, "reply", "") != "status") return std::nullopt;
    const auto service = reply.find("service");
    if (service == reply.end() || !service->is_object()) return std::nullopt;
    const Json& s = *service;
    ServiceStatus status;
    // Mode and online pass the struct's own defaults as fallbacks, since theirs are not the empty
    // or zero value.
    status.mode = memberOr<std::string>(s, "mode", status.mode);
    status.online = memberOr<bool>(s, "online", status.online);
    status.intervalSeconds = memberOr<int>(s, "intervalSeconds", 0);
    status.port = memberOr<std::string>(s, "port", "");
    status.device = memberOr<std::string>(s, "device", "");
    status.noAdjustMinutes = memberOr<int>(s, "noAdjustMinutes", 0);
    status.receiverZone = memberOr<std::string>(s, "receiverZone", "");
    status.temperature = memberOr<bool>(s, "temperature", false);
    status.csvLog = memberOr<bool>(s, "csvLog", false);
    status.running = memberOr<bool>(s, "running", false);
    status.nextRun = memberOr<std::string>(s, "nextRun", "");
    status.runs = memberOr<int>(s, "runs", 0);
    status.failures = memberOr<int>(s, "failures", 0);
    // Before the first run "lastRun" is null, which is no object: both the run and its status text
    // then stay empty.
    const auto last = reply.find("lastRun");
    if (last != reply.end() && last->is_object()) {
        status.lastRun = *last;
        status.lastStatusText = memberOr<std::string>(*last, "status", "");
    }
    return status;
}

} // namespace tavrine
