#include "app/PreparedHistory.h"

#include "core/history/HistorySummary.h"
#include "core/history/HistoryText.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrine {
namespace {

// Local date-time values to the time axis' milliseconds since the epoch. A
// local time's conversion looks the time zone's rules up each time, which for years of runs
// took most of their reading; the runs of a day share its midnight's offset from UTC, but on a
// day whose offset changes, each run is converted on its own.
class ChartTimes {
public:
    qint64 operator()(DateTime t) {
        const double whole = std::floor(t.days);
        const qint64 ms = std::lround((t.days - whole) * 86400000.0);
        if (whole != day_) {
            day_ = whole;
            date_ = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
            midnight_ = QDateTime(date_, QTime(0, 0)).toMSecsSinceEpoch();
            steady_ = QDateTime(date_.addDays(1), QTime(0, 0)).toMSecsSinceEpoch() - midnight_ ==
                      86400000;
        }
        if (steady_) return midnight_ + ms;
        return QDateTime(date_, QTime(0, 0).addMSecs(static_cast<int>(ms))).toMSecsSinceEpoch();
    }

private:
    double day_ = -1e9;
    QDate date_;
    qint64 midnight_ = 0;
    bool steady_ = false;
};

// The scale: most adjustments, not the few far ones (a first set of a minute would flatten a
// month of tenths of a second into a line); zero always on it.
std::pair<double, double> scaleFor(std::vector<double> values) {
    if (values.empty()) return {-1, 1};
    std::sort(values.begin(), values.end());
    const std::size_t cut = values.size() >= 20 ? values.size() / 50 : 0;
    double low = std::min(0.0, values[cut]);
    double high = std::max(0.0, values[values.size() - 1 - cut]);
    const double pad = std::max((high - low) * 0.15, 0.005);
    return {low - pad, high + pad};
}

PreparedHistory prepared(LogHistory history, const HistorySummary& summary,
                         const std::string& folder) {
    PreparedHistory out;
    QStringList lines;
    for (const std::string& line : historySummaryLines(history, summary, folder))
        lines << QString::fromStdString(line);
    out.summary = lines.join('\n');
    std::vector<double> adjustments;
    out.times.reserve(history.runs.size());
    ChartTimes chartTime;
    for (const HistoryRun& run : history.runs) {
        out.times.push_back(chartTime(run.time));
        if (run.result == RunResult::Adjusted) adjustments.push_back(run.adjustmentSeconds);
    }
    std::tie(out.scaleLow, out.scaleHigh) = scaleFor(std::move(adjustments));
    out.runs = std::move(history.runs);
    return out;
}

} // namespace

PreparedHistory prepareLogHistory(const std::string& logBase) {
    LogHistory history = readLogHistory(logBase);
    const HistorySummary summary = summariseHistory(history.runs);
    return prepared(std::move(history), summary, logFolderOf(logBase));
}

PreparedHistory prepareServiceHistory(const ServiceHistoryReply& reply) {
    ServiceHistory answer = reply.problem.empty() ? serviceHistoryOf(reply.line) : ServiceHistory{};
    const std::string& problem = reply.problem.empty() ? answer.problem : reply.problem;
    if (!problem.empty())
        return preparedText(
            QStringLiteral("The service gave no history: %1").arg(QString::fromStdString(problem)));
    return prepared(std::move(answer.history), answer.summary, answer.logFolder);
}

PreparedHistory preparedText(const QString& text) {
    PreparedHistory out;
    out.summary = text;
    return out;
}

} // namespace tavrine
