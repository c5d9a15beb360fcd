#include "core/sync/Synchroniser.h"

#include "core/UConst.h"
#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/serial/LinePathText.h"
#include "core/settings/SettingsKeys.h"
#include "core/sync/AdjustDecision.h"
#include "core/system/ShortTimeSlice.h"
#include "core/system/TimeZones.h"

#include <algorithm>
#include <cmath>

namespace tavrine {
namespace {

// Replies whose tick lies this close to the 32-bit wrap are re-read after a wait.
constexpr std::uint32_t TickWrapGuard = 4294957295u; // 2^32 - 10001
constexpr std::int64_t NsPerSecond = 1000000000;
constexpr int SecondsPerDay = 86400;
// Around the receiver's midnight its date and time replies may name different days (the date
// asked just before midnight, the time just after; a date that turns a little late): readings
// this close to midnight are taken again once it has passed.
constexpr int MidnightMarginSeconds = 10;
// Two readings of a boundary receiver are whole seconds taken the same way, so they agree to
// milliseconds; half a second apart already means a jump (a reading a second off would set the
// clock a second wrong).
constexpr double ReadingsAgreeWithinSeconds = 0.5;
// A prompt receiver's first reading names the second in which it was taken: the set reading may
// lie up to a second and the reply's round trip after it, and this little more.
constexpr double PromptReadingSlackSeconds = 0.1;

// Whole hours (one or more, not whole days) between two instants that are that far apart to
// within a minute: a receiver in another time zone than the PC's. 0 otherwise.
int wholeHoursApart(SysTime radio, SysTime pc) {
    const double seconds = secondsBetween(pc, radio);
    const double hours = std::round(seconds / 3600);
    const bool wholeHours = hours != 0 && std::fabs(seconds - hours * 3600) <= 60;
    return wholeHours && std::fmod(hours, 24) != 0 ? static_cast<int>(hours) : 0;
}

bool wholeDaysApart(SysTime radio, SysTime pc) {
    const double days = std::round(secondsBetween(pc, radio) / SecondsPerDay);
    return days != 0 && std::fabs(secondsBetween(pc, radio) - days * SecondsPerDay) <= 60;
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

void Synchroniser::setStatus(RunReport& report, const std::string& text) {
    report.statusText = text;
    host_.setStatusText(text);
}

RunReport Synchroniser::TimeGetSet(RunMode mode) {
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
    report.linePath = linePathText(rs.LinePath(), rs.BaudRate());
    // Hardware only: a pseudo-terminal holds nothing back, and a system that describes nothing
    // has nothing to tell.
    const SerialLinePath::Kind kind = rs.LinePath().kind;
    const bool hardware =
        kind == SerialLinePath::Kind::Uart || kind == SerialLinePath::Kind::UsbAdapter;
    if (hardware && report.linePath != state_.LoggedLinePath) {
        log.WriteLog(std::string(LineTag) + report.linePath);
        state_.LoggedLinePath = report.linePath;
    }
    try {
        runOpened(report, mode);
    } catch (...) {
        // The next run must not meet this one's port in the busy check.
        if (rs.Opened()) rs.Close();
        throw;
    }
    return report;
}

void Synchroniser::runOpened(RunReport& report, RunMode mode) {
    converse(report, mode);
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

void Synchroniser::converse(RunReport& report, RunMode mode) {
    TRS232& rs = state_.RS232;
    EventLog& log = state_.Log;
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
    switch (dialogue_.findAdjustedStatus(statusLine, fault)) {
    case ReceiverDialogue::StatusSearch::Found:
        break;
    case ReceiverDialogue::StatusSearch::NoAnswer:
        return communicationError(report, RunOutcome::NoAnswer, fault);
    case ReceiverDialogue::StatusSearch::Fault:
        return communicationError(report, RunOutcome::ReceiverFault, fault);
    }
    report.clockStatusLine = statusLine;

    const std::optional<Reading> first = readReceiver(fault);
    if (!first) return communicationError(report, RunOutcome::ReceiverFault, fault);
    const SysTime pcAtFirstByte = pcClockAt(first->reply.firstByteNs);
    report.radioTime = first->instant;
    report.pcTime = pcAtFirstByte;
    report.firstByteHeldNs = first->reply.heldNs;
    const long double difference = differenceMinutes(pcAtFirstByte, first->instant);

    if (DebugMode)
        host_.showMessage("NoAdjust:" + std::to_string(host_.noAdjustLimit()) + "\r" +
                          "補正量  :" + CurrToStr(static_cast<double>(difference), regional_));

    if (mode == RunMode::Query) {
        report.outcome = RunOutcome::Answered;
        // A first look is where a receiver in another zone shows first.
        if (const int hours = zoneHoursApart(first->instant, pcAtFirstByte); hours != 0)
            report.hint = zoneHint(hours);
    } else if (mayAdjust(difference, host_.noAdjustLimit()))
        setPhase(statusLine, *first, report);
    else
        dontAdjust(first->instant, pcAtFirstByte, report);
}

void Synchroniser::dontAdjust(SysTime radio, SysTime pc, RunReport& report) {
    report.outcome = RunOutcome::LimitReached;
    const std::string radioText = RadioTimeText(localDateTime(radio), regional_);
    std::string status = "Don't Adjust [" + radioText + "]";
    state_.Log.WriteLog("[Don't Adjust] RadioClock Time:" + radioText);
    if (const int hours = zoneHoursApart(radio, pc); hours != 0) {
        report.hint = zoneHint(hours);
        state_.Log.WriteLog("[Hint] " + report.hint);
        status += " " + std::to_string(std::abs(hours)) +
                  "時間のずれ: 時刻帯の設定は [Receiver] TimeZone=Asia/Tokyo";
    }
    setStatus(report, status);
}

int Synchroniser::zoneHoursApart(SysTime radio, SysTime pc) const {
    // Whole hours only mean another zone when the receiver's replies are read as local time.
    return isLocalZone(host_.receiverTimeZone()) ? wholeHoursApart(radio, pc) : 0;
}

SysTime Synchroniser::pcClockAt(std::int64_t bootNs) const {
    const ClockPair now = readClocks(state_.clock);
    return now.system - std::chrono::nanoseconds(now.bootNs - bootNs);
}

void Synchroniser::communicationError(RunReport& report, RunOutcome outcome,
                                      const std::string& fault) {
    report.outcome = outcome;
    report.receiverFault = fault;
    setStatus(report, "[Error]電波時計と通信できません。");
    state_.Log.WriteLog("[Error] Communication Error");
}

std::uint32_t Synchroniser::waitPastMidnightMs(const ReceiverTime& time) {
    const int second = secondOfDay(time);
    if (second >= SecondsPerDay - MidnightMarginSeconds)
        return static_cast<std::uint32_t>(SecondsPerDay - second + MidnightMarginSeconds) * 1000;
    if (second < MidnightMarginSeconds)
        return static_cast<std::uint32_t>(MidnightMarginSeconds - second) * 1000;
    return 0;
}

std::optional<Synchroniser::Reading> Synchroniser::readReceiver(std::string& fault) {
    for (bool again = false;; again = true) {
        const std::optional<ReceiverDate> date = dialogue_.askDate(fault);
        const std::optional<TimeReply> reply = date ? dialogue_.askTime(fault) : std::nullopt;
        if (!reply) return std::nullopt;
        // A date or time that no calendar has is a conversion error wherever it falls.
        receiverWallTime(*date, reply->time);
        if (const std::uint32_t wait = waitPastMidnightMs(reply->time); wait != 0) {
            if (again) {
                fault = "the receiver's time stays at midnight: " + timeText(reply->time);
                return std::nullopt;
            }
            WaitPumping(wait);
            continue;
        }
        const std::optional<SysTime> instant = toldInstant(*date, reply->time, fault);
        if (!instant) return std::nullopt;
        return Reading{*instant, *reply};
    }
}

std::optional<PlacedSeconds> Synchroniser::placeSeconds(std::string& fault) {
    const int wanted = std::clamp(host_.timeReplies(), MinTimeReplies, MaxTimeReplies);
    std::optional<PlacedSeconds> placed = seconds_.place(wanted, fault);
    // Each guard fires at most once, and neither is tested again after the other has re-read.
    if (placed) {
        if (const std::uint32_t wait = waitPastMidnightMs(placed->anchor.time); wait != 0) {
            WaitPumping(wait);
            placed = seconds_.place(wanted, fault);
            if (placed && waitPastMidnightMs(placed->anchor.time) != 0) {
                fault = "the receiver's time stays at midnight: " + timeText(placed->anchor.time);
                return std::nullopt;
            }
        } else if (placed->replyTick >= TickWrapGuard) {
            // The wait for the set moment must not straddle the tick's wrap.
            WaitPumping(10000);
            placed = seconds_.place(wanted, fault);
        }
    }
    return placed;
}

std::optional<SysTime> Synchroniser::toldInstant(const ReceiverDate& date, const ReceiverTime& time,
                                                 std::string& fault) {
    const LocalTime wall = receiverWallTime(date, time);
    if (!weekdayAgrees(date)) {
        fault = "the weekday of the date reply is not its date's";
        return std::nullopt;
    }
    const std::string zone = host_.receiverTimeZone();
    // A wall time that the return to standard time repeats names two instants: the PC clock,
    // which may be as far off as that, cannot tell which.
    const std::optional<SysTime> instant = zoneWallToInstant(wall, zone, std::nullopt);
    if (!instant)
        fault = "the receiver's time " + logTimeStamp(toDateTime(wall)) + " does not exist in " +
                zone + ", or happens twice there";
    return instant;
}

void Synchroniser::setPhase(const std::string& statusLine, const Reading& first,
                            RunReport& report) {
    EventLog& log = state_.Log;
    std::string fault;
    // A sleep from here on is in every instant that places the set: it refuses the set.
    const std::int64_t sleptBefore = state_.clock.sleptNanoseconds();
    const std::optional<PlacedSeconds> placed = placeSeconds(fault);
    const std::optional<ReceiverDate> date = placed ? dialogue_.askDate(fault) : std::nullopt;
    ClockPair reference = readClocks(state_.clock);
    reference.sleptNs = sleptBefore;
    const std::optional<SysTime> told =
        date ? toldInstant(*date, placed->anchor.time, fault) : std::nullopt;
    if (!told) return communicationError(report, RunOutcome::ReceiverFault, fault);

    // The first reading against the set one, both carried to the first reply's first byte: a
    // sound receiver's agree, a jump of either shows as whole seconds.
    const std::int64_t sinceFirstNs = placed->anchor.bootNs - first.reply.firstByteNs;
    const double drift =
        secondsBetween(first.instant, *told - std::chrono::nanoseconds(sinceFirstNs));
    const double firstRoundTrip =
        static_cast<double>(first.reply.firstByteNs - first.reply.sentNs) / NsPerSecond;
    const bool agree = placed->kind == ReceiverKind::Boundary
                           ? std::fabs(drift) < ReadingsAgreeWithinSeconds
                           : drift > -PromptReadingSlackSeconds &&
                                 drift < 1 + firstRoundTrip + PromptReadingSlackSeconds;
    if (!agree) {
        report.outcome = RunOutcome::Inconsistent;
        report.receiverFault =
            "the time to be set is " + CurrToStr(drift, regional_) + " s off the first reading";
        log.WriteLog("[Error] Inconsistent RadioClock Time:" +
                     RadioTimeText(localDateTime(*told), regional_) + " (" +
                     CurrToStr(drift, regional_) + "s)");
        setStatus(report, "[Error]電波時計の時刻が一致しません。");
        return;
    }
    const SysTime pcAtAnchor =
        reference.system - std::chrono::nanoseconds(reference.bootNs - placed->anchor.bootNs);
    // Just after midnight a date that has not turned yet names the day before: a reading then
    // that lies whole days from the PC clock is more likely that than the PC's error.
    if (secondOfDay(placed->anchor.time) < 60 && wholeDaysApart(*told, pcAtAnchor))
        return communicationError(
            report, RunOutcome::ReceiverFault,
            "the receiver's date may not have turned at midnight: its reading " +
                logTimeStamp(localDateTime(*told)) + " lies whole days from the PC clock");
    if (!mayAdjust(differenceMinutes(pcAtAnchor, *told), host_.noAdjustLimit())) {
        report.outcome = RunOutcome::LimitReached;
        const std::string radioText = RadioTimeText(localDateTime(*told), regional_);
        setStatus(report, "Don't Adjust [" + radioText + "]");
        log.WriteLog("[Don't Adjust] RadioClock Time:" + radioText);
        return;
    }
    setClock(*placed, *told, reference, statusLine, report);
}

void Synchroniser::setClock(const PlacedSeconds& placed, SysTime value, ClockPair reference,
                            const std::string& foundStatusLine, RunReport& report) {
    EventLog& log = state_.Log;
    Clock& clock = state_.clock;
    SetResult result;
    if (alignment_ == SetAlignment::Tick) {
        WaitPumping(1000u - (clock.tickCount() - placed.replyTick));
        const SysTime pcBefore = clock.now();
        const SysTime newTime = value + std::chrono::seconds(1);
        result.failure = clock.set([&] { return newTime; });
        result.set = result.failure.empty();
        result.adjustmentSeconds = secondsBetween(pcBefore, newTime);
    } else {
        result = setMoment_.setOnBoundary(placed.anchor.bootNs, value, reference);
    }
    if (!result.refusal.empty()) {
        report.outcome = RunOutcome::ClockJumped;
        report.receiverFault = result.refusal;
        log.WriteLog("[Error] Clock Jump (" + result.refusal + ")");
        setStatus(report, "[Error]時刻の測定中に時計が飛びました。");
        return;
    }
    if (!result.set) {
        report.outcome = RunOutcome::SetFailed;
        report.setFailure = result.failure;
        log.WriteLog("[Error] 時刻の設定に失敗しました。(" + result.failure + ")");
        setStatus(report, "[Error]時刻を設定できません。");
        return;
    }
    report.outcome = RunOutcome::Adjusted;
    report.clockWasSet = true;
    // The battery-backed clock keeps the correction over a power cycle; it cannot undo a set.
    const std::string hardwareFailure =
        state_.hardwareClock ? state_.hardwareClock->copySystemTime() : "";

    const double adjustment = result.adjustmentSeconds;
    report.adjustmentSeconds = adjustment;
    const std::string adjustmentText = "(" + CurrToStr(adjustment, regional_) + "s)";
    setStatus(report, "AdjustTime " + TimeToStr(localDateTime(clock.now()), regional_) +
                          adjustmentText + "<" + foundStatusLine + ">");
    std::string statusLine = foundStatusLine;
    if (needsCaution(adjustment)) statusLine += " ** Caution! **";
    log.WriteLog("[AdjustTime] " + adjustmentText + " " + statusLine);
    if (!hardwareFailure.empty())
        log.WriteLog("[Warning] ハードウェア時計を設定できません。(" + hardwareFailure + ")");

    if (log.RecordTemperature) {
        const std::string reply = dialogue_.ask("TEMP");
        report.temperature = reply.size() < 2 ? std::string{} : reply.substr(0, reply.size() - 2);
        log.WriteLog("[Temperature] " + *report.temperature);
    }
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
