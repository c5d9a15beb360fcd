// One synchronisation run with the receiver, and the waits that keep the window alive meanwhile.
#pragma once

#include "core/AppState.h"
#include "core/rtl/DateTime.h"
#include "core/rtl/RegionalSettings.h"
#include "core/sync/ReceiverReading.h"
#include "core/sync/RunReport.h"
#include "core/sync/SyncHost.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrine {

// How the moment of setting the clock is found.
enum class SetAlignment {
    // Against the reply's first byte, timed by the monotonic clock at full resolution; a late
    // wake-up is added to the time that is set, so it does not become clock error.
    Monotonic,
    // The original's way: when the millisecond tick passes the reply's tick plus 1000.
    Tick,
};

class Synchroniser {
public:
    Synchroniser(AppState& state, SyncHost& host, const RegionalSettings& regional,
                 SetAlignment alignment = SetAlignment::Monotonic)
        : state_(state), host_(host), regional_(regional), alignment_(alignment) {}

    // One complete run. Conversion errors (EConvertError) leave it with the port closed.
    RunReport TimeGetSet();
    // Query runs do the whole dialogue and the comparison but never set the clock and log
    // nothing but errors.
    void setQueryOnly(bool queryOnly) { queryOnly_ = queryOnly; }
    // Waits until the tick count is past its value now plus `milliseconds` (32-bit, so across
    // the wrap too) while dispatching window events, sleeping in the event pump between passes.
    // A count above 2^31, a negative 32-bit value, names a moment already past: one pass.
    // 2^31 itself lies half the tick's range away either way and is waited out (2^31 + 1 ms).
    void WaitPumping(std::uint32_t milliseconds);

private:
    // The run after the busy check and the open; returns after the port has been closed.
    void runOpened(RunReport& report);
    // The receiver dialogue and the decision; leaves the port open.
    void converse(RunReport& report);
    enum class StatusSearch { Found, NoAnswer, Fault };
    StatusSearch waitForAdjustedStatus(std::string& statusLine, std::string& fault);
    void setPhase(const std::string& statusLine, DateTime firstRadio, DateTime firstPc,
                  RunReport& report);
    // Reports the communication error that a silent or faulty receiver is.
    void communicationError(RunReport& report, RunOutcome outcome, const std::string& fault);
    // The PC clock now, right after a time reply, and at the instant the reply's first byte
    // began (the receiver's second boundary), which the reply's bytes on the line do not delay.
    struct PcReading {
        DateTime atReply;
        DateTime atFirstByte;
    };
    PcReading readPcClock() const;
    void setStatus(RunReport& report, const std::string& text);
    // Waits for the second boundary after the time reply and sets the clock to `newTime`.
    // Empty on success, else the system's reason.
    std::string setClockOnBoundary(std::uint32_t replyTick, std::int64_t replyMonotonicNs,
                                   DateTime newTime);
    std::string ask(const char* command);
    // A reply checked for its form; empty, and `fault` saying why, when it cannot be used.
    std::optional<std::string> askCompleteLine(const char* command, std::string& fault);
    std::optional<std::string> checkedLine(std::string reply, const char* command,
                                           std::string& fault);
    // How a time reply expected on a boundary is watched for. Alone, as in the original
    // dialogue: from shortly before the moment, and a reply that came while the run still slept
    // (its first byte's instant unknown) is asked again. One of several: from well before it,
    // since the moment comes from an earlier reply that may have been late itself, and a reply
    // that came unseen is kept with the instant it was read, later than it came.
    enum class Watch { Alone, OfSeveral };
    // Asks "STIM"; once a reply has shown where the receiver's seconds begin, the next is
    // expected there. `seen` is false for a reply kept unseen.
    std::string askTimeReply(Watch watch, bool& seen);
    std::string askOnExpectedBoundary(const char* command, Watch watch, bool& seen);
    std::optional<ReceiverDate> askDate(std::string& fault);
    std::optional<ReceiverTime> askTime(std::string& fault, Watch watch, bool& seen);
    std::optional<ReceiverTime> askTime(std::string& fault);
    // The set phase's time replies, asked on consecutive seconds as many as the host says.
    struct TimeSeries {
        ReceiverTime last;            // the last reply's reading
        std::int64_t lastFirstByteNs; // where its second began, as the least delayed reply says
        std::uint32_t lastTick;       // the tick when the last reply's first byte was read
    };
    // Empty, with `fault`, when a reply is missing or bad, the readings do not step by one
    // second, or the replies do not keep to one set of second boundaries.
    std::optional<TimeSeries> askTimeSeries(std::string& fault);
    // The date-time the two replies tell; empty with `fault` when the weekday is not the date's.
    // Throws EConvertError for a date or time that does not exist.
    std::optional<DateTime> toldTime(const ReceiverDate& date, const ReceiverTime& time,
                                     std::string& fault);

    AppState& state_;
    SyncHost& host_;
    const RegionalSettings& regional_;
    SetAlignment alignment_;
    bool queryOnly_ = false;
    // The monotonic instant of one of the receiver's second boundaries, from this run's latest
    // time reply; empty before it, or when the receiver does not answer on its boundaries.
    std::optional<std::int64_t> secondBoundaryNs_;
};

} // namespace tavrine
