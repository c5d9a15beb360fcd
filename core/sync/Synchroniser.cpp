#include "core/sync/Synchroniser.h"

#include "core/UConst.h"
#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/rtl/IntegerText.h"
#include "core/settings/SettingsKeys.h"
#include "core/sync/AdjustDecision.h"
#include "core/system/RealtimeBoost.h"
#include "core/system/ShortTimeSlice.h"
#include "core/system/TimeZones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tavrine {
namespace {

// A status loop that has not found "adjusted" after this long is fed by a receiver that
// streams without end; the run gives up as a communication error instead of freezing.
constexpr std::int32_t StatusLoopLimitMs = 3000;
// Replies whose tick lies this close to the 32-bit wrap are re-read after a wait.
constexpr std::uint32_t TickWrapGuard = 4294957295u; // 2^32 - 10001
// The last stretch before the set moment is spun, since a sleep cannot end that precisely.
constexpr std::int64_t SpinWindowNs = 1000000;
constexpr std::int64_t NsPerSecond = 1000000000;
// The two readings of a run are whole seconds taken the same way, so a sound receiver's agree to
// milliseconds; half a second apart already means a jump (a reading a second off would set the
// clock a second wrong).
constexpr double ReadingsAgreeWithinSeconds = 0.5;
// A time reply that began later than this after its command waited for the receiver's second
// boundary, so the next one can be expected a whole number of seconds later.
constexpr std::int64_t PromptReplyNs = 20000000;
// The run leaves its event pump this long before an expected reply and waits for the reply's
// first byte in the system, so that it is woken the moment the byte comes.
constexpr std::int64_t ExpectLeadNs = 2000000;
// The set phase's time replies start on consecutive second boundaries of the receiver, and each
// first byte is seen late only by what stands between the line and this program (the kernel's
// hand-over, a busy machine's scheduler: up to some tens of milliseconds under heavy load), never
// early. So the replies' offsets from their nominal seconds spread by such delays and no more. A
// receiver that answers off its boundaries, or whose readings and boundaries disagree, spreads
// them by hundreds of milliseconds: the bound lies between the two, well above what a loaded
// machine delays and still far from a tenth of a second.
constexpr std::int64_t TimeReplySpreadNs = 50000000;
constexpr int SecondsPerDay = 86400;

std::string withoutLastTwo(const std::string& text) {
    return text.size() < 2 ? std::string{} : text.substr(0, text.size() - 2);
}

// A reply as a person can read it in a message: control and non-ASCII bytes become "?".
std::string printableReply(const std::string& reply) {
    std::string text = reply.substr(0, 40);
    for (char& c : text)
        if (c < 0x20 || c > 0x7e) c = '?';
    return "\"" + text + (reply.size() > 40 ? "...\"" : "\"");
}

int secondOfDay(const ReceiverTime& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

std::string timeText(const ReceiverTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

// Whole hours (one or more) between two times that are that far apart to within a minute: a
// receiver in another time zone than the PC's. 0 otherwise.
int wholeHoursApart(DateTime radio, DateTime pc) {
    const double seconds = (radio.days - pc.days) * 86400;
    const double hours = std::round(seconds / 3600);
    return hours != 0 && std::fabs(seconds - hours * 3600) <= 60 ? static_cast<int>(hours) : 0;
}

std::string zoneHint(int hours) {
    return "the receiver is " + std::to_string(std::abs(hours)) +
           (std::abs(hours) == 1 ? " hour " : " hours ") + (hours > 0 ? "ahead of" : "behind") +
           " this PC: it seems to tell Japan time while this PC keeps another time zone; set "
           "TimeZone=Asia/Tokyo in the [Receiver] section of the settings file";
}

std::int32_t elapsedSince(std::uint32_t start, std::uint32_t now) {
    return static_cast<std::int32_t>(now - start);
}

} // namespace

std::string Synchroniser::ask(const char* command) {
    return state_.RS232.Query(std::string(command) + "\r\n");
}

void Synchroniser::setStatus(RunReport& report, const std::string& text) {
    report.statusText = text;
    host_.setStatusText(text);
}

RunReport Synchroniser::TimeGetSet() {
    RunReport report;
    TRS232& rs = state_.RS232;
    EventLog& log = state_.Log;
    if (DebugMode) {
        log.WriteLog("TimeGetSet");
        host_.setStatusText("Run TimeGetSet");
    }
    if (rs.Opened()) {
        log.WriteLog("[Error] 既に" + host_.portNameText() + "がオープンされています");
        log.WriteLog("[Error] 時刻合わせに失敗しました。");
        return report;
    }
    if (DebugMode) log.WriteLog(host_.portNameText() + "をオープン");
    rs.Setup(host_.portNameText(), 9600);
    // Kept until the run's last Close, also when it leaves by an exception: the run closes and
    // reopens the port to wake the receiver, and nobody may take the port in between.
    std::unique_ptr<PortReservation> reservation = rs.ReservePort();
    if (!rs.Open()) {
        const std::string reason = "(" + rs.LastOpenFailure() + ")";
        log.WriteLog("[Error] " + rs.PortName() + "のオープンに失敗しました。" + reason);
        report.outcome = RunOutcome::OpenFailed;
        report.openFailure = rs.LastOpenFailure();
        setStatus(report, host_.portNameText() + "のオープンに失敗しました。" + reason);
        return report;
    }
    if (DebugMode) log.WriteLog("オープン成功(" + rs.PortName() + ")");
    try {
        runOpened(report);
    } catch (...) {
        // The next run must not meet this one's port in the busy check.
        if (rs.Opened()) rs.Close();
        throw;
    }
    return report;
}

void Synchroniser::runOpened(RunReport& report) {
    converse(report);
    TRS232& rs = state_.RS232;
    if (report.outcome == RunOutcome::NoAnswer || report.outcome == RunOutcome::ReceiverFault) {
        rs.Close(); // after a communication error the close's result is not examined
        return;
    }
    if (!rs.Close()) {
        report.outcome = RunOutcome::CloseFailed;
        state_.Log.WriteLog("[Error] " + rs.PortName() + "のクローズに失敗しました。");
        setStatus(report, host_.portNameText() + "のクローズに失敗しました。");
    }
}

void Synchroniser::converse(RunReport& report) {
    TRS232& rs = state_.RS232;
    EventLog& log = state_.Log;
    secondBoundaryNs_.reset();
    // Replies are dated by when this thread wakes for them: on a busy machine a normal thread
    // with the usual time slices may wait a busy neighbour's whole turn (milliseconds) first.
    ShortTimeSlice slices;

    if (const std::string zone = host_.receiverTimeZone(); !isKnownTimeZone(zone)) {
        report.outcome = RunOutcome::ReceiverFault;
        report.receiverFault = "the receiver's time zone '" + zone + "' is unknown to this system";
        log.WriteLog("[Error] Unknown TimeZone:" + zone);
        setStatus(report, "[Error]受信機の時刻帯が不明です。(" + zone + ")");
        return;
    }

    // Wakes the receiver's line, then starts afresh.
    rs.Send("\r\n");
    rs.Close();
    rs.Open();
    rs.Send("STUS\r\n");
    WaitPumping(2000);

    std::string statusLine;
    std::string fault;
    switch (waitForAdjustedStatus(statusLine, fault)) {
    case StatusSearch::Found:
        break;
    case StatusSearch::NoAnswer:
        return communicationError(report, RunOutcome::NoAnswer, fault);
    case StatusSearch::Fault:
        return communicationError(report, RunOutcome::ReceiverFault, fault);
    }
    report.clockStatusLine = statusLine;

    const std::optional<ReceiverDate> date = askDate(fault);
    const std::optional<ReceiverTime> time = date ? askTime(fault) : std::nullopt;
    const PcReading pc = readPcClock();
    const DateTime pcAtReply = pc.atReply;
    const std::optional<DateTime> radio = time ? toldTime(*date, *time, fault) : std::nullopt;
    if (!radio) return communicationError(report, RunOutcome::ReceiverFault, fault);
    long double difference = differenceMinutes(pcAtReply, *radio);
    report.radioTime = *radio;
    report.pcTime = pc.atFirstByte;

    if (DebugMode)
        host_.showMessage("NoAdjust:" + std::to_string(host_.noAdjustLimit()) + "\r" +
                          "補正量  :" + CurrToStr(static_cast<double>(difference), regional_));

    int limit = host_.noAdjustLimit();
    if (queryOnly_) {
        report.outcome = RunOutcome::Answered;
    } else if (mayAdjust(difference, limit)) {
        setPhase(statusLine, *radio, pcAtReply, report);
    } else {
        report.outcome = RunOutcome::LimitReached;
        std::string radioText = RadioTimeText(*radio, regional_);
        std::string status = "Don't Adjust [" + radioText + "]";
        log.WriteLog("[Don't Adjust] RadioClock Time:" + radioText);
        if (const int hours = wholeHoursApart(*radio, pcAtReply);
            hours != 0 && isLocalZone(host_.receiverTimeZone())) {
            report.hint = zoneHint(hours);
            log.WriteLog("[Hint] " + report.hint);
            status += " " + std::to_string(std::abs(hours)) +
                      "時間のずれ: 時刻帯の設定は [Receiver] TimeZone=Asia/Tokyo";
        }
        setStatus(report, status);
    }
}

Synchroniser::PcReading Synchroniser::readPcClock() const {
    const Clock& clock = state_.clock;
    const std::int64_t before = clock.monotonicNanoseconds();
    const DateTime now = clock.now();
    const std::int64_t after = clock.monotonicNanoseconds();
    const std::int64_t sinceFirstByte = (before + after) / 2 - state_.RS232.LastRecvMonotonicNs();
    return {now,
            DateTime{now.days - static_cast<double>(sinceFirstByte) / NsPerSecond * OneSecond}};
}

void Synchroniser::communicationError(RunReport& report, RunOutcome outcome,
                                      const std::string& fault) {
    report.outcome = outcome;
    report.receiverFault = fault;
    setStatus(report, "[Error]電波時計と通信できません。");
    state_.Log.WriteLog("[Error] Communication Error");
}

Synchroniser::StatusSearch Synchroniser::waitForAdjustedStatus(std::string& statusLine,
                                                               std::string& fault) {
    TRS232& rs = state_.RS232;
    const std::uint32_t start = state_.clock.tickCount();
    for (;;) {
        if (rs.InQueueCount() <= 0) {
            fault = "no status reply with the word \"adjusted\"";
            return StatusSearch::NoAnswer;
        }
        if (elapsedSince(start, state_.clock.tickCount()) > StatusLoopLimitMs) {
            fault = "no status reply with the word \"adjusted\" within 3 s";
            return StatusSearch::NoAnswer;
        }
        std::string line = rs.ReadLine();
        if (DebugMode) state_.Log.WriteLog(line);
        if (!rs.LastLineComplete()) {
            fault = "a status reply was cut short";
            return StatusSearch::Fault;
        }
        if (!hasWordAdjusted(line)) continue;
        if (!isPrintableLine(line)) {
            fault = "the status reply holds control bytes: " + printableReply(line);
            return StatusSearch::Fault;
        }
        statusLine = line.size() < 3 ? std::string{} : withoutLastTwo(line);
        return StatusSearch::Found;
    }
}

std::string Synchroniser::askTimeReply(Watch watch, bool& seen) {
    const std::int64_t sent = state_.clock.monotonicNanoseconds();
    seen = true;
    std::string reply =
        secondBoundaryNs_ ? askOnExpectedBoundary("STIM", watch, seen) : ask("STIM");
    // A receiver that answered at once does not answer on its boundaries: nothing to expect.
    // Nor does a reply read late tell where a boundary was: the next is watched from its command.
    const std::int64_t firstByte = state_.RS232.LastRecvMonotonicNs();
    if (!reply.empty() && seen && firstByte - sent > PromptReplyNs)
        secondBoundaryNs_ = firstByte;
    else
        secondBoundaryNs_.reset();
    return reply;
}

std::string Synchroniser::askOnExpectedBoundary(const char* command, Watch watch, bool& seen) {
    TRS232& rs = state_.RS232;
    const Clock& clock = state_.clock;
    if (!rs.Send(std::string(command) + "\r\n")) return {};
    // The receiver answers on its next second boundary after the command.
    const std::int64_t sent = clock.monotonicNanoseconds();
    const std::int64_t expected =
        *secondBoundaryNs_ + ((sent - *secondBoundaryNs_) / NsPerSecond + 1) * NsPerSecond;
    // One of several replies is watched for from as far before the moment as the replies may
    // spread: the moment was placed by earlier replies, and one of them may have been that late.
    // The run then waits asleep in the system, as cheap as in the pump.
    const std::int64_t lead = watch == Watch::OfSeveral ? TimeReplySpreadNs : ExpectLeadNs;
    for (std::int64_t left = expected - lead - clock.monotonicNanoseconds(); left > 0;
         left = expected - lead - clock.monotonicNanoseconds())
        host_.processEvents(std::chrono::nanoseconds(left));
    // A reply that came while the run slept has no known arrival: read it, and ask again unless
    // others of the set phase's will place the boundary.
    if (rs.InQueueCount() > 0) {
        if (watch == Watch::OfSeveral) {
            seen = false;
            return rs.ReadLine();
        }
        rs.ReadLine();
        secondBoundaryNs_.reset();
        return ask(command);
    }
    // Blocked, not spinning: a thread that spins keeps whatever hands the byte over (the kernel's
    // worker for a serial port, the sender of a pseudo-terminal) off its processor, or is itself
    // taken off it by busy neighbours, milliseconds late either way. A blocked thread at a
    // real-time priority, or with the conversation's short time slices, runs as the byte comes.
    RealtimeBoost boost;
    return rs.ReadLine();
}

std::optional<std::string> Synchroniser::checkedLine(std::string reply, const char* command,
                                                     std::string& fault) {
    if (reply.empty()) {
        fault = std::string("no reply to ") + command;
        return std::nullopt;
    }
    if (!state_.RS232.LastLineComplete()) {
        fault = std::string("the reply to ") + command + " was cut short";
        return std::nullopt;
    }
    return reply;
}

std::optional<ReceiverDate> Synchroniser::askDate(std::string& fault) {
    std::optional<std::string> reply = askCompleteLine("DATE", fault);
    if (!reply) return std::nullopt;
    std::optional<ReceiverDate> date = parseReceiverDate(*reply);
    if (!date) fault = "the reply to DATE is not \"yyyy/mm/dd WWW\": " + printableReply(*reply);
    return date;
}

std::optional<std::string> Synchroniser::askCompleteLine(const char* command, std::string& fault) {
    return checkedLine(ask(command), command, fault);
}

std::optional<ReceiverTime> Synchroniser::askTime(std::string& fault, Watch watch, bool& seen) {
    std::optional<std::string> reply = checkedLine(askTimeReply(watch, seen), "STIM", fault);
    if (!reply) return std::nullopt;
    std::optional<ReceiverTime> time = parseReceiverTime(*reply);
    if (!time) fault = "the reply to STIM is not \"hh:mm:ss\": " + printableReply(*reply);
    return time;
}

std::optional<ReceiverTime> Synchroniser::askTime(std::string& fault) {
    bool seen = true;
    return askTime(fault, Watch::Alone, seen);
}

std::optional<Synchroniser::TimeSeries> Synchroniser::askTimeSeries(std::string& fault) {
    const TRS232& rs = state_.RS232;
    // A receiver that answered the first time reply at once, not on a boundary, places no
    // boundaries: it is asked once, as the original did.
    const int count =
        secondBoundaryNs_ ? std::clamp(host_.timeReplies(), MinTimeReplies, MaxTimeReplies) : 1;
    // Each reply's first byte moved back by the whole seconds from the first reply's reading to
    // its own: where the first reply's second began, as that reply tells it.
    std::int64_t earliest = 0;
    std::optional<std::int64_t> latestSeen;
    std::optional<ReceiverTime> previous;
    TimeSeries series;
    for (int i = 0; i < count; ++i) {
        bool seen = true;
        // A reply read late is still a reading, only a later one than it was; where there are
        // others, the next is watched for from its command, so one of any two is seen.
        const Watch watch = count > 1 ? Watch::OfSeveral : Watch::Alone;
        const std::optional<ReceiverTime> time = askTime(fault, watch, seen);
        if (!time) return std::nullopt;
        if (previous && secondOfDay(*time) != (secondOfDay(*previous) + 1) % SecondsPerDay) {
            fault = "the time replies do not step by one second: " + timeText(*time) + " after " +
                    timeText(*previous);
            return std::nullopt;
        }
        const std::int64_t atFirst = rs.LastRecvMonotonicNs() - i * NsPerSecond;
        earliest = i == 0 ? atFirst : std::min(earliest, atFirst);
        if (seen) latestSeen = std::max(latestSeen.value_or(atFirst), atFirst);
        // The next reply is expected where the least delayed one so far places the seconds.
        if (secondBoundaryNs_) secondBoundaryNs_ = earliest + i * NsPerSecond;
        previous = time;
        series.lastTick = rs.LastRecvTick();
    }
    // A reply kept unseen is only known to have come no later than it was read, so it may
    // be the earliest but says nothing of how late the others are.
    if (latestSeen && *latestSeen - earliest > TimeReplySpreadNs) {
        fault = "the time replies do not keep to the receiver's second boundaries: their first "
                "bytes are " +
                std::to_string((*latestSeen - earliest + 500000) / 1000000) + " ms apart";
        return std::nullopt;
    }
    series.last = *previous;
    series.lastFirstByteNs = earliest + (count - 1) * NsPerSecond;
    return series;
}

std::optional<DateTime> Synchroniser::toldTime(const ReceiverDate& date, const ReceiverTime& time,
                                               std::string& fault) {
    const DateTime told = receiverDateTime(date, time);
    if (!weekdayAgrees(date)) {
        fault = "the weekday of the date reply is not its date's";
        return std::nullopt;
    }
    const std::string zone = host_.receiverTimeZone();
    const std::optional<DateTime> local = zoneTimeToLocal(told, zone);
    if (!local) fault = "the receiver's time " + logTimeStamp(told) + " does not exist in " + zone;
    return local;
}

void Synchroniser::setPhase(const std::string& foundStatusLine, DateTime firstRadio,
                            DateTime firstPc, RunReport& report) {
    EventLog& log = state_.Log;
    Clock& clock = state_.clock;

    std::string fault;
    std::optional<TimeSeries> times = askTimeSeries(fault);
    DateTime pcAtReply = clock.now();
    if (!times) return communicationError(report, RunOutcome::ReceiverFault, fault);
    // Near midnight the date asked below could already belong to the next day.
    if (times->last.hour == 23 && times->last.minute == 59 && times->last.second >= 50) {
        WaitPumping(10000);
        times = askTimeSeries(fault);
        pcAtReply = clock.now();
        if (!times) return communicationError(report, RunOutcome::ReceiverFault, fault);
    }
    std::uint32_t replyTick = times->lastTick;
    std::int64_t replyMonotonicNs = times->lastFirstByteNs;
    // The wait for the set moment must not straddle the tick's wrap.
    if (replyTick >= TickWrapGuard) {
        WaitPumping(10000);
        times = askTimeSeries(fault);
        pcAtReply = clock.now();
        if (!times) return communicationError(report, RunOutcome::ReceiverFault, fault);
        replyTick = times->lastTick;
        replyMonotonicNs = times->lastFirstByteNs;
    }
    const ReceiverTime time = times->last;
    const std::optional<ReceiverDate> date = askDate(fault);
    const std::optional<DateTime> told = date ? toldTime(*date, time, fault) : std::nullopt;
    if (!told) return communicationError(report, RunOutcome::ReceiverFault, fault);

    // Both readings were taken the same way, so a sound receiver gives the same difference to
    // within milliseconds; whole seconds apart means one of them is wrong.
    const double drift = ((told->days - pcAtReply.days) - (firstRadio.days - firstPc.days)) * 86400;
    if (std::fabs(drift) >= ReadingsAgreeWithinSeconds) {
        report.outcome = RunOutcome::Inconsistent;
        report.receiverFault =
            "the time to be set is " + CurrToStr(drift, regional_) + " s off the first reading";
        log.WriteLog("[Error] Inconsistent RadioClock Time:" + RadioTimeText(*told, regional_) +
                     " (" + CurrToStr(drift, regional_) + "s)");
        setStatus(report, "[Error]電波時計の時刻が一致しません。");
        return;
    }
    if (!mayAdjust(differenceMinutes(pcAtReply, *told), host_.noAdjustLimit())) {
        report.outcome = RunOutcome::LimitReached;
        std::string radioText = RadioTimeText(*told, regional_);
        setStatus(report, "Don't Adjust [" + radioText + "]");
        log.WriteLog("[Don't Adjust] RadioClock Time:" + radioText);
        return;
    }
    const DateTime newTime{told->days + OneSecond};

    std::string failure = setClockOnBoundary(replyTick, replyMonotonicNs, newTime);
    if (!failure.empty()) {
        report.outcome = RunOutcome::SetFailed;
        report.setFailure = failure;
        log.WriteLog("[Error] 時刻の設定に失敗しました。(" + failure + ")");
        setStatus(report, "[Error]時刻を設定できません。");
        return;
    }
    report.outcome = RunOutcome::Adjusted;
    report.clockWasSet = true;
    // The battery-backed clock keeps the correction over a power cycle; it cannot undo a set.
    std::string hardwareFailure =
        state_.hardwareClock ? state_.hardwareClock->copySystemTime() : "";

    double adjustment = (newTime.days - pcAtReply.days) * 86400.0 - 1.0;
    report.adjustmentSeconds = adjustment;
    std::string adjustmentText = "(" + CurrToStr(adjustment, regional_) + "s)";
    setStatus(report, "AdjustTime " + TimeToStr(clock.now(), regional_) + adjustmentText + "<" +
                          foundStatusLine + ">");
    std::string statusLine = foundStatusLine;
    if (needsCaution(adjustment)) statusLine += " ** Caution! **";
    log.WriteLog("[AdjustTime] " + adjustmentText + " " + statusLine);
    if (!hardwareFailure.empty())
        log.WriteLog("[Warning] ハードウェア時計を設定できません。(" + hardwareFailure + ")");

    if (log.RecordTemperature) {
        report.temperature = withoutLastTwo(ask("TEMP"));
        log.WriteLog("[Temperature] " + *report.temperature);
    }
}

std::string Synchroniser::setClockOnBoundary(std::uint32_t replyTick, std::int64_t replyMonotonicNs,
                                             DateTime newTime) {
    Clock& clock = state_.clock;
    if (alignment_ == SetAlignment::Tick) {
        WaitPumping(1000u - (clock.tickCount() - replyTick));
        return clock.setLocalTime(decodeDateTime(newTime));
    }

    // Ready before the wait: only the system call is left for the moment itself.
    const Clock::PreparedSet prepared = clock.prepareSet(newTime);
    const std::int64_t target = replyMonotonicNs + NsPerSecond;
    bool pumped = false;
    for (std::int64_t left = target - clock.monotonicNanoseconds(); left > SpinWindowNs;
         left = target - clock.monotonicNanoseconds()) {
        host_.processEvents(std::chrono::nanoseconds(left - SpinWindowNs));
        pumped = true;
    }
    if (!pumped) host_.processEvents(std::chrono::nanoseconds(0));
    RealtimeBoost boost;
    std::int64_t now = clock.monotonicNanoseconds();
    while (now < target)
        now = clock.monotonicNanoseconds();
    return clock.setPrepared(prepared, now - target);
}

void Synchroniser::WaitPumping(std::uint32_t milliseconds) {
    const Clock& clock = state_.clock;
    const std::uint32_t target = clock.tickCount() + milliseconds;
    std::int32_t overdue;
    do {
        // "Past the target" means one tick beyond it. In 64 bits: the 32-bit distance can be
        // -2^31, whose negation does not fit, and 2^31 - 1 has no successor in 32 bits.
        const std::int64_t untilPast = 1 - std::int64_t{elapsedSince(target, clock.tickCount())};
        host_.processEvents(std::chrono::milliseconds(untilPast > 0 ? untilPast : 0));
        overdue = elapsedSince(target, clock.tickCount());
    } while (overdue <= 0);
}

} // namespace tavrine
