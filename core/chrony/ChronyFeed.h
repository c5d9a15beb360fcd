// Hands the readings of query runs to chrony, one sample each, and logs only what changes: the
// first sample, a run or a send that gives none, and samples coming again after that.
#pragma once

#include "core/chrony/ChronySample.h"
#include "core/log/EventLog.h"
#include "core/sync/RunReport.h"

#include <optional>
#include <string>

namespace tavrine {

class ChronyFeed {
public:
    // `log` receives the lines of the changes.
    explicit ChronyFeed(EventLog& log) : log_(log) {}

    struct Step {
        std::optional<ChronySample> sent; // the sample chrony was given
        std::string problem;              // why none was: the run's, the check's or the socket's
        // The reading passed the run's checks but waits for the next one to agree with it.
        bool held = false;
        bool sendFailed = false; // the reading was good but the socket refused it
        std::string loggedLine;  // the line logged for this step; empty: no change
    };

    // Sends the reading of `report`, a query run's, to chrony's socket at `socketPath`. A query
    // run takes one reading, and a receiver can tell a wrong time in the right form (a garbled
    // digit): as a run that sets the clock wants two readings that agree, a reading is sent
    // only when it agrees with the reading before it. None when the run has no checked reading
    // or the difference reached `noAdjustLimitMinutes` (0: no limit).
    Step feed(const RunReport& report, int noAdjustLimitMinutes, const std::string& socketPath);

private:
    Step check(const RunReport& report, int noAdjustLimitMinutes, const std::string& socketPath,
               std::string& kind);

    EventLog& log_;
    std::optional<double> lastOffset_; // of the last reading that passed the run's checks
    bool sentBefore_ = false;
    int missed_ = 0;      // steps without a sample since the last sample
    std::string trouble_; // the kind of the problem logged last; empty while samples go
};

// An offset as the log shows it: signed seconds with six decimals and the given decimal mark.
std::string chronyOffsetText(double seconds, char decimalSeparator);

} // namespace tavrine
