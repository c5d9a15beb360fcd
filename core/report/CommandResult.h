// What one tavrine-sync run found and did, as its text and JSON reports tell it.
#pragma once

#include "core/report/ExitStatus.h"
#include "core/sync/RunReport.h"

#include <optional>
#include <string>

namespace tavrine {

struct CommandResult {
    bool query = false;
    std::string port; // as given to the run
    int noAdjustLimit = 0;
    std::string devicePath; // where the port leads on this system
    RunReport report;       // empty but for the status text when a conversion error stopped the run
    // The conversion error's message, when a reply could not be converted.
    std::optional<std::string> conversionError;
    // The system's reason when it refused to set the clock.
    ExitStatus exitStatus = ExitAdjusted;

    // Receiver's time minus the PC's when the receiver's time arrived, in seconds (positive:
    // the PC clock is behind). Known once the receiver has given its date and time.
    std::optional<double> differenceSeconds() const {
        if (!report.radioTime || !report.pcTime) return std::nullopt;
        return secondsBetween(*report.pcTime, *report.radioTime);
    }
};

} // namespace tavrine
