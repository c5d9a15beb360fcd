#include "service/HistoryAnswers.h"

#include "core/history/BoundedHistory.h"
#include "core/history/HistoryJson.h"
#include "core/system/FreedMemory.h"

namespace tavrine {
namespace {

// Every other of `items` goes, the first and the last stay (of two or one, none); how many went.
template <class T> int halve(std::vector<T>& items) {
    const std::size_t before = items.size();
    if (before <= 2) {
        items.clear();
        return static_cast<int>(before);
    }
    std::vector<T> kept;
    for (std::size_t i = 0; i < before; i += 2)
        kept.push_back(std::move(items[i]));
    if (before % 2 == 0) kept.push_back(std::move(items.back()));
    items = std::move(kept);
    return static_cast<int>(before - items.size());
}

// The answer; what was read to make it is freed when it returns.
std::string boundedAnswer(const std::string& logBase, const ServiceRequest& request) {
    LogHistory history;
    BoundedHistory gathered(MaxHistoryPoints, MaxHistoryAnswerBytes);
    scanLogHistory(logBase, {request.from, request.to}, history,
                   [&](HistoryRun&& run) { gathered.add(std::move(run)); });
    HistorySummary summary = gathered.finish(history);
    const std::string folder = logFolderOf(logBase);
    std::string answer = historyJson(history, summary, folder);
    // Texts of odd logs, or days over decades, may still make it long.
    while (answer.size() > MaxHistoryAnswerBytes) {
        if (!history.runs.empty()) {
            history.runsLeftOut += halve(history.runs);
        } else if (!summary.days.empty()) {
            const std::size_t leftOut = (summary.days.size() + 1) / 2;
            summary.days.erase(summary.days.begin(),
                               summary.days.begin() + static_cast<std::ptrdiff_t>(leftOut));
            summary.daysLeftOut += static_cast<int>(leftOut);
        } else {
            break;
        }
        answer = historyJson(history, summary, folder);
    }
    return answer;
}

} // namespace

std::string historyAnswer(const std::string& logBase, const ServiceRequest& request) {
    std::string answer = boundedAnswer(logBase, request);
    // The pieces of many small texts lie between blocks still in use.
    returnFreedMemory();
    return answer;
}

} // namespace tavrine
