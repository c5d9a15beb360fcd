#include "core/sync/Synchroniser.h"

#include "core/UConst.h"
#include "core/log/LogFormat.h"
#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/serial/LinePathText.h"
#include "core/sync/AdjustDecision.h"
#include "core/sync/RunTexts.h"
#include "core/sync/WholeHoursApart.h"
#include "core/system/ShortTimeSlice.h"
#include "core/system/TimeZones.h"

#include <cmath>

namespace tavrine {
namespace {

std::int32_t elapsedSince(std::uint32_t start, std::uint32_t now) {
    return static_cast<std::int32_t>(now - start);
}

} // namespace

void Synchroniser::setStatus(RunReport& report, const std::string& text) {
    report.statusText = text;
    host_.setStatusText(text);
}

void Synchroniser::refuse(RunReport& report, RunOutcome outcome, const std::string& fault,
                          const std::string& logEvent, const std::string& status) {
    report.outcome = outcome;
    report.receiverFault = fault;
    run_.Log.WriteLog(logEvent);
    setStatus(report, status);
}

RunReport Synchroniser::TimeGetSet(RunMode mode) {
    RunReport report;
    TRS232& rs = run_.RS232;
    EventLog& log = run_.Log;
    if (DebugMode) {
        log.WriteLog("TimeGetSet");
        host_.setStatusText("Run TimeGetSet");
    }
    if (rs.Opened()) {
        log.WriteLog(runtext::portBusyLog(host_.portNameText()));
        log.WriteLog(runtext::runFailedLog());
        return report;
    }
    if (DebugMode) log.WriteLog(host_.portNameText() + "をオープン");
    rs.Setup(host_.portNameText(), 9600);
    // Kept until the run's last Close, also when it leaves by an exception: the run closes and
    // reopens the port to wake the receiver, and nobody may take the port in between.
    std::unique_ptr<PortReservation> reservation = rs.ReservePort();
    if (!rs.Open()) {
        report.openFailure = rs.LastOpenFailure();
        report.outcome = RunOutcome::OpenFailed;
        log.WriteLog(runtext::openFailedLog(rs.PortName(), report.openFailure));
        setStatus(report, runtext::openFailedStatus(host_.portNameText(), report.openFailure));
        return report;
    }
    if (DebugMode) log.WriteLog("オープン成功(" + rs.PortName() + ")");
    report.linePath = linePathText(rs.LinePath(), rs.BaudRate());
    // Hardware only: a pseudo-terminal holds nothing back, and a system that describes nothing
    // has nothing to tell.
    if (isSerialHardware(rs.LinePath().kind) && report.linePath != run_.LoggedLinePath) {
        log.WriteLog(taggedEvent(LineTag, report.linePath));
        run_.LoggedLinePath = report.linePath;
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
    TRS232& rs = run_.RS232;
    if (report.outcome == RunOutcome::NoAnswer || report.outcome == RunOutcome::ReceiverFault) {
        rs.Close(); // after a communication error the close's result is not examined
        return;
    }
    if (!rs.Close()) {
        report.outcome = RunOutcome::CloseFailed;
        run_.Log.WriteLog(runtext::closeFailedLog(rs.PortName()));
        setStatus(report, runtext::closeFailedStatus(host_.portNameText()));
    }
}

void Synchroniser::converse(RunReport& report, RunMode mode) {
    TRS232& rs = run_.RS232;
    // Replies are dated by when this thread wakes for them: on a busy machine a normal thread
    // with the usual time slices may wait a busy neighbour's whole turn (milliseconds) first.
    ShortTimeSlice slices;

    if (const std::string zone = host_.receiverTimeZone(); !isKnownTimeZone(zone))
        return refuse(report, RunOutcome::ReceiverFault,
                      "the receiver's time zone '" + zone + "' is unknown to this system",
                      runtext::unknownZoneLog(zone), runtext::unknownZoneStatus(zone));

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

    const std::optional<Reading> first = readings_.read(fault);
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
        // A first look is where a receiver in another zone shows first.
        if (const int hours = zoneHoursApart(first->instant, pcAtFirstByte); hours != 0)
            report.hint = runtext::zoneHint(hours);
        placedPhase(mode, statusLine, *first, report);
    } else if (mayAdjust(difference, host_.noAdjustLimit()))
        placedPhase(mode, statusLine, *first, report);
    else
        dontAdjust(first->instant, pcAtFirstByte, report);
}

void Synchroniser::dontAdjust(SysTime radio, SysTime pc, RunReport& report) {
    report.outcome = RunOutcome::LimitReached;
    const std::string radioText = RadioTimeText(localDateTime(radio), regional_);
    std::string status = runtext::dontAdjustStatus(radioText);
    run_.Log.WriteLog(runtext::dontAdjustLog(radioText));
    if (const int hours = zoneHoursApart(radio, pc); hours != 0) {
        report.hint = runtext::zoneHint(hours);
        run_.Log.WriteLog(runtext::hintLog(report.hint));
        status += runtext::zoneHoursStatus(hours);
    }
    setStatus(report, status);
}

int Synchroniser::zoneHoursApart(SysTime radio, SysTime pc) const {
    // Whole hours only mean another zone when the receiver's replies are read as local time.
    return isLocalZone(host_.receiverTimeZone()) ? wholeHoursApart(radio, pc) : 0;
}

SysTime Synchroniser::pcClockAt(std::int64_t bootNs) const {
    const ClockPair now = readClocks(run_.clock);
    return now.system - std::chrono::nanoseconds(now.bootNs - bootNs);
}

void Synchroniser::communicationError(RunReport& report, RunOutcome outcome,
                                      const std::string& fault) {
    refuse(report, outcome, fault, runtext::communicationErrorLog(),
           runtext::communicationErrorStatus());
}

void Synchroniser::placedPhase(RunMode mode, const std::string& statusLine, const Reading& first,
                               RunReport& report) {
    std::string fault;
    const std::optional<PlacedReading> placed = readings_.placeAfter(first, fault);
    if (!placed) return communicationError(report, RunOutcome::ReceiverFault, fault);
    const SysTime told = placed->told;
    if (!placed->agrees) {
        const std::string driftText = CurrToStr(placed->drift, regional_);
        return refuse(
            report, RunOutcome::Inconsistent,
            "the time to be set is " + driftText + " s off the first reading",
            runtext::inconsistentLog(RadioTimeText(localDateTime(told), regional_), driftText),
            runtext::inconsistentStatus());
    }
    // Just after midnight a date that has not turned yet names the day before: a reading then
    // that lies whole days from the PC clock is more likely that than the PC's error.
    if (secondOfDay(placed->placed.anchor.time) < 60 && wholeDaysApart(told, placed->pcAtAnchor))
        return communicationError(
            report, RunOutcome::ReceiverFault,
            "the receiver's date may not have turned at midnight: its reading " +
                logTimeStamp(localDateTime(told)) + " lies whole days from the PC clock");
    report.receiverKind = placed->placed.kind;
    // A boundary receiver's second is where its least delayed reply's first byte began, dated
    // to within a character time; a prompt one's within half the window of its second change.
    report.uncertaintyNs = placed->placed.kind == ReceiverKind::Boundary
                               ? characterTimeAt(run_.RS232.BaudRate()).count()
                               : placed->placed.uncertaintyNs;
    // Bytes that no hardware paces (a pseudo-terminal, a receiver that is its own USB device)
    // may come all at once: a reply dated back from a read of many is known only to within them.
    if (!isSerialHardware(run_.RS232.LinePath().kind))
        report.uncertaintyNs = std::max(*report.uncertaintyNs, first.reply.heldNs);
    if (mode == RunMode::Query) {
        // What a time server is fed: the placed second, as a set would set it.
        report.outcome = RunOutcome::Answered;
        report.radioTime = told;
        report.pcTime = placed->pcAtAnchor;
        return;
    }
    if (!mayAdjust(differenceMinutes(placed->pcAtAnchor, told), host_.noAdjustLimit()))
        return dontAdjust(told, placed->pcAtAnchor, report);
    setClock(placed->placed, told, placed->reference, statusLine, report);
}

void Synchroniser::setClock(const PlacedSeconds& placed, SysTime value, ClockPair reference,
                            const std::string& statusLine, RunReport& report) {
    Clock& clock = run_.clock;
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
    if (!result.refusal.empty())
        return refuse(report, RunOutcome::ClockJumped, result.refusal,
                      runtext::clockJumpLog(result.refusal), runtext::clockJumpStatus());
    if (!result.set) {
        report.setFailure = result.failure;
        return refuse(report, RunOutcome::SetFailed, "", runtext::setFailedLog(result.failure),
                      runtext::setFailedStatus());
    }
    adjusted(result, statusLine, report);
}

void Synchroniser::adjusted(const SetResult& result, const std::string& statusLine,
                            RunReport& report) {
    EventLog& log = run_.Log;
    report.outcome = RunOutcome::Adjusted;
    report.clockWasSet = true;
    // The battery-backed clock keeps the correction over a power cycle; it cannot undo a set.
    const std::string hardwareFailure =
        run_.hardwareClock ? run_.hardwareClock->copySystemTime() : "";

    const double adjustment = result.adjustmentSeconds;
    report.adjustmentSeconds = adjustment;
    const std::string adjustmentText = CurrToStr(adjustment, regional_);
    setStatus(report, runtext::adjustedStatus(TimeToStr(localDateTime(run_.clock.now()), regional_),
                                              adjustmentText, statusLine));
    log.WriteLog(runtext::adjustedLog(
        adjustmentText, runtext::loggedStatusLine(statusLine, needsCaution(adjustment))));
    if (!hardwareFailure.empty()) log.WriteLog(runtext::hardwareClockLog(hardwareFailure));

    if (log.RecordTemperature) {
        const std::string reply = dialogue_.ask("TEMP");
        report.temperature = reply.size() < 2 ? std::string{} : reply.substr(0, reply.size() - 2);
        log.WriteLog(runtext::temperatureLog(*report.temperature));
    }
}

void Synchroniser::WaitPumping(std::uint32_t milliseconds) {
    const Clock& clock = run_.clock;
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
