// Hands the readings of query runs to time servers (chrony's socket, NTP shared memory), one
// sample each, and logs only what changes for each server: the first sample, a run or a send
// that gives none, and samples coming again after that.
#pragma once

#include "core/feed/FeedOutput.h"
#include "core/feed/FeedSample.h"
#include "core/feed/LineSpread.h"
#include "core/log/EventLog.h"
#include "core/sync/RunReport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// The servers to feed.
struct FeedTargets {
    std::string chronySocket{};      // chrony's `refclock SOCK` path; empty: none
    std::optional<int> ntpShmUnit{}; // the NTP shared-memory unit; none: none
    std::optional<int> ntpShmMode{}; // its permissions when the feed makes it; none: the servers'
    bool empty() const { return chronySocket.empty() && !ntpShmUnit; }
    bool operator==(const FeedTargets&) const = default;
};

class TimeServerFeed {
public:
    // `log` receives the lines of the changes.
    explicit TimeServerFeed(EventLog& log) : log_(log) {}
    // Withdraws what the servers hold: a stopped feed vouches for no sample.
    ~TimeServerFeed();
    TimeServerFeed(const TimeServerFeed&) = delete;
    TimeServerFeed& operator=(const TimeServerFeed&) = delete;

    struct Step {
        std::optional<FeedSample> sent; // the sample, when at least one server took it
        std::string problem;            // why one got none: the run's, the check's or a send's
        // The reading passed the run's checks but waits for the next one to agree with it.
        bool held = false;
        bool sendFailed = false; // the reading was good but a server's way refused it
        std::string failedTag;   // that server's log mark ("[Chrony]", "[Ntp]")
        // The lines logged for this step, and which of them tell of samples going (again).
        std::vector<std::string> loggedLines;
        std::vector<bool> linesOfSamples;
    };

    // Sends the reading of `report`, a query run's, to each of `targets`. A query run takes one
    // reading, and a receiver can tell a wrong time in the right form (a garbled digit): as a
    // run that sets the clock wants two readings that agree, a reading is sent only when it
    // agrees with the reading before it. None when the run has no checked reading or the
    // difference reached `noAdjustLimitMinutes` (0: no limit); the servers then keep no older
    // one either.
    Step feed(const RunReport& report, int noAdjustLimitMinutes, const FeedTargets& targets);

    // What the runs so far tell of the line.
    const LineSpread& line() const { return line_; }
    // Logs "<mark> Stopped" for each server fed.
    void logStopped();

private:
    struct Output {
        std::unique_ptr<FeedOutput> way;
        bool sentBefore = false;
        int missed = 0;           // steps without a sample since the last sample
        std::string trouble;      // the kind of the problem logged last; empty while samples go
        std::optional<bool> read; // whether a server took the samples, as last logged
    };
    // The reading's problem, if any; `kind` names it (empty: none worth a line).
    std::optional<FeedSample> check(const RunReport& report, int noAdjustLimitMinutes, Step& step,
                                    std::string& kind);
    void retarget(const FeedTargets& targets);
    void deliver(Output& output, const std::optional<FeedSample>& sample, const std::string& kind,
                 const RunReport& report, Step& step);

    EventLog& log_;
    FeedTargets targets_;
    std::vector<Output> outputs_;
    std::optional<double> lastOffset_; // of the last reading that passed the run's checks
    LineSpread line_;
};

// The servers as a person reads them: "chrony", "NTP shared memory unit 0", or both.
std::string feedTargetsText(const FeedTargets& targets);

// An offset as the log shows it: signed seconds with six decimals and the given decimal mark.
std::string feedOffsetText(double seconds, char decimalSeparator);

} // namespace tavrine
