#include "app/ServiceHistory.h"

#include "app/ServiceJson.h"
#include "cli/ServiceProtocol.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tavrine {
namespace {

// "yyyy-mm-ddThh:mm:ss.mmm", as jsonTime writes a local time.
std::optional<DateTime> localTimeOf(const std::string& text) {
    int year, month, day, hour, minute, second, milli;
    char end;
    if (text.size() != 23 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year,
                                         &month, &day, &hour, &minute, &second, &milli, &end) != 7)
        return std::nullopt;
    const auto within = [](int value, int last) { return value >= 0 && value <= last; };
    if (year < 1 || !isValidDate(year, month, day) || !within(hour, 23) || !within(minute, 59) ||
        !within(second, 59) || !within(milli, 999))
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second, milli * 1000000);
}

std::optional<RunResult> resultNamed(const std::string& name) {
    if (name == "adjusted") return RunResult::Adjusted;
    if (name == "not-adjusted") return RunResult::NotAdjusted;
    if (name == "failed") return RunResult::Failed;
    return std::nullopt;
}

std::optional<HistoryRun> runOf(const Json& point) {
    if (!point.is_object()) return std::nullopt;
    const std::optional<DateTime> time = localTimeOf(textMember(point, "time"));
    const std::optional<RunResult> result = resultNamed(textMember(point, "result"));
    if (!time || !result) return std::nullopt;
    HistoryRun run;
    run.time = *time;
    run.result = *result;
    run.text = textMember(point, "text");
    if (run.result == RunResult::Adjusted) {
        const auto seconds = point.find("adjustmentSeconds");
        if (seconds == point.end() || !seconds->is_number()) return std::nullopt;
        run.adjustmentSeconds = seconds->get<double>();
    }
    return run;
}

} // namespace

ServiceHistory serviceHistoryOf(std::string_view replyLine) {
    ServiceHistory out;
    const std::optional<Json> reply = parseServiceReply(replyLine);
    if (!reply) {
        out.problem = "the service's answer is not a JSON object";
        return out;
    }
    if (textMember(*reply, "reply") != "history") {
        const std::string error = textMember(*reply, "error");
        out.problem = error.empty() ? "the service did not answer with a history"
                                    : error + ": " + textMember(*reply, "message");
        return out;
    }
    const auto object = reply->find("history");
    if (object == reply->end() || !object->is_object()) {
        out.problem = "the service's answer holds no history";
        return out;
    }
    out.logFolder = textMember(*object, "logFolder");
    out.history.filesRead = countMember(*object, "files");
    out.history.linesSkipped = countMember(*object, "skippedLines");
    if (const auto points = object->find("points"); points != object->end() && points->is_array())
        for (const Json& point : *points) {
            if (const std::optional<HistoryRun> run = runOf(point))
                out.history.runs.push_back(*run);
            else
                ++out.history.linesSkipped;
        }
    // The service sends them in time order, one failed run's errors already joined; the plot's
    // time axis relies on the order, so it does not rest on the sender.
    std::stable_sort(
        out.history.runs.begin(), out.history.runs.end(),
        [](const HistoryRun& a, const HistoryRun& b) { return a.time.days < b.time.days; });
    return out;
}

} // namespace tavrine
