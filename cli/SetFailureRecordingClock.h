// A clock that passes everything on and remembers why the latest set of the time failed, so
// that the command can tell the user what the log alone records.
#pragma once

#include "core/system/Clock.h"

#include <string>

namespace tavrine {

class SetFailureRecordingClock final : public Clock {
public:
    explicit SetFailureRecordingClock(Clock& clock) : clock_(clock) {}

    std::uint32_t tickCount() const override { return clock_.tickCount(); }
    std::int64_t monotonicNanoseconds() const override { return clock_.monotonicNanoseconds(); }
    DateTime now() const override { return clock_.now(); }
    std::string setLocalTime(const LocalTime& t) override {
        std::string failure = clock_.setLocalTime(t);
        if (!failure.empty()) lastFailure_ = failure;
        return failure;
    }

    // The system's reason of the latest failed set; empty when none failed.
    const std::string& lastFailure() const { return lastFailure_; }

private:
    Clock& clock_;
    std::string lastFailure_;
};

} // namespace tavrine
