/*
 * A reply line becomes either a history or a problem text: it must parse, be a history reply and
 * hold a readable history, and the first check that fails sets the problem and returns with the
 * runs still empty.
 */
#include "app/ServiceHistory.h"

#include "core/history/HistoryJson.h"
#include "core/protocol/ServiceProtocol.h"

namespace tavrine {

ServiceHistory serviceHistoryOf(std::string_view replyLine) {
    ServiceHistory out;
    const std::optional<Json> reply = parseServiceReply(replyLine);
    if (!reply) {
        out.problem = "the service's answer is not a JSON object";
        return out;
    }
    if (memberOr<std::string>(*reply, "reply", "") != "history") {
        const std::string error = memberOr<std::string>(*reply, "error", "");
        // An error "busy" with the message "try later" gives "busy: try later"; a reply of another
        // kind without an error text gets the fixed sentence.
        out.problem = error.empty() ? "the service did not answer with a history"
                                    : error + ": " + memberOr<std::string>(*reply, "message", "");
        return out;
    }
    const Json& object = memberOrNull(*reply, "history");
    std::optional<SentHistory> sent = sentHistoryFromJson(object);
    if (!sent) {
        out.problem = "the service's answer holds no history";
        return out;
    }
    out.history = std::move(sent->history);
    out.summary = std::move(sent->summary);
    out.logFolder = std::move(sent->logFolder);
    return out;
}

} // namespace tavrine
